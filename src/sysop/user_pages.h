// Module syschat: pages.
// Pages are short messages other nodes leave for this node's caller, one
// display file PAGE<n>.TXT each in the node's work directory, counted by
// the node record's RequestNode. The field editor shows the waiting pages
// before its next prompt; each page shown is deleted and the count lowered,
// under the node record's lock.
//
// Must never: change RequestNode outside a locked read-modify-write, or
// delete a page file other than the one just shown or looked for.
#pragma once

#include <cstdint>

namespace qv {

// Shows and deletes the waiting pages, lowest number first, until a number
// has no page.
void ReadUserPages();
// The highest (Hi) or lowest page number waiting for node NodeId; 0 when
// none. Numbers above 255 are not pages.
std::uint8_t HiLowPage(std::uint8_t NodeId, bool Hi);

}  // namespace qv
