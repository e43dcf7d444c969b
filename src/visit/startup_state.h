// Start-up's and shutdown's own state: the command line, whether the shared
// files are open, and the seams through which start-up reaches pieces of the
// door that other modules own.
//
// Each seam is a plain function slot that the program binds when it wires
// the door together (and a test binds to a recorder). An empty slot says
// what happens then; none of them is needed for the hand-off files to be
// read and written correctly.
//
// Must never: hold behaviour of its own; doorstub.h, open_files.h and the
// modules around them act on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct VisitHooks {
  // The modem driver's AsyncClose: drains and closes the port without
  // dropping the line. Empty: there is no port to close.
  std::function<void()> AsyncClose;
  // The sysop keys' ToggleCaptureFile: the capture file follows the node's
  // niCapture flag. Empty: capture is not started at start-up.
  std::function<void()> ToggleCaptureFile;
  // The ISAM engine's BTSetVariableRecBuffer(size): false when the buffer
  // cannot be had. Empty: success; this engine keeps fixed-length records
  // only and needs no such buffer.
  std::function<bool(std::uint16_t size)> BTSetVariableRecBuffer;
  // The framework's EncryptUserPassword: the form in which passwords are
  // stored. Empty: the entry itself while mqEncryptPasswords is off; with it
  // on there is no scrambler to compare with, so no password matches.
  std::function<std::string(std::string_view S)> EncryptUserPassword;
  // The main flow's CancelMsgHdr: deletes REZIVEZO.DAT, which cancels the
  // message. Shutdown calls it when a hand-off file cannot be written back,
  // just before that error ends the run: the caller's charge then never
  // reaches the BBS, so the message must not either. Empty: the message
  // stays as the main flow left it.
  std::function<void()> CancelMessage;
};

struct DoorStubState {
  // The command-line arguments, the program's own name excluded.
  std::vector<std::string> Arguments;
  bool DBOpen = false;  // the shared files and databases are open

  void Reset() { *this = DoorStubState{}; }
};
DoorStubState& DoorStub();
// Start-up's seams; not part of the state, so a reset leaves them bound.
VisitHooks& StartupHooks();

}  // namespace qv
