#include "output/display_services_state.h"

#include <memory>

#include "output/more_prompt.h"

namespace qv {

DisplayState::DisplayState() : StopChars(platform::MakeCharSet(" ")), MorePromptProc(PlainMorePrompt) {}

void DisplayState::Reset() {
  std::destroy_at(this);
  std::construct_at(this);
}

DisplayState& Display() {
  static DisplayState state;
  return state;
}

}  // namespace qv
