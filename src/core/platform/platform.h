#pragma once
// The narrow interfaces behind which the machine sits. The logic above only
// talks to these; terminal/ implements them for real, testing/ (FakePlatform)
// for tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc_key.h"
#include "platform/screen_buffer.h"
#include "platform/status.h"

namespace dk {

class DosFiles;        // host folders as DOS drives (platform/dos_files.h)
class DisketteDrives;  // diskette images and floppy drives (diskette/diskette_drives.h)

// Shows the screen buffer and sounds the speaker.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Makes the visible screen equal to `screen`. Called before every wait.
  virtual void present(const ScreenBuffer& screen) = 0;
  virtual void beep() = 0;
  // Tells the user something outside the 80x25 screen (the terminal title).
  virtual void setTitle(const std::string& title) = 0;
};

// The process has been asked to end (Ctrl+C, SIGINT, SIGTERM, SIGHUP). Thrown
// at a safe point: a key wait, a poll, a pause, or leaveIfInterrupted()
// between two records; never inside a write. It passes every command and
// reaches main, which gives the terminal back and ends with 128 + signal.
struct Interrupted {
  int signal = 0;
};

// Raw keys, as the platform receives them. Lock states are emulated above this.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // A key already typed, or nothing at once. Throws Interrupted when the
  // process has been asked to end.
  virtual std::optional<PcKey> poll() = 0;
  // Blocks until a key is typed. Throws Interrupted when the process has been
  // asked to end, before or while it waits.
  virtual PcKey wait() = 0;
  // Drops every key typed so far and not yet read.
  virtual void discardTypedAhead() = 0;
  // The signal number of an end request not yet acted on, or 0. Cheap (a flag
  // read), for long work that waits for no key.
  virtual int interruptRequested() { return 0; }
};

struct LocalTime {
  int year = 1985, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
  // A silent pause of `ticks` ticks of the 18.2-per-second clock. May throw
  // Interrupted, as a key wait does.
  virtual void pauseTicks(int ticks) = 0;
};

// The line printer: a byte sink that may be not ready. A failure says why in
// the host's words ("|lp -o raw: sh: 1: lp: not found"), with the errno of the
// call that failed where there is one.
class Printer {
 public:
  virtual ~Printer() = default;
  // A failure when the printer cannot be opened (not ready).
  virtual Status open() = 0;
  // A failure when the bytes could not all be written (not ready).
  virtual Status write(std::string_view bytes) = 0;
  // Closes the printer. A failure when it reports one at the end (a printer
  // command that ended with an error): the output may be incomplete.
  virtual Status close() = 0;
};

class MachineInfo {
 public:
  virtual ~MachineInfo() = default;
  // The figure the free-memory display (FRE=) shows: free bytes of data memory
  // on the PC; the terminal platform gives the memory the host has available, in KB.
  virtual uint32_t freeMemory() = 0;
  // Major version of the disk operating system the directory scan emulates.
  virtual int osMajorVersion() = 0;
};

// One machine: every interface the program needs, owned elsewhere.
struct Platform {
  Presenter* presenter = nullptr;
  KeySource* keys = nullptr;
  Clock* clock = nullptr;
  Printer* printer = nullptr;
  MachineInfo* machine = nullptr;
  DosFiles* files = nullptr;
  DisketteDrives* diskettes = nullptr;
};

}  // namespace dk
