// Storing a planned nodelist database as an ISAM file block: creates the
// file block afresh with every record and every key entry of the plan.
//
// It writes only the file block it is given (normally under a temporary
// name); putting the files in place is the compiler's business. On failure
// the half-written files are deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "nodelist/nodelist_db_plan.h"

namespace qv {

// How far the writing is: steps done of the total (a record or a key entry
// each), told every few thousand steps and at the end.
using NodeListWriteProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// `name` is the file block's name, a path without extension. Returns false
// and a message when the engine reports a failure.
bool WriteNodeListDb(const NodeListDbPlan& plan, std::string_view name, std::string& error,
                     const NodeListWriteProgress& progress = {});

}  // namespace qv
