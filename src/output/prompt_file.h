// Module qvtext.
// The language prompt file: every text the door shows its caller in the
// caller's language comes from QUORVEL.PRM by prompt number (numbers in
// prompt_numbers.h, layout in prompt_record.h).
//
//  - OpenTextPrompts finds the file in the language's directory, else in the
//    base language directory, and selects the ANSI or the RIP half.
//  - GetText reads a prompt, through a 32-entry most-recently-used cache, so
//    the prompt colours and more prompts do not seek on every use.
//  - A prompt "<<NAME" stands for a display file, shown each time the prompt
//    is asked for; the cache keeps the "<<" form.
//  - An optional door prompt file serves numbers 0x8000 and up.
//
// A file that cannot be opened or a prompt that cannot be read is a fatal
// error ("DOS error #..."); the texts themselves are never interpreted here
// (colour codes and @-variables are the output path's business).
//
// Must never: write output itself, or return a text longer than 160
// characters.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "output/prompt_numbers.h"
#include "output/prompt_record.h"
#include "platform/file_system.h"

namespace qv {

enum TPromptFileMode : std::uint8_t { pfNone = 0, pfAnsi = 1, pfRip = 2 };

inline constexpr int PromptCacheSize = 32;
inline constexpr std::uint16_t EmptyCacheId = 0xFFFF;
// Prompt numbers from here on come from the door prompt file, when one is open.
inline constexpr std::uint16_t DoorPromptBase = 0x8000;
inline constexpr std::size_t MaxDoorPromptFileName = 12;
inline constexpr std::size_t MaxPromptPath = 79;
inline constexpr std::string_view PromptFileName = "QUORVEL.PRM";

#pragma pack(push, 1)
// One cache entry (in memory only).
//   off size field
//     0    2 Id      prompt number asked for; EmptyCacheId = empty
//     2  161 Prompt  its text as read
struct TPromptCacheItem {
  std::uint16_t Id = EmptyCacheId;
  TextType Prompt;
};
static_assert(sizeof(TPromptCacheItem) == 163);
static_assert(offsetof(TPromptCacheItem, Id) == 0);
static_assert(offsetof(TPromptCacheItem, Prompt) == 2);
#pragma pack(pop)

// What this module needs from modules that are wired in by start-up. Each
// hook may be empty; the comment says what happens then.
struct QvTextHooks {
  // The directory of a language's prompt file, ending in a backslash (the
  // framework's LangPath). Empty: the built-in rule, QVPROMPT when set, else
  // the configuration's LanguagePath followed by the language.
  std::function<std::string(std::string_view Lang)> LangPathProc;
  // Shows the display file of a "<<" prompt (the display-file routines'
  // DumpPrompt); true when it was shown. Empty: never shown.
  std::function<bool(std::string_view FName)> DumpPromptProc;
  // The current conference's DisplayPath, which a "<<" name without a
  // directory is taken relative to. Empty: no path (this door never loads a
  // conference).
  std::function<std::string()> DisplayPathProc;
};

struct QvTextState {
  TPromptFileMode PromptMode = pfNone;
  std::unique_ptr<platform::File> QvTextFieldFile;
  std::string QvTextFieldName;       // the path it was opened by
  std::uint32_t QvPromptOffSet = 0;  // record offset of the half in use
  // The door's own prompt file (at most 12 characters, extension PRM), set by
  // start-up before the prompts are opened; empty: none.
  std::string DoorPromptFileName;
  std::unique_ptr<platform::File> DoorTextFieldFile;
  std::string DoorTextFieldName;
  std::uint32_t DoorPromptOffset = 0;
  // Entry 0 is the newest.
  std::array<TPromptCacheItem, PromptCacheSize> PromptCache{};
  bool FileDisplayed = false;  // a "<<" prompt's file is being shown
  // In debug mode a "<<" prompt whose file was not shown returns the full
  // file name, so the sysop sees what was looked for.
  bool DebugMode = false;
  // Back to program start: closed, cache empty.
  void Reset();
};

// The prompt file's seams; not part of the state, so a reset leaves them.
QvTextHooks& PromptFileHooks();

// Opens the prompt file(s) when closed, then selects the RIP half (RipMode)
// or the ANSI half, and empties the cache. A file that cannot be opened is
// fatal: "DOS error #" + code + " opening " + name.
void OpenTextPrompts(bool RipMode);
// Closes the file(s); returns the last I/O result (0).
int CloseTextPrompts();
// The text of prompt PromptID (at most 160 characters). A record that cannot
// be read is fatal: "DOS error #" + code + " loading prompt #" + record.
std::string GetText(std::uint16_t PromptID);

// The cache primitives.
void FlushCache();
void AddToCache(std::uint16_t Id, const TextType& Prompt);
bool GetCachedPrompt(std::uint16_t Id, TextType& Prompt);

// The built-in prompt directory rule (see QvTextHooks::LangPathProc).
std::string DefaultPromptLangPath(std::string_view Lang);

}  // namespace qv
