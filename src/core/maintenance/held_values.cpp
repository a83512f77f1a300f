#include "maintenance/held_values.h"

#include "text/text.h"

namespace dk {

namespace {

struct HeldField {
  Field field;
  std::string HeldValues::*held;
};

constexpr std::array<HeldField, 4> kHeldFields = {{
    {field::categoryCode, &HeldValues::heldCategory},
    {field::description, &HeldValues::heldDescription},
    {field::partOf, &HeldValues::heldPartOf},
    {field::origin, &HeldValues::heldOrigin},
}};

void hold(const HeldField& f, const CatalogRecord& record, HeldValues& held) {
  held.*f.held = fitLeft(record.view(f.field), static_cast<size_t>(f.field.width));
}

void copy(const HeldField& f, CatalogRecord& record, const HeldValues& held) {
  record.setLeft(f.field, held.*f.held);
}

}  // namespace

void runFunctionKeyAction(int key, CatalogRecord& record, HeldValues& held) {
  if (key < 1 || key > 10) return;
  const bool holds = key % 2 == 1;
  const size_t first = key >= 9 ? 0 : static_cast<size_t>((key - 1) / 2);
  const size_t last = key >= 9 ? kHeldFields.size() - 1 : first;
  for (size_t i = first; i <= last; ++i) {
    if (holds)
      hold(kHeldFields[i], record, held);
    else
      copy(kHeldFields[i], record, held);
  }
}

std::string heldValuesLine(const HeldValues& held) {
  return " " + held.heldPartOf + " " + held.heldOrigin + " " + held.heldCategory + " " +
         held.heldDescription + " ";
}

}  // namespace dk
