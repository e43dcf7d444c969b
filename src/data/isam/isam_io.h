// Engine file I/O: positioned reads and writes, open, create and delete, each
// turning a DOS error into the engine's code (IsamFailDos).
//
// Every file access of the engine goes through here so that the error
// mapping is the same everywhere. Reads never hand back a short buffer as
// success: a short read is 10070, a short write 10075.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/file_system.h"

namespace qv {

bool IsamReadAt(platform::File& f, std::int64_t offset, void* buf, std::size_t n);
bool IsamWriteAt(platform::File& f, std::int64_t offset, const void* buf, std::size_t n);
// Reads up to n bytes; `got` tells how many (end of file is not an error).
bool IsamReadSomeAt(platform::File& f, std::int64_t offset, void* buf, std::size_t n, std::size_t& got);
bool IsamFileSize(platform::File& f, std::int64_t& size);
bool IsamTruncateAt(platform::File& f, std::int64_t offset);

// Opens read-write (or read-only), shared deny-none under a network, else in
// compatibility mode. On a DOS error the code is mapped and `dos_error` set.
bool IsamOpenFile(std::string_view name, bool read_only, bool shared, std::unique_ptr<platform::File>& out,
                  int* dos_error = nullptr);
bool IsamCreateFile(std::string_view name, std::unique_ptr<platform::File>& out);
// Creates a file that must not exist yet. A name that is taken is reported
// through `dos_error` (kDosFileExists) and the file is not touched.
bool IsamCreateNewFile(std::string_view name, std::unique_ptr<platform::File>& out, int* dos_error = nullptr);
// Deletes a file; a failure is reported only to the caller (no status change).
int IsamDeleteFile(std::string_view name);

}  // namespace qv
