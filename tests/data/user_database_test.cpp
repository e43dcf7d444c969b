// The database object and the user database: creation, lookups by name,
// alias and number, record rewrites that touch only changed keys, deletion,
// the retry rule, and the USERCONF.DAT header check.
#include "data/user_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/key_encodings.h"
#include "platform/clock.h"
#include "platform/memory_file_system.h"
#include "platform/strings.h"
#include "testsupport/recording_reporter.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {
namespace {

// Packed record fields are compared as +field: the unary plus reads them by
// value, where gtest would bind a misaligned reference.
TUserRec MakeUser(std::int32_t id, std::string_view name, std::string_view alias = "",
                  std::string_view sec = "NORMAL", std::uint16_t expire = 0) {
  TUserRec u;
  u.UserID = id;
  u.UserName = name;
  u.Alias = alias;
  u.SecLevel = sec;
  // Callers that leave out the last arguments get no alias, security level NORMAL and an expiry of
  // 0, so a test names just the fields it is about.
  u.ExpireDate = expire;
  return u;
}

// Refuses to open USERCONF.DAT, as while another program holds it.
class RefusingFs : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int Open(std::string_view p, std::uint8_t m, std::unique_ptr<platform::File>& out) override {
    // The path is upper-cased before the match, so the refusal works however the caller spells it.
    // Paths without USERCONF go on to the wrapped file system, which lets ALLUSERS open normally
    // before the refusal strikes.
    if (platform::StUpcase(p).find("USERCONF") != std::string::npos) return platform::kDosAccessDenied;
    return target().Open(p, m, out);
  }
};

// Runs each test on a file system held in memory, a fake clock and a freshly started engine. The
// database itself is not opened here, because several tests must first spoil its files or its
// path.
class UserDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVisitState();
    // The database object goes before the engine whose file block it uses; TearDown keeps the same
    // order.
    Data().UserDb.Reset();
    IsamResetEngine();
    ASSERT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
    ASSERT_EQ(mem.MakeDirs("C:\\USERS"), 0);
    TZaveVadiRec& cfg = Visit().MqConfig;
    cfg.UserDataBasePath = "C:\\USERS\\";
    // 1000 is 0x03E8, which is why the tests expect the bytes E8 03 at the start of USERCONF.DAT.
    cfg.MaxConfAreas = 1000;
    cfg.SysopName = "John Q Smith";
  }
  // Runs before the fixture's members are destroyed, so the memory file system and the clock are
  // still installed while the database is dropped.
  void TearDown() override {
    Data().UserDb.Reset();
    IsamResetEngine();
  }

  // Valid only after OpenUserDatabase has succeeded: a failed open leaves the pointer null.
  TUserDatabase& Db() { return *Data().UserDb.UserDb; }

  // Opens the database and adds the users; returns their references.
  std::vector<std::int32_t> OpenWith(const std::vector<TUserRec>& users) {
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so cannot
    // be used in a function that returns one.
    EXPECT_TRUE(OpenUserDatabase());
    std::vector<std::int32_t> refs;
    for (const TUserRec& u : users) {
      std::int32_t ref = 0;
      EXPECT_TRUE(Db().AddRecord(ref, AsRecord(u)));
      refs.push_back(ref);
    }
    return refs;
  }

  // The key must be given in its stored form, for example upper-cased for names and aliases;
  // unlike UserInDataBase, nothing here falls back to another index.
  bool HasKey(int key_nr, std::string_view key, std::int32_t& ref) { return Db().FindKey(key_nr, ref, key); }
  bool HasKey(int key_nr, std::string_view key) {
    std::int32_t ref = 0;
    return HasKey(key_nr, key, ref);
  }

  std::vector<std::uint8_t> Bytes(std::string_view path) {
    std::vector<std::uint8_t> b;
    mem.ReadAll(path, b);
    return b;
  }

  // The order of these members matters: each scoped override is built from the object above it and
  // is destroyed before that object.
  platform::MemoryFileSystem mem;
  platform::ScopedFs scoped_fs{mem};
  platform::FakeClock clock;
  platform::ScopedClock scoped_clock{clock};
  test::RecordingReporter reporter;
};

