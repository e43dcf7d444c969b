// The framework services: prompt directories and the language list, the
// expertise names, the password scrambler and its table setting, name
// casing, and the page history.
#include "output/framework_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "output/display_services_state.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "platform/process.h"
#include "testsupport/recording_reporter.h"
#include "input/page_array.h"
#include "data/languages.h"
#include "data/password_scrambler.h"
#include "records/visit_state.h"
#include "data/data_state.h"
#include "output/output_state.h"

namespace qv {
namespace {

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVisitState();
    Out().Display.Reset();
    Data().Password.Reset();
    ASSERT_EQ(mem.MakeDirs("C:\\BBS"), 0);
    Visit().HomePath = "C:\\BBS\\";
  }
  void TearDown() override {
    Data().Password.Reset();
    Out().Display.Reset();
    ResetVisitState();
  }

  void WriteLangDesc(const std::vector<TLangDesc>& recs) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(recs.data());
    ASSERT_EQ(mem.WriteAll("C:\\BBS\\LANGDESC.DAT",
                           std::vector<std::uint8_t>(p, p + recs.size() * sizeof(TLangDesc))),
              0);
  }
  static TLangDesc Lang(std::string_view name, char yes) {
    TLangDesc d;
    d.Language = name;
    d.Description = std::string(name) + " prompts";
    d.YesChar = yes;
    d.NoChar = 'N';
    return d;
  }

  platform::MemoryFileSystem mem;
  platform::ScopedFs scoped_fs{mem};
  platform::FakeEnvironment env;
  platform::ScopedEnvironment scoped_env{env};
  test::RecordingReporter reporter;
};

TEST_F(FrameworkTest, LangPathTable) {
  const std::string long_env = "C:\\" + std::string(90, 'P');
  struct Case {
    std::string qvprompt, language_path, lang, expected;
  } cases[] = {
      {"C:\\PROMPTS", "C:\\QV\\LANG\\", "GERMAN", "C:\\PROMPTS\\"},  // the language ignored
      {"C:\\PROMPTS", "C:\\QV\\LANG\\", "", "C:\\PROMPTS\\"},
      {"C:\\PROMPTS\\", "", "GERMAN", "C:\\PROMPTS\\"},
      {"", "C:\\QV\\LANG\\", "GERMAN", "C:\\QV\\LANG\\GERMAN\\"},
      {"", "C:\\QV\\LANG\\", "", "C:\\QV\\LANG\\"},
      // A configured path without its backslash still names the directory.
      {"", "C:\\QV\\LANG", "GERMAN", "C:\\QV\\LANG\\GERMAN\\"},
      {"", "C:\\QV\\LANG", "", "C:\\QV\\LANG\\"},
      {"", "", "GERMAN", "GERMAN\\"},
      {"", "", "", ""},  // the current directory, never the root
      {long_env, "", "", long_env.substr(0, 79)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qvprompt + " | " + c.language_path + " | " + c.lang);
    if (c.qvprompt.empty()) {
      env.Unset("QVPROMPT");
    } else {
      env.Set("QVPROMPT", c.qvprompt);
    }
    Visit().MqConfig.LanguagePath = c.language_path;
    EXPECT_EQ(LangPath(c.lang), c.expected);
  }
}

TEST_F(FrameworkTest, LoadLanguagePicksTheExactUpperCasedEntry) {
  WriteLangDesc({Lang("English", 'Y'), Lang("German", 'J'), Lang("French", 'O')});
  TLangDesc& info = Visit().LangInfo;

  EXPECT_TRUE(LoadLanguage("GERMAN"));
  EXPECT_EQ(info.Language.str(), "German");
  EXPECT_EQ(info.YesChar, 'J');

  EXPECT_TRUE(LoadLanguage(""));  // the default: record 0
  EXPECT_EQ(info.Language.str(), "English");

  // Not found (the wanted name is compared as given): the language is
  // emptied, the rest of the default entry stays in force.
  EXPECT_FALSE(LoadLanguage("german"));
  EXPECT_TRUE(info.Language.empty());
  EXPECT_EQ(info.YesChar, 'Y');
  EXPECT_FALSE(LoadLanguage("SPANISH"));
}

