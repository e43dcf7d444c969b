// Money amounts and thousands separators as the BBS shows them.
//
// Must never: depend on the locale, or touch any state.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// An amount in cents: "$", then the amount with two decimals and commas
// between thousands, right-aligned in 8 characters ("$   12.34",
// "$     .05"; a wider amount is not cut). A negative amount is shown with
// its minus sign in front of the digits ("$  -12.34").
std::string AddDecimal(std::int32_t L);
// L in decimal with commas between thousands ("1,234,567").
std::string AddComma(std::int32_t L);

}  // namespace qv
