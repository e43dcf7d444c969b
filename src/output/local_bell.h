// The local speaker's bell: 220 Hz for 200 milliseconds, only while the
// node's bell flag is on. The screen writer rings it for a BEL in the text
// (the caller never gets that BEL).
#pragma once

namespace qv {

void LocalBell();

}  // namespace qv
