// Whole files by their native path, for the sysop's tools: read all of one,
// or write one through a temporary file beside it that is renamed over the
// target, so a failed write never leaves a half-written file behind.
//
// Each call answers 0 or the errno of what failed, and `failed_path` names
// the file that errno is about (the temporary file or the target), ready for
// PathErrno (path_reason.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv::platform {

int ReadNativeWhole(const std::string& path, std::string& data);
// The whole file, or nullopt with "PATH: reason" in `problem`.
std::optional<std::string> ReadNativeFile(const std::string& path, std::string& problem);
int WriteNativeReplacing(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string& failed_path);

}  // namespace qv::platform
