/*
 * Checks the bookmark and category commands by running them against a real store loaded from a
 * temporary file. A test builds a JSON document, loads it, calls commands, and then compares three
 * views of the result: the JSON answer, the store's records in memory, and the file on disk.
 * Positions are read through helpers that flatten a group or the category list into "id@position"
 * strings, so one comparison covers both membership and numbering. Where it matters whether a
 * command wrote at all, the file is first overwritten with a sentinel; the store works from
 * memory, so the sentinel survives until the next write. Refusals are compared by their exact
 * message, which also pins the order of the checks.
 */
#include "storage/bookmarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_data_test_support.h"

namespace nimbra {
namespace {

using testing::AppDataFixture;
using testing::bookmark_json;
using testing::category_json;
using testing::empty_document;

using Page = std::pair<std::string, std::string>;

// Stands in for the lookup of the window's current page. The strings are captured by copy, so the
// lookup stays valid after the arguments are gone. It never fails; tests of a failing lookup pass
// their own lambda.
CurrentPageLookup page(std::string url, std::string title) {
  return [url, title]() -> Result<Page> { return Page{url, title}; };
}

// "id@position" of the bookmarks of one group (none: uncategorised) in position order.
std::vector<std::string> group(const AppDataStore& store, std::optional<std::string> category) {
  std::vector<Bookmark> members;
  // Copied into a local so that the loop does not depend on how long the value returned by
  // bookmarks() lives.
  const std::vector<Bookmark> bookmarks = *store.bookmarks();
  for (const Bookmark& bookmark : bookmarks) {
    // Both sides are optionals: nullopt equals nullopt, so passing no category selects exactly the
    // uncategorised bookmarks.
    if (bookmark.category_id == category) members.push_back(bookmark);
  }
  // Stored order says nothing about position: moves change the numbers and leave the list as it
  // is. Without this sort the expected lists would depend on the order in which records were
  // added.
  std::sort(members.begin(), members.end(),
            [](const Bookmark& a, const Bookmark& b) { return a.position < b.position; });
  std::vector<std::string> out;
  for (const Bookmark& bookmark : members) {
    out.push_back(bookmark.id + "@" + std::to_string(bookmark.position));
  }
  return out;
}

// Unlike group, this does not sort. Categories are expected to be stored in position order, so a
// command that renumbered them without reordering the list would show up here.
std::vector<std::string> category_order(const AppDataStore& store) {
  std::vector<std::string> out;
  const std::vector<BookmarkCategory> categories = *store.categories();
  for (const BookmarkCategory& category : categories) {
    out.push_back(category.id + "@" + std::to_string(category.position));
  }
  return out;
}

// A success becomes "no error", so a command that should have been refused fails the comparison
// with readable text.
std::string error_of(const Result<Json>& result) { return result ? "no error" : result.error(); }

// GoogleTest builds a new object of this class for each test, so no test sees another's directory,
// clock or records.
class BookmarkCommands : public ::testing::Test {
 protected:
  // Categories default-bookmarks, c-a, c-b; bookmarks a0 a1 a2 in c-a, u0 uncategorised.
  std::shared_ptr<AppDataStore> load_sample() {
    Json document = empty_document();
    document["bookmarkCategories"] = Json::array({category_json("default-bookmarks", "默认收藏夹", 0),
                                                  category_json("c-a", "A", 1),
                                                  category_json("c-b", "B", 2)});
    // u0 sits between a1 and a2 on purpose: stored order then differs from the order of group c-a,
    // and tests that use stored indexes rely on a0, a1, u0, a2.
    document["bookmarks"] = Json::array({bookmark_json("a0", "https://a0.example/", "a0", "c-a", 0),
                                         bookmark_json("a1", "https://a1.example/", "a1", "c-a", 1),
                                         bookmark_json("u0", "https://u0.example/", "u0"),
                                         bookmark_json("a2", "https://a2.example/", "a2", "c-a", 2)});
    return fixture.load(document);
  }

