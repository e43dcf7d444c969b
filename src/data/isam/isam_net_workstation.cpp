// Workstation numbers: claimed by a lock on one byte far beyond the end of
// the dialog file, held until the block is closed (isam_net.h, invariant 1).
#include "data/isam/isam_lock.h"
#include "data/isam/isam_net_internal.h"

namespace qv::isamnet {

bool IsamDetermineLocalWSNr(IsamFileBlock& fb, int start) {
  IsamNetSupport& n = Net(fb);
  const int nr_of_ws = IsamEngine().NrOfWS;
  n.LocalWSNr = 0;
  if (nr_of_ws == 0) return true;
  if (start < 1 || start > nr_of_ws) start = 1;
  // s, s-1, ..., 1, NrOfWS, ..., s+1
  for (int i = 0; i < nr_of_ws; ++i) {
    int w = start - i;
    if (w < 1) w += nr_of_ws;
    if (IsamLockRecord(IsamEngine().Net, IsamWorkStationLockOffset(w), 1, *fb.DiaF, 0, IsamDelayBetwLocks)) {
      n.LocalWSNr = w;
      return true;
    }
  }
  return IsamFail(kIsamTooManyAccesses);
}

bool IsamReleaseLocalWSNr(IsamFileBlock& fb) {
  IsamNetSupport& n = Net(fb);
  if (n.LocalWSNr == 0) return true;
  const int w = n.LocalWSNr;
  n.LocalWSNr = 0;
  return IsamUnLockRecord(IsamEngine().Net, IsamWorkStationLockOffset(w), 1, *fb.DiaF);
}

}  // namespace qv::isamnet
