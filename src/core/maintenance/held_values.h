#pragma once
// The four values that description entry holds while it runs, and what the
// function keys F1-F10 do with them and with the record in hand: odd keys
// hold a field, even keys copy the held value into it.
#include <array>
#include <string>

#include "catalog/catalog_record.h"

namespace dk {

struct HeldValues {
  std::string heldCategory = std::string(2, ' ');
  std::string heldDescription = std::string(28, ' ');
  std::string heldPartOf = std::string(8, ' ');
  std::string heldOrigin = std::string(8, ' ');
};

// Runs the action of function key `key` (1-10) on `record` and `held`:
// F1/F2 the category code, F3/F4 the description, F5/F6 part of, F7/F8 the
// origin, F9/F10 all four. A value copied into a field is left-justified and
// blank-filled or cut to the field's width. Other keys do nothing.
void runFunctionKeyAction(int key, CatalogRecord& record, HeldValues& held);

// The held-values line: a blank, part of, a blank, origin, a blank, the
// category code, a blank, the description and a blank (51 characters).
std::string heldValuesLine(const HeldValues& held);

}  // namespace dk
