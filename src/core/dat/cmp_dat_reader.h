#pragma once
// The text form of a DAT file: blocks of "key ( ... )" holding pairs of a key
// and a value (a word, a string in double quotes, or a block):
//   clrmamepro ( name "Diskettes" description "..." version 1 )
//   game ( name "Disk 1" rom ( name "disk1.img" size 368640 crc 1a2b3c4d sha1 ... ) )
// "machine" and "resource" are read as "game"; other blocks and keys are
// skipped. Words and strings are bounded as in the XML form, and so is the
// nesting. Private to readDat.
#include "dat/dat_input.h"
#include "dat/dat_model.h"

namespace dk::dat_detail {

// Reads the file from its first byte into `dat`; throws DatFailure.
void readClrMameProDat(DatInput& in, Dat& dat);

}  // namespace dk::dat_detail
