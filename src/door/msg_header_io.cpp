/*
 * Carries the message header between its file and memory as one raw block, so the packed layout of
 * TMsgHeader is the file format. WriteMsgHdr replaces the whole file, so its header must come from
 * an earlier ReadMsgHdr.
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
  if (rc != platform::kDosOk) LogFatalFileError("Error opening REZIVEZO.DAT", rc, kMsgHeaderFile);
  // Read into a local first, so Msg changes only once the whole header has arrived.
  TMsgHeader read{};
  std::size_t got = 0;
  rc = f->Read(&read, sizeof read, got);
  // A read can succeed and still be short: 347 of 348 bytes becomes code 100.
  if (rc == platform::kDosOk && got != sizeof read) rc = kShortReadError;
  if (rc != platform::kDosOk) LogFatalFileError("Error reading REZIVEZO.DAT", rc, kMsgHeaderFile);
  Msg = read;
}

void WriteMsgHdr(const TMsgHeader& Msg) {
  std::unique_ptr<platform::File> f;
  int rc = platform::CurrentFs().Create(kMsgHeaderFile, f);
  if (rc != platform::kDosOk) LogFatalFileError("Error creating REZIVEZO.DAT", rc, kMsgHeaderFile);
  rc = f->Write(&Msg, sizeof Msg);
  if (rc != platform::kDosOk) LogFatalFileError("Error writing REZIVEZO.DAT", rc, kMsgHeaderFile);
}

}  // namespace qv
