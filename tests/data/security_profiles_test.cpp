// Security profiles: record sizes, the combination of primary and
// secondary profiles into PROFILE.DAT (byte for byte), reuse of an existing
// profile file, name matching, the time adjustment of a profile change, and
// the sysop's security change window.
#include "data/security_profiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/flags.h"
#include "data/isam/isam.h"
#include "data/user_database.h"
#include "platform/console_key_words.h"
#include "platform/dates.h"
#include "platform/fault_file_system.h"
#include "support/timedate.h"
#include "testsupport/visit_install.h"
#include "data/security_profiles_fixture.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {
namespace {

using test::Profile;
using test::SecRecord;

using test::kProfileDat;
using test::SecDbTest;
using test::ChangeSecTest;


TEST(SecRecSizeTest, SizesFollowTheAreaCounts) {
  struct Case {
    std::uint16_t confs, files;
    std::uint32_t conf_bytes, file_bytes, total;
  };
  // Each area takes three bits, rounded up to whole bytes with a minimum of one. 10 conferences
  // need 30 bits, so 4 bytes, and 20 file areas need 60 bits, so 8; with the fixed part of 279
  // bytes that makes 291.
  const Case cases[] = {
      {2000, 3000, 750, 1125, 2154}, {0, 0, 1, 1, 281}, {1, 1, 1, 1, 281},
      {10, 20, 4, 8, 291},           {3, 8, 2, 3, 284},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AccessBitBytes(c.confs), c.conf_bytes) << c.confs;
    EXPECT_EQ(AccessBitBytes(c.files), c.file_bytes) << c.files;
    EXPECT_EQ(SecRecSize(c.confs, c.files), c.total);
  }
}

// The primary's record with the access of the live secondaries or-ed in:
// an expired one, an empty name and a name that is not in the file add
// nothing; one expiring today and one that never expires count.
TEST_F(SecDbTest, CombinesPrimaryWithLiveSecondaries) {
  const std::uint16_t today = platform::Today();
  profiles = {
      SecRecord(WithAccess(Profile("NEWUSER"), 0x01, 0), kBits, 0x01),
      SecRecord(WithAccess(Profile("GOLD", ptSecondary), 0x02, 0), kBits, 0x02),
      SecRecord(WithAccess(Profile("OLD", ptSecondary), 0x04, static_cast<std::uint16_t>(today - 1)), kBits,
                0x04),
      SecRecord(WithAccess(Profile("FUTURE", ptSecondary), 0x08, today), kBits, 0x08),
  };
  WriteProfiles();
  // Secondary has five slots, and each one here tests a different rule: live, empty, expired,
  // unknown, and expiring today.
  TUserRec& u = Visit().User;
  u.Secondary[0] = "GOLD";
  u.Secondary[1] = "";
  u.Secondary[2] = "OLD";
  u.Secondary[3] = "MISSING";
  u.Secondary[4] = "FUTURE";

  auto w = Wrapper();
  ASSERT_TRUE(w->FindLoadSec("newuser", scmPrimary));
  // 0x01 | 0x02 | 0x08 = 0x0B. The 0x04 of OLD is missing because it expired yesterday, and the
  // result keeps the primary's own expiry of 0.
  TSecRec expected = WithAccess(Profile("NEWUSER"), 0x0B, 0);
  EXPECT_EQ(Bytes(kProfileDat), SecRecord(expected, kBits, 0x0B));
  EXPECT_EQ(w->NodeAccess[0], 0x0B);
  // Slot 1 comes out as 0, the primary's place in the file, and slots 2 to 6 follow the user's
  // five secondaries. OLD is in the file as record 2 but still gets -1, as do the empty and the
  // missing name.
  const std::int16_t want_index[] = {0, 1, -1, -1, -1, 3};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(w->SecondaryIndex[i], want_index[i - 1]) << i;
}

// More access bits than one 4096-byte chunk: every byte lands at its place.
TEST_F(SecDbTest, CombinesAcrossChunks) {
  Visit().MqConfig.MaxConfAreas = 6000;  // 2250 bytes
  Visit().MqConfig.MaxFileAreas = 6000;  // 2250 bytes
  // Counted in bytes despite the name: 2250 for conferences and 2250 for files, which goes past
  // one 4096-byte chunk.
  const std::size_t bits = 4500;
  std::vector<std::uint8_t> primary = SecRecord(Profile("NEWUSER"), bits, 0);
  std::vector<std::uint8_t> second = SecRecord(Profile("EXTRA", ptSecondary), bits, 0);
  // The primary uses only the low four bits and the secondary only the high four, so each side's
  // share of the result can be told apart. At i = 100 they are 0x04 and 0xB0, which combine to
  // 0xB4.
  for (std::size_t i = 0; i < bits; ++i) {
    primary[sizeof(TSecRec) + i] = static_cast<std::uint8_t>(i & 0x0F);
    second[sizeof(TSecRec) + i] = static_cast<std::uint8_t>((i * 7) & 0xF0);
  }
  // The primary stands second in the file, so RefNr must be 1; the order of the records does not
  // decide which is primary.
  profiles = {second, primary};
  WriteProfiles();
  Visit().User.Secondary[2] = "EXTRA";

  auto w = TSecWrapper::Init(6000, 6000, &Visit().User);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->FindLoadSec("NEWUSER", scmPrimary));
  std::vector<std::uint8_t> expected = SecRecord(Profile("NEWUSER"), bits, 0);
  for (std::size_t i = 0; i < bits; ++i) {
    expected[sizeof(TSecRec) + i] = static_cast<std::uint8_t>((i & 0x0F) | ((i * 7) & 0xF0));
  }
  EXPECT_EQ(Bytes(kProfileDat), expected);
  EXPECT_EQ(w->RefNr, 1);
}