TEST_F(UserDbTest, CreatesAllusersWithSixKeysAndTheUserconfHeader) {
  ASSERT_TRUE(OpenUserDatabase());
  EXPECT_TRUE(Data().UserDb.UserDBOpen);
  EXPECT_EQ(BTNrOfKeys(Db().IFBPtr), 6);
  EXPECT_EQ(BTDatLen(Db().IFBPtr), 733);
  EXPECT_EQ(Bytes("C:\\USERS\\USERCONF.DAT"), (std::vector<std::uint8_t>{0xE8, 0x03}));
  // For 1000 conferences one page is enough: 3 + 4 * 1 = 7 bytes of index and 13 + 5 * 1000 = 5013
  // bytes of data.
  EXPECT_EQ(Db().UserConfDb.IndexSize, 7);
  EXPECT_EQ(Db().UserConfDb.DataSize, 5013);
  CloseUserDatabase();
  EXPECT_FALSE(Data().UserDb.UserDBOpen);
  // The second start opens what the first made.
  ASSERT_TRUE(OpenUserDatabase());
  // Still just the two header bytes: opening an existing file must not append a second header.
  EXPECT_EQ(Bytes("C:\\USERS\\USERCONF.DAT").size(), 2u);
  EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(UserDbTest, FindsUsersByNameAliasAndNumber) {
  const auto refs = OpenWith(
      {MakeUser(1, "John Q Smith", "Jack"), MakeUser(2, "Ann Other"), MakeUser(17, "Cher", "Singer")});
  std::int32_t ref = 0;
  EXPECT_TRUE(UserInDataBase("john q smith", ref));
  EXPECT_EQ(ref, refs[0]);
  EXPECT_TRUE(UserInDataBase("Cher", ref));
  EXPECT_EQ(ref, refs[2]);
  EXPECT_TRUE(UserInDataBase("2", ref));  // not a name, but user number 2
  EXPECT_EQ(ref, refs[1]);
  // A name has to match in full; leaving out the middle initial finds nobody, and the text is no
  // number to fall back on.
  EXPECT_FALSE(UserInDataBase("John Smith", ref));
  EXPECT_FALSE(UserInDataBase("99", ref));

  EXPECT_EQ(GetUserRealName("ANN OTHER"), "Ann Other");
  EXPECT_EQ(GetUserAliasName("17"), "Singer");
  EXPECT_EQ(GetUserAliasName("Nobody"), "");
  EXPECT_EQ(GetUserRefName(refs[2]), "Cher");
  EXPECT_TRUE(HasKey(UserAliasKey, "JACK", ref));
  EXPECT_EQ(ref, refs[0]);
  EXPECT_EQ(Db().UsedKeys(UserAliasKey), 2);  // Ann has no alias, so no entry
  EXPECT_EQ(Db().UsedKeys(UserNameKey), 3);

  std::string name;
  EXPECT_TRUE(SysopName(name, ref));
  EXPECT_EQ(name, "John Q Smith");
  EXPECT_EQ(ref, refs[0]);
}

TEST_F(UserDbTest, AnAmbiguousNameDoesNotLogIn) {
  const auto refs = OpenWith({MakeUser(5, "Bob Jones"), MakeUser(6, "Bob Jones"), MakeUser(7, "Bob Jonesy")});
  std::int32_t ref = 0;
  EXPECT_FALSE(UserInDataBase("Bob Jones", ref));
  std::int32_t count = 0;
  // True means more than one user has the name. Bob Jonesy begins with the same letters but is not
  // counted, so the count is 2 and not 3.
  EXPECT_TRUE(MultipleNames("Bob Jones", count));
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(MultipleNames("Bob Jonesy", count));
  EXPECT_EQ(count, 1);
  // The number is the way in for users who share a name, as it stays unique.
  EXPECT_TRUE(UserInDataBase("6", ref));
  EXPECT_EQ(ref, refs[1]);
}

TEST_F(UserDbTest, AddingAUserWhoseNumberExistsChangesNothing) {
  OpenWith({MakeUser(1, "John Q Smith")});
  std::int32_t ref = 0;
  // User number 1 is taken, so the add must fail as a whole: no real-name or alias entry stays
  // behind, the record count stays at 1 and the lock is given back.
  EXPECT_FALSE(Db().AddRecord(ref, AsRecord(MakeUser(1, "Someone Else", "Alias"))));
  EXPECT_FALSE(HasKey(UserRealKey, "SOMEONE ELSE"));
  EXPECT_EQ(Db().UsedKeys(UserAliasKey), 0);
  EXPECT_EQ(BTUsedRecs(Db().IFBPtr), 1);
  EXPECT_EQ(Db().LockCount, 0);
}

TEST_F(UserDbTest, ARewriteTouchesOnlyTheKeysThatChanged) {
  // 40000 is above 32767, so the expiry key is also checked for a date that would turn negative as
  // a signed 16-bit number.
  TUserRec ann = MakeUser(2, "Ann Other", "", "NORMAL", 40000);
  const auto refs = OpenWith({MakeUser(1, "John Q Smith"), ann});
  // Take Ann's real-name entry out by hand: a rewrite that touched key 6
  // would fail to delete it or put it back.
  Db().DeleteKey(UserRealKey, refs[1], "ANN OTHER");
  ASSERT_TRUE(IsamOK);

  ann.SecLevel = "SYSOP";
  ann.NetMailBalance = 1234;
  ASSERT_TRUE(UpdateUserRecord(ann));
  EXPECT_EQ(Db().LockCount, 0);
  std::int32_t ref = 0;
  // This key is the security level padded to ten characters, then the name with the surname first.
  // A new level therefore has to remove the old entry as well as add the new one.
  EXPECT_FALSE(HasKey(UserSecKey, platform::Pad("NORMAL", 10) + "OTHER ANN"));
  EXPECT_TRUE(HasKey(UserSecKey, platform::Pad("SYSOP", 10) + "OTHER ANN", ref));
  EXPECT_EQ(ref, refs[1]);
  EXPECT_FALSE(HasKey(UserRealKey, "ANN OTHER"));  // untouched: still missing
  EXPECT_TRUE(HasKey(UserNameKey, BuildUserNameKey("Ann Other", 2)));
  EXPECT_TRUE(HasKey(UserExpDateKey, Word2Key(40000)));
  EXPECT_TRUE(HasKey(UserIdKey, BuildUserIDKey(2)));
  TUserRec stored;
  // Read back from the file, because the balance is part of no key and the index checks above
  // would not notice if it were lost.
  GetUserInfo(refs[1], stored);
  EXPECT_EQ(+stored.NetMailBalance, 1234);
  EXPECT_EQ(stored.SecLevel, "SYSOP");

  // An alias given later gets its entry at the next rewrite.
  ann.Alias = "Annie";
  ASSERT_TRUE(UpdateUserRecord(ann));
  EXPECT_TRUE(HasKey(UserAliasKey, "ANNIE", ref));
  EXPECT_EQ(ref, refs[1]);
  EXPECT_EQ(Db().UsedKeys(UserAliasKey), 1);
  EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(UserDbTest, UpdatingAnUnknownUserWritesNothing) {
  OpenWith({MakeUser(1, "John Q Smith")});
  // Both snapshots are taken with the database closed. The comparison thus also shows that opening
  // and closing alone leave the two files unchanged, byte for byte.
  CloseUserDatabase();
  const auto dat = Bytes("C:\\USERS\\ALLUSERS.DAT");
  const auto ix = Bytes("C:\\USERS\\ALLUSERS.IX");
  ASSERT_TRUE(OpenUserDatabase());
  EXPECT_FALSE(UpdateUserRecord(MakeUser(42, "Ghost")));
  EXPECT_EQ(Db().LockCount, 0);
  CloseUserDatabase();
  EXPECT_EQ(Bytes("C:\\USERS\\ALLUSERS.DAT"), dat);
  EXPECT_EQ(Bytes("C:\\USERS\\ALLUSERS.IX"), ix);
}

TEST_F(UserDbTest, DeletingARecordRemovesEveryKey) {
  const TUserRec john = MakeUser(1, "John Q Smith", "Jack");
  const auto refs = OpenWith({john, MakeUser(2, "Ann Other")});
  Db().DeleteRecordPrim(refs[0], AsRecord(john));
  EXPECT_EQ(Db().LockCount, 0);
  std::int32_t ref = 0;
  EXPECT_FALSE(UserInDataBase("John Q Smith", ref));
  EXPECT_FALSE(UserInDataBase("1", ref));
  EXPECT_EQ(Db().UsedKeys(UserAliasKey), 0);
  // Ann remains with one entry in each index except the alias index, since she has no alias.
  for (int k = 1; k <= kUserKeys; ++k) EXPECT_EQ(Db().UsedKeys(k), k == UserAliasKey ? 0 : 1) << k;
  EXPECT_EQ(BTUsedRecs(Db().IFBPtr), 1);
  EXPECT_TRUE(UserInDataBase("Ann Other", ref));
  EXPECT_EQ(ref, refs[1]);
}

TEST_F(UserDbTest, UserconfMustMatchTheConfiguredConferenceCount) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
  };
  // 2048 is 0x0800, stored as 00 08. The single byte E8 is the right low half of 1000 but still no
  // full header, and an empty file counts as a bad one, not as a missing one to be created.
  const Case cases[] = {
      {"made for 2048", {0x00, 0x08}},
      {"one byte", {0xE8}},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reporter.reports.clear();
    // The fatal exit of the previous case left the open half done, so its database object is
    // dropped before the next try.
    Data().UserDb.Reset();
    ASSERT_EQ(mem.WriteAll("C:\\USERS\\USERCONF.DAT", c.file), 0);
    const auto report = reporter.ExpectFatal([] { OpenUserDatabase(); });
    EXPECT_EQ(report.kind, "logfatal");
    EXPECT_EQ(report.text, "Error opening USERCONF.DAT");
    EXPECT_EQ(report.code, 9907);
    EXPECT_EQ(Bytes("C:\\USERS\\USERCONF.DAT"), c.file);
    EXPECT_TRUE(IsamEngine().OpenFileBlocks.empty());  // ALLUSERS was closed first
  }
}

