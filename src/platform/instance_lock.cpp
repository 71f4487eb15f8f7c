/*
 * Creates the data directory when missing, opens a lock file there and takes an exclusive flock on
 * it without waiting. The open descriptor is the lock, and the returned object owns it. A move
 * hands it on; closing it lets the lock go.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace nimbra {

Result<InstanceLock> InstanceLock::acquire(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return fail("无法创建数据目录：" + directory.string());
  const std::string path = (directory / kInstanceLockFileName).string();
  // Close-on-exec: a restart runs the program again in this process and takes it anew.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("无法打开实例锁文件：" + path + "（" + std::strerror(errno) + "）");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close may overwrite errno, so the reason is kept first.
    const int reason = errno;
    ::close(fd);
    if (reason == EWOULDBLOCK) return fail(kAlreadyRunningMessage);
    return fail("无法锁定实例锁文件：" + path + "（" + std::strerror(reason) + "）");
  }
  return InstanceLock(fd);
}

// The -1 left behind keeps the moved-from object's destructor from closing this descriptor.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace nimbra
