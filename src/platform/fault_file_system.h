// A file system whose operations fail on command, for fault-injection sweeps:
// every file operation is counted, and the Nth operation (of one kind, or of
// any kind) fails with a chosen DOS error without reaching the target. A test
// first runs the code under test once to learn how many operations a complete
// run takes, then runs it again failing operation 1, 2, ... up to that count,
// and checks after each run that nothing was lost or corrupted.
//
// With `sticky` set, every operation after the first failure fails too, as if
// the program had died there: nothing more reaches the files.
//
// It never changes data itself: a failed operation does nothing at all.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/file_system.h"

namespace qv::platform {

enum class FsOp {
  kOpen,  // Open, Create and CreateNew
  kRead,
  kWrite,
  kSeek,
  kSize,
  kTruncate,
  kLock,
  kUnlock,
  kSync,
  kDelete,
  kRename,  // Rename and Replace
  kAny,     // counts every one of the above
};
inline constexpr int kFsOpKinds = static_cast<int>(FsOp::kAny) + 1;

class FaultFileSystem : public FileSystemWrapper {
 public:
  explicit FaultFileSystem(FileSystem& target);
  ~FaultFileSystem() override;

  // Arms a fault: the `n`th operation of `kind` (1-based, counted from now)
  // fails with `dos_error`. Replaces any fault armed before.
  void FailNth(FsOp kind, std::uint64_t n, int dos_error, bool sticky = false);
  // Disarms the fault (a sticky failure ends too).
  void Disarm();
  // Operations counted since construction or the last ResetCounts.
  std::uint64_t Count(FsOp kind) const;
  void ResetCounts();
  // True once the armed fault has struck.
  bool fired() const;

  int Open(std::string_view p, std::uint8_t m, std::unique_ptr<File>& out) override;
  int Create(std::string_view p, std::unique_ptr<File>& out) override;
  int CreateNew(std::string_view p, std::unique_ptr<File>& out) override;
  int Delete(std::string_view p) override;
  int Rename(std::string_view a, std::string_view b) override;
  int Replace(std::string_view a, std::string_view b) override;

  struct State;

 private:
  int Wrap(int err, std::unique_ptr<File>& out);
  std::shared_ptr<State> state_;
};

}  // namespace qv::platform
