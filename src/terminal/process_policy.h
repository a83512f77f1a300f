#pragma once
// How the process meets signals: one policy for the interactive program and
// the batch commands, set once where the program starts.
//
// - SIGPIPE is ignored: a write to a printer command that has ended fails
//   (EPIPE), and the printer reports "not ready", with or without a terminal.
// - SIGXFSZ is ignored: a write past a file-size limit fails (EFBIG) as on a
//   full disk, instead of ending the program.
// - SIGINT, SIGTERM and SIGHUP only note an end request. The program honours it
//   at its next safe point (a key wait, a poll, a pause, between two records),
//   never inside a catalog write, and ends with exit status 128 + the signal
//   number after giving the terminal back.
// - A second end request ends the process at once: the handler writes the
//   bytes that give the terminal back (when a terminal is in use) and exits.
// - A stop from outside (SIGTSTP, as kill -TSTP sends it; Ctrl+Z is off in
//   the program's terminal mode) while a terminal is in use gives the terminal
//   back as it was (the restore bytes and mode below) and stops the process;
//   SIGCONT puts the program's mode and the resume bytes back and asks for a
//   full redraw (takeRedraw). Without a terminal the default stop applies.
//
// The handlers touch only the flags and descriptors below and call only
// async-signal-safe functions.
#include <termios.h>

#include <string_view>

namespace dk::process {

// Installs the policy. Call it once, before anything else is started; calling
// it again only clears a pending request. Requires: a single-threaded process.
void installPolicy();

// The signal number of the first end request, or 0. A flag read: cheap enough
// to ask between two records.
int endRequest();

// Notes an end request as the signal `signo` would, for an interrupt that
// arrives as a key sequence (Ctrl+C reported by the terminal as an escape
// sequence). A second request ends the process at once, as a second signal does.
void requestEnd(int signo);

// The exit status for an end request of signal `signo`.
constexpr int exitStatusFor(int signo) { return 128 + signo; }

// A descriptor that becomes readable when an end request or a window-size
// change arrives, so that a poll() on the terminal wakes up; -1 before
// installPolicy(). drainWakeups() empties it.
int wakeDescriptor();
void drainWakeups();

// True once after the window size changed (SIGWINCH).
bool takeResize();

// What a second end request or a stop writes to standard output, and the
// terminal mode it puts back on standard input, before the process ends or
// stops; `resume`, what a continued process writes before it draws again (the
// program's screen mode, keyboard reports and hidden cursor). Byte strings
// longer than 512 are cut. From here on a stop gives the terminal back.
// clearTerminalRestore() forgets them (the terminal was given back) and lets a
// stop be the default one again.
void setTerminalRestore(std::string_view bytes, const termios* mode, std::string_view resume = {});
void clearTerminalRestore();

// True once after the process was stopped and continued: the terminal's
// screen must be drawn afresh.
bool takeRedraw();

}  // namespace dk::process
