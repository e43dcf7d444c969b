// Module qvframework.
// Small services of the door framework that several modules call: the
// caller's expertise and its name, and the casing of names for the
// @-variables (@FIRST@, @LAST@). The language list and prompt directory are
// in qvlang.h, the password scrambler in qvpassword.h, the page history of
// the display-file viewer in page_array.h.
//
// Must never: change the user record; these only read it.
#pragma once

#include <string>
#include <string_view>

#include "records/qvtype_basic.h"

namespace qv {

// The caller's expertise level (User.Xpert). Anything but elNovice counts
// as experienced.
TExpertiseLevel UserXpert();
// The language's name of a level (prompts tfNovice, tfRegular, tfExpert);
// empty for a value outside the three (a damaged record).
std::string ExpertName(TExpertiseLevel Level);

// The name in capitalised form: the first character and every character
// after a blank or a full stop upper-cased, every other one lower-cased
// ("JOHN Q. SMITH" -> "John Q. Smith", "O'NEIL" -> "O'neil").
std::string LoCaseSt(std::string_view Name);
// A name without a blank unchanged; otherwise LoCaseSt of the part before
// the first blank (FirstPart) or of everything after it.
std::string PartName(std::string_view Name, bool FirstPart);

}  // namespace qv
