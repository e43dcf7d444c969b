#include "support/std_out.h"

#include <string>

#include "platform/console.h"

namespace qv {

StdOutHooks& StdOut() {
  static StdOutHooks hooks;
  return hooks;
}

void WriteLnStdOut(std::string_view Txt) {
  const StdOutHooks& hooks = StdOut();
  if (hooks.OutputPath && hooks.OutputPath(Txt)) return;
  platform::Console& console = platform::CurrentConsole();
  // A console without a screen still keeps its cells (a later read of the
  // screen answers as on a real one); the words go to the starter as well.
  console.WriteLn(Txt);
  if (!console.HasScreen() && hooks.NoScreen) hooks.NoScreen(std::string(Txt) + "\r\n");
}

}  // namespace qv
