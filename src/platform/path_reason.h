// "PATH: reason": the one form in which a file error names, for the sysop,
// the Linux path and what the system said about it (strerror's text). The
// BBS's own messages ("Error opening file NODEINFO.DAT", DOS error codes)
// stay as they are wherever they are written to its files or shown to the
// caller; this text goes beside them (standard error, ERROR.LOG's detail
// line, qvtool's messages).
//
// The real file system notes its last failure (the native path and the
// errno) for the calling thread, as DOS keeps its extended error: the report
// a moment later can say why, not only what. A failure that had no errno (a
// DOS rule such as "read-only file") is noted with the errno it stands for.
//
// Must never: change a DOS error code, or be read for anything but messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::platform {

// "PATH: reason".
std::string PathReason(std::string_view path, std::string_view reason);
// strerror's text of an errno value ("No such file or directory").
std::string ErrnoReason(int err);
// "PATH: strerror(err)".
std::string PathErrno(std::string_view path, int err);

// The run-time's "disk read error": a read that came back short.
inline constexpr int kShortReadCode = 100;

// The errno a DOS error code stands for; 0 when it stands for none.
int ErrnoFromDosError(int dos_code);

// The last failure the file system noted on this thread. Its storage has
// no destructor: files closed by other objects' destructors at exit, after
// the thread's own objects are gone, still note and clear it. A longer path
// is kept cut to the room there is (it is only ever shown).
struct OsErrorNote {
  char path[4096];
  std::size_t path_len = 0;
  int err = 0;  // 0: none noted
  std::string_view native_path() const { return {path, path_len}; }
};
const OsErrorNote& LastOsError();
void NoteOsError(std::string_view native_path, int err);
void ClearOsError();

// The detail of DOS error `dos_code` on `dos_path` (a path given to the file
// system in force): "NATIVE: reason". The reason is the noted errno when the
// note is about that path, else the one the DOS code stands for, else "DOS
// error N" (a short read: "the file ends before the data asked for"). The
// path is the DOS path as given when it maps to no native one.
std::string FileErrorDetail(std::string_view dos_path, int dos_code);

}  // namespace qv::platform
