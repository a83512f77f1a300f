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
// - A second end request ends the process at once. While a terminal is
//   watched (watchTerminal) the watcher is woken to give the terminal back and
//   end; a third request, or a second one with no terminal watched, ends the
//   process from the handler itself (_exit).
// - While a terminal is watched, a stop from outside (SIGTSTP, as kill -TSTP
//   sends it; Ctrl+Z is off in the program's terminal mode) and a continue
//   (SIGCONT) are noted for the watcher, which gives the terminal back before
//   it stops the process and takes it again once continued. Otherwise the
//   default stop applies.
//
// Every handler keeps errno as it found it, stores only lock-free atomics
// (ordered for the handler with std::atomic_signal_fence) and calls only
// write() and _exit(): it sets a flag and wakes the program.
#include <termios.h>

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

// --- The terminal watcher (the terminal platform's keyboard thread).
// From watchTerminal(true) on, SIGTSTP and SIGCONT are caught and a second end
// request is left to the watcher; watchTerminal(false) puts the default stop
// back and lets a second request end the process from the handler again.
void watchTerminal(bool on);
// Readable when a stop, a continue or an insisted end arrives; -1 before
// installPolicy(). drainWatch() empties it.
int watchDescriptor();
void drainWatch();
// True once after a stop was asked for (SIGTSTP).
bool takeStopRequest();
// True once after the process was continued (SIGCONT).
bool takeContinued();
// The signal number of the first request once a second one came, or 0.
int insistedEnd();

}  // namespace dk::process
