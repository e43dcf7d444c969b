// Flag sets: writing them into every workstation's slot, and reacting to the
// own slot by dropping exactly the cached data it names. See isam_net.h,
// invariants 3, 4 and 7.
#include <algorithm>
#include <cstring>

#include "data/isam/isam_io.h"
#include "data/isam/isam_lock.h"
#include "data/isam/isam_net_internal.h"
#include "data/isam/isam_page_buffer.h"

namespace qv::isamnet {

namespace {

// Slots go to the file in chunks of at most this many bytes.
constexpr std::int32_t kFlagSetChunkBytes = 513;

// Locks (or releases) every slot but the own one: the ranges before and
// after it. Timeout 0: a reader in its slot makes this fail at once.
bool LockOtherSlots(IsamFileBlock& fb, bool lock) {
  IsamNetSupport& n = Net(fb);
  const std::int64_t own = SlotOffset(fb, n.LocalWSNr);
  const std::int64_t area_end = 3 + static_cast<std::int64_t>(n.DiaLenM3);
  const std::int64_t after = own + n.SetLen;
  bool before_locked = false;
  if (own > 3) {
    if (lock) {
      if (!IsamLockRecord(IsamEngine().Net, 3, own - 3, *fb.DiaF, 0, IsamDelayBetwLocks)) {
        return IsamFail(kIsamFileBlockLockFailed);
      }
      before_locked = true;
    } else if (!IsamUnLockRecord(IsamEngine().Net, 3, own - 3, *fb.DiaF)) {
      return IsamFail(kIsamFileBlockUnlockFailed);
    }
  }
  if (after < area_end) {
    if (lock) {
      if (!IsamLockRecord(IsamEngine().Net, after, area_end - after, *fb.DiaF, 0, IsamDelayBetwLocks)) {
        if (before_locked) IsamUnLockRecord(IsamEngine().Net, 3, own - 3, *fb.DiaF);
        return IsamFail(kIsamFileBlockLockFailed);
      }
    } else if (!IsamUnLockRecord(IsamEngine().Net, after, area_end - after, *fb.DiaF)) {
      return IsamFail(kIsamFileBlockUnlockFailed);
    }
  }
  return true;
}

}  // namespace

FlagSet EmptyFlagSet(const IsamFileBlock& fb) { return FlagSet(static_cast<std::size_t>(SetLenOf(fb)), 0); }

FlagSet AllOnesFlagSet(const IsamFileBlock& fb) {
  FlagSet s = EmptyFlagSet(fb);
  for (int i = 0; i <= ChangedBit(fb); ++i) SetBit(s, i);
  return s;
}

bool IsamPutFlagSet(IsamFileBlock& fb, const FlagSet& set) {
  IsamNetSupport& n = Net(fb);
  const std::int32_t set_len = n.SetLen;
  const int slots = IsamEngine().NrOfWS + 1;
  bool all_on = true;
  for (int i = 0; i <= fb.NrOfKeys; ++i) all_on = all_on && TestBit(set, i);
  const int per_chunk = std::max(1, kFlagSetChunkBytes / set_len);

  std::vector<std::uint8_t> buf;
  for (int first = 0; first < slots; first += per_chunk) {
    const int count = std::min(per_chunk, slots - first);
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(set_len);
    // Room for the word 2000 in front of the first chunk.
    buf.assign(bytes + 2, 0);
    std::uint8_t* slot_bytes = buf.data() + 2;
    // An all-ones set makes every other slot all ones whatever it held, so
    // the chunk need not be read. A short read (a raw dialog file or a
    // journal's end) leaves zeros.
    if (!all_on) {
      std::size_t got = 0;
      if (!IsamReadSomeAt(*fb.DiaF, SlotOffset(fb, first), slot_bytes, bytes, got)) return false;
    }
    for (int w = std::max(first, 1); w < first + count; ++w) {
      std::uint8_t* slot =
          slot_bytes + static_cast<std::size_t>(w - first) * static_cast<std::size_t>(set_len);
      if (w == n.LocalWSNr) {
        std::fill(slot, slot + set_len, 0);
      } else {
        for (std::int32_t b = 0; b < set_len; ++b) slot[b] |= set[static_cast<std::size_t>(b)];
      }
    }
    if (first == 0) {
      const std::uint16_t mark = IsamDiaFlagSetMark;
      std::memcpy(buf.data(), &mark, 2);
      if (!IsamWriteAt(*fb.DiaF, 1, buf.data(), buf.size())) return false;
    } else if (!IsamWriteAt(*fb.DiaF, SlotOffset(fb, first), slot_bytes, bytes)) {
      return false;
    }
  }
  // A journal longer than the flag sets would leave its tail behind the
  // last slot, and the file would not read as correct flag sets.
  const std::int64_t dia_len = IsamDiaFileLen(fb.NrOfKeys, IsamEngine().NrOfWS);
  std::int64_t size = 0;
  if (!IsamFileSize(*fb.DiaF, size)) return false;
  if (size > dia_len && !IsamTruncateAt(*fb.DiaF, dia_len)) return false;
  return true;
}

bool IsamReactOnFlagSet(IsamFileBlock& fb, const FlagSet& set) {
  if (!TestBit(set, ChangedBit(fb))) return true;
  IsamNetSupport& n = Net(fb);
  bool ok = true;
  if (!fb.ReadOnlyFB) {
    const FlagSet zeros = EmptyFlagSet(fb);
    ok = IsamWriteAt(*fb.DiaF, SlotOffset(fb, n.LocalWSNr), zeros.data(), zeros.size());
  }
  for (int i = 0; ok && i <= fb.NrOfKeys; ++i) {
    if (TestBit(set, i)) ok = IsamReloadInfoRec(fb, i);
  }
  if (!ok) n.ReloadAll = true;
  return ok;
}

bool IsamReadNetSteps(IsamFileBlock& fb, bool whole_area_held) {
  IsamNetSupport& n = Net(fb);
  std::uint8_t head[3] = {};
  std::size_t got = 0;
  if (!IsamReadSomeAt(*fb.DiaF, 0, head, sizeof head, got)) return false;
  std::uint16_t word = 0;
  std::memcpy(&word, head + 1, 2);
  bool valid = got == sizeof head && word == IsamDiaFlagSetMark;
  FlagSet set = EmptyFlagSet(fb);
  if (valid) {
    if (!IsamReadSomeAt(*fb.DiaF, SlotOffset(fb, n.LocalWSNr), set.data(), set.size(), got)) return false;
    valid = got == set.size();
  }
  if (valid) {
    if (n.ReloadAll) {
      set = AllOnesFlagSet(fb);
      n.ReloadAll = false;
    }
    return IsamReactOnFlagSet(fb, set);
  }

  // A writer died in save mode (or the file was never set up): put the
  // block back from the journal while nobody else reads, then tell everyone
  // to reload everything.
  if (!whole_area_held && !LockOtherSlots(fb, true)) return false;
  // The flag sets go back (mark and every slot in one write) before this
  // workstation clears its own slot: a slot written first into the raw file
  // the repair leaves would, if this process died there, make the file a
  // journal of zeros that no repair can apply.
  const FlagSet all = AllOnesFlagSet(fb);
  bool ok = IsamRepairFileBlock(fb) && IsamPutFlagSet(fb, all) && IsamReactOnFlagSet(fb, all);
  if (ok) n.SaveFileBlockRepaired = true;
  if (!whole_area_held) {
    const bool was_ok = ok;
    const std::uint16_t code = IsamError;
    ok = LockOtherSlots(fb, false) && ok;
    if (!was_ok) IsamFail(code);
  }
  return ok;
}

}  // namespace qv::isamnet
