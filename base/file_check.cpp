/*
 * Checks that a path can be opened for reading and is a regular file, and words a failure with the
 * system's reason where there is one.
 */
#include "base/file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavri {

OpenFailure fileFailure(std::string_view what, const std::filesystem::path& path, int errnum) {
  return {"cannot " + std::string(what) + " " + path.string() + ": " + std::strerror(errnum)};
}

Opened<void> readableFile(const std::filesystem::path& path) {
  // Without blocking: a pipe with no writer must not stop the check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fileFailure("read", path, errno);
  struct stat st {};
  // errno is kept before close, which may change it.
  const int statError = ::fstat(fd, &st) == 0 ? 0 : errno;
  ::close(fd);
  if (statError != 0) return fileFailure("read", path, statError);
  // Opening a directory read-only succeeds, so it is refused here with the error a read would
  // give.
  if (S_ISDIR(st.st_mode)) return fileFailure("read", path, EISDIR);
  if (!S_ISREG(st.st_mode))
    return OpenFailure{"cannot read " + path.string() + ": not a regular file"};
  return {};
}

}  // namespace kavri
