#pragma once
// Whether a catalog's header describes the records it holds, checked before a
// command rewrites the catalog as a whole (erase) or copies its entries into
// another one (concatenation): a header that does not would make the command
// lose entries or invent them.
#include "catalog/catalog.h"

namespace dk {

// Ok when the header counts agree with each other and with the file: what
// Catalog::checkAppendable requires, and besides that `labelCount` volume-label
// records among the counted entries, the rest file records.
// CountsDisagree otherwise; FileFailure when a record cannot be read.
// Requires: `catalog` is open.
Status checkCountsAgree(const Catalog& catalog);

}  // namespace dk
