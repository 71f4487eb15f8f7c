#include "platform/private_profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "support/system_error_text.h"

namespace nimbra {

namespace {

constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

// Drops the group and other bits of one entry; the owner's bits stay.
bool narrow(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;  // gone meanwhile
  if (S_ISLNK(info.st_mode) || (info.st_mode & kOthersBits) == 0) return true;
  return ::chmod(path.c_str(), info.st_mode & 07700 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) == 0;
}

}  // namespace

Status keep_profile_private(const std::filesystem::path& directory) {
  std::error_code error;
  if (directory.has_parent_path()) std::filesystem::create_directories(directory.parent_path(), error);
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("无法创建数据目录：" + directory.string() + "（" + system_error_reason(errno) + "）");
  }
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return fail("无法创建数据目录：" + directory.string());
  }
  // A profile already closed to others was made under the private file mask: its files
  // need no walk at every start (WebKit's cache alone holds thousands).
  if ((info.st_mode & kOthersBits) == 0) return {};
  if (!narrow(directory)) {
    return fail("无法设置数据目录的权限：" + directory.string() + "（" + system_error_reason(errno) + "）");
  }
  // What cannot be narrowed (a file of another owner) stays; the directory keeps others out.
  auto options = std::filesystem::directory_options::skip_permission_denied;
  for (std::filesystem::recursive_directory_iterator entry(directory, options, error), end; !error && entry != end;
       entry.increment(error)) {
    (void)narrow(entry->path());
  }
  return {};
}

mode_t make_new_files_private() { return ::umask(077); }

}  // namespace nimbra
