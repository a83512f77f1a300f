#pragma once
// Where a listing goes.

namespace dk {

struct ListingState {
  bool toPrinter = false;  // true while a listing goes to the printer
};

}  // namespace dk
