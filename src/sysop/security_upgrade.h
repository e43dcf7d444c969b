// The sysop's security change window (a sysop key): the caller moved to
// another full profile of SECLEVEL.DAT, chosen from a pick list on the local
// console, the caller's record rewritten and the change logged.
#pragma once

namespace qv {

// Does nothing when the caller may not be upgraded here, or when
// SECLEVEL.DAT cannot be opened.
void UpgradeSecurity();

}  // namespace qv
