// The byte ranges one open file holds locked, kept so that the DOS rules hold
// on top of locks that do not know them: a new lock may not overlap a range
// this handle already holds, and an unlock must name exactly a held range.
//
// It only keeps the book; taking the lock from the operating system (or from
// the in-memory emulation) is the caller's job, done after CheckLock and before
// Add.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::platform {

struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;

  std::uint64_t end() const { return offset + length; }
  bool Overlaps(const ByteRange& other) const { return offset < other.end() && other.offset < end(); }
  bool operator==(const ByteRange&) const = default;
};

// Largest end of a lockable range: file offsets are signed 64-bit natively.
inline constexpr std::uint64_t kMaxLockEnd = 0x7FFFFFFFFFFFFFFFull;

class HeldRanges {
 public:
  // kDosOk when `range` may be locked by this handle: kDosInvalidFunction for
  // an empty range or one past kMaxLockEnd (a zero length would mean "to the
  // end of the file" to the OS), kDosLockViolation when it overlaps a range
  // this handle holds.
  int CheckLock(const ByteRange& range) const;
  void Add(const ByteRange& range) { held_.push_back(range); }
  // kDosOk when `range` is exactly a held range, else kDosLockViolation.
  int CheckUnlock(const ByteRange& range) const;
  void Remove(const ByteRange& range);

  const std::vector<ByteRange>& held() const { return held_; }

 private:
  std::vector<ByteRange> held_;
};

}  // namespace qv::platform
