#pragma once
// The host's local time, as the PC's clock would have shown it.

namespace dk {

struct LocalTime;  // platform/platform.h

// Now, in the host's time zone, to the hundredth of a second.
LocalTime hostLocalTime();

}  // namespace dk
