// qvtool rec: dump and build of every record type, field edits, refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "door/msg_header.h"
#include "qvtool.h"
#include "rec_fields.h"
#include "testsupport/temp_dir.h"
#include "records/qvtype.h"

namespace qv::tool {
namespace {

using Bytes = std::vector<unsigned char>;
using nlohmann::ordered_json;

// Result of one in-process run of the tool: rc is the return value of RunRec, and out and err are
// what it wrote to stdout and stderr.
struct ToolRun {
  int rc;
  std::string out, err;
};

// Runs the command inside the test process. Its output through std::cout lands in a local string
// stream, while stderr is caught by gtest's own capture.
ToolRun RunRecCaptured(const Args& args) {
  std::ostringstream out;
  auto* old = std::cout.rdbuf(out.rdbuf());
  ::testing::internal::CaptureStderr();
  const int rc = RunRec(args);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The old buffer must go back before out is destroyed at the return, or std::cout would be left
  // pointing at a dead buffer and later test output would use it.
  std::cout.rdbuf(old);
  return {rc, out.str(), err};
}

// The seed fixes the bytes: the standard defines the output of mt19937, so a failing test sees the
// same input on every run. Only the low 8 bits of each number are kept.
Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

// Copies the record's memory as it stands, which can serve as file content because the layouts
// have no padding; FieldTablesCoverEveryByteOnce checks the field tables for gaps.
template <class Rec>
Bytes BytesOf(const Rec& r) {
  const auto* p = reinterpret_cast<const unsigned char*>(&r);
  return Bytes(p, p + sizeof r);
}

void WriteText(const std::filesystem::path& p, const std::string& s) {
  test::WriteBytes(p, Bytes(s.begin(), s.end()));
}

// gtest builds a new fixture object for each test, so every test starts with its own dir and no
// out.bin left by another. Dump and Build go through the command line form of the tool, with real
// files on both sides.
class RecToolTest : public ::testing::Test {
 protected:
  // Dumps `file` as `type`, expecting success; returns the parsed JSON.
  ordered_json Dump(const std::string& type, const std::filesystem::path& file, Args options = {}) {
    Args args{"dump", type, file.string()};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun r = RunRecCaptured(args);
    EXPECT_EQ(r.rc, 0) << r.err;
    // Output that is not JSON makes parse throw, which gtest reports as a failure of the test.
    return ordered_json::parse(r.out);
  }
  // The exit code is handed back unchecked, since many tests expect a refusal. in.json is
  // overwritten by each call; out_name lets a test keep several results side by side.
  ToolRun Build(const std::string& type, const ordered_json& doc, const std::string& out_name = "out.bin") {
    WriteText(dir / "in.json", doc.dump());
    return RunRecCaptured({"build", type, (dir / "in.json").string(), (dir / out_name).string()});
  }
  test::TempDir dir;
};

TEST_F(RecToolTest, EveryTypeRoundTripsByteForByte) {
  unsigned seed = 1;
  for (const RecordType& type : RecordTypes()) {
    SCOPED_TRACE(std::string(type.name));
    // Random bytes: string lengths above and below the maximum, garbage past
    // the length, enumeration ordinals out of range, reserved areas.
    const Bytes original = RandomBytes(type.record_size() * 4, seed++);
    test::WriteBytes(dir / "orig.bin", original);
    // No --show-secrets here, so passwords come out hidden and the equal bytes below also prove
    // that "raw" brings them back.
    const ordered_json dump = Dump(std::string(type.name), dir / "orig.bin");
    ASSERT_EQ(dump.size(), 4u);
    const ToolRun r = Build(std::string(type.name), dump);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(test::ReadBytes(dir / "out.bin"), original);

    // The dump with the stored numbers in place of ISO dates builds the same.
    ASSERT_EQ(Build(std::string(type.name),
                    Dump(std::string(type.name), dir / "orig.bin", {"--numeric-dates"}), "numeric.bin")
                  .rc,
              0);
    EXPECT_EQ(test::ReadBytes(dir / "numeric.bin"), original);

    // Without "raw", the named fields alone give the same bytes wherever the
    // fields are well-formed; dumping that again gives the same fields. The
    // passwords must be given for that: a hidden one has no bytes to keep.
    ordered_json fields_only = Dump(std::string(type.name), dir / "orig.bin", {"--show-secrets"});
    for (auto& rec : fields_only) rec.erase("raw");
    ASSERT_EQ(Build(std::string(type.name), fields_only, "fields.bin").rc, 0);
    ordered_json again = Dump(std::string(type.name), dir / "fields.bin", {"--show-secrets"});
    for (auto& rec : again) rec.erase("raw");
    // Fields are compared and not bytes: with "raw" gone, garbage past a string's length has no
    // source and cannot come back.
    EXPECT_EQ(again, fields_only);
  }
}

TEST_F(RecToolTest, DumpNamesFieldsAndValues) {
  TUserRec u{};
  u.UserName = "J\x94rg \xc4\xc4";  // CP437 o-umlaut and frame lines
  u.Sex = sFemale;
  u.NetMailBalance = -150;
  // Day 40000 counted from 1900-01-01 as day 0 is 2009-07-08, and 3600 seconds after midnight is
  // 01:00:00.
  u.LastCall = {40000, 3600};
  u.Secondary[4] = "EXTRA";
  u.UFlags = ufHotKey | ufCrashMail;
  u.ZXPacker = 'Z';
  test::WriteBytes(dir / "USERREC.BIN", BytesOf(u));
  const ordered_json rec = Dump("user", dir / "USERREC.BIN").at(0);
  EXPECT_EQ(rec["UserName"], "Jörg ──");
  EXPECT_EQ(rec["Sex"], "sFemale");
  // Editor was never set: the zeroed record holds ordinal 0, which is shown by its name and not as
  // a number.
  EXPECT_EQ(rec["Editor"], "ePrompt");
  EXPECT_EQ(rec["NetMailBalance"], -150);
  EXPECT_EQ(rec["LastCall"], "2009-07-08T01:00:00");
  // Array elements left empty are shown too, so an element keeps its index. The extra parentheses
  // keep the macro from splitting the list at its commas.
  EXPECT_EQ(rec["Secondary"], (ordered_json{"", "", "", "", "EXTRA"}));
  // Flag fields are shown as the plain number, unlike enumerations, which are shown by name.
  EXPECT_EQ(rec["UFlags"], ufHotKey | ufCrashMail);
  EXPECT_EQ(rec["ZXPacker"], "Z");
  EXPECT_EQ(rec["Reserved"].size(), 50u);
  // "raw" is the whole record in hex, two digits a byte.
  EXPECT_EQ(rec["raw"].get<std::string>().size(), 2 * sizeof(TUserRec));

  // NODEINFO.DAT: the system record first, then node records.
  TMasterInfo m{};
  m.VersionId = "4.00";
  TNodeInfo n{};
  n.NodeStatus = nsLoggedIn;
  n.nFlags = niOnLocally;
  Bytes file = BytesOf(m);
  const Bytes node = BytesOf(n);
  file.insert(file.end(), node.begin(), node.end());
  test::WriteBytes(dir / "NODEINFO.DAT", file);
  const ordered_json nodes = Dump("node", dir / "NODEINFO.DAT");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]["VersionId"], "4.00");
  // The position in the file picks the layout: record 0 has the system record's fields and none of
  // a node's.
  EXPECT_FALSE(nodes[0].contains("NodeStatus"));
  EXPECT_EQ(nodes[1]["NodeStatus"], "nsLoggedIn");
  EXPECT_EQ(nodes[1]["nFlags"], niOnLocally);
}