  AppDataFixture fixture;
};

TEST_F(BookmarkCommands, ListsAnswerTheStoredRecords) {
  auto store = load_sample();
  auto bookmarks = list_bookmarks(*store);
  ASSERT_TRUE(bookmarks);
  EXPECT_EQ(*bookmarks, to_json(*store->bookmarks()));
  EXPECT_EQ((*bookmarks)[2]["id"], "u0") << "stored order";
  // The document holds a null faviconUrl, so this address was derived from the bookmark's own URL.
  EXPECT_EQ((*bookmarks)[0]["faviconUrl"], "https://a0.example/favicon.ico");
  auto categories = list_bookmark_categories(*store);
  ASSERT_TRUE(categories);
  EXPECT_EQ((*categories)[1]["title"], "A");

  // Done last, because the lists cannot be read from this store afterwards.
  store->break_state_lock_for_test();
  EXPECT_EQ(error_of(list_bookmarks(*store)), "应用数据不可用");
  EXPECT_EQ(error_of(list_bookmark_categories(*store)), "应用数据不可用");
}

TEST_F(BookmarkCommands, AddingThePageTwiceGivesOneBookmarkAndOneWrite) {
  auto store = fixture.load(empty_document());
  Json document = empty_document();
  // Three uncategorised bookmarks and one in a category, so the test can tell a shift of the new
  // bookmark's own group from a shift of all bookmarks.
  document["bookmarks"] = Json::array({bookmark_json("u0", "https://u0.example/", "u0", std::nullopt, 0),
                                       bookmark_json("u1", "https://u1.example/", "u1", std::nullopt, 1),
                                       bookmark_json("u2", "https://u2.example/", "u2", std::nullopt, 2),
                                       bookmark_json("k0", "https://k.example/", "k", "c-k", 0)});
  document["bookmarkCategories"] = Json::array({category_json("c-k", "K", 0)});
  store = fixture.load(document);
  // Set after loading, so the creation time and the time inside the new id can only come from the
  // add below.
  fixture.clock().set(1'700'000'000'777);

  auto added = add_current_bookmark(*store, page("HTTPS://NEW.EXAMPLE", "  新页面 "));
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ((*added)["url"], "https://new.example/");
  EXPECT_EQ((*added)["title"], "新页面");
  EXPECT_EQ((*added)["faviconUrl"], "https://new.example/favicon.ico");
  EXPECT_EQ((*added)["createdAt"], 1'700'000'000'777u);
  EXPECT_TRUE((*added)["categoryId"].is_null());
  EXPECT_EQ((*added)["position"], 0);
  EXPECT_TRUE((*added)["id"].get<std::string>().starts_with("b-1700000000777-"));

  auto bookmarks = *store->bookmarks();
  EXPECT_EQ(to_json(bookmarks.front()), *added) << "first in the stored list";
  // The part of the id after the time is not predictable, so the expected list is built from the
  // answer.
  const std::string id = (*added)["id"];
  EXPECT_EQ(group(*store, std::nullopt),
            (std::vector<std::string>{id + "@0", "u0@1", "u1@2", "u2@3"}));
  EXPECT_EQ(group(*store, "c-k"), (std::vector<std::string>{"k0@0"}));
  EXPECT_EQ(fixture.file_json()["bookmarks"][0], *added);

  // From here on any write would replace the sentinel. The second add differs in title only, and
  // must return the first record with its old title.
  testing::write_file(fixture.path(), "sentinel");
  auto again = add_current_bookmark(*store, page("https://new.example/", "Other title"));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *added);
  // The address lacks the final slash of the stored one and matches k0 only once normalised.
  auto in_category = add_current_bookmark(*store, page("https://k.example", ""));
  ASSERT_TRUE(in_category);
  EXPECT_EQ((*in_category)["id"], "k0") << "a page bookmarked in any category is returned as is";
  EXPECT_EQ(fixture.file_bytes(), "sentinel") << "nothing written for an existing bookmark";
}

TEST_F(BookmarkCommands, AddingUsesTheAddressWhenThePageHasNoTitle) {
  auto store = fixture.load(empty_document());
  // The title is blank after trimming, so the address takes its place. The stored URL gets the
  // space escaped as %20, while the title keeps the address unescaped.
  auto added = add_current_bookmark(*store, page("https://example.com/a b", " \t "));
  ASSERT_TRUE(added);
  EXPECT_EQ((*added)["url"], "https://example.com/a%20b");
  EXPECT_EQ((*added)["title"], "https://example.com/a b") << "the address as the registry holds it";
}

TEST_F(BookmarkCommands, AddingRefusesPagesThatAreNotWebPagesAndLookupFailures) {
  auto store = fixture.load(empty_document());
  EXPECT_EQ(error_of(add_current_bookmark(*store, page("about:blank", "Blank"))),
            "仅支持 HTTP 或 HTTPS 网址");
  // Trimming removes white space at the ends only; a tab inside the title remains and is refused
  // as a control character.
  EXPECT_EQ(error_of(add_current_bookmark(*store, page("https://a.example/", "a\tb"))),
            "文本不能包含控制字符");
  // The lookup's own message is passed on unchanged.
  EXPECT_EQ(error_of(add_current_bookmark(*store, [] { return Result<Page>(fail("找不到浏览窗口")); })),
            "找不到浏览窗口");
  EXPECT_TRUE(store->bookmarks()->empty());
}

TEST_F(BookmarkCommands, AddingFailsWhenAnUncategorisedPositionWouldOverflow) {
  Json document = empty_document();
  document["bookmarks"].push_back(bookmark_json("u0", "https://u0.example/", "u0"));
  auto store = fixture.load(document);
  // Adding puts the new bookmark at 0 and moves the others up by one. At UINT32_MAX that step
  // would wrap u0 round to 0, giving two bookmarks the same position, so the add must be refused.
  ASSERT_TRUE(store->mutate([](AppDataSnapshot& data) -> Result<int> {
    data.bookmarks[0].position = UINT32_MAX;
    return 0;
  }));
  // A copy of the whole snapshot, taken to show that the refusal leaves no half-done renumbering
  // behind.
  const auto before = *store->snapshot();
  EXPECT_EQ(error_of(add_current_bookmark(*store, page("https://n.example/", "N"))),
            "收藏位置超出范围");
  EXPECT_EQ(*store->snapshot(), before);
}

TEST_F(BookmarkCommands, AFailedWriteLeavesTheBookmarkOut) {
  auto store = fixture.load(empty_document());
  fixture.block_writes();
  auto added = add_current_bookmark(*store, page("https://n.example/", "N"));
  EXPECT_FALSE(added);
  // The records in memory change only if the write succeeds; otherwise the store would show a
  // bookmark that is lost on the next load.
  EXPECT_TRUE(store->bookmarks()->empty());
}

TEST_F(BookmarkCommands, RenameChecksIdThenTitleThenExistence) {
  auto store = load_sample();
  auto renamed = rename_bookmark(*store, "a1", "  新名字 ");
  ASSERT_TRUE(renamed);
  EXPECT_EQ((*renamed)["title"], "新名字");
  // Index 1 is still a1: renaming keeps the record's place in the list.
  EXPECT_EQ(fixture.file_json()["bookmarks"][1]["title"], "新名字");

  // Two faults at once, a space in the id and an empty title. The id's message wins.
  EXPECT_EQ(error_of(rename_bookmark(*store, "bad id", "")), "记录 ID 无效");
  EXPECT_EQ(error_of(rename_bookmark(*store, "", "x")), "记录 ID 无效");
  EXPECT_EQ(error_of(rename_bookmark(*store, "a1", "   ")), "标题长度必须为 1 到 512 个字符");
  EXPECT_EQ(error_of(rename_bookmark(*store, "missing", "x")), "找不到收藏");
}

TEST_F(BookmarkCommands, DeleteAnswersWhetherABookmarkWasRemoved) {
  auto store = load_sample();
  auto deleted = delete_bookmark(*store, "a1");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(*deleted, Json(true));
  // a1 left position 1, so a2 drops from 2 to 1 and the group stays numbered without gaps.
  EXPECT_EQ(group(*store, "c-a"), (std::vector<std::string>{"a0@0", "a2@1"}));
  EXPECT_EQ(parse_app_data_document(fixture.file_bytes())->bookmarks, *store->bookmarks());

  // Deleting by id writes even when it finds nothing, in contrast to removal by page address,
  // which leaves the file alone in that case.
  testing::write_file(fixture.path(), "sentinel");
  EXPECT_EQ(*delete_bookmark(*store, "a1"), Json(false));
  EXPECT_NE(fixture.file_bytes(), "sentinel") << "written also when nothing was removed";
  EXPECT_EQ(error_of(delete_bookmark(*store, "a.1")), "记录 ID 无效");
}

// The toolbar's star: whether the window's page is bookmarked, and taking it out again.
TEST_F(BookmarkCommands, TheCurrentPagesBookmarkIsFoundAndRemovedByItsAddress) {
  auto store = load_sample();
  // The registry's address is normalised as when it was added.
  auto found = find_current_bookmark(*store, page("HTTPS://A1.example", "whatever"));
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ((*found)["id"], "a1");
  EXPECT_EQ(*find_current_bookmark(*store, page("https://none.example/", "")), Json(nullptr));
  // Adding this page is an error, but asking about it is not: the answer is null, as for a page
  // without a bookmark.
  EXPECT_EQ(*find_current_bookmark(*store, page("about:blank", "")), Json(nullptr))
      << "a page that cannot be bookmarked is not";
  EXPECT_EQ(error_of(find_current_bookmark(*store, [] { return Result<Page>(fail("浏览窗口已关闭")); })),
            "浏览窗口已关闭");

  auto removed = remove_current_bookmark(*store, page("https://a1.example/", ""));
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, Json(true));
  EXPECT_EQ(group(*store, "c-a"), (std::vector<std::string>{"a0@0", "a2@1"})) << "the gap is closed";
  EXPECT_EQ(parse_app_data_document(fixture.file_bytes())->bookmarks, *store->bookmarks());
  EXPECT_EQ(*find_current_bookmark(*store, page("https://a1.example/", "")), Json(nullptr));