TEST_F(UserDbTest, AUserconfThatCannotBeOpenedIsNeverCreatedOver) {
  // The header E8 03 fits the configured 1000, so the refused open is the one thing that can fail.
  // Its code, 10070, differs from the 9907 of a wrong header.
  const std::vector<std::uint8_t> file = {0xE8, 0x03, 0x07, 0x00, 0x00};
  ASSERT_EQ(mem.WriteAll("C:\\USERS\\USERCONF.DAT", file), 0);
  RefusingFs refusing(mem);
  platform::ScopedFs use(refusing);
  const auto report = reporter.ExpectFatal([] { OpenUserDatabase(); });
  EXPECT_EQ(report.text, "Error opening USERCONF.DAT");
  EXPECT_EQ(report.code, 10070);
  EXPECT_EQ(Bytes("C:\\USERS\\USERCONF.DAT"), file);
}

TEST_F(UserDbTest, AMissingHalfOfTheFileBlockIsFatalAndTheOtherHalfStays) {
  OpenWith({MakeUser(1, "John Q Smith"), MakeUser(2, "Jane Doe")});
  CloseUserDatabase();
  for (const char* gone : {"C:\\USERS\\ALLUSERS.DAT", "C:\\USERS\\ALLUSERS.IX"}) {
    SCOPED_TRACE(gone);
    const std::string kept = std::string(gone).ends_with(".DAT") ? "C:\\USERS\\ALLUSERS.IX" : "C:\\USERS\\ALLUSERS.DAT";
    // Both halves are saved before the delete: one to put back for the next pass, the other to
    // prove that the failed open did not touch it.
    const std::vector<std::uint8_t> gone_bytes = Bytes(gone), kept_bytes = Bytes(kept);
    ASSERT_EQ(mem.Delete(gone), 0);
    const auto report = reporter.ExpectFatal([] { OpenUserDatabase(); });
    EXPECT_NE(report.text.find(std::string(gone).substr(9)), std::string::npos) << report.text;
    EXPECT_EQ(Bytes(kept), kept_bytes);
    EXPECT_FALSE(mem.Exists(gone));
    Data().UserDb.Reset();
    IsamResetEngine();
    ASSERT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
    ASSERT_EQ(mem.WriteAll(gone, gone_bytes), 0);
  }
}

