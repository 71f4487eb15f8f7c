#pragma once
// The default bookmarks every new document receives once, in the built-in category.
#include <cstdint>
#include <span>
#include <string_view>

#include "storage/app_data_model.h"

namespace nimbra {

struct DefaultBookmark {
  std::string_view title;
  std::string_view url;  // already in normalised form
};

// The 21 entries, in the order they are added.
std::span<const DefaultBookmark> default_bookmark_table();

// Adds the built-in category (first) when it is missing and every default bookmark whose
// URL is not bookmarked yet, all created at `now`; marks the seed as done. The caller runs
// it only while the seed is still due.
void seed_default_bookmarks(AppDataSnapshot& snapshot, uint64_t now);

}  // namespace nimbra
