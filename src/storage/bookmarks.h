#pragma once
// The bookmark and category commands. Each takes the store and its decoded arguments and
// answers the command's JSON value or a message; every change goes through the store's
// update, so it is on disk before the answer and undone when the write fails.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "storage/app_data_store.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kBookmarkNotFoundMessage = "找不到收藏";
inline constexpr std::string_view kCategoryNotFoundMessage = "找不到收藏分类";
inline constexpr std::string_view kBookmarkPositionOverflowMessage = "收藏位置超出范围";
inline constexpr std::string_view kCategoryPositionInvalidMessage = "收藏分类位置无效";
inline constexpr std::string_view kCategoryTitleTakenMessage = "收藏分类名已存在";
inline constexpr std::string_view kDefaultCategoryRenameMessage = "默认收藏夹不可重命名";
inline constexpr std::string_view kDefaultCategoryDeleteMessage = "默认收藏夹不可删除";
inline constexpr std::string_view kDefaultCategoryMoveMessage = "默认收藏夹不可移动";
inline constexpr std::string_view kDefaultCategoryFirstMessage = "默认收藏夹必须保持在首位";

// The calling browser window's current page as the registry holds it: (url, title).
using CurrentPageLookup = std::function<Result<std::pair<std::string, std::string>>()>;

// Array of `Bookmark` in stored order.
Result<Json> list_bookmarks(const AppDataStore& store);
// Array of `BookmarkCategory` in position order.
Result<Json> list_bookmark_categories(const AppDataStore& store);

// The bookmark of the caller's current page: the existing one when the URL is bookmarked
// already (nothing written), otherwise a new one first among the uncategorised.
Result<Json> add_current_bookmark(AppDataStore& store, const CurrentPageLookup& current_page);

// The bookmark of the caller's current page, or null when the page is not bookmarked
// (a page that is no http or https page never is).
Result<Json> find_current_bookmark(const AppDataStore& store, const CurrentPageLookup& current_page);

// Removes the bookmark of the caller's current page, in whichever category it is; true
// when one was removed.
Result<Json> remove_current_bookmark(AppDataStore& store, const CurrentPageLookup& current_page);

// The renamed `Bookmark`.
Result<Json> rename_bookmark(AppDataStore& store, std::string_view id, std::string_view title);

// true when a bookmark was removed.
Result<Json> delete_bookmark(AppDataStore& store, std::string_view id);

// The moved `Bookmark`: placed into the group of `category_id` (none: uncategorised) at
// `position` among the group's other members.
Result<Json> move_bookmark(AppDataStore& store, std::string_view id,
                           const std::optional<std::string>& category_id, uint32_t position);

// The new `BookmarkCategory`, at `position` (the number of categories: last).
Result<Json> create_bookmark_category(AppDataStore& store, std::string_view title,
                                      uint32_t position);

// The renamed `BookmarkCategory`.
Result<Json> rename_bookmark_category(AppDataStore& store, std::string_view id,
                                      std::string_view title);

// true when a category was removed; its bookmarks become uncategorised, after the ones
// that already were, in their old order.
Result<Json> delete_bookmark_category(AppDataStore& store, std::string_view id);

// The moved `BookmarkCategory`.
Result<Json> move_bookmark_category(AppDataStore& store, std::string_view id, uint32_t position);

}  // namespace nimbra
