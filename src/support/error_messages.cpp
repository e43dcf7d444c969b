// The error-code texts. They appear in ERROR.LOG and on the halt box, and
// sysops search their logs for them: never reword them.
#include <algorithm>
#include <array>
#include <string>

#include "data/isam/isam_errors.h"
#include "support/errprocs.h"

namespace qv {

namespace {

// Pairs one code with its text; kErrorTexts below is a sorted row of these.
struct ErrorText {
  // Search key of ErrorMessage, so the table is ordered by it.
  int code;
  // Points at a string literal, which lives as long as the program; ErrorMessage hands out a copy
  // of it.
  const char* text;
};

// Rows stay in ascending order of code, because ErrorMessage finds them by binary search. The
// array takes its size from the rows listed. Gaps are allowed: 7 has no row and is answered as
// "Unknown value: 7".
constexpr std::array kErrorTexts = {
    ErrorText{1, "Invalid DOS function code"},
    ErrorText{2, "File not found"},
    ErrorText{3, "Path not found"},
    ErrorText{4, "Too many open files"},
    ErrorText{5, "File access denied"},
    ErrorText{6, "Invalid file handle"},
    ErrorText{8, "Not enough memory"},
    ErrorText{12, "Invalid file access code"},
    ErrorText{15, "Invalid drive number"},
    ErrorText{16, "Cannot remove current directory"},
    ErrorText{17, "Cannot rename across drives"},
    ErrorText{100, "Disk read error"},
    ErrorText{101, "Disk write error"},
    ErrorText{102, "File not assigned"},
    ErrorText{103, "File not open"},
    ErrorText{104, "File not open for input"},
    ErrorText{105, "File not open for output"},
    ErrorText{106, "Invalid numeric format"},
    ErrorText{150, "Disk is write-protected"},
    ErrorText{151, "Unknown unit"},
    ErrorText{152, "Drive not ready"},
    ErrorText{153, "Unknown command"},
    ErrorText{154, "CRC error in data"},
    ErrorText{155, "Bad drive request structure length"},
    ErrorText{156, "Disk seek error"},
    ErrorText{157, "Unknown media type"},
    ErrorText{158, "Sector not found"},
    ErrorText{159, "Printer out of paper"},
    ErrorText{160, "Device write fault"},
    ErrorText{161, "Device read fault"},
    ErrorText{162, "Hardware failure"},
    ErrorText{200, "Division by zero"},
    ErrorText{201, "Range check error"},
    ErrorText{202, "Stack overflow error"},
    ErrorText{203, "Heap overflow error"},
    ErrorText{204, "Invalid pointer operation"},
    ErrorText{205, "Floating point overflow"},
    ErrorText{206, "Floating point underflow"},
    ErrorText{207, "Invalid floating point operation"},
    ErrorText{208, "Overlay file error"},
    ErrorText{209, "Overlay file read error"},
    ErrorText{210, "Object not initialized"},
    ErrorText{1000, "Record size is greater than maxdatarecsize"},
    ErrorText{1001, "Record size is too small"},
    ErrorText{1002, "Key length is greater than maxkeylen"},
    ErrorText{1003, "Data file created with different record size"},
    ErrorText{1004, "Index file created with different key or page size"},
    ErrorText{1005, "Not enough memory for page stack"},
    ErrorText{9000, "Network error or share not loaded"},
    ErrorText{9001, "Either disk not in drive or network error"},
    ErrorText{9002, "Database file damaged, run VIZidize"},
    ErrorText{9003, "QVNODEID not found in the environment string"},
    ErrorText{9004, "Work directory not found"},
    ErrorText{9005, "TRANMSG Memory Error"},
    ErrorText{9006, "Security Profile Error"},
};

// Stops the build when a row is out of order. Two rows with the same code would pass, and the
// search would then find only the first of them.
static_assert(std::ranges::is_sorted(kErrorTexts, {}, &ErrorText::code));

// Both bounds are inclusive. The range starts above the table's highest code, 9006, so a code can
// match the table or the range, but not both.
constexpr int kFirstIsamError = 9500;
constexpr int kLastIsamError = 10460;

}  // namespace

// Tries the table first, then the ISAM range, then falls back to the bare number, so the result is
// never empty.
std::string ErrorMessage(int ErrorCode) {
  // Gives the first row whose code is not below ErrorCode, which need not be an exact match: 7
  // lands on the row of 8.
  const auto it = std::ranges::lower_bound(kErrorTexts, ErrorCode, {}, &ErrorText::code);
  // The end test must come first: 9500 lies past the last row, and there is then no row whose code
  // could be compared.
  if (it != kErrorTexts.end() && it->code == ErrorCode) return it->text;
  // The range test also keeps the cast below lossless, since 10460 fits in 16 bits and negative
  // codes are excluded.
  if (ErrorCode >= kFirstIsamError && ErrorCode <= kLastIsamError) {
    return "BTREE ERROR -> " + IsamErrorMessage(static_cast<std::uint16_t>(ErrorCode)) + ". " +
           std::to_string(ErrorCode);
  }
  return "Unknown value: " + std::to_string(ErrorCode);
}

}  // namespace qv