  testing::write_file(fixture.path(), "sentinel");
  EXPECT_EQ(*remove_current_bookmark(*store, page("https://a1.example/", "")), Json(false));
  EXPECT_EQ(*remove_current_bookmark(*store, page("about:blank", "")), Json(false));
  EXPECT_EQ(fixture.file_bytes(), "sentinel") << "nothing written when nothing was removed";

  // Blocked only now, since the earlier removal needed its write to succeed.
  fixture.block_writes();
  EXPECT_FALSE(remove_current_bookmark(*store, page("https://u0.example/", "")));
  EXPECT_TRUE(*find_current_bookmark(*store, page("https://u0.example/", "")) != Json(nullptr))
      << "a failed write keeps the bookmark";
}

TEST_F(BookmarkCommands, MoveAcrossGroupsClosesTheGapAndAppends) {
  auto store = load_sample();
  auto moved = move_bookmark(*store, "a1", std::string("c-b"), 0);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ((*moved)["categoryId"], "c-b");
  EXPECT_EQ((*moved)["position"], 0);
  // The source group is renumbered too: a2 moves from 2 to 1 once a1 is gone.
  EXPECT_EQ(group(*store, "c-a"), (std::vector<std::string>{"a0@0", "a2@1"}));
  EXPECT_EQ(group(*store, "c-b"), (std::vector<std::string>{"a1@0"}));

  // c-b holds one bookmark here, so position 1 equals its size and means append.
  ASSERT_TRUE(move_bookmark(*store, "a0", std::string("c-b"), 1));
  EXPECT_EQ(group(*store, "c-b"), (std::vector<std::string>{"a1@0", "a0@1"})) << "the end";
  ASSERT_TRUE(move_bookmark(*store, "a2", std::nullopt, 0));
  EXPECT_EQ(group(*store, std::nullopt), (std::vector<std::string>{"a2@0", "u0@1"}));
  EXPECT_TRUE(group(*store, "c-a").empty());
  EXPECT_EQ(*store->bookmarks(), parse_app_data_document(fixture.file_bytes())->bookmarks);
  // a0 now belongs to c-b but is still the first record in the list; only its category and
  // position changed.
  EXPECT_EQ((*store->bookmarks())[0].id, "a0") << "moving never reorders the stored list";
}

