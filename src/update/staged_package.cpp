/*
 * Holds a download in a temporary file next to its target and can rename it into place. The object
 * owns both the descriptor and the file name: append() fills the file, read_back() hands over what
 * was stored, and replace_target() installs it. Until that rename succeeds, the destructor deletes
 * the file, so an early return anywhere leaves nothing to tidy up.
 */
#include "update/staged_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "support/system_error_text.h"

namespace nimbra {
namespace {

// "{what}：{reason}". Callers read errno before they build `what`.
std::string system_error_text(std::string_view what, int error_number) {
  return std::string(what) + "：" + system_error_reason(error_number);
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
  if (directory.empty()) return fail("找不到程序所在的文件夹");
  // For /opt/app/nimbra this gives /opt/app/.nimbra.update-XXXXXX. mkostemp overwrites the X
  // characters in place, so pattern afterwards holds the real name.
  std::string pattern = (directory / ("." + target.filename().string() + ".update-XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because building the message allocates memory and may change errno.
    const int error = errno;
    return fail(system_error_text("无法在 " + directory.string() + " 中保存下载的更新包", error));
  }
  return StagedPackage(target, pattern, fd);
}

StagedPackage::StagedPackage(std::filesystem::path target, std::filesystem::path path, int fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}

// The source is left with fd -1 and marked installed, so its destructor neither closes the
// descriptor nor deletes the file that now belongs to the new object.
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
    // write may take only part of the bytes, so the loop continues with the rest. size_ grows with
    // each part and stays right even if a later write fails.
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text("无法保存下载的更新包", errno));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    size_ += static_cast<uint64_t>(written);
  }
  return {};
}

Status StagedPackage::read_back(const std::function<void(std::string_view)>& read) {
  if (::fsync(fd_) != 0) return fail(system_error_text("无法保存下载的更新包", errno));
  std::string buffer(1 << 16, '\0');
  off_t offset = 0;
  while (true) {
    // pread leaves the descriptor's own position alone, so a later append() still continues at the
    // end.
    const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text("无法读取下载的更新包", errno));
    }
    if (got == 0) break;
    read(std::string_view(buffer.data(), static_cast<size_t>(got)));
    offset += got;
  }
  if (static_cast<uint64_t>(offset) != size_) return fail("下载的更新包在磁盘上被改动");
  return {};
}

Status StagedPackage::replace_target() {
  struct stat target_status {};
  if (::stat(target_.c_str(), &target_status) != 0) {
    const int error = errno;
    return fail(system_error_text("无法读取程序文件 " + target_.string(), error));
  }
  if (!S_ISREG(target_status.st_mode)) return fail("程序文件 " + target_.string() + " 不是普通文件");
  // Permission bits only: a new file never inherits set-user-id or similar bits.
  if (::fchmod(fd_, target_status.st_mode & 0777) != 0) return fail(system_error_text("无法准备新的程序文件", errno));
  // The contents must reach the disk before the rename; otherwise a crash could leave the
  // program's name on an incomplete file.
  if (::fsync(fd_) != 0) return fail(system_error_text("无法保存下载的更新包", errno));
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    return fail(system_error_text("无法替换程序文件 " + target_.string(), error));
  }
  // path_ no longer names our file, so the destructor must not unlink it.
  installed_ = true;
  // The new program is in place and cannot be taken back; a failed directory sync only
  // weakens crash safety, so the install still counts as done.
  sync_directory(target_.parent_path());
  return {};
}

}  // namespace nimbra