TEST_F(FrameworkTest, LoadLanguageOfAnEmptyListIsTheDefaultPrompts) {
  WriteLangDesc({});
  Visit().LangInfo.Language = "OLD";
  EXPECT_TRUE(LoadLanguage("GERMAN"));
  EXPECT_TRUE(Visit().LangInfo.Language.empty());
}

TEST_F(FrameworkTest, LoadLanguageWithoutTheListIsFatal) {
  const auto report = reporter.ExpectFatal([] { LoadLanguage("GERMAN"); });
  EXPECT_NE(report.text.find("LANGDESC.DAT"), std::string::npos) << report.text;
}

TEST_F(FrameworkTest, ExpertNamesComeFromTheLanguagePrompts) {
  const std::map<std::uint16_t, std::string> prompts = {
      {1400, "Novice"}, {1401, "Regular"}, {1402, "Expert"}};
  DisplaySourceHooks().GetText = [&](std::uint16_t n) {
    const auto it = prompts.find(n);
    return it == prompts.end() ? std::string("?") : it->second;
  };
  EXPECT_EQ(ExpertName(elNovice), "Novice");
  EXPECT_EQ(ExpertName(elRegular), "Regular");
  EXPECT_EQ(ExpertName(elExpert), "Expert");
  EXPECT_EQ(ExpertName(static_cast<TExpertiseLevel>(7)), "");  // a damaged record byte
}

TEST_F(FrameworkTest, NameCasing) {
  struct Case {
    std::string name;
    std::string locase, first, rest;
  } cases[] = {
      {"JOHN Q. SMITH", "John Q. Smith", "John", "Q. Smith"},
      {"O'NEIL", "O'neil", "O'NEIL", "O'NEIL"},  // no blank: PartName leaves it whole and unchanged
      {"MARY ANN JONES", "Mary Ann Jones", "Mary", "Ann Jones"},
      {"j.r.r. tolkien", "J.R.R. Tolkien", "J.R.R.", "Tolkien"},
      {" LEADING", " Leading", "", "Leading"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoCaseSt(c.name), c.locase);
    EXPECT_EQ(PartName(c.name, true), c.first);
    EXPECT_EQ(PartName(c.name, false), c.rest);
  }
}

// Hand-worked cases that fix the register's shift direction, the order of
// the characters and bits, and which byte decides the feedback.
TEST_F(FrameworkTest, ScrambleFollowsTheRegisterRules) {
  TScrambleTable r1_top{{0x80}, 0};  // R1 := R1 xor 80h
  TScrambleTable r4_low{{0, 0, 0, 0x01}, 0};
  // One set bit 0: the xor lands in R1's top bit, and the seven shifts of
  // bits 1..7 move it down to 01h.
  EXPECT_EQ(ScramblePassword("\x01", r1_top), "A@@@@@@@@@@@@@");
  // The last character is taken first; the first character's eight shifts
  // then carry that bit over into R2.
  EXPECT_EQ(ScramblePassword(std::string("\x00\x01", 2), r1_top), "@A@@@@@@@@@@@@");
  // R4's bit after the xor no longer differs; it moves on into R5.
  EXPECT_EQ(ScramblePassword("\x01", r4_low), "@@@@B@@@@@@@@@");
}

TEST_F(FrameworkTest, ScrambledFormIsFourteenPrintableCharacters) {
  EXPECT_EQ(EncryptPassword(""), "");
  for (const std::string& s : std::vector<std::string>{"A", "SECRET", "PASSWORD1234567890",
                                                       std::string(1, '\xFF'), std::string(40, 'Z')}) {
    SCOPED_TRACE(s);
    const std::string e = EncryptPassword(s);
    ASSERT_EQ(e.size(), ScrambleLen);
    for (char c : e) {
      EXPECT_GE(static_cast<unsigned char>(c), 64);
      EXPECT_LE(static_cast<unsigned char>(c), 127);
    }
    EXPECT_EQ(EncryptPassword(s), e);
  }
  EXPECT_NE(EncryptPassword("SECRET"), EncryptPassword("SECRES"));
  EXPECT_NE(EncryptPassword("SECRET"), EncryptPassword("ECRET"));
}