TEST_F(BookmarkCommands, MoveWithinItsGroupAndTheLimitOfPositions) {
  auto store = load_sample();
  ASSERT_TRUE(move_bookmark(*store, "a2", std::string("c-a"), 0));
  EXPECT_EQ(group(*store, "c-a"), (std::vector<std::string>{"a2@0", "a0@1", "a1@2"}));
  ASSERT_TRUE(move_bookmark(*store, "a2", std::string("c-a"), 2));
  EXPECT_EQ(group(*store, "c-a"), (std::vector<std::string>{"a0@0", "a1@1", "a2@2"}));
  // Within its own group a bookmark leaves its place before it is inserted again, so three members
  // allow 0 to 2. A bookmark from outside makes the group larger, so u0 may go to 0 to 3.
  EXPECT_EQ(error_of(move_bookmark(*store, "a2", std::string("c-a"), 3)),
            "收藏位置必须在 0 到 2 之间");
  EXPECT_EQ(error_of(move_bookmark(*store, "u0", std::string("c-a"), 4)),
            "收藏位置必须在 0 到 3 之间");
  ASSERT_TRUE(move_bookmark(*store, "u0", std::string("c-a"), 3));
  EXPECT_EQ(group(*store, "c-a").back(), "u0@3");
}

TEST_F(BookmarkCommands, MoveMessagesInTheirOrder) {
  auto store = load_sample();
  const auto before = *store->snapshot();
  // Each call drops the fault reported before it, which fixes the order of the checks: both ids'
  // form, the category's existence, the bookmark's existence, then the position. With c-b empty, 0
  // is the only position left.
  EXPECT_EQ(error_of(move_bookmark(*store, "bad id", std::string("bad id"), 99)), "记录 ID 无效");
  EXPECT_EQ(error_of(move_bookmark(*store, "a0", std::string("bad id"), 99)), "记录 ID 无效");
  EXPECT_EQ(error_of(move_bookmark(*store, "missing", std::string("c-missing"), 99)),
            "找不到收藏分类");
  EXPECT_EQ(error_of(move_bookmark(*store, "missing", std::string("c-b"), 99)), "找不到收藏");
  EXPECT_EQ(error_of(move_bookmark(*store, "a0", std::string("c-b"), 1)),
            "收藏位置必须在 0 到 0 之间");
  EXPECT_EQ(*store->snapshot(), before);
}

