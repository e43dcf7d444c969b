// The prompt file reader on arbitrary QUORVEL.PRM bytes, in a file system in
// memory. The first byte chooses the half (ANSI or RIP) and whether a "<<"
// prompt's display file is found; the next eight bytes are four prompt
// numbers to read (twice each, the second time from the cache); the rest is
// the file. The checks:
//   - a prompt that the file holds reads as its record says: the length byte
//     (at most 160) and that many characters, never more than 160;
//   - a prompt past the end of the file, or number 0, is a fatal error
//     ("DOS error #100 loading prompt #n") and never a text;
//   - a "<<NAME" prompt asks for display file NAME and reads as nothing when
//     it was shown, as itself when it was not;
//   - the cache gives back what the file gave.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/output_state.h"
#include "output/prompt_file.h"
#include "platform/memory_file_system.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "records/visit_state.h"
#include "support/errprocs.h"
#include "support/program_exit.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

class Reporter : public qv::ErrorReporter {
 public:
  void NoteError(std::string_view) override {}
  void NoteRefusal(std::string_view) override {}
  [[noreturn]] void FatalError(std::string_view t) override { End(t); }
  [[noreturn]] void LogFatalError(std::string_view t, int) override { End(t); }
  [[noreturn]] void HaltWithError(std::string_view a, std::string_view) override { End(a); }
  [[noreturn]] void HaltNode(std::string_view a, std::string_view) override { End(a); }
  std::string last;

 private:
  [[noreturn]] void End(std::string_view t) {
    last = t;
    qv::TerminateProgram(1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const bool rip = (data[0] & 1) != 0;
  const bool found = (data[0] & 2) != 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 9), size - 9);

  qv::platform::MemoryFileSystem mem;
  qv::platform::ScopedFs fs(mem);
  qv::platform::FakeEnvironment env;
  qv::platform::ScopedEnvironment env_scope(env);
  Reporter reporter;
  qv::ErrorReporter* previous = qv::SetErrorReporter(&reporter);
  qv::Out().Prompts.Reset();
  qv::ResetVisitState();
  qv::Visit().MqConfig.LanguagePath = "C:\\LANG\\";
  mem.MakeDirs("C:\\LANG");
  Check(mem.WriteAll("C:\\LANG\\QUORVEL.PRM", file) == qv::platform::kDosOk);

  std::string asked;
  qv::PromptFileHooks() = {};
  qv::PromptFileHooks().DumpPromptProc = [&](std::string_view name) {
    asked = name;
    return found;
  };

  qv::OpenTextPrompts(rip);
  const std::size_t records = file.size() / qv::PromptRecSize;
  const std::size_t half = rip ? records / 2 : 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t id = static_cast<std::uint16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8) % (records + 3);
    const std::size_t record = id + half;
    std::string expected;
    const bool readable = record >= 1 && record <= records;
    if (readable) {
      const std::size_t at = (record - 1) * qv::PromptRecSize;
      expected = file.substr(at + 1, std::min<std::size_t>(static_cast<unsigned char>(file[at]), 160));
    }
    for (int pass = 0; pass < 2; ++pass) {
      asked.clear();
      reporter.last.clear();
      std::string text;
      bool ended = false;
      try {
        text = qv::GetText(id);
      } catch (const qv::ExitRequest& e) {
        Check(e.code == 1);
        ended = true;
      }
      Check(ended == !readable);
      if (ended) {
        Check(reporter.last == "DOS error #100 loading prompt #" + std::to_string(record));
        continue;
      }
      Check(text.size() <= qv::MaxPromptTextLen);
      if (expected.size() > 2 && expected.starts_with("<<")) {
        Check(asked == qv::platform::Trim(std::string_view(expected).substr(2)).substr(0, qv::MaxPromptPath));
        Check(text == (found && !asked.empty() ? std::string() : expected));
      } else {
        Check(asked.empty() && text == expected);
      }
    }
  }
  qv::CloseTextPrompts();
  qv::Out().Prompts.Reset();
  qv::PromptFileHooks() = {};
  qv::SetErrorReporter(previous);
  return 0;
}
