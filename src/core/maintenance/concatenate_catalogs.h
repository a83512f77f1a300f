#pragma once
// Concatenation (menu key A): two catalogs of the catalog drive joined into a
// third, the entries of the first followed by those of the second, under a
// header whose counts are the sums of the two headers' counts.
#include "catalog/catalog_record.h"
#include "frame/program.h"

namespace dk {

// The whole command. Never returns: it ends with "End of Concantinate" and
// "Press any key for MENU", or at the menu at once on Esc at a prompt.
//
// The three extensions are asked until they are acceptable: an empty one
// starts the prompts again; an output that names an input (letters compared
// without regard to case), an input that names no catalog on the drive, an
// input whose header does not describe its records, a join that would hold
// more than 9,998 entries, and an output name DOS would refuse are each
// refused with a message before the output is touched, and the prompts start
// again. The output is then written whole through the safe rewrite (created
// when missing): a failure leaves an existing output as it was and reaches the
// common error handler. The inputs are only read. When the output is the
// catalog in use, the sort order becomes not sorted.
[[noreturn]] void concatenateCatalogs(Program& p);

// The header of a joined catalog: the three sums, everything else blank, the
// record end included.
CatalogRecord joinedHeaderRecord(const HeaderCounts& first, const HeaderCounts& second);

}  // namespace dk