TEST_F(BookmarkCommands, CreateCategoryAtAPlaceAndUniqueTitles) {
  auto store = load_sample();
  fixture.clock().set(1'700'000'000'999);
  auto created = create_bookmark_category(*store, "  新分类  ", 1);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ((*created)["title"], "新分类");
  EXPECT_EQ((*created)["position"], 1);
  EXPECT_EQ((*created)["createdAt"], 1'700'000'000'999u);
  const std::string id = (*created)["id"];
  EXPECT_TRUE(id.starts_with("c-1700000000999-"));
  EXPECT_EQ(category_order(*store),
            (std::vector<std::string>{"default-bookmarks@0", id + "@1", "c-a@2", "c-b@3"}));

  // Four categories exist by now, at 0 to 3, so 4 is the highest position allowed.
  auto last = create_bookmark_category(*store, "Last", 4);
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["position"], 4) << "the number of categories appends";
  auto first = create_bookmark_category(*store, "First", 0);
  ASSERT_TRUE(first) << "nothing keeps a new category from going before the built-in one";
  EXPECT_EQ(category_order(*store).front(), (*first)["id"].get<std::string>() + "@0");
  EXPECT_TRUE(create_bookmark_category(*store, "a", 0)) << "letter case differs from \"A\"";

  EXPECT_EQ(error_of(create_bookmark_category(*store, "A", 0)), "收藏分类名已存在");
  EXPECT_EQ(error_of(create_bookmark_category(*store, "  A ", 99)), "收藏分类名已存在")
      << "the title is checked before the position";
  // Three sample categories and the four created above make seven, so 7 would append and 8 is out
  // of range.
  EXPECT_EQ(error_of(create_bookmark_category(*store, "New", 8)), "收藏分类位置必须在 0 到 7 之间");
  EXPECT_EQ(error_of(create_bookmark_category(*store, "", 0)), "分类名长度必须为 1 到 64 个字符");
  // The literal is split because a hex escape takes as many hex digits as follow: "\x01b" would be
  // a single character.
  EXPECT_EQ(error_of(create_bookmark_category(*store, "a\x01" "b", 0)), "文本不能包含控制字符");
  // Still seven: none of the refused calls left a category behind.
  EXPECT_EQ(store->categories()->size(), 7u);
  EXPECT_EQ(*store->categories(), parse_app_data_document(fixture.file_bytes())->bookmark_categories);
}

