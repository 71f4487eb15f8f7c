/*
 * Carries out the bookmark and category commands and answers them as JSON. A command checks its
 * input first, then looks up and changes the records inside one store.mutate call, so lookup and
 * change see the same document, and an error returned halfway undoes the steps already made. Code
 * that changes membership or order has to leave positions running 0, 1, 2 within each group,
 * mostly through the normalize functions. The default category is protected here: it cannot be
 * renamed, deleted or moved.
 */
#include "storage/bookmarks.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "storage/bookmark_order.h"
#include "storage/page_title.h"
#include "storage/record_ids.h"
#include "storage/validation.h"

namespace nimbra {
namespace {

// Positions at this value cannot be incremented, as unsigned arithmetic would wrap them to 0.
constexpr uint32_t kLargestPosition = std::numeric_limits<uint32_t>::max();

// The pointer leads into the vector, so it holds only until a record is inserted or erased, and
// must not leave the store's lock.
Bookmark* find_bookmark(std::vector<Bookmark>& bookmarks, std::string_view id) {
  auto it = std::find_if(bookmarks.begin(), bookmarks.end(),
                         [&](const Bookmark& bookmark) { return bookmark.id == id; });
  return it == bookmarks.end() ? nullptr : &*it;
}

// Compares text exactly, so callers pass an address that validate_url has already cleaned, the
// form in which bookmarks are stored.
const Bookmark* find_bookmark_by_url(const std::vector<Bookmark>& bookmarks,
                                     std::string_view url) {
  auto it = std::find_if(bookmarks.begin(), bookmarks.end(),
                         [&](const Bookmark& bookmark) { return bookmark.url == url; });
  return it == bookmarks.end() ? nullptr : &*it;
}

bool has_category(const std::vector<BookmarkCategory>& categories, std::string_view id) {
  return std::any_of(categories.begin(), categories.end(),
                     [&](const BookmarkCategory& category) { return category.id == id; });
}

// Indices of the group's members in (position, stored index) order.
std::vector<size_t> ordered_group(const std::vector<Bookmark>& bookmarks,
                                  const std::optional<std::string>& category_id,
                                  std::string_view except_id = {}) {
  std::vector<size_t> members;
  for (size_t index = 0; index < bookmarks.size(); ++index) {
    const Bookmark& bookmark = bookmarks[index];
    // Two empty optionals compare equal, so passing no category selects the uncategorised
    // bookmarks.
    if (bookmark.category_id != category_id) continue;
    // An empty except_id leaves nobody out.
    if (!except_id.empty() && bookmark.id == except_id) continue;
    members.push_back(index);
  }
  std::stable_sort(members.begin(), members.end(), [&](size_t left, size_t right) {
    return bookmarks[left].position < bookmarks[right].position;
  });
  return members;
}

// Unlike saturating_position this refuses an index that does not fit, so two members cannot end up
// sharing the largest position.
Result<uint32_t> bookmark_position(size_t index) {
  if (index > kLargestPosition) return fail(std::string(kBookmarkPositionOverflowMessage));
  return static_cast<uint32_t>(index);
}

}  // namespace

Result<Json> list_bookmarks(const AppDataStore& store) {
  return to_json(NIMBRA_TRY(store.bookmarks()));
}

Result<Json> list_bookmark_categories(const AppDataStore& store) {
  return to_json(NIMBRA_TRY(store.categories()));
}

Result<Json> add_current_bookmark(AppDataStore& store, const CurrentPageLookup& current_page) {
  auto [page_url, page_title] = NIMBRA_TRY(current_page());
  const std::string url = NIMBRA_TRY(validate_url(page_url));
  // The title is built from the address as the page reports it, not from the cleaned one.
  const std::string title = NIMBRA_TRY(page_title_or_url(page_title, page_url));

  // An already bookmarked page, the common case, costs no write.
  std::optional<Bookmark> existing = NIMBRA_TRY(
      store.read([&](const AppDataSnapshot& data) -> std::optional<Bookmark> {
        const Bookmark* found = find_bookmark_by_url(data.bookmarks, url);
        // Answers a copy, because the pointer is no longer protected once the state lock is
        // released.
        return found ? std::optional(*found) : std::nullopt;
      }));
  if (existing) return to_json(*existing);

  Bookmark added = NIMBRA_TRY(store.mutate(
      [&](AppDataSnapshot& data) -> Result<ChangeOutcome<Bookmark>> {
        // Another toolbar may have added the same page meanwhile.
        if (const Bookmark* found = find_bookmark_by_url(data.bookmarks, url)) {
          return nothing_to_change(*found);
        }
        // Looks through the whole uncategorised group before anything is shifted, since
        // incrementing the largest position would wrap to 0.
        for (const Bookmark& bookmark : data.bookmarks) {
          if (!bookmark.category_id && bookmark.position == kLargestPosition) {
            return fail(std::string(kBookmarkPositionOverflowMessage));
          }
        }
        // Frees position 0 for the new bookmark: 0, 1, 2 become 1, 2, 3. Bookmarks inside a
        // category are not touched.
        for (Bookmark& bookmark : data.bookmarks) {
          if (!bookmark.category_id) ++bookmark.position;
        }
        const uint64_t now = store.now_millis();
        Bookmark bookmark;
        bookmark.id = new_record_id('b', now, data.bookmarks);
        bookmark.url = url;
        bookmark.title = title;
        bookmark.favicon_url = derive_favicon_url(url);
        bookmark.created_at = now;
        bookmark.position = 0;
        // Inserts a copy, because the local record is still needed for the answer.
        data.bookmarks.insert(data.bookmarks.begin(), bookmark);
        return ChangeOutcome<Bookmark>{std::move(bookmark)};
      }));
  return to_json(added);
}

Result<Json> find_current_bookmark(const AppDataStore& store, const CurrentPageLookup& current_page) {
  const std::string page_url = NIMBRA_TRY(current_page()).first;
  Result<std::string> url = validate_url(page_url);
  // Adding refuses such an address too, so the answer is "not bookmarked" rather than an error. A
  // failing page lookup is still reported as one.
  if (!url) return Json(nullptr);
  std::optional<Bookmark> found = NIMBRA_TRY(
      store.read([&](const AppDataSnapshot& data) -> std::optional<Bookmark> {
        const Bookmark* bookmark = find_bookmark_by_url(data.bookmarks, *url);
        return bookmark ? std::optional(*bookmark) : std::nullopt;
      }));
  return found ? to_json(*found) : Json(nullptr);
}

Result<Json> remove_current_bookmark(AppDataStore& store, const CurrentPageLookup& current_page) {
  const std::string page_url = NIMBRA_TRY(current_page()).first;
  Result<std::string> url = validate_url(page_url);
  if (!url) return Json(false);
  bool removed = NIMBRA_TRY(store.mutate([&](AppDataSnapshot& data) -> Result<ChangeOutcome<bool>> {
    const size_t before = data.bookmarks.size();
    std::erase_if(data.bookmarks, [&](const Bookmark& bookmark) { return bookmark.url == *url; });
    // With nothing erased the positions are unchanged too, so the file write can be skipped.
    if (data.bookmarks.size() == before) return nothing_to_change(false);
    // The erased bookmark leaves a gap in its group: 0, 2 becomes 0, 1.
    normalize_bookmark_positions(data.bookmarks);
    return ChangeOutcome<bool>{true};
  }));
  return Json(removed);
}

Result<Json> rename_bookmark(AppDataStore& store, std::string_view id, std::string_view title) {
  // Checked before mutate, so a malformed id costs neither the locks nor the backup copy of the
  // document.
  NIMBRA_TRY(validate_record_id(id));
  const std::string new_title = NIMBRA_TRY(validate_title(title));
  Bookmark renamed = NIMBRA_TRY(store.mutate([&](AppDataSnapshot& data) -> Result<Bookmark> {
    Bookmark* bookmark = find_bookmark(data.bookmarks, id);
    if (!bookmark) return fail(std::string(kBookmarkNotFoundMessage));
    bookmark->title = new_title;
    return *bookmark;
  }));
  return to_json(renamed);
}

Result<Json> delete_bookmark(AppDataStore& store, std::string_view id) {
  NIMBRA_TRY(validate_record_id(id));
  bool removed = NIMBRA_TRY(store.mutate([&](AppDataSnapshot& data) -> Result<bool> {
    const size_t before = data.bookmarks.size();
    std::erase_if(data.bookmarks, [&](const Bookmark& bookmark) { return bookmark.id == id; });
    normalize_bookmark_positions(data.bookmarks);
    // An unknown id answers false, not an error.
    return data.bookmarks.size() < before;
  }));
  return Json(removed);
}

Result<Json> move_bookmark(AppDataStore& store, std::string_view id,
                           const std::optional<std::string>& category_id, uint32_t position) {
  NIMBRA_TRY(validate_record_id(id));
  if (category_id) NIMBRA_TRY(validate_record_id(*category_id));
  Bookmark moved = NIMBRA_TRY(store.mutate([&](AppDataSnapshot& data) -> Result<Bookmark> {
    if (category_id && !has_category(data.bookmark_categories, *category_id)) {
      return fail(std::string(kCategoryNotFoundMessage));
    }
    Bookmark* bookmark = find_bookmark(data.bookmarks, id);
    if (!bookmark) return fail(std::string(kBookmarkNotFoundMessage));
    // The index stays right to the end of the change, because the steps below rewrite fields and
    // do not reorder the list.
    const size_t moved_index = static_cast<size_t>(bookmark - data.bookmarks.data());

    // The moved bookmark is left out, so position means its final place even within its own group.
    // Moving A to 2 in A, B, C gives the group B, C, then B, C, A.
    std::vector<size_t> group = ordered_group(data.bookmarks, category_id, id);
    NIMBRA_TRY(check_position(position, saturating_position(group.size()), kBookmarkNoun));
    // Needs a position of at most group.size(), where the bookmark goes to the end; hence the
    // check before it.
    group.insert(group.begin() + position, moved_index);

    // Must be set before the final renumbering, which groups by category_id and would otherwise
    // count the bookmark in its old group.
    bookmark->category_id = category_id;
    for (size_t rank = 0; rank < group.size(); ++rank) {
      data.bookmarks[group[rank]].position = NIMBRA_TRY(bookmark_position(rank));
    }
    // Closes the gap left in the group the bookmark came from.
    normalize_bookmark_positions(data.bookmarks);
    return data.bookmarks[moved_index];
  }));
  return to_json(moved);
}

Result<Json> create_bookmark_category(AppDataStore& store, std::string_view title,
                                      uint32_t position) {
  const std::string new_title = NIMBRA_TRY(validate_category_name(title));
  BookmarkCategory created =
      NIMBRA_TRY(store.mutate([&](AppDataSnapshot& data) -> Result<BookmarkCategory> {
        auto& categories = data.bookmark_categories;
        for (const BookmarkCategory& category : categories) {
          // Compares the cleaned name with the stored titles, exactly and with regard to case.
          if (category.title == new_title) return fail(std::string(kCategoryTitleTakenMessage));
        }
        NIMBRA_TRY(check_position(position, saturating_position(categories.size()),
                                  kCategoryNoun));
        const uint64_t now = store.now_millis();
        BookmarkCategory category{new_record_id('c', now, categories), new_title, position,
                                  now};
        // Kept apart because the record is moved into the list on the next line, and its id is
        // needed to find it again.
        const std::string new_id = category.id;
        // The new record now shares its position with the one it pushes back. The sort below is
        // stable, so the earlier stored one, the new one, stays ahead: inserting at 1 into 0, 1, 2
        // gives 0, 1, 1, 2, renumbered to 0, 1, 2, 3.
        categories.insert(categories.begin() + position, std::move(category));
        // The new one keeps the requested place; those at and after it move down by one.
        normalize_category_positions(categories);
        for (const BookmarkCategory& candidate : categories) {
          if (candidate.id == new_id) return candidate;
        }
        return fail(std::string(kCategoryNotFoundMessage));  // not reached
      }));
  return to_json(created);
}

Result<Json> rename_bookmark_category(AppDataStore& store, std::string_view id,
                                      std::string_view title) {
  NIMBRA_TRY(validate_record_id(id));
  const std::string new_title = NIMBRA_TRY(validate_category_name(title));
  BookmarkCategory renamed =
      NIMBRA_TRY(store.mutate([&](AppDataSnapshot& data) -> Result<BookmarkCategory> {
        if (id == kDefaultCategoryId) return fail(std::string(kDefaultCategoryRenameMessage));
        BookmarkCategory* target = nullptr;
        // The scan goes on after the target is found, since a clash may come later in the list.
        // The category's own title is no clash, so renaming it to the same name succeeds. A taken
        // title is reported even when the id is unknown.
        for (BookmarkCategory& category : data.bookmark_categories) {
          if (category.id == id) {
            if (!target) target = &category;
          } else if (category.title == new_title) {
            return fail(std::string(kCategoryTitleTakenMessage));
          }
        }
        if (!target) return fail(std::string(kCategoryNotFoundMessage));
        target->title = new_title;
        return *target;
      }));
  return to_json(renamed);
}

Result<Json> delete_bookmark_category(AppDataStore& store, std::string_view id) {
  NIMBRA_TRY(validate_record_id(id));
  if (id == kDefaultCategoryId) return fail(std::string(kDefaultCategoryDeleteMessage));
  bool removed = NIMBRA_TRY(store.mutate([&](AppDataSnapshot& data) -> Result<bool> {
    if (!has_category(data.bookmark_categories, id)) return false;
    // With positions running from 0, the count is also the next free one. Three uncategorised
    // bookmarks hold 0 to 2, so the members of the deleted category get 3, 4 and so on, in their
    // old order.
    size_t uncategorised = static_cast<size_t>(std::count_if(
        data.bookmarks.begin(), data.bookmarks.end(),
        [](const Bookmark& bookmark) { return !bookmark.category_id; }));
    const std::optional<std::string> category_id{std::string(id)};
    // The list of indices is complete before the loop starts, so clearing category_id inside it
    // does not disturb the walk.
    for (size_t index : ordered_group(data.bookmarks, category_id)) {
      Bookmark& bookmark = data.bookmarks[index];
      bookmark.category_id.reset();
      bookmark.position = NIMBRA_TRY(bookmark_position(uncategorised++));
    }
    // The members have been released by now, so no bookmark is left pointing at the erased
    // category.
    std::erase_if(data.bookmark_categories,
                  [&](const BookmarkCategory& category) { return category.id == id; });
    normalize_category_positions(data.bookmark_categories);
    normalize_bookmark_positions(data.bookmarks);
    return true;
  }));
  return Json(removed);
}

Result<Json> move_bookmark_category(AppDataStore& store, std::string_view id,
                                    uint32_t position) {
  NIMBRA_TRY(validate_record_id(id));
  if (id == kDefaultCategoryId) return fail(std::string(kDefaultCategoryMoveMessage));
  BookmarkCategory moved =
      NIMBRA_TRY(store.mutate([&](AppDataSnapshot& data) -> Result<BookmarkCategory> {
        auto& categories = data.bookmark_categories;
        // Puts the list in position order first, so that an index in it and a position mean the
        // same below.
        std::stable_sort(categories.begin(), categories.end(),
                         [](const BookmarkCategory& left, const BookmarkCategory& right) {
                           return left.position < right.position;
                         });
        auto it = std::find_if(categories.begin(), categories.end(),
                               [&](const BookmarkCategory& category) { return category.id == id; });
        if (it == categories.end()) return fail(std::string(kCategoryNotFoundMessage));
        // The subtraction cannot underflow: an empty list has already been answered as not found.
        if (position > categories.size() - 1) {
          return fail(std::string(kCategoryPositionInvalidMessage));
        }
        // The first place is refused only while the default category holds it.
        if (position == 0 && categories.front().id == kDefaultCategoryId) {
          return fail(std::string(kDefaultCategoryFirstMessage));
        }
        // Taken out before the erase, which destroys the element and invalidates the iterator.
        BookmarkCategory category = std::move(*it);
        categories.erase(it);
        // The position counts places after the removal. Moving A to 3 in D, A, B, C leaves D, B, C
        // and then gives D, B, C, A.
        categories.insert(categories.begin() + position, std::move(category));
        // Numbers the list as it now stands. normalize_category_positions would not do here: it
        // sorts by the old positions first and so would put the category back where it was.
        for (size_t index = 0; index < categories.size(); ++index) {
          if (index > kLargestPosition) return fail(std::string(kCategoryPositionInvalidMessage));
          categories[index].position = static_cast<uint32_t>(index);
        }
        return categories[position];
      }));
  return to_json(moved);
}

}  // namespace nimbra
