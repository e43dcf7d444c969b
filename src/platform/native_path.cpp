/*
 * Turns a DOS path into an absolute native one in two passes. The lexical mapping, fed the drive
 * map and the current directory, yields a root and components; a walk down from that root then
 * swaps in the names found on disk. A directory is read only when the exact name is missing.
 */
#include "platform/native_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/os_errors.h"

namespace qv::platform {
namespace {

bool NameExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as present even when its target is
  // gone.
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` equal to `name` ignoring case; empty when none.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return {};
  std::string best;
  while (const dirent* e = ::readdir(d.get())) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (EqualsIgnoreCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  return best;
}

}  // namespace

int NativeCurrentDir(std::string& out) {
  std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
  if (!cwd) return DosErrorFromErrno(errno, OsCall::kDirectory);
  out = cwd.get();
  return kDosOk;
}

int ResolveDosPath(std::string_view dos_path, NativePath& out) {
  out = {};
  std::string cwd;
  if (int err = NativeCurrentDir(cwd)) return err;
  LexicalPath lexical;
  if (int err = MapDosPathLexically(dos_path, DriveMapFromEnvironment(), cwd, lexical)) return err;

  std::string path = lexical.root;
  std::string parent = path;
  bool matching = true;  // false once a component is missing: nothing below it exists
  for (const std::string& name : lexical.components) {
    parent = path;
    std::string candidate = path + "/" + name;
    if (matching && !NameExists(candidate)) {
      // An empty path here stands for the root directory, which opendir needs spelled out.
      std::string found = FindIgnoringCase(path.empty() ? "/" : path, name);
      if (found.empty()) {
        matching = false;
      } else {
        candidate = path + "/" + found;
      }
    }
    path = std::move(candidate);
  }
  if (path.empty()) path = "/";
  out.path = path;
  // parent is the matched path one level up: for data/users.dat stored as Data/USERS.DAT, this
  // ends in Data/users.dat.
  out.path_as_written = lexical.components.empty() ? path : (parent + "/" + lexical.components.back());
  return kDosOk;
}

}  // namespace qv::platform
