#include "storage/app_data_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "storage/app_data_normalization.h"
#include "storage/default_bookmarks.h"
#include "support/atomic_file.h"
#include "support/regular_file.h"
#include "support/utf8.h"

namespace nimbra {
namespace {

enum class FileCheck { Missing, Present, Unusable };

FileCheck check_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return FileCheck::Present;
  // Only a file that is really not there counts as missing: a file that exists but
  // cannot be looked at must not be replaced by a fresh document at start-up.
  return errno == ENOENT || errno == ENOTDIR ? FileCheck::Missing : FileCheck::Unusable;
}

// The parsed document of a usable current or version 1 file.
std::optional<AppDataSnapshot> read_document(const std::filesystem::path& path) {
  auto bytes = read_regular_file(path);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  auto parsed = parse_app_data_document(*bytes);
  if (!parsed) return std::nullopt;
  if (parsed->version != 1 && parsed->version != kAppDataVersion) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

AppDataStore::AppDataStore(PrivateTag, std::filesystem::path path, Clock& timers,
                           WallClock clock, AppDataSnapshot snapshot, bool keep_unread_file)
    : path_(std::move(path)),
      timers_(timers),
      clock_(std::move(clock)),
      write_lock_(std::string(kAppDataWriteLockMessage)),
      state_(std::string(kAppDataUnavailableMessage), std::move(snapshot)),
      keep_unread_file_(keep_unread_file) {}

std::shared_ptr<AppDataStore> AppDataStore::load(std::filesystem::path path, Clock& timers,
                                                 WallClock clock) {
  AppDataSnapshot snapshot;
  bool needs_write = false;
  bool seed_allowed = false;
  bool unread_file_on_disk = false;

  switch (check_file(path)) {
    case FileCheck::Missing:
      needs_write = true;
      seed_allowed = true;
      break;
    case FileCheck::Unusable:
      unread_file_on_disk = true;
      break;
    case FileCheck::Present:
      if (auto document = read_document(path)) {
        snapshot = std::move(*document);
        seed_allowed = true;
        if (snapshot.version == 1) {
          migrate_from_version_1(snapshot);
          needs_write = true;
        }
      } else {
        // Unreadable, malformed or of an unknown version: start from defaults and leave
        // the file alone until the next change replaces it.
        snapshot = AppDataSnapshot{};
        unread_file_on_disk = true;
      }
      break;
  }

  normalize_app_data(snapshot);
  if (seed_allowed && snapshot.default_bookmarks_seed_version == 0) {
    seed_default_bookmarks(snapshot, clock());
    needs_write = true;
  }

  auto store = std::make_shared<AppDataStore>(PrivateTag{}, std::move(path), timers,
                                              std::move(clock), std::move(snapshot),
                                              unread_file_on_disk);
  if (needs_write) {
    // A failure here does not stop start-up: the document stays usable in memory and the
    // next change tries again.
    (void)store->state_.with([&](AppDataSnapshot& live) { return store->persist(live); });
  }
  return store;
}

Result<AppSettings> AppDataStore::settings() const {
  return state_.with([](const AppDataSnapshot& s) { return s.settings; });
}

Result<std::vector<Bookmark>> AppDataStore::bookmarks() const {
  return state_.with([](const AppDataSnapshot& s) { return s.bookmarks; });
}

Result<std::vector<BookmarkCategory>> AppDataStore::categories() const {
  return state_.with([](const AppDataSnapshot& s) { return s.bookmark_categories; });
}

Result<std::vector<HistoryEntry>> AppDataStore::history() const {
  return state_.with([](const AppDataSnapshot& s) { return s.history; });
}

Result<AppDataSnapshot> AppDataStore::snapshot() const {
  return state_.with([](const AppDataSnapshot& s) { return s; });
}

Status AppDataStore::persist(const AppDataSnapshot& snapshot) {
  std::string bytes = NIMBRA_TRY(serialize_app_data_document(snapshot));
  if (path_.parent_path().empty()) return fail(std::string(kAppDataDirectoryMessage));
  if (keep_unread_file_) {
    NIMBRA_TRY_STATUS(keep_unread_file());
    keep_unread_file_ = false;
  }
  return write_file_atomically(path_, bytes, kAppDataDirectoryMessage);
}

Status AppDataStore::keep_unread_file() {
  const std::string stem = path_.filename().string() + ".unreadable-" + std::to_string(clock_());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::filesystem::path kept = path_.parent_path() / stem;
    if (attempt > 0) kept += "-" + std::to_string(attempt);
    // A second name for the same bytes: the rename that follows only replaces the first.
    if (::link(path_.c_str(), kept.c_str()) == 0) return {};
    const int link_error = errno;
    if (link_error == EEXIST) continue;
    if (link_error == ENOENT) return {};  // gone meanwhile: nothing left to keep
    // File systems without hard links: a copy keeps the bytes as well.
    std::error_code ec;
    if (std::filesystem::copy_file(path_, kept, std::filesystem::copy_options::none, ec)) {
      return {};
    }
    if (ec == std::errc::file_exists) continue;
    return fail(save_failed_message(path_, ec.value()));
  }
  return fail(save_failed_message(path_, EEXIST));
}

}  // namespace nimbra
