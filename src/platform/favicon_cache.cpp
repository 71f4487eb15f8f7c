#include "platform/favicon_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/favicon_rules.h"
#include "support/json.h"
#include "support/regular_file.h"
#include "support/system_error_text.h"

namespace nimbra {
namespace {

constexpr mode_t kPrivateDirectoryMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

std::string cache_failed_message(int error) { return "无法保存图标缓存：" + system_error_reason(error); }

// Makes `path` a directory of this user only: created 0700, or narrowed to that when it
// exists with bits for others.
Status make_private_directory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), kPrivateDirectoryMode) == 0) return {};
  if (errno != EEXIST) return fail(cache_failed_message(errno));
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return fail(cache_failed_message(errno));
  if (!S_ISDIR(info.st_mode)) return fail(cache_failed_message(ENOTDIR));
  if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), info.st_mode & kPrivateDirectoryMode) != 0) {
    return fail(cache_failed_message(errno));
  }
  return {};
}

Status write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(cache_failed_message(errno));
  // A file left by an earlier run may have wider bits than the ones asked for here.
  int error = ::fchmod(fd, kPrivateFileMode) == 0 ? 0 : errno;
  for (size_t written = 0; error == 0 && written < bytes.size();) {
    ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    written += static_cast<size_t>(count);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return fail(cache_failed_message(error));
  return {};
}

}  // namespace

std::string encode_favicon_record(const FaviconRecord& record) {
  Json header = Json::object();
  header["url"] = record.icon_url;
  header["checkedAt"] = record.checked_at;
  header["failed"] = record.failed;
  header["type"] = record.content_type;
  header["size"] = record.bytes.size();
  // The URL is a normalised URL (ASCII), so the header always serialises.
  std::string file = to_compact_json(header).value_or("{}");
  file += '\n';
  file += record.bytes;
  return file;
}

std::optional<FaviconRecord> decode_favicon_record(std::string_view file) {
  const size_t line_end = file.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  auto header = parse_json_strict(file.substr(0, line_end));
  if (!header || !header->is_object() || header->size() != 5) return std::nullopt;
  const Json& url = (*header)["url"];
  const Json& failed = (*header)["failed"];
  const Json& type = (*header)["type"];
  auto checked_at = json_u64((*header)["checkedAt"]);
  auto size = json_u64((*header)["size"]);
  if (!url.is_string() || !failed.is_boolean() || !type.is_string() || !checked_at || !size) return std::nullopt;

  FaviconRecord record;
  record.icon_url = url.get<std::string>();
  record.checked_at = *checked_at;
  record.failed = failed.get<bool>();
  record.content_type = type.get<std::string>();
  const std::string_view bytes = file.substr(line_end + 1);
  // Cut short (a crash while writing) or grown: not this record.
  if (bytes.size() != *size) return std::nullopt;
  record.bytes = std::string(bytes);
  if (record.has_icon()) {
    // The type goes into a response header: it must be the one the bytes earn.
    auto served = favicon_content_type(record.content_type, record.bytes);
    if (!served || *served != record.content_type) return std::nullopt;
  } else if (!record.content_type.empty()) {
    return std::nullopt;
  }
  return record;
}

FaviconCache::FaviconCache(std::filesystem::path cache_directory)
    : directory_(std::move(cache_directory) / "favicons") {}

std::optional<FaviconRecord> FaviconCache::read(std::string_view icon_url) const {
  auto file = read_regular_file(directory_ / favicon_file_name(icon_url));
  if (!file) return std::nullopt;
  auto record = decode_favicon_record(*file);
  // Another URL with the same name would be a collision of SHA-256; a file put there by
  // hand is just as foreign.
  if (!record || record->icon_url != icon_url) return std::nullopt;
  return record;
}

Status FaviconCache::write(const FaviconRecord& record) const {
  const std::filesystem::path program_directory = directory_.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(program_directory.parent_path(), ec);
  if (ec) return fail(cache_failed_message(ec.value()));
  NIMBRA_TRY_STATUS(make_private_directory(program_directory));
  NIMBRA_TRY_STATUS(make_private_directory(directory_));

  // Written beside and renamed over, so a reader never meets half a file.
  const std::string name = favicon_file_name(record.icon_url);
  const std::filesystem::path target = directory_ / name;
  const std::filesystem::path temporary = directory_ / (name + ".tmp");
  if (auto written = write_private_file(temporary, encode_favicon_record(record)); !written) {
    ::unlink(temporary.c_str());
    return written;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return fail(cache_failed_message(error));
  }
  return {};
}

}  // namespace nimbra
