// Terminal detection over the modem: the ANSI cursor-position probe and, on
// an ANSI terminal, the RIP version query.
//
// The probes end in backspaces and blanks, so a terminal that shows a probe
// instead of answering it has it wiped off the line again.
#include <string>
#include <string_view>

#include "modem/modem_driver.h"
#include "modem/modem_line.h"
#include "output/output_state.h"
#include "output/prompt_file.h"
#include "records/visit_state.h"

namespace qv {
namespace {

// ESC "[6n", a cursor-position request, then 4 backspaces, 4 blanks and CR.
constexpr std::string_view kAnsiProbe = "\x1b[6n\b\b\b\b    \r";
// ESC "[!", the RIP version query, then 3 backspaces, 4 blanks and CR.
constexpr std::string_view kRipProbe = "\x1b[!\b\b\b    \r";
static_assert(kAnsiProbe.size() == 13 && kRipProbe.size() == 11);

constexpr std::int32_t kProbeSendTics = 20;
constexpr std::int32_t kAnswerTics = 60;
constexpr std::int32_t kSlowAnswerTics = 80;  // at exactly 300 bit/s
constexpr std::size_t kAnsiAnswerMax = 40;
constexpr std::size_t kRipAnswerMax = 14;
constexpr std::uint8_t kRipTextTop = 4;

std::string Without8thBit(std::string s) {
  for (char& c : s) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
  return s;
}

}  // namespace

void aStartAnsiTest() {
  if (modem::Carrier()) modem::Queue(kAnsiProbe, kProbeSendTics);
}

void aTestForAnsi() {
  CommState& comm = Comm();
  comm.AnsiDetected = false;
  comm.RipDetected = false;
  if (modem::Carrier()) {
    const std::int32_t answer_tics = Visit().ConnectRate == 300 ? kSlowAnswerTics : kAnswerTics;
    // A cursor-position report ends in "R".
    const std::string ansi = Without8thBit(modem::ReadText(kAnsiAnswerMax, "R", answer_tics));
    comm.AnsiDetected = ansi.find('R') != std::string::npos;
    if (comm.AnsiDetected && Visit().MqConfig.RipMode > trNone) {
      modem::Queue(kRipProbe, kProbeSendTics);
      const std::string rip = Without8thBit(modem::ReadText(kRipAnswerMax, {}, answer_tics));
      if (rip.find("RIP") != std::string::npos) {
        comm.RipDetected = true;
        Out().Rip.RipY = kRipTextTop;
      }
    }
  }
  OpenTextPrompts(comm.RipDetected);
}

}  // namespace qv
