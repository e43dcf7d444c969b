/*
 * Hands out node numbers from a pool kept in AUTONODE.DAT, where node n owns the byte at offset n
 * - 1 and two bits in it say whether the node may be assigned and whether it is taken. Each change
 * is a read, a bit edit and a write made while AutoNodeFile holds a lock on the file's first byte,
 * which serves as the lock for the whole file. GetNextAutoNode claims a node and sets
 * gfAutoNodeInUse; RestoreAutoNode gives the node back only while that flag is set.
 */
#include "data/auto_node.h"

#include <functional>
#include <memory>
#include <string>

#include "records/flags.h"
#include "data/lock_retry.h"
#include "data/shared_file.h"
#include "platform/console.h"
#include "support/errprocs.h"
#include "support/program_exit.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {

namespace {

constexpr int kDiskReadError = 100;  // a read past the end of the file
constexpr std::string_view kLockRetryFailure = "Lock retry failure on AUTONODE.DAT";

// AUTONODE.DAT open, with its first byte locked for the life of the object.
class AutoNodeFile {
 public:
  AutoNodeFile() {
    Data().File.FileMode = ShareMode;
    const std::string name = Visit().HomePath + "AUTONODE.DAT";
    std::uint8_t retries = 0;
    int code;
    do {
      code = platform::CurrentFs().Open(name, Data().File.FileMode, file_);
    } while (!DosRetry(retries, code));
    if (code != platform::kDosOk) LogFatalError("Unable to open AUTONODE.DAT", code);
    // If this gives up, the constructor has not finished, so the destructor body does not run;
    // file_ is still destroyed as a member.
    LockFilePrim(*file_, 0, 1, true);
  }
  // Unlock, then close. A fatal error between open and close unwinds
  // through here too, and the lock then goes with the handle.
  ~AutoNodeFile() {
    if (!file_) return;
    file_->Unlock(0, 1);
    file_.reset();
  }
  AutoNodeFile(const AutoNodeFile&) = delete;
  AutoNodeFile& operator=(const AutoNodeFile&) = delete;

  // The normal way out: unlocking is retried here and a lasting failure is fatal, whereas the
  // destructor tries once and ignores the result. Resetting file_ makes the destructor do nothing
  // afterwards.
  void Close() {
    LockFilePrim(*file_, 0, 1, false);
    file_.reset();
  }

  int ReadByte(std::uint64_t pos, std::uint8_t& b) {
    if (const int code = file_->Seek(pos); code != platform::kDosOk) return code;
    std::size_t got = 0;
    if (const int code = file_->Read(&b, 1, got); code != platform::kDosOk) return code;
    // A read at the end of the file can succeed with no bytes, so the count is checked too and a
    // short file becomes an error code.
    return got == 1 ? platform::kDosOk : kDiskReadError;
  }
  int WriteByte(std::uint64_t pos, std::uint8_t b) {
    if (const int code = file_->Seek(pos); code != platform::kDosOk) return code;
    return file_->Write(&b, 1);
  }

 private:
  std::unique_ptr<platform::File> file_;
};

// The screen of an exhausted pool; ends the program with exit code 0.
[[noreturn]] void NoNodesAvailable() {
  platform::Console& con = platform::CurrentConsole();
  con.Window(1, 1, platform::kScreenColumns, con.ScreenRows());
  con.SetTextAttr(platform::kDefaultAttr);
  con.ClrScr();
  con.FrameWindow(10, 10, 70, 12, 0x07, 0x0F, " No nodes available ");
  con.FastCenter("All nodes are currently in use, please try again later", 11, 0x0F);
  con.ReadKeyWord();
  CurrentErrorReporter().NoteRefusal("All nodes are currently in use (AUTONODE.DAT has no free node)");
  con.NormalCursor();
  TerminateProgram(0);
}

}  // namespace

// True means stop trying, not success: any code but access denied ends the loop, and the caller
// must still check it. Retries must start at 0 and be kept between calls, since it limits the
// number of pauses.
bool DosRetry(std::uint8_t& Retries, int ErrCode) {
  if (ErrCode != platform::kDosAccessDenied) return true;
  if (Retries >= kAutoNodeRetries) LogFatalError(kLockRetryFailure, 0);
  ++Retries;
  QvDelay(kAutoNodeRetryDelayMs);
  return false;
}

void LockFilePrim(platform::File& file, std::int32_t LockPosition, std::int32_t LockLength, bool Lock) {
  const auto offset = static_cast<std::uint64_t>(LockPosition);
  const auto length = static_cast<std::uint64_t>(LockLength);
  // A lock another node holds is waited for on the lock itself during each
  // pause, and taken the moment it is released.
  bool taken_in_pause = false;
  const std::function<bool(std::int32_t)> wait_for_lock = [&](std::int32_t ms) {
    taken_in_pause = file.LockWait(offset, length, ms) == platform::kDosOk;
    return taken_in_pause;
  };
  for (std::uint8_t retries = 0;; ++retries) {
    const int code = Lock ? file.Lock(offset, length) : file.Unlock(offset, length);
    if (code == platform::kDosOk) return;
    if (retries >= kAutoNodeRetries) LogFatalError(kLockRetryFailure, 0);
    if (Lock) {
      // True means the lock was obtained during the pause, so the loop must not ask for it again.
      if (QvDelayUnless(kAutoNodeRetryDelayMs, wait_for_lock)) return;
    } else {
      QvDelay(kAutoNodeRetryDelayMs);
    }
  }
}

