// The programs the end-to-end tests run and the demo sources they install
// from, in this build tree.
#pragma once

#include <string>

namespace qv::test {

inline const std::string kFennick = std::string(QV_BINARY_DIR) + "/tools/fennick";
inline const std::string kQvtool = std::string(QV_BINARY_DIR) + "/tools/qvtool";
inline const std::string kDemoSources = std::string(QV_SOURCE_DIR) + "/demo";

}  // namespace qv::test