TEST_F(SecDbTest, ExistingProfileFileIsUsedUnlessIncomplete) {
  TSecRec cached = Profile("CACHED");
  cached.DailyTimeLimit = 99;
  const std::vector<std::uint8_t> cached_file = SecRecord(cached, kBits, 0x55);
  ASSERT_EQ(fs.WriteAll(kProfileDat, cached_file), 0);

  auto w = Wrapper();
  // The file is taken over as it is, though the name in it is CACHED and NEWUSER was asked for:
  // scmUseExisting does not compare names.
  ASSERT_TRUE(w->FindLoadSec("NEWUSER", scmUseExisting));
  EXPECT_EQ(+w->DailyTimeLimit, 99);
  EXPECT_EQ(w->ProfileName.str(), "CACHED");
  EXPECT_FALSE(w->PrimaryFile);
  EXPECT_EQ(Bytes(kProfileDat), cached_file);

  // A profile file cut short is built again from SECLEVEL.DAT.
  w->Done();
  std::vector<std::uint8_t> cut = cached_file;
  // One missing byte is enough to make the size wrong and force a rebuild.
  cut.resize(cut.size() - 1);
  ASSERT_EQ(fs.WriteAll(kProfileDat, cut), 0);
  w = Wrapper();
  ASSERT_TRUE(w->FindLoadSec("NEWUSER", scmUseExisting));
  EXPECT_EQ(w->ProfileName.str(), "NEWUSER");
  EXPECT_EQ(Bytes(kProfileDat), SecRecord(Profile("NEWUSER"), kBits, 0x01));
}

TEST_F(SecDbTest, TemporaryProfileIsRemovedAtDone) {
  auto w = Wrapper();
  ASSERT_TRUE(w->FindLoadSec("NEWUSER", scmTemporary));
  EXPECT_TRUE(fs.Exists("C:\\BBS\\QVWORK\\NODE3\\TPROFILE.DAT"));
  EXPECT_FALSE(fs.Exists(kProfileDat));
  // The file has to last until Done, since the wrapper is still in use up to then.
  w->Done();
  EXPECT_FALSE(fs.Exists("C:\\BBS\\QVWORK\\NODE3\\TPROFILE.DAT"));
}

TEST_F(SecDbTest, NameMatching) {
  profiles = {SecRecord(Profile("NEWUSER"), kBits, 0), SecRecord(Profile("GOLD"), kBits, 0)};
  WriteProfiles();
  auto w = Wrapper();
  std::int32_t r = -1;
  // Case is ignored, and r receives the profile's position in the file, counted from 0.
  EXPECT_TRUE(w->SecLevelNumber("gold", r));
  EXPECT_EQ(r, 1);
  // The wanted name is trimmed by FindLoadSec only.
  EXPECT_FALSE(w->SecLevelNumber(" GOLD ", r));
  // After a failed search r holds the number of profiles, here 2, and not a usable index, so the
  // return value has to be checked first.
  EXPECT_EQ(r, 2);
  EXPECT_TRUE(w->FindLoadSec(" gold ", scmPrimary));
  EXPECT_EQ(w->RefNr, 1);
  // Removes the file left by the successful lookup, so the last check proves that a failed lookup
  // writes none.
  fs.Delete(kProfileDat);
  EXPECT_FALSE(w->FindLoadSec("SILVER", scmPrimary));
  EXPECT_FALSE(fs.Exists(kProfileDat));
}

TEST_F(SecDbTest, InitFailsWithoutProfiles) {
  // An empty file and a missing one are treated alike: Init gives back a null pointer, which
  // callers must check.
  ASSERT_EQ(fs.WriteAll("C:\\BBS\\SECLEVEL.DAT", ""), 0);
  EXPECT_EQ(TSecWrapper::Init(kConfs, kFiles, &Visit().User), nullptr);
  ASSERT_EQ(fs.Delete("C:\\BBS\\SECLEVEL.DAT"), 0);
  EXPECT_EQ(TSecWrapper::Init(kConfs, kFiles, &Visit().User), nullptr);
}

TEST_F(SecDbTest, ProfileFileThatCannotBeWrittenIsRemoved) {
  platform::FaultFileSystem faults(fs);
  platform::ScopedFs scope(faults);
  auto w = Wrapper();
  // The first write goes through, so a partial PROFILE.DAT exists when the second fails. It must
  // be deleted, or a later visit could find it.
  faults.FailNth(platform::FsOp::kWrite, 2, platform::kDosDiskFull);
  EXPECT_EQ(ExitCodeOf([&] { w->FindLoadSec("NEWUSER", scmPrimary); }), 1);
  EXPECT_EQ(LastReport(), "Error writing PROFILE.DAT file");
  EXPECT_FALSE(fs.Exists(kProfileDat));
}


