#include "data/password_scrambler.h"

#include <memory>

#include "records/flags.h"
#include "platform/file_system.h"
#include "platform/path_reason.h"
#include "platform/process.h"
#include "support/errprocs.h"
#include "records/qvtype_config.h"
#include "data/data_state.h"

namespace qv {

namespace {

// Register byte Ri is reg[i - 1]; R4 decides the feedback.
constexpr std::size_t kFeedbackByte = 3;

TScrambleTable ReadTableFile(const std::string& name) {
  const std::string what = "Error reading password table " + name;
  std::unique_ptr<platform::File> f;
  if (const int code = platform::CurrentFs().Open(name, platform::kModeSharedRead, f);
      code != platform::kDosOk) {
    FatalFileError(what + ": DOS error #" + std::to_string(code), code, name);
  }
  std::uint64_t size = 0;
  if (const int code = f->Size(size); code != platform::kDosOk) {
    FatalFileError(what + ": DOS error #" + std::to_string(code), code, name);
  }
  if (size != ScrambleTableFileSize) {
    FatalError(what + ": it must hold " + std::to_string(ScrambleTableFileSize) + " bytes, not " +
               std::to_string(size));
  }
  std::array<std::uint8_t, ScrambleTableFileSize> bytes{};
  std::size_t got = 0;
  if (const int code = f->Read(bytes.data(), bytes.size(), got);
      code != platform::kDosOk || got != bytes.size()) {
    const int reported = code == platform::kDosOk ? platform::kShortReadCode : code;
    FatalFileError(what + ": DOS error #" + std::to_string(reported), reported, name);
  }
  TScrambleTable t;
  for (std::size_t i = 0; i < ScrambleLen; ++i) t.Table[i] = bytes[i];
  t.InitialValue = bytes[ScrambleLen];
  return t;
}

}  // namespace

const TScrambleTable& PasswordTable() {
  PasswordState& st = Data().Password;
  // Once set, Loaded is used until it is reset, so a later change of the environment variable has
  // no effect.
  if (!st.Loaded) {
    const std::string name = platform::GetEnvironmentString(PasswordTableVariable);
    st.Loaded = name.empty() ? DefaultScrambleTable : ReadTableFile(name);
  }
  return *st.Loaded;
}

std::string ScramblePassword(std::string_view S, const TScrambleTable& table) {
  // Without this, an empty text would give 14 copies of the folded initial value, "s" for 0x73.
  if (S.empty()) return {};
  std::array<std::uint8_t, ScrambleLen> reg;
  reg.fill(table.InitialValue);
  for (std::size_t k = S.size(); k-- > 0;) {
    const auto ch = static_cast<std::uint8_t>(S[k]);
    for (int bit = 0; bit < 8; ++bit) {
      // One 112-bit shift right: each byte's lowest bit enters the next
      // byte's highest; a 0 enters R1, R14's lowest bit falls out.
      for (std::size_t i = ScrambleLen - 1; i > 0; --i) {
        // Going from R14 down to R2 means reg[i - 1] still holds its value from before the shift:
        // with R1 = 1 and R2 = 0, R2 becomes 0x80 and R1 then 0.
        reg[i] = static_cast<std::uint8_t>((reg[i] >> 1) | ((reg[i - 1] & 1u) << 7));
      }
      reg[0] = static_cast<std::uint8_t>(reg[0] >> 1);
      if ((reg[kFeedbackByte] & 1u) != ((ch >> bit) & 1u)) {
        for (std::size_t i = 0; i < ScrambleLen; ++i) reg[i] ^= table.Table[i];
      }
    }
  }
  std::string out(ScrambleLen, '\0');
  // The top two bits are dropped, so 0x01 and 0xC1 both come out as 65, "A".
  for (std::size_t i = 0; i < ScrambleLen; ++i) out[i] = static_cast<char>((reg[i] & 63u) | 64u);
  return out;
}

std::string EncryptPassword(std::string_view S) { return ScramblePassword(S, PasswordTable()); }

std::string EncryptUserPassword(std::string_view S) {
  return mqFlagSet(mqEncryptPasswords) ? EncryptPassword(S) : std::string(S);
}

}  // namespace qv
