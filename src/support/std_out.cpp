#include "support/std_out.h"

#include "output/output_device.h"
#include "output/output_state.h"
#include "platform/console.h"

namespace qv {

void WriteLnStdOut(std::string_view Txt) {
  TTextStream& out = Out().Output;
  if (out.Mode == fmOutput) {
    WriteLn(out, Txt);
  } else {
    platform::CurrentConsole().WriteLn(Txt);
  }
}

}  // namespace qv
