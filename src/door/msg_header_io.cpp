/*
 * Moves the message header between memory and disk as one raw block, which works because the
 * struct is packed to the file's layout.
 */
#include "door/msg_header_io.h"

#include <memory>

#include "platform/file_system.h"
#include "support/errprocs.h"

namespace qv {

namespace {
// The code reported for a header cut short: DOS's "disk read error".
constexpr int kShortReadError = 100;
}  // namespace

void ReadMsgHdr(TMsgHeader& Msg) {
  std::unique_ptr<platform::File> f;
  int rc = platform::CurrentFs().Open(kMsgHeaderFile, platform::kModeSharedRead, f);
  if (rc != platform::kDosOk) LogFatalError("Error opening REZIVEZO.DAT", rc);
  // Filled first and copied to Msg only after a full read, so a failed read does not leave Msg
  // half changed.
  TMsgHeader read{};
  std::size_t got = 0;
  rc = f->Read(&read, sizeof read, got);
  // A read that succeeds but delivers, say, 200 bytes is turned into error 100 here.
  if (rc == platform::kDosOk && got != sizeof read) rc = kShortReadError;
  if (rc != platform::kDosOk) LogFatalError("Error reading REZIVEZO.DAT", rc);
  Msg = read;
}

void WriteMsgHdr(const TMsgHeader& Msg) {
  std::unique_ptr<platform::File> f;
  int rc = platform::CurrentFs().Create(kMsgHeaderFile, f);
  if (rc != platform::kDosOk) LogFatalError("Error creating REZIVEZO.DAT", rc);
  rc = f->Write(&Msg, sizeof Msg);
  if (rc != platform::kDosOk) LogFatalError("Error writing REZIVEZO.DAT", rc);
}

}  // namespace qv
