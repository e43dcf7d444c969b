/*
 * Builds the address text in plain unpadded decimal; an all-zero address gives 0:0/0.
 */
#include "records/fido_address.h"

namespace qv {

std::string FidoAddressStr(const TFidoAddress& a) {
  std::string s = std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node);
  if (a.Point != 0) s += "." + std::to_string(a.Point);
  return s;
}

}  // namespace qv
