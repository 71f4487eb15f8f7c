#pragma once
// One running Nimbra per data directory. The session bus already hands a second launch
// to the first; without a bus (or with two) this lock keeps two processes from writing
// the same files. Released when the process ends, however it ends.
#include <filesystem>

#include "support/result.h"

namespace nimbra {

inline constexpr const char* kInstanceLockFileName = "instance.lock";
inline constexpr const char* kAlreadyRunningMessage = "Nimbra 已在运行：另一个 Nimbra 进程正在使用同一个数据目录";

class InstanceLock {
 public:
  // Takes the lock in `directory` (created when missing). Fails with
  // kAlreadyRunningMessage when another process holds it, or with the system's reason.
  static Result<InstanceLock> acquire(const std::filesystem::path& directory);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace nimbra
