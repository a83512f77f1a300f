#pragma once
// The Logiqx XML form of a DAT file, read by a tokenizer of its own for the
// subset DAT files use: elements, attributes, text, comments, CDATA,
// processing instructions and a DOCTYPE that names its DTD. It never loads a
// DTD or anything else a file names, and it expands no entity: the five XML
// defines and character references are read, any other "&name;" fails, and so
// does a DOCTYPE with an internal subset (where entities are declared). Every
// name and value it keeps is bounded (dat_input.h), so memory grows with the
// games a file lists, never with one hostile token. Private to readDat.
#include "dat/dat_input.h"
#include "dat/dat_model.h"

namespace dk::dat_detail {

// Reads the file from its first byte into `dat`; throws DatFailure.
void readXmlDat(DatInput& in, Dat& dat);

}  // namespace dk::dat_detail
