// The hooks object: opening phase, read prefix, BTLockFileBlock and
// BTUnLockFileBlock, closing, and the save-mode points handed to the journal.
// The protocol's invariants are listed in isam_net.h.
#include "data/isam/isam_net.h"

#include <random>

#include "data/isam/isam_alloc.h"
#include "data/isam/isam_io.h"
#include "data/isam/isam_lock.h"
#include "data/isam/isam_net_internal.h"
#include "data/isam/isam_page_buffer.h"
#include "platform/clock.h"

namespace qv {

namespace {

using namespace isamnet;

constexpr std::int32_t kFileBlockLockTimeOut = IsamLockTimeOut * IsamFBLockTimeOutFactor;  // 3072 ms

class NetModule final : public IsamNetHooks {
 public:
  // --- Opening and closing ------------------------------------------------
  bool LockOpeningPhase(IsamFileBlock& fb) override {
    if (!IsamLockRecord(IsamEngine().Net, 3, IsamEngine().NrOfWS + 1, *fb.DiaF, kFileBlockLockTimeOut,
                        IsamDelayBetwLocks)) {
      return IsamFail(kIsamOpenLockPrevents);
    }
    return true;
  }
  bool UnlockOpeningPhase(IsamFileBlock& fb) override {
    return IsamUnLockRecord(IsamEngine().Net, 3, IsamEngine().NrOfWS + 1, *fb.DiaF);
  }
  bool ClaimWorkStation(IsamFileBlock& fb) override {
    const int nr_of_ws = IsamEngine().NrOfWS;
    const int start = nr_of_ws > 0 ? std::uniform_int_distribution<int>(1, nr_of_ws)(random) : 0;
    return IsamDetermineLocalWSNr(fb, start);
  }
  bool RepairFileBlock(IsamFileBlock& fb) override { return IsamRepairFileBlock(fb); }
  bool PutAllOnesFlagSet(IsamFileBlock& fb) override { return IsamPutFlagSet(fb, AllOnesFlagSet(fb)); }

  bool ReleaseOnClose(IsamFileBlock& fb) override {
    IsamNetSupport& n = Net(fb);
    std::uint16_t code = 0;
    if (n.FlagSetReadLocked && !EndRead(fb)) code = kIsamCloseLockRemains;
    if (n.Locked && !UnLockFileBlock(fb) && code == 0) code = kIsamCloseLockRemains;
    if (fb.DiaF && !IsamReleaseLocalWSNr(fb) && code == 0) code = kIsamCloseLockRemains;
    // The file is closed next in any case, and its locks go with it.
    return code == 0 || IsamFail(code);
  }

  // --- Reading operations ---------------------------------------------------
  bool ReadPrefix(IsamFileBlock& fb) override {
    IsamNetSupport& n = Net(fb);
    if (!fb.DiaF || n.AllStationsReadOnly) return true;
    if (!IsamLockRecord(IsamEngine().Net, SlotOffset(fb, n.LocalWSNr), n.SetLen, *fb.DiaF, IsamLockTimeOut,
                        IsamDelayBetwLocks)) {
      return IsamFail(kIsamAccessError);
    }
    n.FlagSetReadLocked = true;
    return IsamReadNetSteps(fb, false);
  }
  bool EndRead(IsamFileBlock& fb) override {
    IsamNetSupport& n = Net(fb);
    if (!n.FlagSetReadLocked) return true;
    n.FlagSetReadLocked = false;
    return IsamUnLockRecord(IsamEngine().Net, SlotOffset(fb, n.LocalWSNr), n.SetLen, *fb.DiaF);
  }

  // --- The write lock ----------------------------------------------------------
  bool LockFileBlock(IsamFileBlock& fb) override {
    if (!fb.NetRecord) {
      // Save mode without a network: no lock to take, but a lock period.
      if (fb.SaveFB) journal.BeginLockPeriod(fb);
      return true;
    }
    IsamNetSupport& n = Net(fb);
    if (n.AllStationsReadOnly || n.Locked || !fb.DiaF) return true;
    if (!IsamLockRecord(IsamEngine().Net, 3, n.DiaLenM3, *fb.DiaF, kFileBlockLockTimeOut, IsamDelayBetwLocks)) {
      return IsamFail(kIsamFileBlockLockFailed);
    }
    bool ok = IsamReadNetSteps(fb, true) && NoRebuildMark(fb);
    // The journal of this lock period starts empty.
    if (ok && fb.SaveFB) ok = IsamTruncateAt(*fb.DiaF, 1);
    if (!ok) {
      const std::uint16_t code = IsamError;
      // Damage found while reloading: marked while the area is still ours.
      if (code == kIsamInconsistent) IsamMarkDamaged(fb);
      IsamUnLockRecord(IsamEngine().Net, 3, n.DiaLenM3, *fb.DiaF);
      return IsamFail(code);
    }
    n.Locked = true;
    for (IsamDatIndDescr& d : fb.Descr) d.IRChangedSaveN = false;
    if (fb.SaveFB) journal.BeginLockPeriod(fb);
    return true;
  }