TEST_F(UserDbTest, AFileBlockThatCannotBeCreatedFailsSilently) {
  Visit().MqConfig.UserDataBasePath = "C:\\NOSUCHDIR\\";
  EXPECT_FALSE(OpenUserDatabase());
  EXPECT_EQ(Data().UserDb.UserDb, nullptr);
  EXPECT_TRUE(reporter.reports.empty());
  std::int32_t ref = 0;
  // With no database object the lookups and updates must answer false instead of using the null
  // pointer.
  EXPECT_FALSE(UserInDataBase("John Q Smith", ref));
  EXPECT_FALSE(UpdateUserRecord(MakeUser(1, "John Q Smith")));
}

TEST(UserConfGeometry, FollowsTheConferenceCount) {
  struct Case {
    std::uint16_t confs, pages, per_page, index_size, data_size;
  };
  const Case cases[] = {
      {1000, 1, 1000, 7, 5013}, {2048, 2, 1024, 11, 5133}, {1025, 2, 513, 11, 2578}, {0, 0, 0, 3, 13}};
  // The cases fit at most 1024 conferences a page, with the records shared out evenly and rounded
  // up. 1025 needs 2 pages of 513, giving 3 + 4 * 2 = 11 and 13 + 5 * 513 = 2578. Zero conferences
  // must not divide by zero pages.
  for (const Case& c : cases) {
    const UserConfGeometry g = UserConfGeometryFor(c.confs);
    EXPECT_EQ(g.UserConfMaxPages, c.pages) << c.confs;
    EXPECT_EQ(g.UserConfPageRecords, c.per_page) << c.confs;
    EXPECT_EQ(g.IndexSize, c.index_size) << c.confs;
    EXPECT_EQ(g.DataSize, c.data_size) << c.confs;
  }
}

