#pragma once
// The ordering rules of bookmarks and categories: positions of every group run 0, 1, 2, …
// without gaps or repeats, and the category list is kept in position order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/app_data_model.h"

namespace nimbra {

// A count or index as a 32-bit position, saturating at the largest value.
uint32_t saturating_position(size_t value);

// Each group (a category, or the uncategorised ones) separately: members ordered by
// (position, stored index) get 0, 1, 2, …; the stored order of the list is kept.
void normalize_bookmark_positions(std::vector<Bookmark>& bookmarks);

// Stable sort by position, then the positions 0, 1, 2, … in list order.
void normalize_category_positions(std::vector<BookmarkCategory>& categories);

}  // namespace nimbra
