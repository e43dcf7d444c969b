// The prompt file reader: finding the file, the RIP half, the 32-entry
// cache, read errors, "<<" display-file prompts and the door prompt file.
#include "output/prompt_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/shared_file.h"
#include "platform/memory_file_system.h"
#include "platform/process.h"
#include "support/program_exit.h"
#include "testsupport/recording_reporter.h"
#include "records/visit_state.h"
#include "data/data_state.h"
#include "output/output_state.h"

namespace qv {
namespace {

using platform::File;
using platform::FileSystemWrapper;
using platform::MemoryFileSystem;

// Counts the reads of every file opened through it.
class CountingFs : public FileSystemWrapper {
 public:
  explicit CountingFs(platform::FileSystem& fs) : FileSystemWrapper(fs) {}
  int Open(std::string_view p, std::uint8_t m, std::unique_ptr<File>& out) override {
    std::unique_ptr<File> inner;
    const int err = target().Open(p, m, inner);
    if (err == platform::kDosOk) out = std::make_unique<CountingFile>(std::move(inner), reads);
    return err;
  }
  int reads = 0;

 private:
  class CountingFile : public File {
   public:
    CountingFile(std::unique_ptr<File> f, int& reads) : f_(std::move(f)), reads_(reads) {}
    int Seek(std::uint64_t o) override { return f_->Seek(o); }
    std::uint64_t Tell() const override { return f_->Tell(); }
    int Size(std::uint64_t& s) override { return f_->Size(s); }
    int Read(void* b, std::size_t n, std::size_t& got) override {
      ++reads_;
      return f_->Read(b, n, got);
    }
    int Write(const void* b, std::size_t n) override { return f_->Write(b, n); }
    int Truncate() override { return f_->Truncate(); }
    int Lock(std::uint64_t o, std::uint64_t l) override { return f_->Lock(o, l); }
    int Unlock(std::uint64_t o, std::uint64_t l) override { return f_->Unlock(o, l); }
    int Sync() override { return f_->Sync(); }

   private:
    std::unique_ptr<File> f_;
    int& reads_;
  };
};

// A prompt file whose record n holds texts[n - 1].
std::vector<std::uint8_t> PromptFile(const std::vector<std::string>& texts) {
  std::vector<std::uint8_t> bytes(texts.size() * PromptRecSize, 0);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TextType rec;
    rec.assign(texts[i]);
    std::memcpy(bytes.data() + i * PromptRecSize, &rec, PromptRecSize);
  }
  return bytes;
}

// "R1" .. "Rn": each record names itself.
std::vector<std::string> NumberedTexts(int n) {
  std::vector<std::string> texts;
  for (int i = 1; i <= n; ++i) texts.push_back("R" + std::to_string(i));
  return texts;
}

class QvTextTest : public ::testing::Test {
 protected:
  QvTextTest() : counting(mem), fs(counting), env_scope(env) {
    Out().Prompts.Reset();
    ResetVisitState();
    Data().File.Reset();
    Visit().MqConfig.LanguagePath = "C:\\LANG\\";
    mem.MakeDirs("C:\\LANG\\GERMAN");
  }
  ~QvTextTest() override {
    CloseTextPrompts();
    Out().Prompts.Reset();
  }

  void Install(std::string_view path, const std::vector<std::string>& texts) {
    const auto bytes = PromptFile(texts);
    ASSERT_EQ(mem.WriteAll(path, bytes), platform::kDosOk);
  }
  // The text of the fatal error GetText or OpenTextPrompts ends with.
  template <class F>
  std::string FatalOf(F&& f) {
    test::RecordingReporter rec;
    try {
      f();
    } catch (const ExitRequest& e) {
      EXPECT_EQ(e.code, 1);
      EXPECT_EQ(rec.reports.size(), 1u);
      return rec.reports.empty() ? "" : rec.reports.back().kind + ": " + rec.reports.back().text;
    }
    ADD_FAILURE() << "no fatal error";
    return {};
  }

