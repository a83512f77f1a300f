#pragma once
// Keys as the program reads them: the emulated lock state on top of the
// platform's raw keys, and the armed function-key handler.
#include <optional>

#include "frame/program.h"

namespace dk {

// Sets the emulated lock state; every other toggle and shift state is off.
void setLockState(Program& p, bool capsLock, bool numLock);

// Drops the keys typed so far.
void discardTypedAhead(Program& p);

// Shows the screen, then waits for one key. With Caps Lock on, the case of a
// letter is inverted. F1-F10 go to the armed handler (if any) and are not returned.
PcKey waitKey(Program& p);

// Like waitKey, but an F1-F10 press that ran the armed handler ends the wait
// with nothing, so that the caller can follow up on what the handler did.
std::optional<PcKey> waitKeyOrHandledFunctionKey(Program& p);

// A key already typed, or nothing at once; same rules as waitKey.
std::optional<PcKey> pollKey(Program& p);

}  // namespace dk
