#include "data/userconf.h"

#include <new>
#include <string>

#include "data/isam/isam_engine.h"
#include "platform/file_system.h"

namespace qv {
namespace {

// USERCONF.DAT was laid out for another number of conferences. A code of the
// BBS's own, without an engine text.
constexpr std::uint16_t kUserConfWrongLayout = 9907;

bool Fail(std::uint16_t code) {
  IsamOK = false;
  IsamError = code;
  return false;
}

}  // namespace

UserConfGeometry UserConfGeometryFor(std::uint16_t MaxConfAreas) {
  UserConfGeometry g;
  g.UserConfMaxPages = static_cast<std::uint16_t>((MaxConfAreas + 1023) / 1024);
  // No conferences: no pages, and no division by a page count of zero.
  if (g.UserConfMaxPages != 0) {
    g.UserConfPageRecords =
        static_cast<std::uint16_t>((MaxConfAreas + g.UserConfMaxPages - 1) / g.UserConfMaxPages);
  }
  g.IndexSize = static_cast<std::uint16_t>(g.UserConfMaxPages * 4 + 3);
  g.DataSize = static_cast<std::uint16_t>(g.UserConfPageRecords * 5 + 13);
  return g;
}

bool TUserConfDatabase::Init(std::string_view path, std::uint16_t MaxConfAreas) {
  const UserConfGeometry g = UserConfGeometryFor(MaxConfAreas);
  IndexSize = g.IndexSize;
  DataSize = g.DataSize;

  platform::FileSystem& fs = platform::CurrentFs();
  F = FileVar{};
  F.Name = (std::string(path) + "USERCONF.DAT").substr(0, kMaxFileRecName);
  F.RecSize = 1;
  int code = fs.Open(F.Name, ShareMode, F.Handle);
  if (code == platform::kDosFileNotFound) {
    // Only a file that is not there is created: any other failure (another
    // node holding it, say) must not truncate a file full of other programs'
    // pages.
    std::unique_ptr<platform::File> created;
    if (fs.Create(F.Name, created) != platform::kDosOk) return Fail(kIsamWriteError);
    const TUserConfFileHeader header{MaxConfAreas};
    if (created->Write(&header, sizeof header) != platform::kDosOk) {
      // Leave no headerless file behind: every later start would refuse it.
      created.reset();
      fs.Delete(F.Name);
      return Fail(kIsamWriteError);
    }
    created.reset();
    code = fs.Open(F.Name, ShareMode, F.Handle);
  }
  if (code != platform::kDosOk) return Fail(kIsamReadError);

  TUserConfFileHeader header{};
  std::size_t got = 0;
  if (F.Handle->Seek(0) != platform::kDosOk ||
      F.Handle->Read(&header, sizeof header, got) != platform::kDosOk || got != sizeof header ||
      header.TotalConfs != MaxConfAreas) {
    F.Handle.reset();
    return Fail(kUserConfWrongLayout);
  }
  return true;
}

void TUserConfDatabase::Done() { F.Handle.reset(); }

std::unique_ptr<TUserWrapper> NewUserWrapper(TUserRec& user, std::uint16_t MaxConfAreas) {
  std::unique_ptr<TUserWrapper> w(new (std::nothrow) TUserWrapper);
  if (!w) return nullptr;
  w->PageSize = UserConfGeometryFor(MaxConfAreas).UserConfPageRecords;
  w->UserPtr = &user;
  w->CurPage = -1;
  return w;
}

}  // namespace qv