TEST_F(BookmarkCommands, RenameCategory) {
  auto store = load_sample();
  auto renamed = rename_bookmark_category(*store, "c-a", " Renamed ");
  ASSERT_TRUE(renamed);
  // Only the title changes; position 1 and creation time 1000 are those of the sample.
  EXPECT_EQ(*renamed, to_json(BookmarkCategory{"c-a", "Renamed", 1, 1000}));
  EXPECT_TRUE(rename_bookmark_category(*store, "c-a", "Renamed")) << "its own title is allowed";

  EXPECT_EQ(error_of(rename_bookmark_category(*store, "bad id", "")), "记录 ID 无效");
  EXPECT_EQ(error_of(rename_bookmark_category(*store, "c-a", "")), "分类名长度必须为 1 到 64 个字符");
  // "B" is already taken as well, so this also shows that the built-in category is refused before
  // titles are compared.
  EXPECT_EQ(error_of(rename_bookmark_category(*store, "default-bookmarks", "B")), "默认收藏夹不可重命名");
  EXPECT_EQ(error_of(rename_bookmark_category(*store, "c-a", "B")), "收藏分类名已存在");
  EXPECT_EQ(error_of(rename_bookmark_category(*store, "c-missing", "B")), "收藏分类名已存在")
      << "the title is checked before existence";
  EXPECT_EQ(error_of(rename_bookmark_category(*store, "c-missing", "Z")), "找不到收藏分类");
}

TEST_F(BookmarkCommands, DeleteCategoryKeepsItsBookmarksAfterTheUncategorised) {
  auto store = load_sample();
  // Makes the group's order differ from stored order, so the result below shows that bookmarks are
  // taken over by position. They follow u0 at 0 and get 1, 2 and 3.
  ASSERT_TRUE(move_bookmark(*store, "a2", std::string("c-a"), 0));  // c-a: a2 a0 a1
  auto deleted = delete_bookmark_category(*store, "c-a");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(*deleted, Json(true));
  EXPECT_EQ(group(*store, std::nullopt),
            (std::vector<std::string>{"u0@0", "a2@1", "a0@2", "a1@3"}));
  EXPECT_EQ(category_order(*store), (std::vector<std::string>{"default-bookmarks@0", "c-b@1"}));
  EXPECT_EQ(*store->snapshot(), *parse_app_data_document(fixture.file_bytes()));

  // A category that is already gone is answered with false, not with an error.
  EXPECT_EQ(*delete_bookmark_category(*store, "c-a"), Json(false));
  EXPECT_EQ(error_of(delete_bookmark_category(*store, "bad id")), "记录 ID 无效");
}