TEST_F(RecToolTest, BuildAppliesEditedFieldsOnTopOfRaw) {
  const Bytes original = RandomBytes(sizeof(TUserRec), 99);
  test::WriteBytes(dir / "u.bin", original);
  ordered_json doc = Dump("user", dir / "u.bin");
  doc[0]["UserName"] = "Jörg";
  doc[0]["NetMailBalance"] = -150;
  doc[0]["Sex"] = "sMale";
  // Works only if the dump shows LastCall as an object, which it does when the stamp has no ISO
  // form. Random 32-bit seconds are hardly ever within 0..86399, and the fixed seed settles it;
  // another seed could give a text here, and indexing that would throw.
  doc[0]["LastCall"]["T"] = 86399;
  doc[0]["Comment"][2] = "second comment";
  const ToolRun r = Build("user", doc);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Bytes built = test::ReadBytes(dir / "out.bin");
  ASSERT_EQ(built.size(), sizeof(TUserRec));
  TUserRec u;
  std::memcpy(&u, built.data(), sizeof u);
  EXPECT_EQ(u.UserName, "J\x94rg");
  EXPECT_EQ(+u.NetMailBalance, -150);
  EXPECT_EQ(u.Sex, sMale);
  EXPECT_EQ(+u.LastCall.T, 86399);
  EXPECT_EQ(u.Comment[2], "second comment");

  // Every byte outside the edited values is the original one, the bytes past
  // the new string lengths included.
  auto edited = [](std::size_t i) {
    auto in = [i](std::size_t off, std::size_t n) { return i >= off && i < off + n; };
    // The ranges are the bytes a build may change. A string is a length byte plus its characters:
    // "Jörg" is 4 characters in CP437, so 5 bytes. LastCall has a 2-byte day before its 4-byte T.
    // Comment has elements of 31 bytes, so Comment[2] starts at 62, and its 14 characters take 15
    // bytes.
    return in(offsetof(TUserRec, UserName), 5) || in(offsetof(TUserRec, NetMailBalance), 4) ||
           in(offsetof(TUserRec, Sex), 1) || in(offsetof(TUserRec, LastCall) + 2, 4) ||
           in(offsetof(TUserRec, Comment) + 2 * 31, 15);
  };
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (!edited(i)) {
      ASSERT_EQ(built[i], original[i]) << "byte " << i;
    }
  }
}

