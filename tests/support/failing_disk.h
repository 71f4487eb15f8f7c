#pragma once
// A disk that fails one step of every atomic write with one error until space returns:
// a full disk (ENOSPC), a read-only file system (EROFS), a directory the user may not
// write (EACCES). The steps around the failing one are the real system calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include "support/atomic_file.h"

namespace nimbra::testing {

enum class WriteStep { CreateTemporary, Write, Sync, Rename };

inline std::string to_string(WriteStep step) {
  switch (step) {
    case WriteStep::CreateTemporary: return "create the temporary file";
    case WriteStep::Write: return "write";
    case WriteStep::Sync: return "sync";
    case WriteStep::Rename: return "rename";
  }
  return "?";
}

class FailingDisk {
 public:
  FailingDisk(WriteStep step, int error)
      : failing_(std::make_shared<std::atomic<bool>>(true)), steps_(steps_failing(step, error)) {}

  // Later writes succeed again.
  void space_returns() { failing_->store(false); }

 private:
  AtomicWriteSteps steps_failing(WriteStep step, int error) const {
    AtomicWriteSteps steps = real_atomic_write_steps();
    const AtomicWriteSteps real = real_atomic_write_steps();
    auto failing = failing_;
    auto refuse = [error] {
      errno = error;
      return -1;
    };
    switch (step) {
      case WriteStep::CreateTemporary:
        steps.open = [=](const char* path, int flags, mode_t mode) {
          // Only the new file: the directory is opened (for its sync) after the rename.
          if (*failing && (flags & O_CREAT)) return refuse();
          return real.open(path, flags, mode);
        };
        break;
      case WriteStep::Write:
        steps.write = [=](int fd, const void* data, size_t size) -> ssize_t {
          if (!*failing) return real.write(fd, data, size);
          // As a filling disk does: part of the bytes land, then the space is gone.
          if (size > 1) return real.write(fd, data, size / 2);
          return refuse();
        };
        break;
      case WriteStep::Sync:
        steps.sync = [=](int fd) {
          // The file's own sync, before the rename; a directory's sync comes after it.
          struct stat info {};
          if (*failing && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return refuse();
          return real.sync(fd);
        };
        break;
      case WriteStep::Rename:
        steps.rename = [=](const char* from, const char* to) {
          if (*failing) return refuse();
          return real.rename(from, to);
        };
        break;
    }
    return steps;
  }

  std::shared_ptr<std::atomic<bool>> failing_;
  ScopedAtomicWriteSteps steps_;
};

// The step, the error and the message the user is given for it.
struct DiskFault {
  WriteStep step;
  int error;
  std::string reason;
};

inline const DiskFault kDiskFaults[] = {
    {WriteStep::CreateTemporary, EACCES, "没有权限"},
    {WriteStep::CreateTemporary, EROFS, "所在的文件系统是只读的"},
    {WriteStep::CreateTemporary, ENOSPC, "磁盘空间不足"},
    {WriteStep::Write, ENOSPC, "磁盘空间不足"},
    {WriteStep::Write, EDQUOT, "超出磁盘配额"},
    {WriteStep::Sync, ENOSPC, "磁盘空间不足"},
    {WriteStep::Sync, EIO, "磁盘读写出错"},
    {WriteStep::Rename, EROFS, "所在的文件系统是只读的"},
};

}  // namespace nimbra::testing
