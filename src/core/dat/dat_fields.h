#pragma once
// The fields of a rom as both DAT forms give them, checked the one way:
// sizes in decimal that fit 64 bits, digests of exactly their length in hex.
// An empty value is a field the DAT leaves out. Private to the DAT readers.
#include <string>
#include <string_view>

#include "dat/dat_model.h"

namespace dk::dat_detail {

// Sets the field `key` of `rom` from `value` (read on `line`); a key that is
// not a rom field is ignored. A value that is not of its field's form fails.
void setRomField(DatRom& rom, std::string_view key, std::string value, int line);

// Fails on `line` for a rom without a name or a size, or a game without a name.
void checkRom(const DatRom& rom, int line);
void checkGame(const DatGame& game, int line);

// The field of the header that `key` names, or nullptr.
std::string* headerField(DatHeader& header, std::string_view key);

// `value` without the blanks around it.
std::string trimmed(std::string value);

}  // namespace dk::dat_detail
