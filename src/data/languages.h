// Module qvlang.
// The caller's language: the language list LANGDESC.DAT in the home
// directory (TLangDesc records, record 0 the default language) and the
// directory of each language's prompt file.
//
// Must never: write LANGDESC.DAT, or change LangInfo other than by copying a
// whole record from the list (only its Language may be emptied).
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The prompt directory of a language, ending in a backslash: QVPROMPT when
// set and not empty (the language ignored), else the configuration's
// LanguagePath followed by the language (with a backslash between when the
// configured path lacks one). Empty when both are empty: the current
// directory. At most 79 characters.
std::string LangPath(std::string_view Lang);
// Record 0 of LANGDESC.DAT into LangInfo.
void LoadDefaultLanguage();
// The entry whose upper-cased Language equals Lang exactly into LangInfo;
// false, with LangInfo.Language empty (the default prompts), when there is
// none. An empty list or an empty Lang is true.
bool LoadLanguage(std::string_view Lang);

}  // namespace qv
