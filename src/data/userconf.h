// USERCONF.DAT, the companion file of the user database that other programs
// of the BBS use for each user's conference pointers, and the user wrapper
// that holds one page of it for the caller.
//
// This program checks and, when missing, creates the file's 2-byte header;
// it never reads or writes a page. It must never truncate or rewrite a file
// that exists: the pages in it belong to the other programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "data/shared_file.h"
#include "records/qvtype_user.h"

namespace qv {

// Record kinds of USERCONF.DAT. Stored in the file; never change.
inline constexpr std::uint8_t ucrIndex = 0;
inline constexpr std::uint8_t ucrData = 1;
inline constexpr int kUserConfPageMax = 1024;    // conferences per page, at most
inline constexpr int kUserConfMaxPagesMax = 64;  // pages for 65535 conferences

// The page layout that `MaxConfAreas` gives. With no conferences there are
// no pages (and no conferences per page).
struct UserConfGeometry {
  std::uint16_t UserConfMaxPages = 0;     // (MaxConfAreas + 1023) div 1024
  std::uint16_t UserConfPageRecords = 0;  // conferences per page
  std::uint16_t IndexSize = 0;            // UserConfMaxPages * 4 + 3
  std::uint16_t DataSize = 0;             // UserConfPageRecords * 5 + 13
};
UserConfGeometry UserConfGeometryFor(std::uint16_t MaxConfAreas);

#pragma pack(push, 1)

// The file's first two bytes.
//   off size field
//     0    2 TotalConfs   conferences the file was laid out for
struct TUserConfFileHeader {
  std::uint16_t TotalConfs;
};
static_assert(sizeof(TUserConfFileHeader) == 2);
static_assert(offsetof(TUserConfFileHeader, TotalConfs) == 0);

// One conference's pointers for one user.
//   off size field
//     0    1 cuFlags
//     1    2 cuLastRead
//     3    2 cuFirstUnread
struct TUserConfData {
  std::uint8_t cuFlags;
  std::uint16_t cuLastRead;
  std::uint16_t cuFirstUnread;
};
static_assert(sizeof(TUserConfData) == 5);
static_assert(offsetof(TUserConfData, cuFlags) == 0);
static_assert(offsetof(TUserConfData, cuLastRead) == 1);
static_assert(offsetof(TUserConfData, cuFirstUnread) == 3);

// A user's index record: where each of the user's pages is. Only the first
// UserConfMaxPages offsets are stored (IndexSize bytes).
//   off size field
//     0    2 RecLen
//     2    1 RecType      ucrIndex
//     3  4*n Offsets      one per page
struct TUserConfIndex {
  std::uint16_t RecLen;
  std::uint8_t RecType;
  std::int32_t Offsets[kUserConfMaxPagesMax];
};
static_assert(offsetof(TUserConfIndex, RecLen) == 0);
static_assert(offsetof(TUserConfIndex, RecType) == 2);
static_assert(offsetof(TUserConfIndex, Offsets) == 3);

// One page of a user's conference pointers. Only the first
// UserConfPageRecords entries are stored (DataSize bytes).
//   off size field
//     0    2 RecLen
//     2    1 RecType      ucrData
//     3    4 UserID
//     7    2 Page
//     9    4 This         the page's own offset
//    13  5*n Data         TUserConfData per conference
struct TUserConfPage {
  std::uint16_t RecLen;
  std::uint8_t RecType;
  std::int32_t UserID;
  std::int16_t Page;
  std::int32_t This;
  TUserConfData Data[kUserConfPageMax];
};
static_assert(offsetof(TUserConfPage, RecLen) == 0);
static_assert(offsetof(TUserConfPage, RecType) == 2);
static_assert(offsetof(TUserConfPage, UserID) == 3);
static_assert(offsetof(TUserConfPage, Page) == 7);
static_assert(offsetof(TUserConfPage, This) == 9);
static_assert(offsetof(TUserConfPage, Data) == 13);

#pragma pack(pop)

// USERCONF.DAT open for the life of the user database.
class TUserConfDatabase {
 public:
  // Opens (creating when missing) `path` + "USERCONF.DAT" and checks that it
  // was laid out for `MaxConfAreas` conferences. False with IsamError 10075
  // (cannot create), 10070 (cannot open) or 9907 (other conference count).
  bool Init(std::string_view path, std::uint16_t MaxConfAreas);
  // Closes the file; errors are ignored.
  void Done();

  FileVar F;
  std::uint16_t IndexSize = 0;
  std::uint16_t DataSize = 0;
};

// The caller's conference page holder, created at start-up and disposed at
// shutdown.
struct TUserWrapper {
  std::uint16_t PageSize = 0;  // UserConfPageRecords
  TUserRec* UserPtr = nullptr;
  std::int16_t CurPage = -1;  // no page loaded
  TUserConfPage ConfPage{};
};
// A wrapper for `user` under `MaxConfAreas` conferences; null without memory.
std::unique_ptr<TUserWrapper> NewUserWrapper(TUserRec& user, std::uint16_t MaxConfAreas);

}  // namespace qv
