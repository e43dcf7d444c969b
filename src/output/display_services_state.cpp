/*
 * Builds and resets the display state, and holds the one set of hooks apart from it.
 */
#include "output/display_services_state.h"

#include <memory>

#include "output/more_prompt.h"

namespace qv {

DisplayState::DisplayState() : StopChars(platform::MakeCharSet(" ")), MorePromptProc(PlainMorePrompt) {}

void DisplayState::Reset() {
  // Rebuilding in place keeps the object's address and gives each field its starting value without
  // listing it here.
  std::destroy_at(this);
  std::construct_at(this);
}

DisplaySources& DisplaySourceHooks() {
  static DisplaySources sources;
  return sources;
}

}  // namespace qv