TEST_F(BookmarkCommands, MoveCategoryRules) {
  auto store = load_sample();
  // Three categories exist, so 3 appends and the new one is the last in the list.
  ASSERT_TRUE(create_bookmark_category(*store, "C", 3));
  const std::string c_id = store->categories()->back().id;

  auto moved = move_bookmark_category(*store, c_id, 1);
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["position"], 1);
  EXPECT_EQ(category_order(*store),
            (std::vector<std::string>{"default-bookmarks@0", c_id + "@1", "c-a@2", "c-b@3"}));
  ASSERT_TRUE(move_bookmark_category(*store, c_id, 3));
  EXPECT_EQ(category_order(*store).back(), c_id + "@3");

  // The built-in category is first here, so position 0 is closed to others. With four categories
  // the highest valid position is 3, and 4 is refused. A missing category is reported before the
  // rule about the front.
  EXPECT_EQ(error_of(move_bookmark_category(*store, "c-a", 0)), "默认收藏夹必须保持在首位");
  EXPECT_EQ(error_of(move_bookmark_category(*store, "c-a", 4)), "收藏分类位置无效");
  EXPECT_EQ(error_of(move_bookmark_category(*store, "c-missing", 0)), "找不到收藏分类");
  EXPECT_EQ(error_of(move_bookmark_category(*store, "bad id", 0)), "记录 ID 无效");
  EXPECT_EQ(*store->categories(), parse_app_data_document(fixture.file_bytes())->bookmark_categories);
}

TEST_F(BookmarkCommands, MoveCategoryToTheFrontWhenTheBuiltInOneIsNotFirst) {
  auto store = load_sample();
  // Pushes the built-in category to position 1. The front is then no longer its place to lose, and
  // c-b may move to 0, which the store refuses while the built-in one is first.
  ASSERT_TRUE(create_bookmark_category(*store, "Front", 0));
  ASSERT_TRUE(move_bookmark_category(*store, "c-b", 0));
  EXPECT_EQ(category_order(*store).front(), "c-b@0");
}

TEST_F(BookmarkCommands, TheBuiltInCategoryCannotBeChangedEvenWhenAbsent) {
  // The empty document has no categories at all, so the refusals depend on the id alone and not on
  // finding a record.
  auto store = fixture.load(empty_document());
  testing::write_file(fixture.path(), "sentinel");
  EXPECT_EQ(error_of(rename_bookmark_category(*store, "default-bookmarks", "X")), "默认收藏夹不可重命名");
  EXPECT_EQ(error_of(delete_bookmark_category(*store, "default-bookmarks")), "默认收藏夹不可删除");
  EXPECT_EQ(error_of(move_bookmark_category(*store, "default-bookmarks", 1)), "默认收藏夹不可移动");
  EXPECT_EQ(fixture.file_bytes(), "sentinel");

  // The delete and move refusals come before the store's locks.
  store->break_write_lock_for_test();
  EXPECT_EQ(error_of(delete_bookmark_category(*store, "default-bookmarks")), "默认收藏夹不可删除");
  EXPECT_EQ(error_of(move_bookmark_category(*store, "default-bookmarks", 1)), "默认收藏夹不可移动");
  // Renaming takes the write lock before it looks at the id, so with the lock broken its message
  // differs from the other two.
  EXPECT_EQ(error_of(rename_bookmark_category(*store, "default-bookmarks", "X")), "应用数据写入锁不可用");
}

TEST_F(BookmarkCommands, ChangesRefusedByABrokenStoreChangeNothing) {
  auto store = load_sample();
  store->break_write_lock_for_test();
  EXPECT_EQ(error_of(rename_bookmark(*store, "a0", "x")), "应用数据写入锁不可用");
  // This page is not bookmarked yet, so the add has to go on to the write lock and fails there.
  EXPECT_EQ(error_of(add_current_bookmark(*store, page("https://n.example/", "N"))),
            "应用数据写入锁不可用");
  EXPECT_TRUE(add_current_bookmark(*store, page("https://a0.example/", "N")))
      << "an existing bookmark is found under the state lock alone";
}

}  // namespace
}  // namespace nimbra
