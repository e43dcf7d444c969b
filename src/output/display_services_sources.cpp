/*
 * Gives a new set of hooks its default bindings and reads the security limits afresh at each call,
 * so a profile loaded later is seen without binding again.
 */
#include "output/display_services_sources.h"

#include "data/security_profiles.h"
#include "output/prompt_file.h"
#include "output/framework_services.h"
#include "data/data_state.h"

namespace qv {

DisplaySources::DisplaySources()
    : GetText(qv::GetText), UserSec(LoadedSecLimits), PartName(qv::PartName) {}

TSecLimits LoadedSecLimits() {
  const TSecWrapper* sec = Data().SecDb.UserSec.get();
  if (!sec) return {};
  return TSecLimits{sec->MaxDK, sec->MaxDL, sec->MaxRatio};
}

}  // namespace qv
