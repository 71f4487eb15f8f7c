#pragma once
// A long series of application-data changes for the crash-safety test: step k creates
// the bookmark category "step k" at the end of the list, one write per step. A committed
// document therefore holds, after the built-in category, exactly "step 1" to "step k".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/app_data_model.h"
#include "storage/app_data_store.h"
#include "storage/bookmarks.h"

namespace nimbra::crash_series {

inline std::string category_title(uint64_t step) { return "step " + std::to_string(step); }

// The step `categories` were committed at, or nothing when they are not a prefix of the
// series.
inline std::optional<uint64_t> committed_app_data_step(
    const std::vector<BookmarkCategory>& categories) {
  uint64_t step = 0;
  for (const BookmarkCategory& category : categories) {
    if (category.id == kDefaultCategoryId) continue;
    if (category.title != category_title(step + 1)) return std::nullopt;
    ++step;
  }
  return step;
}

inline Status apply_app_data_step(AppDataStore& store, uint64_t step) {
  auto categories = store.categories();
  if (!categories) return fail(categories.error());
  auto created = create_bookmark_category(store, category_title(step),
                                          static_cast<uint32_t>(categories->size()));
  if (!created) return fail(created.error());
  return {};
}

}  // namespace nimbra::crash_series
