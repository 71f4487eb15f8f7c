#pragma once
// Writes a whole file so that readers, and a crash at any moment, see either the old
// contents or the new ones: temp file beside the target, full sync, rename, directory
// sync.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

// `no_parent_message` is returned when `target` has no parent directory (each store
// has its own text). A failed step answers "无法保存“<file name>”：<reason>", the reason
// in the user's words ("磁盘空间不足", "所在的文件系统是只读的", "没有权限", ...); the
// old file is then left as it was.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             std::string_view no_parent_message);

// "无法保存“<file name>”：<reason>" for a save of `target` that failed with `error`.
std::string save_failed_message(const std::filesystem::path& target, int error);

// The temporary path used for `target`: its extension replaced by "json.tmp".
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// The system calls of an atomic write, one per step, each answering as the call itself
// does (-1 and errno on failure). The program always uses the real ones; tests swap in a
// step that fails to see a full disk or a read-only directory at exactly that step.
struct AtomicWriteSteps {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  std::function<int(int fd)> sync;
  std::function<int(const char* from, const char* to)> rename;
};

// open(2), write(2), fsync (F_FULLFSYNC on macOS) and rename(2).
AtomicWriteSteps real_atomic_write_steps();

// Every atomic write of the process uses `steps` while this object lives (set it up
// before the writers start); the real steps come back when it goes.
class ScopedAtomicWriteSteps {
 public:
  explicit ScopedAtomicWriteSteps(AtomicWriteSteps steps);
  ~ScopedAtomicWriteSteps();
  ScopedAtomicWriteSteps(const ScopedAtomicWriteSteps&) = delete;
  ScopedAtomicWriteSteps& operator=(const ScopedAtomicWriteSteps&) = delete;

 private:
  AtomicWriteSteps steps_;
  const AtomicWriteSteps* previous_;
};

}  // namespace nimbra
