/*
 * Sounds a short tone on the current console if the node's bell flag is set.
 */
#include "output/local_bell.h"

#include "data/lock_retry.h"
#include "platform/console.h"
#include "records/visit_state.h"

namespace qv {

void LocalBell() {
  if ((Visit().NInfo.nFlags & niBell) == 0) return;
  platform::Console& console = platform::CurrentConsole();
  console.Sound(220);
  // The tone lasts until NoSound, so this wait sets its length.
  QvDelay(200);
  console.NoSound();
}

}  // namespace qv
