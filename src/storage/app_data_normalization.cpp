/*
 * Repairs a snapshot in memory so that later code can rely on its ids, texts and positions. The
 * store's load runs the version 1 migration first when it applies, then normalize_app_data, which
 * passes over categories, bookmarks, history and settings in turn. Each list pass collects the
 * accepted records in a new vector that replaces the old one, so the first usable copy of a
 * duplicate wins.
 */
#include "storage/app_data_normalization.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "storage/bookmark_order.h"
#include "storage/validation.h"

namespace nimbra {

void migrate_from_version_1(AppDataSnapshot& snapshot) {
  snapshot.bookmark_categories.clear();
  for (size_t index = 0; index < snapshot.bookmarks.size(); ++index) {
    snapshot.bookmarks[index].category_id.reset();
    snapshot.bookmarks[index].position = saturating_position(index);
  }
}

namespace {

void normalize_categories(std::vector<BookmarkCategory>& categories) {
  std::vector<BookmarkCategory> kept;
  std::set<std::string> seen_ids;
  for (BookmarkCategory& category : categories) {
    if (!validate_record_id(category.id) || category.created_at == 0) continue;
    auto title = validate_category_name(category.title);
    if (!title) continue;
    // The id is claimed after the other checks, so a broken record does not block a later valid
    // one with the same id.
    if (!seen_ids.insert(category.id).second) continue;
    category.title = std::move(*title);
    kept.push_back(std::move(category));
  }
  categories = std::move(kept);
  normalize_category_positions(categories);
}

void normalize_bookmarks(std::vector<Bookmark>& bookmarks,
                         const std::vector<BookmarkCategory>& categories) {
  std::set<std::string> category_ids;
  for (const BookmarkCategory& category : categories) category_ids.insert(category.id);

  std::vector<Bookmark> kept;
  std::set<std::string> seen_ids;
  std::set<std::string> seen_urls;
  for (Bookmark& bookmark : bookmarks) {
    if (!validate_record_id(bookmark.id) || bookmark.created_at == 0) continue;
    auto url = validate_url(bookmark.url);
    if (!url) continue;
    auto title = validate_title(bookmark.title);
    if (!title) continue;
    bookmark.url = std::move(*url);
    bookmark.title = std::move(*title);
    if (bookmark.favicon_url) {
      auto favicon = validate_url(*bookmark.favicon_url);
      // Derivation works from the cleaned address, so bookmark.url has to be assigned before this
      // point.
      bookmark.favicon_url = favicon ? std::optional(std::move(*favicon))
                                     : derive_favicon_url(bookmark.url);
    } else {
      bookmark.favicon_url = derive_favicon_url(bookmark.url);
    }
    if (bookmark.category_id && !validate_record_id(*bookmark.category_id)) {
      bookmark.category_id.reset();
    }
    // Both sets are tested before either is filled, so a bookmark dropped for its repeated URL
    // does not reserve its id. URLs are compared in their cleaned form.
    if (seen_ids.contains(bookmark.id) || seen_urls.contains(bookmark.url)) continue;
    seen_ids.insert(bookmark.id);
    seen_urls.insert(bookmark.url);
    kept.push_back(std::move(bookmark));
  }
  for (Bookmark& bookmark : kept) {
    // A bookmark that loses its category keeps its old position for the renumbering below: with 0,
    // and stored after an uncategorised bookmark at 0, it becomes 1.
    if (bookmark.category_id && !category_ids.contains(*bookmark.category_id)) {
      bookmark.category_id.reset();
    }
  }
  bookmarks = std::move(kept);
  normalize_bookmark_positions(bookmarks);
}

void normalize_history(std::vector<HistoryEntry>& history) {
  std::vector<HistoryEntry> kept;
  std::set<std::string> seen_ids;
  for (HistoryEntry& entry : history) {
    // Counts accepted entries, so rejected ones do not use up the limit.
    if (kept.size() == kHistoryLimit) break;
    if (!validate_record_id(entry.id) || entry.visited_at == 0) continue;
    auto url = validate_url(entry.url);
    if (!url) continue;
    auto title = validate_title(entry.title);
    if (!title) continue;
    if (!seen_ids.insert(entry.id).second) continue;
    entry.url = std::move(*url);
    entry.title = std::move(*title);
    kept.push_back(std::move(entry));
  }
  history = std::move(kept);
}

void normalize_settings(AppSettings& settings) {
  auto shortcut = validate_shortcut(settings.shortcut);
  if (shortcut) {
    settings.shortcut = std::move(*shortcut);
  } else {
    settings = AppSettings{};
  }
}

}  // namespace

void normalize_app_data(AppDataSnapshot& snapshot) {
  // Categories go first because bookmarks are checked against the category ids that survive.
  normalize_categories(snapshot.bookmark_categories);
  normalize_bookmarks(snapshot.bookmarks, snapshot.bookmark_categories);
  normalize_history(snapshot.history);
  normalize_settings(snapshot.settings);
  snapshot.version = kAppDataVersion;
}

}  // namespace nimbra
