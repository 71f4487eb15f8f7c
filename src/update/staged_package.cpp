#include "update/staged_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace nimbra {
namespace {

std::string system_error_text(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// Best effort: makes the rename survive a power cut.
void sync_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<StagedPackage> StagedPackage::create_beside(const std::filesystem::path& target) {
  const std::filesystem::path directory = target.parent_path();
  if (directory.empty()) return fail("the program's directory is unknown");
  std::string pattern = (directory / ("." + target.filename().string() + ".update-XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return fail(system_error_text("cannot write a file in", directory));
  return StagedPackage(target, pattern, fd);
}

StagedPackage::StagedPackage(std::filesystem::path target, std::filesystem::path path, int fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}

StagedPackage::StagedPackage(StagedPackage&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      installed_(std::exchange(other.installed_, true)) {}

StagedPackage::~StagedPackage() {
  if (fd_ >= 0) ::close(fd_);
  if (!installed_) ::unlink(path_.c_str());
}

Status StagedPackage::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text("cannot write", path_));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    size_ += static_cast<uint64_t>(written);
  }
  return {};
}

Status StagedPackage::read_back(const std::function<void(std::string_view)>& read) {
  if (::fsync(fd_) != 0) return fail(system_error_text("cannot sync", path_));
  std::string buffer(1 << 16, '\0');
  off_t offset = 0;
  while (true) {
    const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text("cannot read", path_));
    }
    if (got == 0) break;
    read(std::string_view(buffer.data(), static_cast<size_t>(got)));
    offset += got;
  }
  if (static_cast<uint64_t>(offset) != size_) return fail("the downloaded package changed on disk");
  return {};
}

Status StagedPackage::replace_target() {
  struct stat target_status {};
  if (::stat(target_.c_str(), &target_status) != 0) return fail(system_error_text("cannot read", target_));
  if (!S_ISREG(target_status.st_mode)) return fail(target_.string() + " is not a regular file");
  // Permission bits only: a new file never inherits set-user-id or similar bits.
  if (::fchmod(fd_, target_status.st_mode & 0777) != 0) return fail(system_error_text("cannot prepare", path_));
  if (::fsync(fd_) != 0) return fail(system_error_text("cannot sync", path_));
  if (::rename(path_.c_str(), target_.c_str()) != 0) return fail(system_error_text("cannot replace", target_));
  installed_ = true;
  // The new program is in place and cannot be taken back; a failed directory sync only
  // weakens crash safety, so the install still counts as done.
  sync_directory(target_.parent_path());
  return {};
}

}  // namespace nimbra
