/*
 * Merges a fixed table of sites into an in-memory snapshot. The built-in category is secured
 * first, then one pass over the bookmarks collects the known URLs and the category's size, and the
 * missing entries are appended last. The final step sets the seed version but nothing here reads
 * it, so a repeated call would bring back defaults the user had deleted.
 */
#include "storage/default_bookmarks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <string>

#include "storage/bookmark_order.h"
#include "storage/record_ids.h"
#include "storage/validation.h"

namespace nimbra {
namespace {

constexpr std::array<DefaultBookmark, 21> kDefaultBookmarks{{
    {"抖音", "https://www.douyin.com/"},
    {"小红书", "https://www.xiaohongshu.com/"},
    {"快手", "https://www.kuaishou.com/"},
    {"哔哩哔哩", "https://www.bilibili.com/"},
    {"喜马拉雅", "https://www.ximalaya.com/"},
    {"网易云音乐", "https://music.163.com/"},
    {"微博", "https://weibo.com/"},
    {"宝玩", "https://poki.com/zh/"},
    {"知乎", "https://www.zhihu.com/"},
    {"V2EX", "https://www.v2ex.com/"},
    {"36氪", "https://36kr.com/"},
    {"今日头条", "https://www.toutiao.com/"},
    {"西瓜视频", "https://www.ixigua.com/"},
    {"稀土掘金", "https://juejin.cn/"},
    {"少数派", "https://sspai.com/"},
    {"豆包", "https://www.doubao.com/"},
    {"Kimi", "https://kimi.moonshot.cn/"},
    {"文心一言", "https://yiyan.baidu.com/"},
    {"ChatGPT", "https://chatgpt.com/"},
    {"DeepSeek", "https://chat.deepseek.com/"},
    {"文件传输助手", "https://filehelper.weixin.qq.com/"},
}};

}  // namespace

std::span<const DefaultBookmark> default_bookmark_table() { return kDefaultBookmarks; }

void seed_default_bookmarks(AppDataSnapshot& snapshot, uint64_t now) {
  auto& categories = snapshot.bookmark_categories;
  const bool has_default_category =
      std::any_of(categories.begin(), categories.end(),
                  [](const BookmarkCategory& category) { return category.id == kDefaultCategoryId; });
  if (!has_default_category) {
    // Frees position 0 for the new category: 0 and 1 become 1 and 2. The largest value stays put,
    // since adding one would wrap it to 0.
    for (BookmarkCategory& category : categories) {
      if (category.position != std::numeric_limits<uint32_t>::max()) ++category.position;
    }
    categories.push_back(BookmarkCategory{std::string(kDefaultCategoryId),
                                          std::string(kDefaultCategoryTitle), 0, now});
    normalize_category_positions(categories);
  }

  std::set<std::string> urls;
  size_t next_position = 0;
  for (const Bookmark& bookmark : snapshot.bookmarks) {
    urls.insert(bookmark.url);
    // Counts members, so with three already there the first default gets position 3.
    if (bookmark.category_id == kDefaultCategoryId) ++next_position;
  }

  for (const DefaultBookmark& entry : kDefaultBookmarks) {
    std::string url(entry.url);
    // The insert is both test and record. A URL held in any category is skipped and uses up no
    // position; the match is by exact string.
    if (!urls.insert(url).second) continue;
    Bookmark bookmark;
    bookmark.id = new_record_id('b', now, snapshot.bookmarks);
    bookmark.title = std::string(entry.title);
    // Must come before the move below, which empties the local URL.
    bookmark.favicon_url = derive_favicon_url(url);
    bookmark.url = std::move(url);
    bookmark.category_id = std::string(kDefaultCategoryId);
    bookmark.created_at = now;
    bookmark.position = saturating_position(next_position++);
    snapshot.bookmarks.push_back(std::move(bookmark));
  }
  // Set even when every entry was skipped.
  snapshot.default_bookmarks_seed_version = 1;
}

}  // namespace nimbra
