// Talking to the modem itself: result lines (aGetString), ring detection,
// commands (aSendModem, aSentToModem), and the driver's notes in ERROR.LOG.
#include <memory>
#include <string>

#include "modem/modem_driver.h"
#include "modem/modem_line.h"
#include "records/flags.h"
#include "data/lock_retry.h"
#include "output/display_services.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/strings.h"
#include "logs/qvlog.h"
#include "records/visit_state.h"

namespace qv {
namespace {

// A result line has ended when the line is quiet this long.
constexpr std::int32_t kQuietTics = 9;
constexpr std::size_t kMaxStringLength = 255;
// A line that never goes quiet still ends a result line after one input
// buffer's worth of characters.
constexpr std::size_t kMaxStringRead = InBuffSize;
constexpr std::int32_t kSendModemTics = 30;
constexpr std::int32_t kSendModemDrainTics = 40;
constexpr std::int32_t kSentToModemTics = 20;
constexpr int kSentToModemAttempts = 5;
constexpr std::int32_t kResponsePauseMs = 500;
constexpr unsigned char kEsc = 27;
constexpr char kEofMark = 26;

// The sysop's Esc or space, waiting on the local keyboard, is taken; any
// other key stays for whoever reads next.
bool SysopAborts() {
  platform::Console& console = platform::CurrentConsole();
  platform::KeyWord key = platform::kNoKey;
  if (!console.CheckKbd(key)) return false;
  const unsigned char c = platform::KeyChar(key);
  if (c != kEsc && c != ' ') return false;
  console.ReadKeyWord();
  return true;
}

void AppendErrorLogLine(const std::string& path, const std::string& line) {
  platform::FileSystem& fs = platform::CurrentFs();
  std::unique_ptr<platform::File> f;
  if (fs.Exists(path)) {
    if (fs.Open(path, platform::kModeSharedReadWrite, f) != platform::kDosOk) return;
    std::uint64_t size = 0;
    if (f->Size(size) != platform::kDosOk) return;
    // Over a closing ^Z, as a DOS append does.
    char last = 0;
    std::size_t got = 0;
    if (size > 0 && f->Seek(size - 1) == platform::kDosOk && f->Read(&last, 1, got) == platform::kDosOk &&
        got == 1 && last == kEofMark) {
      --size;
    }
    if (f->Seek(size) != platform::kDosOk) return;
  } else if (fs.Create(path, f) != platform::kDosOk) {
    return;
  }
  f->Write(line.data(), line.size());
}

}  // namespace

std::string aGetString() {
  std::string s;
  for (std::size_t read = 0; read < kMaxStringRead; ++read) {
    const std::optional<unsigned char> c = modem::ReadByte(kQuietTics);
    if (!c) break;
    if (*c >= 32 && *c <= 127 && s.size() < kMaxStringLength) s += static_cast<char>(*c);
  }
  return s;
}

bool aPhoneIsRinging() {
  const TModemProfile& profile = modem::Profile();
  switch (profile.AnswerPhone) {
    case aAutoAnswer:
      if (modem::Carrier()) gfFlagOn(gfPhoneRang);
      break;
    case aRing:
      if (Modem().PortId != nullptr && Modem().PortId->RingChanged()) gfFlagOn(gfPhoneRang);
      break;
    case aResult:
      if (aCommPressed()) {
        const std::string line = aGetString();
        const std::string_view ring = profile.RingStr.view();
        if (!ring.empty() && line.find(ring) != std::string::npos) gfFlagOn(gfPhoneRang);
      }
      break;
    default:
      break;
  }
  return gfFlagSet(gfPhoneRang);
}

void aClearPort() {
  aClearBuffer('B');
  aPhoneIsRinging();
}

void aSendModem(std::string_view S) {
  const std::string command = platform::Trim(S);
  if (command.empty()) return;
  modem::Queue(command + '\r', kSendModemTics);
  modem::DrainOutput(kSendModemDrainTics, false);
  modem::FlushInput();
}

bool aSentToModem(std::string_view S, std::uint16_t D_ms, bool /*Abort*/) {
  const std::string command = platform::Trim(S);
  if (command.empty()) return true;
  for (int attempt = 1; attempt <= kSentToModemAttempts; ++attempt) {
    if (SysopAborts()) {
      AsyncNoteInFile("Aborted send of " + command + " command");
      return false;
    }
    DisplayStatus(" >> Sent " + command + " <<");
    modem::FlushInput();
    modem::Queue(command + '\r', kSentToModemTics);
    QvDelay(D_ms);
    const std::string reply = aGetString();
    DisplayStatus("Modem response: " + reply);
    QvDelay(kResponsePauseMs);
    if (reply.find("OK") != std::string::npos) return true;
  }
  AsyncNoteInFile("Didn't receive OK from modem after 5 attempts");
  return true;
}

void AsyncNoteInFile(std::string_view Txt) {
  const VisitState& v = Visit();
  // The home directory's drive; unknown free space counts as none.
  if (platform::CurrentFs().FreeSpace(v.HomePath) <= MinLogFreeBytes) return;
  AppendErrorLogLine(ErrorLogName(),
                     "Node " + std::to_string(v.MqConfig.NodeId) + ": " + std::string(Txt) + "\r\n");
}

}  // namespace qv