// Claims the lowest free number. With nodes 1 and 2 in use and 3 free, the byte at offset 2 is
// marked and Node becomes 3. With none free, Node is left unchanged and the result is false.
bool TakePoolNode(std::uint8_t& Node) {
  bool taken = false;
  AutoNodeFile f;
  for (int node = 1; node <= kAutoNodes && !taken; ++node) {
    std::uint8_t b = 0;
    if (const int code = f.ReadByte(node - 1, b); code != platform::kDosOk) {
      LogFatalError("Error reading AUTONODE.DAT", code);
    }
    if ((b & anCanAutoAssign) == 0 || (b & anInUse) != 0) continue;
    if (const int code = f.WriteByte(node - 1, static_cast<std::uint8_t>(b | anInUse));
        code != platform::kDosOk) {
      LogFatalError("Unable to update AUTONODE.DAT", code);
    }
    Node = static_cast<std::uint8_t>(node);
    taken = true;
  }
  f.Close();
  return taken;
}

void ReturnPoolNode(std::uint8_t Node) {
  AutoNodeFile f;
  const std::string failure = "Unable to restore nodeid for node " + std::to_string(Node);
  // Node numbers of the pool start at 1; a 0 here has no byte to clear.
  if (Node == 0) LogFatalError(failure, platform::kDosSeekError);
  std::uint8_t b = 0;
  if (const int code = f.ReadByte(Node - 1u, b); code != platform::kDosOk) LogFatalError(failure, code);
  // Only the in-use bit is cleared, so the node keeps its pool membership and can be assigned
  // again.
  if (const int code = f.WriteByte(Node - 1u, static_cast<std::uint8_t>(b & ~anInUse));
      code != platform::kDosOk) {
    LogFatalError(failure, code);
  }
  f.Close();
}

void SetPoolMember(std::uint8_t Node, bool InPool) {
  const std::string failure = "Unable to update AUTONODE.DAT";
  if (Node == 0 || Node > kAutoNodes) LogFatalError(failure, platform::kDosSeekError);
  auto& fs = platform::CurrentFs();
  const std::string name = Visit().HomePath + "AUTONODE.DAT";
  if (!fs.Exists(name)) {
    // The new file's handle goes out of scope with this block, before AutoNodeFile opens the same
    // file below.
    std::unique_ptr<platform::File> created;
    const std::uint8_t empty[kAutoNodes] = {};
    int code = fs.Create(name, created);
    if (code == platform::kDosOk) code = created->Write(empty, sizeof empty);
    if (code != platform::kDosOk) LogFatalError("Unable to create AUTONODE.DAT", code);
  }
  AutoNodeFile f;
  std::uint8_t b = 0;
  // Leaves b holding the byte at Node - 1. For a file of 3 bytes and Node 5, offsets 3 and 4 are
  // filled with zeros and b ends as 0.
  for (std::uint64_t pos = 0; pos < Node; ++pos) {
    // A short file gets empty bytes up to the number: no number in the pool.
    if (f.ReadByte(pos, b) != platform::kDosOk) {
      b = 0;
      if (const int code = f.WriteByte(pos, 0); code != platform::kDosOk) LogFatalError(failure, code);
    }
  }
  // The in-use bit is preserved, so taking a node out of the pool during a visit affects only
  // later assignments.
  b = static_cast<std::uint8_t>(InPool ? b | anCanAutoAssign : b & ~anCanAutoAssign);
  if (const int code = f.WriteByte(Node - 1u, b); code != platform::kDosOk) LogFatalError(failure, code);
  f.Close();
}

// Reads without taking the lock, so the value may be outdated as soon as it is returned; it must
// not be the basis for a claim.
std::optional<std::uint8_t> PeekPoolByte(std::uint8_t Node) {
  if (Node == 0) return std::nullopt;
  std::unique_ptr<platform::File> file;
  if (platform::CurrentFs().Open(Visit().HomePath + "AUTONODE.DAT", platform::kModeSharedRead, file) !=
      platform::kDosOk) {
    return std::nullopt;
  }
  std::uint8_t b = 0;
  std::size_t got = 0;
  if (file->Seek(Node - 1u) != platform::kDosOk || file->Read(&b, 1, got) != platform::kDosOk || got != 1)
    return std::nullopt;
  return b;
}

bool GetNextAutoNode(std::uint8_t& Node) {
  if (!TakePoolNode(Node)) NoNodesAvailable();
  gfFlagOn(gfAutoNodeInUse);
  return true;
}

void RestoreAutoNode(std::uint8_t NodeId) {
  if (!gfFlagSet(gfAutoNodeInUse)) return;
  // Cleared before the file is touched, so a second call does nothing, even if ReturnPoolNode
  // ended in a fatal error.
  gfClearFlag(gfAutoNodeInUse);
  ReturnPoolNode(NodeId);
}

}  // namespace qv
