#include "platform/native_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_reason.h"

namespace qv::platform {

int ReadNativeWhole(const std::string& path, std::string& data) {
  data.clear();
  int fd;
  // Opened without blocking (a FIFO would wait for a writer) and read only
  // when it is a regular file: a FIFO, device or socket is no file of data
  // and counts as missing, as it does for the door (/dev/zero never ends).
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  const int kind = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? 0 : ENOENT;
  if (kind != 0) {
    ::close(fd);
    return kind;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

std::optional<std::string> ReadNativeFile(const std::string& path, std::string& problem) {
  std::string data;
  if (const int err = ReadNativeWhole(path, data)) {
    problem = PathErrno(path, err);
    return std::nullopt;
  }
  return data;
}

int WriteNativeReplacing(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string& failed_path) {
  const std::string tmp = path + ".tmp";
  failed_path = tmp;
  int fd;
  do {
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  std::size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0) {
    if (::rename(tmp.c_str(), path.c_str()) == 0) return 0;
    err = errno;
    failed_path = path;
  }
  ::unlink(tmp.c_str());
  return err;
}

}  // namespace qv::platform