// Stored passwords depend on our table: a change would lock every caller
// of an installation out.
TEST_F(FrameworkTest, DefaultTableStoredForms) {
  EXPECT_EQ(EncryptPassword("SECRET"), "P|[t{xnijVMu`n");
  EXPECT_EQ(EncryptPassword("A"), "OxrhJu`Pdgx_Sv");
}

TEST_F(FrameworkTest, EncryptUserPasswordFollowsTheConfiguration) {
  EXPECT_EQ(EncryptUserPassword("SECRET"), "SECRET");
  Visit().MqConfig.MqFlags = mqEncryptPasswords;
  EXPECT_EQ(EncryptUserPassword("SECRET"), EncryptPassword("SECRET"));
}

TEST_F(FrameworkTest, InstallationTableFromQVPWTABLE) {
  const TScrambleTable theirs{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 0x55};
  std::vector<std::uint8_t> bytes(theirs.Table.begin(), theirs.Table.end());
  bytes.push_back(theirs.InitialValue);
  ASSERT_EQ(mem.WriteAll("C:\\BBS\\PWTABLE.BIN", bytes), 0);
  env.Set("QVPWTABLE", "C:\\BBS\\PWTABLE.BIN");

  EXPECT_EQ(EncryptPassword("SECRET"), ScramblePassword("SECRET", theirs));
  EXPECT_NE(EncryptPassword("SECRET"), ScramblePassword("SECRET", DefaultScrambleTable));
}

TEST_F(FrameworkTest, BadQVPWTABLEIsFatalNotOurTable) {
  ASSERT_EQ(mem.WriteAll("C:\\BBS\\SHORT.BIN", std::vector<std::uint8_t>(14, 1)), 0);
  for (const std::string& name : std::vector<std::string>{"C:\\BBS\\SHORT.BIN", "C:\\BBS\\MISSING.BIN"}) {
    SCOPED_TRACE(name);
    Data().Password.Reset();
    env.Set("QVPWTABLE", name);
    const auto report = reporter.ExpectFatal([] { EncryptPassword("SECRET"); });
    EXPECT_EQ(report.text.rfind("Error reading password table " + name, 0), 0u) << report.text;
  }
}

TEST_F(FrameworkTest, PageHistoryKeepsTheNewest150Pages) {
  TPageArray pages;
  pages.AddTopPage("X", 1, 1, false);  // before Init: nothing, no crash
  pages.Init();
  EXPECT_EQ(pages.ActivePages, 0);
  EXPECT_EQ(pages.PagePos, 0);
  EXPECT_TRUE(pages.AtStartOfPage);
  EXPECT_FALSE(pages.UserRequestedPrevious);

  for (int n = 1; n <= 151; ++n) pages.AddTopPage("KEY-OF-PAGE-" + std::to_string(n), 7, n * 100, n == 151);
  EXPECT_EQ(pages.ActivePages, 150);
  EXPECT_EQ(pages.PagePos, 150);
  EXPECT_EQ(+pages.Page(1).RefNr, 200);  // page 1 dropped
  const TPageRecord& newest = pages.Page(150);
  EXPECT_EQ(+newest.RefNr, 15100);
  EXPECT_EQ(newest.KeyStr.str(), "KEY-OF-PAGE-151");
  EXPECT_TRUE(newest.Header);

  // Going back and adding again overwrites the pages after the position.
  pages.PagePos = 3;
  pages.AddTopPage("", 0x0E, 42, false);
  EXPECT_EQ(pages.PagePos, 4);
  EXPECT_EQ(pages.ActivePages, 150);
  EXPECT_EQ(+pages.Page(4).RefNr, 42);
  EXPECT_EQ(+pages.Page(4).Area, 0x0E);
  EXPECT_EQ(pages.Page(4).KeyStr.str(), "");

  pages.Done();
  EXPECT_EQ(pages.Pages, nullptr);
}

TEST_F(FrameworkTest, PageKeyIsCutToFifteen) {
  TPageArray pages;
  pages.Init();
  pages.Page(1).Color = 0x4F;
  pages.AddTopPage("0123456789ABCDEFGHIJ", 0, 0, false);
  EXPECT_EQ(pages.Page(1).KeyStr.str(), "0123456789ABCDE");
  EXPECT_EQ(pages.Page(1).Color, 0x4F);  // not set by AddTopPage
}

}  // namespace
}  // namespace qv
