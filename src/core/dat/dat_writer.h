#pragma once
// Writes a Logiqx XML DAT file: the header (name, description, version, date,
// author, and homepage, url, comment where given) and one game per entry with
// its description (the game's name when it has none) and one rom per image,
// with name, size and the digests known, in lowercase hex.
//
// Every text is escaped, so any bytes make well-formed XML: the five markup
// characters become references, tabs and line ends in attributes character
// references, and bytes that are not UTF-8, control characters and other
// code points XML does not allow become U+FFFD.
#include <string>
#include <vector>

#include "dat/dat_model.h"

namespace dk {

std::string writeLogiqxDat(const DatHeader& header, const std::vector<DatGame>& games);

// Makes the names of `games` unique, as DAT tools want them: a name taken by
// an earlier game gets " (2)", " (3)" ... (the first number no game holds).
void makeGameNamesUnique(std::vector<DatGame>& games);

// `text` as XML character data (for an attribute value when `attribute`).
std::string xmlEscaped(std::string_view text, bool attribute);

}  // namespace dk
