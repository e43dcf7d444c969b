// Writing a FidoNet address the way the BBS shows it: zone:net/node, with
// ".point" only when the point is not 0 (1:2/3.0 is written 1:2/3).
#pragma once

#include <string>

#include "records/qvtype_basic.h"

namespace qv {

std::string FidoAddressStr(const TFidoAddress& a);

}  // namespace qv
