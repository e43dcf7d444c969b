#include "output/node_status.h"

#include "data/nodeinfo.h"
#include "data/data_state.h"

namespace qv {

std::string NodeStatus(unsigned Node) {
  // Node numbers beyond the file would be cut to a byte and name another
  // node's record.
  if (Node >= static_cast<unsigned>(kNodeInfoNodes) || !Data().NodeInfo.NodeInfoFile.IsOpen()) return {};
  TNodeInfo rec{};
  ReadNodeInfo(static_cast<std::uint8_t>(Node), rec, false);
  switch (rec.NodeStatus) {
    case nsUp:
      return "Waiting for calls.";
    case nsDown:
      return "Not available.";
    case nsLoggedIn:
      return rec.CallersName.str() + " from " + rec.From.str();
    default:
      return {};
  }
}

}  // namespace qv