// The retry rule of a database object, driven by the engine status it sees.
class LockOkayTest : public ::testing::Test {
 protected:
  // LockOkay judges by the global IsamOK and IsamError, which these tests set by hand; clearing
  // them on both sides keeps a forced error out of other tests.
  void SetUp() override { IsamClearStatus(); }
  void TearDown() override { IsamClearStatus(); }
  platform::FakeClock clock;
  platform::ScopedClock scoped_clock{clock};
  test::RecordingReporter reporter;
};

TEST_F(LockOkayTest, RetriesLockConflictsFiftyTimesThenGivesUp) {
  struct Case {
    bool user_db;
    const char* expected;
  };
  // The plain object adds the engine's text for the error to its message, while the user database
  // puts its own prefix in front and leaves that text out.
  const Case cases[] = {
      {false, "Unable lock database after 50 retries!Record lock attempt failed"},
      {true, "USERS DATABASE : Unable lock database after 50 retries!"},
  };
  for (const Case& c : cases) {
    reporter.reports.clear();
    TVFileBlock plain;
    TUserDatabase users;
    // The call goes through the base type, so the differing messages show that the object's real
    // type decides the wording.
    TFileBlock& db = c.user_db ? static_cast<TFileBlock&>(users) : plain;
    const std::int64_t waited_before = clock.waited_ms();
    int pauses = 0;
    try {
      // The loop ends when LockOkay throws or an ASSERT fails. Calls 1 to 50 pause and return
      // false; call 51 throws before the count is raised, which leaves pauses at 50.
      for (;;) {
        IsamOK = false;
        IsamError = 10335;
        ASSERT_FALSE(db.LockOkay("read"));
        ++pauses;
        ASSERT_EQ(db.Retries, pauses);
      }
    } catch (const ExitRequest&) {
    }
    EXPECT_EQ(pauses, 50);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].text, c.expected);
    EXPECT_EQ(reporter.reports[0].code, 10335);
    // The clock is shared by both cases, hence the difference. Each pause lasts at least 500 ms.
    EXPECT_GE(clock.waited_ms() - waited_before, 50 * 500);
  }
}

TEST_F(LockOkayTest, SuccessResetsNotFoundPassesAndOtherErrorsAreFatal) {
  TVFileBlock db;
  IsamOK = false;
  IsamError = 10335;
  // One conflict first raises Retries above 0, so that the reset after the success can be seen.
  EXPECT_FALSE(db.LockOkay("read"));
  IsamClearStatus();
  EXPECT_TRUE(db.LockOkay("read"));
  EXPECT_EQ(db.Retries, 0);
  IsamOK = false;
  IsamError = 10200;  // no matching key
  // True here means "no need to retry", not "found": the caller still has to look at IsamOK.
  EXPECT_TRUE(db.LockOkay("read"));
  EXPECT_TRUE(reporter.reports.empty());

  IsamOK = false;
  IsamError = 10070;
  // An error that is neither a lock conflict nor a missing key ends the program on the first call.
  // The word passed in, "read", becomes part of the message.
  EXPECT_THROW(db.LockOkay("read"), ExitRequest);
  ASSERT_EQ(reporter.reports.size(), 1u);
  EXPECT_EQ(reporter.reports[0].text, "Unable to read database!File read error");
  EXPECT_EQ(reporter.reports[0].code, 10070);
}

}  // namespace
}  // namespace qv
