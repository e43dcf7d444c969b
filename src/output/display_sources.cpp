/*
 * Binds the default hooks and copies the download limits out of the caller's loaded security
 * profile.
 */
#include "output/display_sources.h"

#include "data/qvsecdb.h"
#include "output/qvtext.h"
#include "visit/qvframework.h"

namespace qv {

DisplaySources::DisplaySources()
    : GetText(qv::GetText), UserSec(LoadedSecLimits), PartName(qv::PartName) {}

TSecLimits LoadedSecLimits() {
  const TSecWrapper* sec = SecDbData().UserSec.get();
  // No profile is loaded: all three limits are zero.
  if (!sec) return {};
  return TSecLimits{sec->MaxDK, sec->MaxDL, sec->MaxRatio};
}

}  // namespace qv
