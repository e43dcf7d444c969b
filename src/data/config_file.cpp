#include "data/config_file.h"

#include <memory>
#include <optional>
#include <string>

#include "data/env_settings.h"
#include "platform/caller_settings.h"
#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "platform/numbers.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "records/visit_state.h"
#include "support/errprocs.h"

namespace qv {

namespace {

// Reads raw bytes, so R must have the file's exact layout. A short read may already have changed
// rec, so callers read into a local and copy it on success.
template <class R>
bool ReadWhole(platform::File& f, R& rec) {
  std::size_t got = 0;
  return f.Read(&rec, sizeof(R), got) == platform::kDosOk && got == sizeof(R);
}

void ReadModemProfile(std::string_view value) {
  TZaveVadiRec& cfg = Visit().MqConfig;
  // The path is joined without a separator, so ModemFilePath must end with its own.
  const std::string name = cfg.ModemFilePath.str() + platform::ForceExtension(value, "MDM");
  std::unique_ptr<platform::File> f;
  // A profile that is not there leaves the configured one in force.
  if (platform::CurrentFs().Open(name, platform::kModeSharedRead, f) != platform::kDosOk) return;
  TModemProfile profile;
  if (!ReadWhole(*f, profile)) FatalError("Reading " + name);
  cfg.ModemProfile = profile;
}

}  // namespace

bool Str2Byte(std::string_view S, std::uint8_t& I) {
  std::int32_t value = 0;
  if (!platform::Str2Long(platform::TrimTrail(S), value) || value < 0 || value > kMaxNodeNumber) return false;
  I = static_cast<std::uint8_t>(value);
  return true;
}

void ReadZavevadi() {
  VisitState& v = Visit();
  {
    std::unique_ptr<platform::File> f;
    const std::string name = v.HomePath + "ZAVEVADI.DAT";
    if (const int rc = platform::CurrentFs().Open(name, platform::kModeSharedRead, f); rc != platform::kDosOk) {
      FatalFileError("Opening ZAVEVADI.DAT file", rc, name);
    }
    TZaveVadiRec cfg;
    if (!ReadWhole(*f, cfg)) FatalError("Reading ZAVEVADI.DAT file");
    v.MqConfig = cfg;
  }

  TModemProfile& modem = v.MqConfig.ModemProfile;
  if (const std::string mdm = platform::GetEnvironmentString("QVMDM"); !mdm.empty()) ReadModemProfile(mdm);
  if (const std::string port = platform::GetEnvironmentString("QVPORTID"); !port.empty()) {
    if (!Str2Byte(port, modem.CommPort)) FatalError("Error in QVPORTID environment variable");
  }
  if (const std::string base = platform::GetEnvironmentString("QVBASEID"); !base.empty()) {
    if (!platform::Str2Word(base, modem.CommBase)) FatalError("Error in QVBASEID environment variable");
  }
  std::optional<platform::CallerCharset> charset;
  std::string valid;
  if (!platform::ReadCallerCharset(charset, valid)) {
    FatalError("Error in QVCHARSET environment variable: " +
               platform::GetEnvironmentString(platform::kCallerCharsetVariable) + " (valid: " + valid + ")");
  }
  platform::PageLengthSource page_length = platform::PageLengthSource::kRecord;
  if (!platform::ReadPageLengthSource(page_length, valid)) {
    FatalError("Error in QVPAGELENGTH environment variable: " +
               platform::GetEnvironmentString(platform::kPageLengthVariable) + " (valid: " + valid + ")");
  }
  v.TerminalPageLength = page_length == platform::PageLengthSource::kTerminal;
  if (const std::string irq = platform::GetEnvironmentString("QVIRQID"); !irq.empty()) {
    if (!Str2Byte(irq, modem.CommIrq)) FatalError("Error in QVIRQID environment variable");
  }
  if (const auto problem = EnvSettingProblem()) FatalError(*problem);
}

}  // namespace qv
