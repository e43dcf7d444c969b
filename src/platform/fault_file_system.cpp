/*
 * Puts a counting gate in front of another file system: a gated operation first passes
 * State::Check, and reaches the target only when that returns kDosOk. Successful opens come back
 * wrapped in FaultFile, which sends its own operations through the same State, so path calls and
 * calls on open files share one set of counters and one armed fault. Calls not overridden here,
 * such as Exists or MakeDir, go straight through uncounted.
 */
#include "platform/fault_file_system.h"

#include <array>

namespace qv::platform {

// Shared by the file system and every File it opened, so a File that
// outlives the wrapper still counts safely.
struct FaultFileSystem::State {
  std::array<std::uint64_t, kFsOpKinds> counts{};
  bool armed = false;
  FsOp kind = FsOp::kAny;
  std::uint64_t strike_at = 0;  // value of counts[kind] that fails
  int dos_error = kDosOk;
  bool sticky = false;
  bool fired = false;

  // Counts one operation; the error it must fail with, or kDosOk.
  int Check(FsOp op) {
    // Counting comes before the armed test, so a run without a fault still measures how many
    // operations it takes.
    ++counts[static_cast<int>(op)];
    ++counts[static_cast<int>(FsOp::kAny)];
    if (!armed) return kDosOk;
    // After the strike a sticky fault refuses operations of every kind, not just the armed one; a
    // plain fault lets them through again.
    if (fired) return sticky ? dos_error : kDosOk;
    if ((kind == op || kind == FsOp::kAny) && counts[static_cast<int>(kind)] == strike_at) {
      fired = true;
      return dos_error;
    }
    return kDosOk;
  }
};

namespace {

class FaultFile final : public File {
 public:
  FaultFile(std::unique_ptr<File> inner, std::shared_ptr<FaultFileSystem::State> state)
      : inner_(std::move(inner)), state_(std::move(state)) {}

  int Seek(std::uint64_t offset) override {
    if (int err = state_->Check(FsOp::kSeek)) return err;
    return inner_->Seek(offset);
  }
  // Tell has no error code to return, so it is neither counted nor failed.
  std::uint64_t Tell() const override { return inner_->Tell(); }
  int Size(std::uint64_t& size) override {
    if (int err = state_->Check(FsOp::kSize)) return err;
    return inner_->Size(size);
  }
  int Read(void* buf, std::size_t n, std::size_t& got) override {
    // Cleared before the check so that an injected failure reports no bytes read.
    got = 0;
    if (int err = state_->Check(FsOp::kRead)) return err;
    return inner_->Read(buf, n, got);
  }
  int Write(const void* buf, std::size_t n) override {
    if (int err = state_->Check(FsOp::kWrite)) return err;
    return inner_->Write(buf, n);
  }
  int Truncate() override {
    if (int err = state_->Check(FsOp::kTruncate)) return err;
    return inner_->Truncate();
  }
  int Lock(std::uint64_t offset, std::uint64_t length) override {
    if (int err = state_->Check(FsOp::kLock)) return err;
    return inner_->Lock(offset, length);
  }
  int LockWait(std::uint64_t offset, std::uint64_t length, std::int32_t timeout_ms) override {
    // One wait counts as one kLock operation; any retries happen inside the inner file.
    if (int err = state_->Check(FsOp::kLock)) return err;
    return inner_->LockWait(offset, length, timeout_ms);
  }
  int Unlock(std::uint64_t offset, std::uint64_t length) override {
    if (int err = state_->Check(FsOp::kUnlock)) return err;
    return inner_->Unlock(offset, length);
  }
  int Sync() override {
    if (int err = state_->Check(FsOp::kSync)) return err;
    return inner_->Sync();
  }

 private:
  std::unique_ptr<File> inner_;
  std::shared_ptr<FaultFileSystem::State> state_;
};

}  // namespace

FaultFileSystem::FaultFileSystem(FileSystem& target)
    : FileSystemWrapper(target), state_(std::make_shared<State>()) {}

FaultFileSystem::~FaultFileSystem() = default;

void FaultFileSystem::FailNth(FsOp kind, std::uint64_t n, int dos_error, bool sticky) {
  // With `n` zero nothing is armed.
  state_->armed = n > 0;
  state_->kind = kind;
  // The counters keep running, so the strike is relative to them: with 5 writes counted, `n` = 2
  // gives 7, and the second write from now fails.
  state_->strike_at = state_->counts[static_cast<int>(kind)] + n;
  state_->dos_error = dos_error;
  state_->sticky = sticky;
  state_->fired = false;
}

void FaultFileSystem::Disarm() {
  state_->armed = false;
  state_->fired = false;
}

std::uint64_t FaultFileSystem::Count(FsOp kind) const { return state_->counts[static_cast<int>(kind)]; }

void FaultFileSystem::ResetCounts() {
  state_->counts.fill(0);
  // A pending strike_at was computed from the old counts and would point at a different operation
  // after zeroing, so the fault goes too.
  Disarm();
}

bool FaultFileSystem::fired() const { return state_->fired; }

int FaultFileSystem::Wrap(int err, std::unique_ptr<File>& out) {
  // The FaultFile takes ownership of the opened file; a failed open has nothing to wrap.
  if (err == kDosOk && out) out = std::make_unique<FaultFile>(std::move(out), state_);
  return err;
}

int FaultFileSystem::Open(std::string_view p, std::uint8_t m, std::unique_ptr<File>& out) {
  // Emptied first, so an injected failure never leaves the caller holding an earlier file.
  out.reset();
  if (int err = state_->Check(FsOp::kOpen)) return err;
  return Wrap(target().Open(p, m, out), out);
}

int FaultFileSystem::Create(std::string_view p, std::unique_ptr<File>& out) {
  out.reset();
  if (int err = state_->Check(FsOp::kOpen)) return err;
  return Wrap(target().Create(p, out), out);
}

int FaultFileSystem::CreateNew(std::string_view p, std::unique_ptr<File>& out) {
  out.reset();
  if (int err = state_->Check(FsOp::kOpen)) return err;
  return Wrap(target().CreateNew(p, out), out);
}

int FaultFileSystem::Delete(std::string_view p) {
  if (int err = state_->Check(FsOp::kDelete)) return err;
  return target().Delete(p);
}

int FaultFileSystem::Rename(std::string_view a, std::string_view b) {
  if (int err = state_->Check(FsOp::kRename)) return err;
  return target().Rename(a, b);
}

int FaultFileSystem::Replace(std::string_view a, std::string_view b) {
  if (int err = state_->Check(FsOp::kRename)) return err;
  return target().Replace(a, b);
}

}  // namespace qv::platform
