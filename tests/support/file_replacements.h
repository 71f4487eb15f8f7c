#pragma once
// Counts how often a file is replaced. Every write of a stored document ends in a rename
// onto the file's name, so the count of renames is the count of writes that reached the
// disk, whichever thread made them. (The kernel merges identical events in a row, so both
// halves of each rename are watched to keep the renames apart.)
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace nimbra::testing {

class FileReplacements {
 public:
  explicit FileReplacements(const std::filesystem::path& file)
      : name_(file.filename().string()), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, file.parent_path().c_str(), IN_MOVED_FROM | IN_MOVED_TO) < 0) {
      throw std::runtime_error("inotify: " + std::string(std::strerror(errno)));
    }
  }
  ~FileReplacements() { ::close(fd_); }
  FileReplacements(const FileReplacements&) = delete;
  FileReplacements& operator=(const FileReplacements&) = delete;

  // Replacements since the counter was made.
  int count() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      if (length <= 0) return count_;
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        if ((event->mask & IN_MOVED_TO) && event->len > 0 && name_ == event->name) ++count_;
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  const std::string name_;
  const int fd_;
  int count_ = 0;
};

}  // namespace nimbra::testing
