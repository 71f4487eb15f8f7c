/*
 * Turns stored positions, which may have gaps or repeats, into dense ranks. Bookmarks are ranked
 * within their group through lists of indices and stay where they are in the vector, while
 * categories are themselves reordered.
 */
#include "storage/bookmark_order.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace nimbra {

uint32_t saturating_position(size_t value) {
  constexpr uint32_t kLargest = std::numeric_limits<uint32_t>::max();
  // A plain cast would wrap 4294967296 to 0, the first place; here it becomes 4294967295.
  return value > kLargest ? kLargest : static_cast<uint32_t>(value);
}

void normalize_bookmark_positions(std::vector<Bookmark>& bookmarks) {
  // Stored indices per group, in stored order.
  std::map<std::optional<std::string>, std::vector<size_t>> groups;
  for (size_t index = 0; index < bookmarks.size(); ++index) {
    // An empty category_id is a key like the others, so the uncategorised bookmarks form one
    // group.
    groups[bookmarks[index].category_id].push_back(index);
  }
  for (auto& [group, members] : groups) {
    // Members are already in stored-index order, so a stable sort by position gives the
    // (position, stored index) order.
    std::stable_sort(members.begin(), members.end(), [&](size_t left, size_t right) {
      return bookmarks[left].position < bookmarks[right].position;
    });
    // Positions 5, 2, 2 in stored order become 2, 0, 1.
    for (size_t rank = 0; rank < members.size(); ++rank) {
      bookmarks[members[rank]].position = saturating_position(rank);
    }
  }
}

void normalize_category_positions(std::vector<BookmarkCategory>& categories) {
  // This moves records, so indices and pointers taken into the list earlier no longer match.
  std::stable_sort(categories.begin(), categories.end(),
                   [](const BookmarkCategory& left, const BookmarkCategory& right) {
                     return left.position < right.position;
                   });
  for (size_t index = 0; index < categories.size(); ++index) {
    categories[index].position = saturating_position(index);
  }
}

}  // namespace nimbra
