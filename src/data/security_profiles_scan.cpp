// The scan of SECLEVEL.DAT: the record numbers of the full or the secondary
// profiles, and the name of one record. Both only read SECLEVEL.DAT.
#include <memory>
#include <string>

#include "data/security_profiles.h"
#include "data/shared_file.h"
#include "platform/file_system.h"
#include "records/visit_state.h"
#include "support/errprocs.h"
#include "data/data_state.h"

namespace qv {

namespace {

constexpr int kDiskReadError = 100;

// The first 12 bytes of a SECLEVEL.DAT record.
#pragma pack(push, 1)
//   off size field
//     0   11 ProfileName
//    11    1 ProfileType
struct TSecHeader {
  PString<10> ProfileName;
  TProfileType ProfileType{};
};
#pragma pack(pop)
static_assert(sizeof(TSecHeader) == 12);
static_assert(offsetof(TSecHeader, ProfileName) == 0);
static_assert(offsetof(TSecHeader, ProfileType) == 11);

// A short read comes back as kDiskReadError, so callers test one code and never use a half-filled
// buffer. Nothing is retried here, unlike the shared-file reads.
int ReadAt(platform::File& f, std::uint64_t offset, void* buffer, std::size_t count) {
  if (const int code = f.Seek(offset); code != platform::kDosOk) return code;
  std::size_t got = 0;
  if (const int code = f.Read(buffer, count, got); code != platform::kDosOk) return code;
  return got == count ? platform::kDosOk : kDiskReadError;
}

}  // namespace

// The name is the start of the record, so 11 bytes are enough: the length byte and ten characters.
// An empty result can also be an empty stored name.
std::string SecProfileNameAt(platform::File& f, std::uint16_t rec) {
  PString<10> name;
  if (ReadAt(f, static_cast<std::uint64_t>(rec) * SecRecSize(), &name, sizeof(name)) != platform::kDosOk)
    return {};
  return name.str();
}

void ScanSecProfiles(std::uint16_t& Active, std::uint16_t* SecArray, bool FullProfile) {
  Data().File.FileMode = ShareMode;
  std::unique_ptr<platform::File> f;
  const std::string name = Visit().HomePath + "SECLEVEL.DAT";
  if (platform::CurrentFs().Open(name, ShareMode, f) != platform::kDosOk) {
    LogFatalError("Error opening SECLEVEL.DAT", 0);
  }
  std::uint64_t size = 0;
  if (f->Size(size) != platform::kDosOk) LogFatalError("Error reading SECLEVEL.DAT", 0);
  const std::uint32_t rec_size = SecRecSize();
  // Whole records only: with 300-byte records, a 1000-byte file gives 3 and the last 100 bytes are
  // ignored.
  const std::uint64_t records = size / rec_size;
  // This bound protects the caller's array, which has no size here and needs 1001 entries because
  // entry 0 is skipped.
  if (records > kMaxSecProfiles) LogFatalError("SECLEVEL.DAT is corrupted, please run makequor", 0);
  Active = 0;
  for (std::uint64_t k = 0; k < records; ++k) {
    TSecHeader header;
    if (ReadAt(*f, k * rec_size, &header, sizeof(header)) != platform::kDosOk) {
      LogFatalError("Error reading SECLEVEL.DAT", 0);
    }
    // A type byte other than these two values puts the record in neither list.
    if ((header.ProfileType == ptFullProfile && FullProfile) ||
        (header.ProfileType == ptSecondary && !FullProfile)) {
      // Types full, secondary, full with FullProfile true give SecArray[1] = 0, SecArray[2] = 2
      // and Active = 2.
      SecArray[++Active] = static_cast<std::uint16_t>(k);
    }
  }
}

}  // namespace qv
