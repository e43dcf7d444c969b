#include "support/std_out.h"

#include "platform/console.h"

namespace qv {

StdOutHooks& StdOut() {
  static StdOutHooks hooks;
  return hooks;
}

void WriteLnStdOut(std::string_view Txt) {
  if (const auto& path = StdOut().OutputPath; path && path(Txt)) return;
  platform::CurrentConsole().WriteLn(Txt);
}

}  // namespace qv
