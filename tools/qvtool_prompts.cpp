// qvtool prompts: the language prompt file QUORVEL.PRM from a readable
// source and back.
//
//   qvtool prompts build SOURCE OUT.PRM [--rip RIPSOURCE]
//       writes the prompt file; with --rip a second half for RIP callers
//       (a prompt RIPSOURCE does not give takes the SOURCE text).
//   qvtool prompts dump FILE [--half ansi|rip]
//       prints the prompts of FILE (or of one half) in source form; a dump
//       of a build gives the source back, less its comments.
//   qvtool prompts check FILE [--rip]
//       lists the door's prompts that FILE (each half with --rip) lacks.
//
// The source form is described in prompts_source.h and demo/prompts/README.
// Exit codes: 0 done; 1 the file has a problem (cut short, a bad length
// byte, door prompts missing); 2 the request or a source cannot be handled
// (the message names the source line), and nothing is written.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "output/prompt_numbers.h"
#include "output/prompt_record.h"
#include "platform/native_file_io.h"
#include "platform/path_reason.h"
#include "prompts_file.h"
#include "prompts_source.h"
#include "qvtool.h"

namespace qv::tool {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitBadData = 1;
constexpr int kExitRefused = 2;

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "qvtool prompts: %s\n", message.c_str());
  return code;
}

bool LoadSource(const std::string& path, std::vector<PromptEntry>& entries, std::string& error) {
  const auto text = platform::ReadNativeFile(path, error);
  if (!text) return false;
  if (!ParsePromptSource(*text, entries, error)) {
    error = path + ": " + error;
    return false;
  }
  if (entries.empty()) {
    error = path + ": holds no prompts";
    return false;
  }
  return true;
}

// Written beside the target and renamed over it, so a failed build never
// leaves half a prompt file where the BBS looks for one. "PATH: reason" in
// `error` when it fails.
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  std::string failed;
  if (const int err = platform::WriteNativeReplacing(path, bytes, failed)) {
    error = platform::PathErrno(failed, err);
    return false;
  }
  return true;
}

bool LoadRecords(const std::string& path, std::vector<std::string>& texts, std::string& error) {
  const auto data = platform::ReadNativeFile(path, error);
  if (!data) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data->data());
  if (!ReadPromptRecords({bytes, data->size()}, texts, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

int Build(const std::string& source, const std::string& out_file, const std::string& rip_source) {
  std::vector<PromptEntry> ansi, rip;
  std::string error;
  if (!LoadSource(source, ansi, error)) return Fail(kExitRefused, error);
  const bool with_rip = !rip_source.empty();
  if (with_rip && !LoadSource(rip_source, rip, error)) return Fail(kExitRefused, error);
  const std::vector<std::uint8_t> file = BuildPromptFile(ansi, with_rip ? &rip : nullptr);
  if (!WriteWholeFile(out_file, file, error)) return Fail(kExitRefused, error + "; nothing written");
  return kExitOk;
}

enum class Half { kAll, kAnsi, kRip };

int Dump(const std::string& path, Half half) {
  std::vector<std::string> texts;
  std::string error;
  if (!LoadRecords(path, texts, error)) return Fail(kExitBadData, error);
  const std::size_t n = half == Half::kAll ? texts.size() : RipHalfOffset(texts.size() * PromptRecSize);
  const std::size_t offset = half == Half::kRip ? n : 0;
  for (std::size_t number = 1; number <= n && number <= 0xFFFF; ++number) {
    const std::string& text = texts[offset + number - 1];
    if (text.empty()) continue;  // an empty record and a prompt not given are the same thing
    const auto id = static_cast<std::uint16_t>(number);
    std::cout << FormatPromptEntry(id, DoorPromptName(id), text) << '\n';
  }
  std::cout.flush();
  return std::cout ? kExitOk : Fail(kExitRefused, "cannot write the dump");
}

int Check(const std::string& path, bool with_rip) {
  std::vector<std::string> texts;
  std::string error;
  if (!LoadRecords(path, texts, error)) return Fail(kExitBadData, error);
  const std::size_t n = with_rip ? texts.size() / 2 : texts.size();
  bool complete = true;
  for (const std::size_t offset : with_rip ? std::vector<std::size_t>{0, n} : std::vector<std::size_t>{0}) {
    const char* half = !with_rip ? "" : offset == 0 ? " (ANSI half)" : " (RIP half)";
    for (const std::uint16_t id : MissingDoorPrompts(texts, offset, n)) {
      std::cout << "prompt " << id << ' ' << DoorPromptName(id) << ": no text" << half << '\n';
      complete = false;
    }
  }
  std::cout.flush();
  return complete ? kExitOk : kExitBadData;
}

}  // namespace

int RunPrompts(const Args& args) {
  CLI::App app{"Builds the language prompt file QUORVEL.PRM from a readable source and back.\n"
               "The source form is described in demo/prompts/README.",
               "qvtool prompts"};
  app.require_subcommand(1);
  std::string source, out_file, rip_source, file, half_name = "all";
  bool with_rip = false;
  CLI::App* build = app.add_subcommand("build", "write the prompt file");
  build->add_option("SOURCE", source, "the prompt source")->required();
  build->add_option("OUT", out_file, "the prompt file to write")->required();
  build->add_option("--rip", rip_source,
                    "a second half for RIP callers (a prompt it does not give takes SOURCE's text)");
  CLI::App* dump = app.add_subcommand("dump", "print the prompts of FILE in source form");
  dump->add_option("FILE", file, "the prompt file")->required();
  dump->add_option("--half", half_name, "only one half")->check(CLI::IsMember({"ansi", "rip"}));
  CLI::App* check = app.add_subcommand("check", "list the door's prompts that FILE lacks");
  check->add_option("FILE", file, "the prompt file")->required();
  check->add_flag("--rip", with_rip, "check each half");
  if (const auto rc = ParseCommandLine(app, args)) return *rc;

  if (build->parsed()) return Build(source, out_file, rip_source);
  if (dump->parsed()) return Dump(file, half_name == "ansi" ? Half::kAnsi : half_name == "rip" ? Half::kRip : Half::kAll);
  return Check(file, with_rip);
}

}  // namespace qv::tool