  MemoryFileSystem mem;
  CountingFs counting;
  platform::ScopedFs fs;
  platform::FakeEnvironment env;
  platform::ScopedEnvironment env_scope;
};

TEST_F(QvTextTest, LanguageDirectoryFirstThenBaseDirectory) {
  Install("C:\\LANG\\QUORVEL.PRM", {"base"});
  Visit().LangInfo.Language = "GERMAN";
  OpenTextPrompts(false);
  EXPECT_EQ(Out().Prompts.QvTextFieldName, "C:\\LANG\\QUORVEL.PRM");
  EXPECT_EQ(GetText(1), "base");
  EXPECT_EQ(Data().File.FileMode, ShareMode);  // later shared opens go back to read-write

  CloseTextPrompts();
  Install("C:\\LANG\\GERMAN\\QUORVEL.PRM", {"deutsch"});
  OpenTextPrompts(false);
  EXPECT_EQ(GetText(1), "deutsch");
}

TEST_F(QvTextTest, QvPromptDirectoryServesEveryLanguage) {
  mem.MakeDirs("C:\\PROMPTS");
  Install("C:\\PROMPTS\\QUORVEL.PRM", {"from QVPROMPT"});
  Install("C:\\LANG\\GERMAN\\QUORVEL.PRM", {"deutsch"});
  env.Set("QVPROMPT", "C:\\PROMPTS");
  Visit().LangInfo.Language = "GERMAN";
  EXPECT_EQ(DefaultPromptLangPath("GERMAN"), "C:\\PROMPTS\\");
  OpenTextPrompts(false);
  EXPECT_EQ(GetText(1), "from QVPROMPT");
}

TEST_F(QvTextTest, MissingFileIsFatalWithTheBaseName) {
  Visit().LangInfo.Language = "GERMAN";
  EXPECT_EQ(FatalOf([] { OpenTextPrompts(false); }), "fatal: DOS error #2 opening C:\\LANG\\QUORVEL.PRM");
  EXPECT_EQ(Out().Prompts.PromptMode, pfNone);
}

TEST_F(QvTextTest, RipHalfAndSwitchingHalvesWhileOpen) {
  Install("C:\\LANG\\QUORVEL.PRM", NumberedTexts(20));
  OpenTextPrompts(true);
  EXPECT_EQ(Out().Prompts.PromptMode, pfRip);
  EXPECT_EQ(GetText(1), "R11");
  EXPECT_EQ(GetText(10), "R20");
  // Switching halves keeps the file open and must not serve the other
  // half's text from the cache.
  OpenTextPrompts(false);
  EXPECT_EQ(Out().Prompts.PromptMode, pfAnsi);
  EXPECT_EQ(GetText(1), "R1");
}

TEST_F(QvTextTest, CacheHoldsThe32MostRecentPrompts) {
  Install("C:\\LANG\\QUORVEL.PRM", NumberedTexts(40));
  OpenTextPrompts(false);
  const int base = counting.reads;
  EXPECT_EQ(GetText(5), "R5");
  EXPECT_EQ(GetText(5), "R5");
  EXPECT_EQ(counting.reads - base, 1) << "a prompt read twice in a row is read once";

  // 31 others in between: prompt 5 is still one of the 32 newest.
  for (int id = 6; id <= 36; ++id) GetText(static_cast<std::uint16_t>(id));
  int before = counting.reads;
  EXPECT_EQ(GetText(5), "R5");
  EXPECT_EQ(counting.reads, before);

  // 32 others in between: it has dropped out and is read again.
  for (int id = 6; id <= 37; ++id) GetText(static_cast<std::uint16_t>(id));
  before = counting.reads;
  EXPECT_EQ(GetText(5), "R5");
  EXPECT_EQ(counting.reads, before + 1);
}

TEST_F(QvTextTest, CachePrimitivesKeepMostRecentlyUsedOrder) {
  TextType a, b, got;
  a.assign("a");
  b.assign("b");
  FlushCache();
  AddToCache(1, a);
  AddToCache(2, b);
  ASSERT_TRUE(GetCachedPrompt(1, got));
  EXPECT_EQ(got.view(), "a");
  // Packed entries: their Ids are compared by value.
  EXPECT_EQ(std::uint16_t{Out().Prompts.PromptCache[0].Id}, 1);  // the hit moved to the front
  EXPECT_EQ(std::uint16_t{Out().Prompts.PromptCache[1].Id}, 2);
  EXPECT_FALSE(GetCachedPrompt(3, got));
  // The empty marker is never a hit, though every entry but two holds it.
  EXPECT_FALSE(GetCachedPrompt(EmptyCacheId, got));
  FlushCache();
  EXPECT_FALSE(GetCachedPrompt(1, got));
}

TEST_F(QvTextTest, UnreadablePromptsAreFatalWithTheRecordNumber) {
  Install("C:\\LANG\\QUORVEL.PRM", NumberedTexts(20));
  OpenTextPrompts(false);
  EXPECT_EQ(FatalOf([] { GetText(21); }), "fatal: DOS error #100 loading prompt #21");
  EXPECT_EQ(FatalOf([] { GetText(0); }), "fatal: DOS error #100 loading prompt #0");
  OpenTextPrompts(true);  // the record number includes the half's offset
  EXPECT_EQ(FatalOf([] { GetText(11); }), "fatal: DOS error #100 loading prompt #21");
  CloseTextPrompts();
  EXPECT_EQ(FatalOf([] { GetText(1); }), "fatal: DOS error #103 loading prompt #1");
}

TEST_F(QvTextTest, ShortOrDamagedRecordsNeverGiveMoreThan160Characters) {
  auto bytes = PromptFile({"ok", "x"});
  bytes[PromptRecSize] = 0xFF;      // record 2: a length byte beyond the record
  bytes.resize(bytes.size() + 50);  // and a record 3 cut short
  mem.WriteAll("C:\\LANG\\QUORVEL.PRM", bytes);
  OpenTextPrompts(false);
  const std::string two = GetText(2);
  EXPECT_EQ(two.size(), MaxPromptTextLen);
  EXPECT_EQ(two[0], 'x');
  EXPECT_EQ(FatalOf([] { GetText(3); }), "fatal: DOS error #100 loading prompt #3");
}

TEST_F(QvTextTest, DisplayFilePrompts) {
  Install("C:\\LANG\\QUORVEL.PRM", {"<< WELCOME ", "<<", "<<C:\\ART\\LOGO.BBS", "<<INNER"});
  std::vector<std::string> shown;
  bool show = true;
  PromptFileHooks().DisplayPathProc = [] { return std::string("C:\\CONF\\"); };
  PromptFileHooks().DumpPromptProc = [&](std::string_view name) {
    shown.emplace_back(name);
    // A prompt asked for while a prompt's file is shown is not shown again.
    EXPECT_EQ(GetText(4), "<<INNER");
    return show;
  };
  OpenTextPrompts(false);

  EXPECT_EQ(GetText(1), "");
  EXPECT_EQ(GetText(1), "") << "the cache keeps the << form, so the file is shown each time";
  EXPECT_EQ(GetText(2), "<<");
  EXPECT_EQ(GetText(3), "");
  EXPECT_EQ(shown, (std::vector<std::string>{"C:\\CONF\\WELCOME", "C:\\CONF\\WELCOME", "C:\\ART\\LOGO.BBS"}));
  EXPECT_FALSE(Out().Prompts.FileDisplayed);

  show = false;  // a file that cannot be shown leaves the prompt as it is
  EXPECT_EQ(GetText(1), "<< WELCOME ");
  Out().Prompts.DebugMode = true;  // ... or names the file in debug mode
  EXPECT_EQ(GetText(1), "C:\\CONF\\WELCOME");
}

TEST_F(QvTextTest, DoorPromptFileServesNumbersFrom0x8000) {
  Install("C:\\LANG\\QUORVEL.PRM", NumberedTexts(4));
  Install("C:\\LANG\\NETMAIL.PRM", {"door 1", "door 2", "door rip 1", "door rip 2"});
  Out().Prompts.DoorPromptFileName = "NETMAIL.PRM";
  OpenTextPrompts(false);
  EXPECT_EQ(GetText(DoorPromptBase + 2), "door 2");
  EXPECT_EQ(GetText(2), "R2");
  OpenTextPrompts(true);
  EXPECT_EQ(GetText(DoorPromptBase + 1), "door rip 1");
  EXPECT_EQ(GetText(1), "R3");
}

TEST(PromptNumbersTest, TableMatchesTheConstants) {
  EXPECT_EQ(DoorPromptName(tfDefPromptColor), "tfDefPromptColor");
  EXPECT_EQ(DoorPromptName(tfThankYouForCall), "tfThankYouForCall");
  EXPECT_EQ(DoorPromptNumber("tfSystemError"), 1226);
  EXPECT_EQ(DoorPromptName(14), "");
  EXPECT_EQ(DoorPromptNumber("tfNoSuchPrompt"), 0);
  EXPECT_EQ(DoorPrompts().size(), 71u);
}

}  // namespace
}  // namespace qv
