// Signals that end the caller's visit the way a lost carrier does.
//
// SIGHUP (the terminal or the caller's line hung up), SIGTERM (the BBS or the
// system ends the door) and SIGINT (an interrupt sent from outside: on the
// local console Ctrl-C is a key, its terminal being raw) are only noted: the
// handler sets a flag and writes one byte to a pipe of its own. Every wait of
// the system clock watches that pipe, so a blocked wait wakes at once; the
// visit's Online then reads false (the modem and local variants ask
// HangUpSignalled), and the visit ends as after a carrier drop: the prompts
// return, the message is cancelled, shutdown hands the visit back.
//
// SIGPIPE is ignored: a write to a reader that has gone fails with EPIPE,
// which the caller's line takes for the end of the line. A program started
// from here gets SIGPIPE's default action back (RunShellCommand).
//
// Must never: do more in a handler than the flag and the byte, block, or
// hand the pipe's descriptors to a program started from here.
#pragma once

#include <string>

namespace qv::platform {

// Installs the handlers; calling it again changes nothing. False when the
// handlers could not be installed (the signals then keep their defaults).
bool InstallHangUpSignals();

// A hang-up signal has come since installation (or since the last
// ForgetHangUpSignal).
bool HangUpSignalled();
// The first hang-up signal that came; 0 when none.
int HangUpSignal();
// "SIGHUP", "SIGTERM", "SIGINT"; "signal <n>" for any other.
std::string SignalName(int sig);

// The pipe's reading end, for the clock's wait (-1 before installation).
int HangUpWaitFd();
// Empties the pipe once a wait has woken on it: the flag stays, so later
// waits block until their own deadline again instead of waking at once.
void DrainHangUpWaitFd();

// Notes `sig` as if its handler had run (tests), or forgets the one noted.
void NoteHangUpSignal(int sig);
void ForgetHangUpSignal();

}  // namespace qv::platform