TEST_F(RecToolTest, PasswordsAreHiddenUnlessAskedForAndSurviveABuild) {
  TUserRec u{};
  u.UserName = "Ann Smith";
  u.Password = "SECRET1";
  test::WriteBytes(dir / "u.bin", BytesOf(u));
  ordered_json doc = Dump("user", dir / "u.bin");
  EXPECT_EQ(doc[0]["Password"], "<hidden>");
  EXPECT_EQ(doc[0]["UserName"], "Ann Smith");

  // Built back with the password hidden: the stored bytes are kept.
  ASSERT_EQ(Build("user", doc).rc, 0);
  EXPECT_EQ(test::ReadBytes(dir / "out.bin"), BytesOf(u));
  // A new password given in the clear is stored.
  doc[0]["Password"] = "NEWPW";
  // doc still carries "raw" with the old password in it, so this also shows that a named field
  // wins over the raw bytes.
  ASSERT_EQ(Build("user", doc).rc, 0);
  TUserRec built;
  std::memcpy(&built, test::ReadBytes(dir / "out.bin").data(), sizeof built);
  EXPECT_EQ(built.Password, "NEWPW");

  // Called directly because Build and Dump are not needed: the file from the start of the test
  // still holds the old password.
  const ToolRun shown = RunRecCaptured({"dump", "user", (dir / "u.bin").string(), "--show-secrets"});
  ASSERT_EQ(shown.rc, 0);
  EXPECT_EQ(ordered_json::parse(shown.out)[0]["Password"], "SECRET1");

  TZaveVadiRec cfg{};
  cfg.ConsolePassword = "SYSOPPW";
  test::WriteBytes(dir / "c.bin", BytesOf(cfg));
  EXPECT_EQ(Dump("config", dir / "c.bin")[0]["ConsolePassword"], "<hidden>");
}