TEST_F(ChangeSecTest, TimeAdjustmentFollowsTheNewLimits) {
  struct Case {
    const char* name;
    std::uint16_t daily, max_logon;
    std::int32_t event_in_minutes;  // from now; 0 for none
    std::int32_t off_from_call;
    std::uint16_t banked;
  };
  // The caller has been on for 20 minutes, and off_from_call counts from the start of the call. An
  // event 5 minutes from now therefore means 20 + 5 = 25, and a result of 0 puts TimeOff at the
  // moment the call began, already in the past.
  const Case cases[] = {
      {"within the call limit", 45, 60, 0, 25, 0},
      {"the call limit banks the rest", 60, 30, 0, 30, 10},
      {"an event cuts it short", 60, 30, 5, 25, 35},
      {"the day's limit used up", 10, 30, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSecRec rec = Profile("GOLD");
    rec.DailyTimeLimit = c.daily;
    rec.MaxLogon = c.max_logon;
    profiles = {SecRecord(Profile("NEWUSER"), kBits, 0), SecRecord(rec, kBits, 0)};
    WriteProfiles();
    // Cleared each time, so an event set by one case does not shorten the next.
    Data().SecDb.NextHard = nullptr;
    if (c.event_in_minutes > 0) {
      // The minutes are copied into the function, so it does not depend on the loop's case still
      // being there when it is called.
      Data().SecDb.NextHard = [m = c.event_in_minutes] {
        DateTimeRec t;
        platform::IncDateTime({45000, 12 * 3600}, t, 0, m * 60);
        return t;
      };
    }
    // A value that no case expects, so that a banked time of 0 proves it was written and not just
    // left alone.
    Visit().BankedTime = 99;
    auto w = Wrapper();
    ASSERT_TRUE(w->FindLoadSec("GOLD", scmPrimary));
    w->ChangeSecProfile("GOLD", true);

    TNodeInfo on_disk;
    // Read back from the file, because other nodes see the change there and not in this visit's
    // own copy.
    ReadNodeInfo(3, on_disk, false);
    EXPECT_EQ(on_disk.Security.str(), "GOLD");
    EXPECT_EQ(Visit().User.SecLevel.str(), "GOLD");
    const DateTimeRec want = Minutes(c.off_from_call);
    EXPECT_EQ(+on_disk.TimeOff.D, +want.D);
    EXPECT_EQ(+on_disk.TimeOff.T, +want.T);
    EXPECT_EQ(Visit().BankedTime, c.banked);
  }
}

TEST_F(ChangeSecTest, ProfileSetFromAnotherNode) {
  profiles = {SecRecord(Profile("NEWUSER"), kBits, 0), SecRecord(Profile("GOLD"), kBits, 0)};
  WriteProfiles();
  EXPECT_EQ(SwitchSecProfile("gold"), std::nullopt);  // no wrapper while the files are closed
  Data().SecDb.UserSec = Wrapper();
  // The name comes back as the file spells it, not as it was typed.
  EXPECT_EQ(SwitchSecProfile("gold"), std::optional<std::string>("GOLD"));
  EXPECT_EQ(Visit().User.SecLevel.str(), "GOLD");
  // An unknown profile must leave the caller's present level in place.
  EXPECT_EQ(SwitchSecProfile("SILVER"), std::nullopt);
  EXPECT_EQ(Visit().User.SecLevel.str(), "GOLD");
}

TEST_F(ChangeSecTest, WithoutAdjustmentOnlyTheNameChanges) {
  ReadNInfo(true);
  // A time off that no adjustment would produce by chance, so finding it again shows it was not
  // recalculated.
  Visit().NInfo.TimeOff = {45001, 100};
  WriteNInfo();
  Visit().BankedTime = 7;
  auto w = Wrapper();
  w->ChangeSecProfile("OTHER", false);
  TNodeInfo on_disk;
  ReadNodeInfo(3, on_disk, false);
  EXPECT_EQ(on_disk.Security.str(), "OTHER");
  EXPECT_EQ(+on_disk.TimeOff.D, 45001);
  EXPECT_EQ(Visit().BankedTime, 7);
}


TEST_F(SecDbTest, ScanRefusesMoreThanAThousandProfiles) {
  // One more than the limit of a thousand, the smallest count that must be refused.
  profiles.assign(1001, SecRecord(Profile("X"), kBits, 0));
  WriteProfiles();
  std::vector<std::uint16_t> list(kMaxSecProfiles + 1);
  std::uint16_t active = 0;
  // The scan must stop the program with exit code 1 and not fill the list with the profiles that
  // fit.
  EXPECT_EQ(ExitCodeOf([&] { ScanSecProfiles(active, list.data(), true); }), 1);
  EXPECT_EQ(LastReport(), "SECLEVEL.DAT is corrupted, please run makequor");
}

}  // namespace
}  // namespace qv
