#include "support/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace nimbra {
namespace {

std::string error_text(int error) { return std::system_category().message(error); }

// Flushes to stable storage; macOS needs F_FULLFSYNC for that, Linux's fsync does it.
int full_sync(int fd) {
  for (;;) {
#ifdef __APPLE__
    int rc = ::fcntl(fd, F_FULLFSYNC);
#else
    int rc = ::fsync(fd);
#endif
    if (rc == 0 || errno != EINTR) return rc;
  }
}

int write_all(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return 0;
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary.replace_extension("json.tmp");
  return temporary;
}

Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             std::string_view no_parent_message) {
  const std::filesystem::path parent = target.parent_path();
  if (parent.empty() || !target.has_filename()) return fail(std::string(no_parent_message));

  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return fail(ec.message());

  const std::filesystem::path temporary = temporary_path_for(target);
  int fd = open_retrying(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(error_text(errno));

  auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return fail(error_text(error));
  };

  if (write_all(fd, bytes) != 0) return abandon(errno);
  if (full_sync(fd) != 0) return abandon(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return abandon(errno);

  int dir_fd = open_retrying(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return abandon(errno);
  if (full_sync(dir_fd) != 0) {
    int error = errno;
    ::close(dir_fd);
    return abandon(error);
  }
  ::close(dir_fd);
  ::close(fd);
  return {};
}

}  // namespace nimbra