TEST_F(RecToolTest, BuildWithoutRawStartsFromZeros) {
  const ToolRun r =
      Build("msghdr", ordered_json::parse(R"([{"FidoTo": {"Zone": 2, "Net": 234, "Node": 5}}])"));
  ASSERT_EQ(r.rc, 0) << r.err;
  // The vector starts zeroed, so any byte the record did not name must be 0. Zone, Net and Node
  // are 16-bit values stored low byte first, two bytes apart from offset 282; as 2, 234 and 5 are
  // below 256, only their low bytes are set.
  Bytes expect(sizeof(TMsgHeader));
  expect[282] = 2;
  expect[284] = 234;
  expect[286] = 5;
  EXPECT_EQ(test::ReadBytes(dir / "out.bin"), expect);
}

// Dates as ISO 8601 texts: each stored value, how the dump shows it, and
// that the build takes the text (and the number) back to the same bytes.
TEST_F(RecToolTest, DatesAndTimesShowAsIsoTextsAndBuildBack) {
  // The last day with an ISO form is 65378, 2078-12-31. A stamp needs both parts in range to be
  // one text; otherwise it splits, and a part that is still valid keeps its ISO form, as with day
  // 40000 and 86400 seconds.
  struct Case {
    std::uint16_t day;
    std::int32_t seconds;
    const char* day_shown;        // JSON of BirthDate = day
    const char* last_call_shown;  // JSON of LastCall = {day, seconds}
  } const cases[] = {
      {0, 0, R"("1900-01-01")", R"("1900-01-01T00:00:00")"},
      {59, 86399, R"("1900-03-01")", R"("1900-03-01T23:59:59")"},  // 1900 has no 29 February
      {36583, 43200, R"("2000-02-29")", R"("2000-02-29T12:00:00")"},
      {65378, 1, R"("2078-12-31")", R"("2078-12-31T00:00:01")"},
      // No ISO form: the number, and a stamp as its two parts.
      {65379, 0, "65379", R"({"D": 65379, "T": "00:00:00"})"},
      {0xFFFF, -1, "65535", R"({"D": 65535, "T": -1})"},
      {40000, 86400, R"("2009-07-08")", R"({"D": "2009-07-08", "T": 86400})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day_shown);
    TUserRec u{};
    u.BirthDate = c.day;
    u.LastCall = {c.day, c.seconds};
    test::WriteBytes(dir / "u.bin", BytesOf(u));
    ordered_json doc = Dump("user", dir / "u.bin");
    EXPECT_EQ(doc[0]["BirthDate"], ordered_json::parse(c.day_shown));
    EXPECT_EQ(doc[0]["LastCall"], ordered_json::parse(c.last_call_shown));
    // Built from the shown fields alone, and from the numbers alone.
    for (const auto& fields :
         {ordered_json{{"BirthDate", doc[0]["BirthDate"]}, {"LastCall", doc[0]["LastCall"]}},
          ordered_json{{"BirthDate", c.day}, {"LastCall", {{"D", c.day}, {"T", c.seconds}}}}}) {
      SCOPED_TRACE(fields.dump());
      // Neither form carries "raw", so the values read back below can only come from the text or
      // the numbers given.
      const ToolRun r = Build("user", ordered_json::array({fields}));
      ASSERT_EQ(r.rc, 0) << r.err;
      TUserRec built;
      std::memcpy(&built, test::ReadBytes(dir / "out.bin").data(), sizeof built);
      EXPECT_EQ(built.BirthDate, c.day);
      EXPECT_EQ(built.LastCall.D, c.day);
      EXPECT_EQ(+built.LastCall.T, c.seconds);
    }
  }
  // --numeric-dates shows what is stored.
  TUserRec u{};
  u.UserSince = 40000;
  u.LastCall = {40000, 3600};
  test::WriteBytes(dir / "u.bin", BytesOf(u));
  const ordered_json numeric = Dump("user", dir / "u.bin", {"--numeric-dates"})[0];
  EXPECT_EQ(numeric["UserSince"], 40000);
  EXPECT_EQ(numeric["LastCall"], (ordered_json{{"D", 40000}, {"T", 3600}}));
}

TEST_F(RecToolTest, InvalidDatesAreRefusedWithTheFormExpected) {
  // Texts must match the form exactly, digits and length included, and name a real day: 2027 is
  // not a leap year. 2079-01-01 would be day 65379, which is accepted as a number but not as a
  // text.
  struct Case {
    const char* record;
    const char* said;  // part of the message
  } const cases[] = {
      {R"({"BirthDate": "2027-02-29"})", "\"2027-02-29\" is not a date: YYYY-MM-DD"},
      {R"({"BirthDate": "2079-01-01"})", "not a date"},
      {R"({"BirthDate": "1899-12-31"})", "not a date"},
      {R"({"BirthDate": "0099-01-01"})", "not a date"},  // never put in a century
      {R"({"BirthDate": "2027-1-3"})", "not a date"},
      {R"({"BirthDate": "03/01/27"})", "not a date"},
      {R"({"BirthDate": 65536})", "or a day number 0..65535"},
      {R"({"BirthDate": true})", "must be a date YYYY-MM-DD"},
      {R"({"LastCall": "2027-01-03 10:00:00"})", "not a date and time: YYYY-MM-DDTHH:MM:SS"},
      {R"({"LastCall": "2027-01-03T10:00"})", "not a date and time"},
      {R"({"LastCall": "2027-01-03T24:00:00"})", "not a date and time"},
      {R"({"LastCall": "2027-01-03T10:00:00Z"})", "not a date and time"},
      {R"({"LastCall": 5})", "or an object of its parts D and T"},
      {R"({"LastCall": {"T": "9:00:00"}})", "\"9:00:00\" is not a time: HH:MM:SS"},
      {R"({"LastCall": {"T": "12:00:60"}})", "not a time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const ToolRun r = Build("user", ordered_json::array({ordered_json::parse(c.record)}));
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // The file did not exist before the run, so its absence shows that the refusal came before any
    // output was put in place.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
  }
}

TEST_F(RecToolTest, AHiddenPasswordWithoutRawIsRefusedNotEmptied) {
  TUserRec u{};
  u.UserName = "Ann Smith";
  u.Password = "SECRET1";
  test::WriteBytes(dir / "u.bin", BytesOf(u));
  ordered_json doc = Dump("user", dir / "u.bin");
  doc[0].erase("raw");
  const ToolRun r = Build("user", doc);
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("field Password: is <hidden> and the record has no \"raw\""), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("--show-secrets"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
  // Given in the clear, the record builds.
  doc[0]["Password"] = "SECRET1";
  ASSERT_EQ(Build("user", doc).rc, 0);
  // Equal to the last byte even without "raw", because u was zeroed and has nothing past its
  // string lengths to lose.
  EXPECT_EQ(test::ReadBytes(dir / "out.bin"), BytesOf(u));
}

TEST_F(RecToolTest, FieldTablesCoverEveryByteOnce) {
  for (const RecordDesc* desc : AllRecordDescs()) {
    SCOPED_TRACE(std::string(desc->name));
    // First byte not yet covered. A field starting above it leaves a gap, one starting below it
    // overlaps the field before.
    std::size_t next = 0;
    for (const FieldDesc& f : desc->fields) {
      EXPECT_EQ(f.offset, next) << f.name << " leaves a gap or overlaps";
      // Taken from the field's own offset and not added up, so one wrong offset does not make
      // every later field fail as well. size() spans the whole array where a field has several
      // elements.
      next = f.offset + f.size();
      switch (f.kind) {
        case FieldKind::kString:
          // One length byte before the characters: a string of at most 30 takes 31 bytes.
          EXPECT_EQ(f.elem_size, f.str_max + 1) << f.name;
          break;
        case FieldKind::kChar:
        case FieldKind::kBool:
        case FieldKind::kEnum:
          EXPECT_EQ(f.elem_size, 1u) << f.name;
          break;
        case FieldKind::kRecord:
        case FieldKind::kDateTime:
          EXPECT_EQ(f.elem_size, f.record->size) << f.name;
          break;
        case FieldKind::kDay:
          EXPECT_EQ(f.elem_size, 2u) << f.name;
          break;
        case FieldKind::kTimeOfDay:
          EXPECT_EQ(f.elem_size, 4u) << f.name;
          break;
        default:
          EXPECT_TRUE(f.elem_size == 1 || f.elem_size == 2 || f.elem_size == 4) << f.name;
      }
    }
    // Catches a table that stops short of the record's end or runs past it, which the loop cannot
    // see.
    EXPECT_EQ(next, desc->size);
  }
  // Spot checks against the layouts the BBS's files have.
  EXPECT_EQ(FindRecordType("user")->first->Find("NetMailBalance")->offset, 666u);
  EXPECT_EQ(FindRecordType("config")->first->Find("ModemProfile")->offset, 2915u);
  EXPECT_EQ(FindRecordType("msghdr")->first->Find("FidoFrom")->offset, 274u);
}

TEST_F(RecToolTest, RefusedValuesNameFileRecordAndFieldAndWriteNothing) {
  // Values sit just past a limit where there is one: 2147483648 is one above the 32-bit maximum,
  // and 256 does not fit a byte. In ExtBatchDriven the message must name element 9, so true, false
  // and 2 before it are accepted. The euro sign has no CP437 code.
  struct Case {
    const char* type;
    const char* bad_record;  // becomes record 1, after a valid record 0
    const char* field;       // named in the message
  } const cases[] = {
      {"user", R"({"UserName": "abcdefghijklmnopqrstuvwxyz"})", "UserName"},
      {"user", R"({"NetMailBalance": 2147483648})", "NetMailBalance"},
      {"user", R"({"LinesPerPage": -1})", "LinesPerPage"},
      {"user", R"({"UserID": "12"})", "UserID"},
      {"user", R"({"Sex": "sRobot"})", "Sex"},
      {"user", R"({"Secondary": ["A", "B"]})", "Secondary"},
      {"user", R"({"Comment": ["", "€", "", "", ""]})", "Comment[1]"},
      {"user", R"({"Nickname": "x"})", "Nickname"},
      {"node", R"({"TimeOff": {"D": 70000}})", "TimeOff.D"},
      {"node", R"({"TimeOff": "2027-02-29T10:00:00"})", "TimeOff"},
      {"node", R"({"TimeOff": {"T": "10:61:00"}})", "TimeOff.T"},
      {"user", R"({"BirthDate": "1899-12-31"})", "BirthDate"},
      {"user", R"({"Password": "<hidden>"})", "Password"},
      {"config", R"({"ConsolePassword": "<hidden>"})", "ConsolePassword"},
      {"node", R"({"VersionId": "4.00"})", "VersionId"},  // a master field in a node record
      {"config",
       R"({"Packer": [{}, {}, {}, {"Description": "this archiver description is too long"}, {}, {}, {},
                   {}, {}, {}]})",
       "Packer[3].Description"},
      {"config", R"({"ExtBatchDriven": [true, false, 2, 0, 0, 0, 0, 0, 0, 256]})", "ExtBatchDriven[9]"},
      {"lang", R"({"YesChar": "YN"})", "YesChar"},
      {"msghdr", R"({"raw": "00ff"})", "raw"},
      {"msghdr", R"({"FidoTo": 5})", "FidoTo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad_record);
    // The empty object is a valid record 0, so the message must count from 0 and name record 1.
    // For node it also takes the system record's place, which makes the bad record a node record.
    const ordered_json doc = ordered_json::array({ordered_json::object(), ordered_json::parse(c.bad_record)});
    const ToolRun r = Build(c.type, doc);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("in.json"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("record 1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.field), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
    // The build writes under the .tmp name first, so a refusal must not leave that file behind
    // either.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin.tmp"));
  }
}

TEST_F(RecToolTest, RefusedWordsListTheValidOnes) {
  // A case with json goes through Build and leaves args empty; one without it runs args as given.
  // x.bin is never created: the type and the options are refused before the file matters.
  const struct {
    Args args;
    const char* json;  // the record built, for build
    const char* said;
  } cases[] = {
      {{}, R"({"Sex": "sRobot"})", "unknown value \"sRobot\" of TSex (valid: sUnKnown, sMale, sFemale)"},
      {{},
       R"({"Editor": 1.5})",
       "must be a value name of TEditor (valid: ePrompt, eNormal, eFullScreen, or an ordinal"},
      {{"dump", "users", "x.bin"},
       nullptr,
       "unknown record type 'users' (valid: user, config, modem, node, lang, msghdr)"},
      {{"dump", "user", "x.bin", "--show-secrets", "--numeric-dates", "--bogus"}, nullptr, "--bogus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const ToolRun r =
        c.json ? Build("user", ordered_json::array({ordered_json::parse(c.json)})) : RunRecCaptured(c.args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}

TEST_F(RecToolTest, FilesThatCannotBeReadOrWrittenAreNamedWithTheReason) {
  // A valid document, so that the last case gets past reading and fails only when it opens its
  // output.
  WriteText(dir / "in.json", "[{}]");
  const std::string d = dir.str();
  const struct {
    Args args;
    std::string said;
  } cases[] = {
      {{"dump", "user", d + "/missing.bin"}, d + "/missing.bin: No such file or directory"},
      {{"dump", "user", d}, d + ": Is a directory"},
      {{"build", "user", d + "/none.json", d + "/out.bin"}, d + "/none.json: No such file or directory"},
      {{"build", "user", d + "/in.json", d + "/nodir/out.bin"},
       d + "/nodir/out.bin.tmp: No such file or directory; nothing written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const ToolRun r = RunRecCaptured(c.args);
    EXPECT_EQ(r.rc, 2);
    // The whole of stderr is compared, so a second line or a missing program prefix fails too.
    EXPECT_EQ(r.err, "qvtool rec: " + c.said + "\n");
  }
}

TEST_F(RecToolTest, RefusedInputLeavesAnExistingFileAlone) {
  const Bytes old = RandomBytes(sizeof(TLangDesc), 5);
  test::WriteBytes(dir / "out.bin", old);
  // Four ways to be refused: a value too long for its field, an object where the array of records
  // belongs, JSON cut short, and a record that is not an object.
  for (const char* text : {"[{\"Language\": \"TOOLONGNAME\"}]", "{\"Language\": \"X\"}", "[{", "[1]"}) {
    WriteText(dir / "in.json", text);
    const ToolRun r =
        RunRecCaptured({"build", "lang", (dir / "in.json").string(), (dir / "out.bin").string()});
    EXPECT_EQ(r.rc, 2) << text;
    EXPECT_NE(r.err.find("in.json"), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadBytes(dir / "out.bin"), old);
  }
}

TEST_F(RecToolTest, DumpRefusesAFileOfPartRecords) {
  // Two whole records of 241 bytes and 100 bytes over: the incomplete one is record 2, counted
  // from 0. The two whole ones are not dumped either, as the empty output below shows.
  test::WriteBytes(dir / "NODEINFO.DAT", Bytes(241 * 2 + 100));
  const ToolRun r = RunRecCaptured({"dump", "node", (dir / "NODEINFO.DAT").string()});
  EXPECT_EQ(r.rc, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("NODEINFO.DAT"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("record 2"), std::string::npos) << r.err;

  // A missing file, an unknown type, a build without its output name and no arguments at all share
  // exit code 2 with refused data.
  for (const Args& args : {Args{"dump", "user", (dir / "missing").string()}, Args{"dump", "widget", "x"},
                           Args{"build", "user", "a.json"}, Args{}}) {
    EXPECT_EQ(RunRecCaptured(args).rc, 2);
  }
}

}  // namespace
}  // namespace qv::tool