  bool UnLockFileBlock(IsamFileBlock& fb) override {
    if (!fb.NetRecord) return !fb.SaveFB || journal.EndLockPeriod(fb);
    IsamNetSupport& n = Net(fb);
    if (!n.Locked) return true;
    const bool written = fb.ReadOnlyFB || BuildAndPutFlagSetFlushNewData(fb);
    const std::uint16_t code = written ? 0 : IsamError;
    // The lock period ends even when writing failed: holding the area would
    // only stop every other workstation as well.
    const bool unlocked = IsamUnLockRecord(IsamEngine().Net, 3, n.DiaLenM3, *fb.DiaF);
    n.Locked = false;
    fb.DataBuffered = false;
    if (code != 0) return IsamFail(code);
    if (!unlocked) return IsamFail(kIsamFileBlockUnlockFailed);
    return true;
  }

  // --- Save mode ------------------------------------------------------------------
  bool BeforePageChange(IsamFileBlock& fb, int key, std::int32_t page_nr, const IsamPage* page) override {
    return journal.BeforePageChange(fb, key, page_nr, page);
  }
  bool BeforeInfoRecChange(IsamFileBlock& fb, int ind) override {
    return journal.BeforeInfoRecChange(fb, ind);
  }
  void FreeSlotTaken(IsamFileBlock& fb, int ind, std::int32_t slot, std::int32_t link) override {
    journal.FreeSlotTaken(fb, ind, slot, link);
  }
  bool BeforePageWrite(IsamFileBlock& fb, int, std::int32_t) override { return journal.BeforePageWrite(fb); }
  bool BeforeDataWrite(IsamFileBlock& fb, std::int32_t ref, bool releasing, bool& defer) override {
    return journal.BeforeDataWrite(fb, ref, releasing, defer);
  }
  void EndSaveOperation(IsamFileBlock& fb, bool ok, std::uint16_t repaired_code) override {
    journal.EndSaveOperation(fb, ok, repaired_code);
  }
  void BlockClosed(IsamFileBlock& fb) override { journal.Forget(fb); }

  SaveJournal journal;
  std::minstd_rand random;

 private:
  // Holding the whole area, nobody else is in a lock period: a mark found set
  // now was left by a writer that died in its lock period with its changes
  // half written, or by a workstation that found the block damaged. Taking
  // the block over would clear the mark at the unlock and pass the damage on,
  // so the block waits for a rebuild (10010). Only this workstation's own
  // change, buffered outside a lock period, explains the mark otherwise.
  static bool NoRebuildMark(IsamFileBlock& fb) {
    if (!RealNet(fb) || (fb.DataBuffered && !fb.SaveFB)) return true;
    std::uint8_t mark = 0;
    if (!IsamReadMark(fb, mark)) return false;
    return mark == 0 || IsamFail(kIsamFileDefect);
  }

  // IsamBuildAndPutFlagSetFlushNewData: write every change buffered since the
  // lock and tell the other workstations what it touched.
  bool BuildAndPutFlagSetFlushNewData(IsamFileBlock& fb) {
    if (fb.SaveFB) {
      // The lock period's changes are written and committed, or undone. A
      // journal that could not be applied must stay for the next reader, so
      // no flag sets then.
      const bool committed = journal.EndLockPeriod(fb);
      const std::uint16_t code = IsamError;
      bool pending = false;
      if (!IsamJournalPending(fb, pending)) return false;
      if (!pending && !IsamPutFlagSet(fb, AllOnesFlagSet(fb))) return false;
      return committed || IsamFail(code);
    }
    if (!fb.DataBuffered) return true;  // nothing changed: no flag set
    FlagSet set = EmptyFlagSet(fb);
    SetBit(set, ChangedBit(fb));
    for (int i = 0; i <= fb.NrOfKeys; ++i) {
      const IsamDatIndDescr& d = fb.Descr[static_cast<std::size_t>(i)];
      if (d.InfoRecChanged || d.IRChangedSaveN) SetBit(set, i);
    }
    bool ok = IsamFlushPages(fb, false);
    for (int k = 1; ok && k <= fb.NrOfKeys; ++k) {
      if (fb.Descr[static_cast<std::size_t>(k)].InfoRecChanged) ok = IsamWriteInfoRec(fb, k);
    }
    // A block an operation left half changed keeps its mark, so that the
    // next opener asks for a rebuild.
    const std::uint8_t mark = fb.Damaged ? 1 : 0;
    if (ok) {
      ok = fb.Descr[0].InfoRecChanged ? IsamWriteDataHeader(fb, mark)
                                      : IsamWriteAt(*fb.DatF, IsamMarkOffset, &mark, 1);
    }
    if (ok) return IsamPutFlagSet(fb, set);
    // Whatever reached the files, nobody may trust a cached copy of it.
    const std::uint16_t code = IsamError;
    IsamPutFlagSet(fb, AllOnesFlagSet(fb));
    return IsamFail(code);
  }
};

// Never destroyed: file blocks still open when the program ends (a state
// torn down by its static destructor) close through it, whatever order the
// statics go in.
NetModule& Module() {
  static NetModule* const module = new NetModule;
  return *module;
}

}  // namespace

IsamNetHooks& IsamNetModule() { return Module(); }

void IsamInstallNetModule() {
  NetModule& m = Module();
  m.journal.Clear();
  // Any start in 1..NrOfWS is correct; a random one keeps openers that
  // start together (forked from one parent, in the same millisecond) from
  // all trying the same numbers first.
  platform::Clock& clock = platform::CurrentClock();
  std::seed_seq seed{static_cast<std::uint32_t>(std::random_device{}()),
                     static_cast<std::uint32_t>(clock.MonotonicMs()),
                     static_cast<std::uint32_t>(clock.Ticks())};
  m.random.seed(seed);
  IsamSetNetHooks(&m);
}

}  // namespace qv
