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
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "output/prompt_numbers.h"
#include "output/prompt_record.h"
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

int Usage() {
  std::fprintf(stderr,
               "usage: qvtool prompts build SOURCE OUT.PRM [--rip RIPSOURCE]\n"
               "       qvtool prompts dump FILE [--half ansi|rip]\n"
               "       qvtool prompts check FILE [--rip]\n");
  return kExitRefused;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

bool LoadSource(const std::string& path, std::vector<PromptEntry>& entries, std::string& error) {
  const auto text = ReadWholeFile(path);
  if (!text) {
    error = path + ": cannot be read";
    return false;
  }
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
// leaves half a prompt file where the BBS looks for one.
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return !ec;
}

bool LoadRecords(const std::string& path, std::vector<std::string>& texts, std::string& error) {
  const auto data = ReadWholeFile(path);
  if (!data) {
    error = path + ": cannot be read";
    return false;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data->data());
  if (!ReadPromptRecords({bytes, data->size()}, texts, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

int Build(const Args& args) {
  if (args.size() != 2 && !(args.size() == 4 && args[2] == "--rip")) return Usage();
  std::vector<PromptEntry> ansi, rip;
  std::string error;
  if (!LoadSource(args[0], ansi, error)) return Fail(kExitRefused, error);
  const bool with_rip = args.size() == 4;
  if (with_rip && !LoadSource(args[3], rip, error)) return Fail(kExitRefused, error);
  const std::vector<std::uint8_t> file = BuildPromptFile(ansi, with_rip ? &rip : nullptr);
  if (!WriteWholeFile(args[1], file)) return Fail(kExitRefused, args[1] + ": cannot be written");
  return kExitOk;
}

int Dump(const Args& args) {
  enum class Half { kAll, kAnsi, kRip } half = Half::kAll;
  if (args.size() == 3 && args[1] == "--half" && (args[2] == "ansi" || args[2] == "rip")) {
    half = args[2] == "ansi" ? Half::kAnsi : Half::kRip;
  } else if (args.size() != 1) {
    return Usage();
  }
  std::vector<std::string> texts;
  std::string error;
  if (!LoadRecords(args[0], texts, error)) return Fail(kExitBadData, error);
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

int Check(const Args& args) {
  const bool with_rip = args.size() == 2 && args[1] == "--rip";
  if (args.size() != 1 && !with_rip) return Usage();
  std::vector<std::string> texts;
  std::string error;
  if (!LoadRecords(args[0], texts, error)) return Fail(kExitBadData, error);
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
  if (args.empty()) return Usage();
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == "build") return Build(rest);
  if (args[0] == "dump") return Dump(rest);
  if (args[0] == "check") return Check(rest);
  return Usage();
}

}  // namespace qv::tool
