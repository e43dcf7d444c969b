// The sysop's upgrade of the caller's security from the local console: the
// choice of a full profile, the rewrite of the caller's record and the
// activity-log line, and the refusals.
#include "sysop/security_upgrade.h"

#include <gtest/gtest.h>

#include <string>

#include "data/security_profiles_fixture.h"
#include "testsupport/visit_install.h"
#include "data/user_database.h"
#include "platform/console_key_words.h"
#include "records/flags.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {
namespace {

using test::ChangeSecTest;
using test::kProfileDat;
using test::Profile;
using test::SecRecord;

// Runs UpgradeSecurity against scripted keys and compares the copies of the caller's level: the
// visit's user in memory, the record in the user database and the loaded security profile. SetUp
// writes the profiles and stores the caller before a test starts, because the upgrade picks from
// the former and rewrites the latter. StoredUser finds the caller again by name, so a test sees
// what was saved and not what memory holds.
class UpgradeTest : public ChangeSecTest {
 protected:
  void SetUp() override {
    ChangeSecTest::SetUp();
    profiles = {
        SecRecord(Profile("NEWUSER"), kBits, 0),
        SecRecord(Profile("GOLD", ptSecondary), kBits, 0),
        SecRecord(Profile("SYSOP"), kBits, 0),
    };
    WriteProfiles();
    ASSERT_TRUE(OpenUserDatabase());
    std::int32_t ref = 0;
    ASSERT_TRUE(Data().UserDb.UserDb->AddRecord(ref, AsRecord(Visit().User)));
    Data().SecDb.UserSec = Wrapper();
    ASSERT_TRUE(Data().SecDb.UserSec->FindLoadSec("NEWUSER", scmPrimary));
  }
  void TearDown() override {
    // The reverse of SetUp: the database opened there is closed before the base fixture is torn
    // down.
    CloseUserDatabase();
    ChangeSecTest::TearDown();
  }
  TUserRec StoredUser() {
    TUserRec rec;
    std::int32_t ref = 0;
    EXPECT_TRUE(UserInDataBase("JOHN SMITH", ref));
    GetUserInfo(ref, rec);
    return rec;
  }
};

TEST_F(UpgradeTest, PicksAFullProfileAndRewritesTheCaller) {
  // The list holds the full profiles only: NEWUSER, SYSOP.
  console.PushKeys({platform::kKeyRight, platform::kKeyEnter});
  UpgradeSecurity();
  EXPECT_EQ(Visit().User.SecLevel.str(), "SYSOP");
  EXPECT_EQ(StoredUser().SecLevel.str(), "SYSOP");
  EXPECT_EQ(Data().SecDb.UserSec->ProfileName.str(), "SYSOP");
  EXPECT_NE(fs.ReadText("C:\\BBS\\ACTIVITY.3").find("User upgraded to SYSOP from local console"),
            std::string::npos);
  EXPECT_EQ(console.DisplayedWindows(), 0);
}

TEST_F(UpgradeTest, ChoosingTheCurrentProfileStillRewrites) {
  TUserRec stale = Visit().User;
  stale.NetMailBalance = 1;  // only in memory so far
  Visit().User = stale;
  // Enter without a move takes the profile already in force. The balance of 1 reaches the database
  // only if the record is written although the level stays the same.
  console.PushKeys({platform::kKeyEnter});
  UpgradeSecurity();
  EXPECT_EQ(+StoredUser().NetMailBalance, 1);
  EXPECT_TRUE(fs.Exists(kProfileDat));
}

TEST_F(UpgradeTest, LocalCallerWithoutMasterStatusIsRefused) {
  gfFlagOn(gfOnLocally);
  console.PushKeys({platform::kKeyRight, platform::kKeyEnter});
  UpgradeSecurity();
  EXPECT_EQ(Visit().User.SecLevel.str(), "NEWUSER");
  // Both keys are still queued, so the refusal came before the list read the keyboard. The second
  // call below picks SYSOP with these same two keys.
  EXPECT_EQ(console.KeysLeft(), 2u);

  // The configuration may allow it.
  Visit().MqConfig.MqFlags |= mqAllowLocalUpgrades;
  UpgradeSecurity();
  EXPECT_EQ(Visit().User.SecLevel.str(), "SYSOP");
}

TEST_F(UpgradeTest, EscapeChangesNothing) {
  console.PushKeys({platform::kKeyRight, platform::kKeyEsc});
  UpgradeSecurity();
  // Right had already moved the selection to SYSOP, so moving alone must not touch the level.
  EXPECT_EQ(Visit().User.SecLevel.str(), "NEWUSER");
  EXPECT_EQ(console.DisplayedWindows(), 0);
}

}  // namespace
}  // namespace qv
