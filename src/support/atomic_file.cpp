/*
 * Replaces a file's contents by filling a temporary file in the same directory and renaming it
 * over the target. The system calls for opening, writing, syncing and renaming go through a
 * replaceable set of steps, looked up once per write, so a single write never mixes two sets.
 * Failures become a message naming the target and the system's reason.
 */
#include "support/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "support/system_error_text.h"

namespace nimbra {
namespace {

// Flushes to stable storage; macOS needs F_FULLFSYNC for that, Linux's fsync does it.
int real_full_sync(int fd) {
#ifdef __APPLE__
  return ::fcntl(fd, F_FULLFSYNC);
#else
  return ::fsync(fd);
#endif
}

const AtomicWriteSteps& real_steps() {
  static const AtomicWriteSteps steps = real_atomic_write_steps();
  return steps;
}

// Null while the real steps are in use.
std::atomic<const AtomicWriteSteps*> swapped_steps{nullptr};

const AtomicWriteSteps& current_steps() {
  const AtomicWriteSteps* swapped = swapped_steps.load();
  return swapped ? *swapped : real_steps();
}

// Repeats a step that was interrupted by a signal before it did anything.
template <class Call>
auto retrying(Call&& call) {
  // `errno` is looked at only after a negative result, as a successful call does not reset it.
  for (;;) {
    auto rc = call();
    if (rc >= 0 || errno != EINTR) return rc;
  }
}

int write_all(const AtomicWriteSteps& steps, int fd, std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // A write may take only part of the bytes: if 4 of 10 are accepted, the next round starts at
    // offset 4 with 6 left.
    ssize_t written = retrying([&] { return steps.write(fd, data, left); });
    if (written < 0) return -1;
    data += written;
    left -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

std::string save_failed_message(const std::filesystem::path& target, int error) {
  return "无法保存“" + target.filename().string() + "”：" + system_error_reason(error);
}

AtomicWriteSteps real_atomic_write_steps() {
  return AtomicWriteSteps{
      .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      .write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
      .sync = real_full_sync,
      .rename = [](const char* from, const char* to) { return ::rename(from, to); },
  };
}

// `steps_` is declared before `previous_`, so it is fully built before its address is published to
// writers.
ScopedAtomicWriteSteps::ScopedAtomicWriteSteps(AtomicWriteSteps steps)
    : steps_(std::move(steps)), previous_(swapped_steps.exchange(&steps_)) {}

// Nested objects must go in reverse order of creation, or this would put back a pointer to steps
// that no longer exist.
ScopedAtomicWriteSteps::~ScopedAtomicWriteSteps() { swapped_steps.store(previous_); }

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  // "site-permissions.json" gives "site-permissions.json.tmp". The name is fixed per target, so
  // callers must not write the same target concurrently; staying in the same directory keeps the
  // rename within one file system.
  temporary.replace_extension("json.tmp");
  return temporary;
}

Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             std::string_view no_parent_message) {
  const std::filesystem::path parent = target.parent_path();
  if (parent.empty() || !target.has_filename()) return fail(std::string(no_parent_message));

  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return fail(save_failed_message(target, ec.value()));

  const AtomicWriteSteps& steps = current_steps();
  const std::filesystem::path temporary = temporary_path_for(target);
  int fd = retrying([&] {
    return steps.open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  });
  if (fd < 0) return fail(save_failed_message(target, errno));
  // Every file written here is the user's own (the profile, the autostart entry): a
  // temporary file left wider by an older version does not pass its bits on.
  (void)::fchmod(fd, 0600);

  // `error` arrives by value, so `errno` is read before the clean-up calls can change it.
  auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return fail(save_failed_message(target, error));
  };

  if (write_all(steps, fd, bytes) != 0) return abandon(errno);
  // The data must be on disk before the rename; otherwise a crash could leave the target's name on
  // incomplete contents.
  if (retrying([&] { return steps.sync(fd); }) != 0) return abandon(errno);
  if (steps.rename(temporary.c_str(), target.c_str()) != 0) return abandon(errno);

  // The rename is a change to the directory, which needs its own sync to survive a crash.
  int dir_fd = retrying([&] {
    return steps.open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  });
  if (dir_fd < 0) return abandon(errno);
  if (retrying([&] { return steps.sync(dir_fd); }) != 0) {
    // Saved first because `close` may overwrite `errno`.
    int error = errno;
    ::close(dir_fd);
    return abandon(error);
  }
  ::close(dir_fd);
  ::close(fd);
  return {};
}

}  // namespace nimbra
