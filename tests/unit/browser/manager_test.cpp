/*
 * Exercises the browser window registry on one thread, from label text and identifier allocation
 * to whole window lifetimes. A window passes through reserve, register_browser and unregister, and
 * the tests check what each later call reports at each stage, including the exact error text.
 * Allocation is separate from reservation: a number is handed out first and takes up a place only
 * when reserved. The last tests resolve a caller's label back to its window, which depends on both
 * the spelling of the label and the labels stored in the record.
 */
#include "registry/manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbra {
namespace {

// This is 2^53 - 1, the largest value up to which a double represents each integer exactly.
// Allocation ends here, and reserve refuses the next number up.
constexpr BrowserId kLastId = 9007199254740991ULL;

// Reserves and registers `id` as a new window would.
void open_window(BrowserManager& manager, BrowserId id, std::string url = "https://a.example/") {
  auto labels = manager.reserve(id);
  // A fatal assertion in a helper returns from the helper only. The calling test is marked as
  // failed but carries on, so its later checks may fail as well.
  ASSERT_TRUE(labels) << labels.error();
  ASSERT_TRUE(manager.register_browser(*labels, std::move(url)));
}

TEST(BrowserLabels, AreDerivedFromTheIdentifierInPlainDecimal) {
  const BrowserLabels labels = labels_for(7);
  EXPECT_EQ(labels.window_label, "browser-window-7");
  EXPECT_EQ(labels.toolbar_label, "browser-toolbar-7");
  EXPECT_EQ(labels.content_label, "browser-content-7");
  EXPECT_EQ(labels.west_label, "browser-resize-west-7");
  EXPECT_EQ(labels.east_label, "browser-resize-east-7");
  EXPECT_EQ(labels.south_label, "browser-resize-south-7");
  EXPECT_EQ(labels.id, 7u);
  EXPECT_EQ(labels_for(kLastId).content_label, "browser-content-9007199254740991");
}

// This parser is more lenient than the label resolvers: it reads 07 and +7 as 7, while the
// resolver tests further down refuse browser-toolbar-05 and browser-toolbar-+5. Callers that need
// one spelling per window cannot rely on the parser alone.
TEST(BrowserLabels, LabelNumbersAreDigitsWithAtMostOneLeadingPlusAndNoOverflow) {
  struct Case {
    std::string_view text;
    std::optional<uint64_t> expected;
  };
  // The bounds are those of uint64_t and not of an identifier: 18446744073709551615 still parses,
  // and one more gives no value instead of wrapping to 0.
  const Case cases[] = {
      {"7", 7},
      {"+7", 7},
      {"07", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++7", std::nullopt},
      {"-7", std::nullopt},
      {" 7", std::nullopt},
      {"7a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_label_number(c.text), c.expected) << c.text;
}

TEST(BrowserManager, AllocatesIdentifiersFromOneAndNeverReusesThem) {
  BrowserManager manager;
  EXPECT_EQ(manager.allocate_id(), 1u);
  EXPECT_EQ(manager.allocate_id(), 2u);
  open_window(manager, 2);
  // Closing window 2 frees its place but not its number, so the next allocation gives 3.
  manager.unregister(2);
  EXPECT_EQ(manager.allocate_id(), 3u);
}

TEST(BrowserManager, RestoredIdentifiersThreeAndEightMakeTheNextNine) {
  BrowserManager manager;
  for (BrowserId id : {3u, 8u}) {
    // The argument is the identifier already in use, not the next one to give out: raising to 3
    // and then to 8 makes 9 next.
    manager.raise_next_id(id);
    open_window(manager, id);
  }
  manager.raise_next_id(5);  // never lowers
  EXPECT_EQ(manager.allocate_id(), 9u);
}

TEST(BrowserManager, IdentifiersRunOutAfterTheLargestExactJsonInteger) {
  BrowserManager manager;
  // This leaves exactly one number to hand out, kLastId itself.
  manager.raise_next_id(kLastId - 1);
  EXPECT_EQ(manager.allocate_id(), kLastId);
  // The second attempt shows that exhaustion lasts: a failed allocation must not move the counter
  // on or start it again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto exhausted = manager.allocate_id();
    ASSERT_FALSE(exhausted);
    EXPECT_EQ(exhausted.error(), "浏览窗口 ID 已用尽");
  }
  manager.raise_next_id(UINT64_MAX);  // saturates instead of wrapping to 0
  EXPECT_FALSE(manager.allocate_id());
}

TEST(BrowserManager, ReserveChecksTheIdentifierTheLimitAndOccupancyInThatOrder) {
  BrowserManager manager;
  // These are the nearest values outside the valid range, which runs from 1 to kLastId inclusive.
  for (BrowserId bad : {BrowserId{0}, kLastId + 1}) {
    auto refused = manager.reserve(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "浏览窗口 ID 无效");
  }
  // This reservation is never registered, so the loop below meets both kinds of occupancy: window
  // 1 is open and kLastId is merely reserved. With two places taken out of five, the limit cannot
  // be what refuses them.
  auto largest = manager.reserve(kLastId);
  ASSERT_TRUE(largest);
  EXPECT_EQ(*largest, labels_for(kLastId));

  open_window(manager, 1);
  for (BrowserId taken : {BrowserId{1}, kLastId}) {
    auto refused = manager.reserve(taken);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "浏览窗口 ID 已被占用");
  }
}

// Open windows and pending reservations draw on the same five places, so a caller whose window
// fails to build has to unregister the identifier, or the place stays taken.
TEST(BrowserManager, AtMostFiveWindowsExistOrAreBeingBuilt) {
  BrowserManager manager;
  open_window(manager, 1);
  open_window(manager, 2);
  open_window(manager, 3);
  // Three open windows and these two reservations make five, which is why 6 is refused next.
  ASSERT_TRUE(manager.reserve(4));  // reservations count toward the limit
  ASSERT_TRUE(manager.reserve(5));

  auto refused = manager.reserve(6);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "最多只能同时打开 5 个浏览窗口");
  // At the limit the limit is reported even for an identifier that is already held.
  EXPECT_EQ(manager.reserve(1).error(), "最多只能同时打开 5 个浏览窗口");

  manager.unregister(4);  // a failed build releases its reservation
  // Identifier 6 takes the place that 4 gave up, so the count is back at five and 7 has to wait
  // until window 2 closes.
  EXPECT_TRUE(manager.reserve(6));
  EXPECT_FALSE(manager.reserve(7));
  manager.unregister(2);  // a closed window makes room
  EXPECT_TRUE(manager.reserve(7));
}

TEST(BrowserManager, RegisterNeedsAReservationAndStartsAFreshRecord) {
  BrowserManager manager;
  // labels_for only derives names and reserves nothing, so registration finds no reservation and
  // leaves no record behind.
  auto missing = manager.register_browser(labels_for(4), "https://a.example/");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "浏览窗口预留记录不存在");
  EXPECT_EQ(manager.labels_of(4).error(), "浏览窗口已关闭或未注册");

  open_window(manager, 4, "https://start.example/");
  // Registering uses up the reservation, so a second attempt gets the same error as one that never
  // reserved. The record must keep the first address, which the check of url below confirms.
  auto registered_twice = manager.register_browser(labels_for(4), "https://b.example/");
  ASSERT_FALSE(registered_twice);
  EXPECT_EQ(registered_twice.error(), "浏览窗口预留记录不存在");

  // The callback's own return value comes back inside the result, so success of the call and the
  // outcome of the checks are asserted separately.
  auto fresh = manager.with_record(4, [](BrowserRecord* record) {
    EXPECT_NE(record, nullptr);
    return record && !record->pending_load && record->recent_starts.empty() &&
           record->url == "https://start.example/" && record->title.empty() &&
           record->load_generation == 0 && !record->loading && !record->toolbar_expanded &&
           record->labels == labels_for(4);
  });
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(*fresh);
}

TEST(BrowserManager, ClosedWindowsReportTheirMessages) {
  BrowserManager manager;
  open_window(manager, 3, "https://three.example/");
  // A title is written through with_record because registration takes only labels and an address.
  ASSERT_TRUE(manager.with_record(3, [](BrowserRecord* record) { record->title = "Three"; }));

  EXPECT_EQ(manager.labels_of(3), labels_for(3));
  EXPECT_EQ(manager.url_and_title(3),
            (std::pair<std::string, std::string>{"https://three.example/", "Three"}));
  EXPECT_EQ(manager.toolbar_expanded(3), false);
  ASSERT_TRUE(manager.set_toolbar_expanded(3, true));
  EXPECT_EQ(manager.toolbar_expanded(3), true);

  manager.unregister(3);
  manager.unregister(3);   // absent: ignored
  manager.unregister(42);  // never known: ignored
  EXPECT_EQ(manager.labels_of(3).error(), "浏览窗口已关闭或未注册");
  EXPECT_EQ(manager.url_and_title(3).error(), "浏览窗口已关闭");
  EXPECT_EQ(manager.toolbar_expanded(3).error(), "浏览窗口已关闭");
  EXPECT_EQ(manager.set_toolbar_expanded(3, false).error(), "浏览窗口已关闭");
  // A missing window is no error for with_record: the callback still runs, with a null pointer,
  // and its value is returned. Callbacks therefore have to test the pointer before using it.
  auto no_record = manager.with_record(3, [](BrowserRecord* record) { return record == nullptr; });
  EXPECT_EQ(no_record, true);
}

TEST(BrowserManager, SnapshotListsWindowsByAscendingIdentifier) {
  BrowserManager manager;
  // The windows are opened out of order so that the ascending list cannot simply reflect the order
  // of opening.
  for (BrowserId id : {7u, 2u, 5u}) open_window(manager, id, "https://" + std::to_string(id) + ".example/");
  ASSERT_TRUE(manager.reserve(1));  // being built: not listed
  auto listed = manager.snapshot();
  ASSERT_TRUE(listed);
  std::vector<BrowserId> ids;
  for (const BrowserSummary& summary : *listed) ids.push_back(summary.labels.id);
  EXPECT_EQ(ids, (std::vector<BrowserId>{2, 5, 7}));
  EXPECT_EQ(listed->front(), (BrowserSummary{labels_for(2), "https://2.example/", ""}));
}

TEST(BrowserManager, RecentStartsKeepTheLast32) {
  RecentStarts starts;
  // The 33rd push finds 32 entries and drops the oldest, so generation 1 is gone and generation 2
  // is at the front.
  for (uint64_t generation = 1; generation <= 33; ++generation) {
    starts.push({"https://a.example/" + std::to_string(generation), generation});
  }
  EXPECT_EQ(starts.size(), 32u);
  EXPECT_EQ(starts.begin()->generation, 2u);
  // A search without a match removes nothing, while the next one takes its entry out, so the size
  // goes from 32 to 31.
  EXPECT_FALSE(starts.take_first_with_url("https://a.example/1"));
  EXPECT_EQ(starts.take_first_with_url("https://a.example/33"),
            (LoadStart{"https://a.example/33", 33}));
  EXPECT_EQ(starts.size(), 31u);
}

TEST(BrowserManager, ABrokenRegistryRefusesEverythingAndUnregisterStaysSilent) {
  BrowserManager manager;
  // Window 1 is opened before the break, so the refusals for it below come from the broken state
  // and not from a missing window.
  open_window(manager, 1);
  manager.break_for_test();
  const std::string broken = "浏览窗口注册表不可用";
  EXPECT_EQ(manager.reserve(2).error(), broken);
  // Identifier 2 has no reservation, yet the broken registry is what gets reported, so that
  // condition takes precedence.
  EXPECT_EQ(manager.register_browser(labels_for(2), "https://a.example/").error(), broken);
  EXPECT_EQ(manager.labels_of(1).error(), broken);
  EXPECT_EQ(manager.url_and_title(1).error(), broken);
  EXPECT_EQ(manager.toolbar_expanded(1).error(), broken);
  EXPECT_EQ(manager.set_toolbar_expanded(1, true).error(), broken);
  EXPECT_EQ(manager.snapshot().error(), broken);
  EXPECT_EQ(manager.resolve_toolbar_label("browser-toolbar-1").error(), broken);
  EXPECT_EQ(manager.resolve_resize_label("browser-resize-west-1").error(), broken);
  bool ran = false;
  EXPECT_EQ(manager.with_record(1, [&](BrowserRecord*) { ran = true; }).error(), broken);
  // Unlike a closed window, where the callback runs with a null pointer, a broken registry must
  // not run it at all.
  EXPECT_FALSE(ran);
  manager.unregister(1);
  // A malformed label is refused before the lock is needed; identifiers need no lock.
  EXPECT_EQ(manager.resolve_toolbar_label("main").error(), "命令只能由浏览器工具栏调用");
  EXPECT_TRUE(manager.allocate_id());
}

TEST(BrowserManager, AnExceptionInsideWithRecordBreaksTheRegistry) {
  BrowserManager manager;
  open_window(manager, 1);
  // The exception does not reach the caller; it comes back as the ordinary error for an unusable
  // registry.
  auto thrown = manager.with_record(1, [](BrowserRecord*) -> int { throw std::bad_alloc(); });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error(), "浏览窗口注册表不可用");
  // The damage is not limited to the failed call: window 1 was registered properly, yet later
  // lookups are refused as well.
  EXPECT_EQ(manager.labels_of(1).error(), "浏览窗口注册表不可用");
}

// Both views point at string literals in the tables below, which outlive the cases.
struct ResolveCase {
  std::string_view label;
  std::string_view error;  // empty: resolves to window 5
};

// Sets up one healthy window, 5, and one inconsistent record, 90, so that a single table can cover
// success, a bad label, a closed window and a mismatch.
class ResolveLabel : public ::testing::Test {
 protected:
  void SetUp() override {
    open_window(manager_, 5);
    // Window 90's record carries other labels, as a mismatched registration would.
    ASSERT_TRUE(manager_.reserve(90));
    // The record is filed under 90 but names the toolbar and border of 91. A call from
    // browser-toolbar-90 therefore finds a record whose own toolbar label differs, which must be
    // reported as a mismatch and not accepted.
    BrowserLabels odd = labels_for(90);
    odd.toolbar_label = labels_for(91).toolbar_label;
    odd.west_label = odd.east_label = odd.south_label = labels_for(91).west_label;
    ASSERT_TRUE(manager_.register_browser(odd, "https://odd.example/"));
  }

  // The resolver is passed as a pointer to a const member function, so one loop serves all three
  // of them.
  void check(const std::vector<ResolveCase>& cases,
             Result<BrowserLabels> (BrowserManager::*resolve)(std::string_view) const) {
    for (const ResolveCase& c : cases) {
      auto resolved = (manager_.*resolve)(c.label);
      if (c.error.empty()) {
        ASSERT_TRUE(resolved) << c.label << ": " << resolved.error();
        EXPECT_EQ(*resolved, labels_for(5)) << c.label;
      } else {
        ASSERT_FALSE(resolved) << c.label;
        EXPECT_EQ(resolved.error(), c.error) << c.label;
      }
    }
  }

  BrowserManager manager_;
};

// The errors separate two stages. A label with the wrong prefix, another spelling of the number or
// a number out of range is not a toolbar at all: 9007199254740992 is one above the largest
// identifier. A proper label such as browser-toolbar-9007199254740991 gets as far as the lookup
// and is reported as closed.
TEST_F(ResolveLabel, ToolbarCallers) {
  const std::string_view not_toolbar = "命令只能由浏览器工具栏调用";
  check({{"browser-toolbar-5", ""},
         {"browser-toolbar-05", not_toolbar},
         {"browser-toolbar-+5", not_toolbar},
         {"browser-toolbar-", not_toolbar},
         {"browser-toolbar-0", not_toolbar},
         {"browser-toolbar-9007199254740992", not_toolbar},
         {"browser-toolbar-99999999999999999999", not_toolbar},
         {"browser-toolbar-5 ", not_toolbar},
         {"browser-toolbar--5", not_toolbar},
         {"browser-window-5", not_toolbar},
         {"browser-resize-west-5", not_toolbar},
         {"main", not_toolbar},
         {"", not_toolbar},
         {"browser-toolbar-6", "浏览窗口已关闭或未注册"},
         {"browser-toolbar-9007199254740991", "浏览窗口已关闭或未注册"},
         {"browser-toolbar-90", "工具栏与浏览窗口注册信息不匹配"}},
        &BrowserManager::resolve_toolbar_label);
}

// West, east and south resolve to the same full set of labels, so the caller does not learn from
// the result which border was used. North is refused because a window has no such border label.
TEST_F(ResolveLabel, ResizeBorderCallers) {
  const std::string_view not_border = "命令只能由窗口缩放边框调用";
  check({{"browser-resize-west-5", ""},
         {"browser-resize-east-5", ""},
         {"browser-resize-south-5", ""},
         {"browser-resize-north-5", not_border},
         {"browser-resize-south-05", not_border},
         {"browser-resize-south-+5", not_border},
         {"browser-resize-south-", not_border},
         {"browser-resize-5", not_border},
         {"browser-resize-south-0", not_border},
         {"browser-resize-south-9007199254740992", not_border},
         {"browser-toolbar-5", not_border},
         {"settings", not_border},
         {"browser-resize-east-6", "浏览窗口已关闭或未注册"},
         {"browser-resize-east-90", "缩放边框与浏览窗口注册信息不匹配"}},
        &BrowserManager::resolve_resize_label);
}

// The combined resolver hides the toolbar's own error: browser-toolbar-6 alone would be reported
// as closed, but here the border rule's message replaces it.
TEST_F(ResolveLabel, ToolbarOrBorderCallersReportTheBorderRuleWhenBothFail) {
  check({{"browser-toolbar-5", ""},
         {"browser-resize-south-5", ""},
         {"main", "命令只能由窗口缩放边框调用"},
         {"browser-toolbar-6", "命令只能由窗口缩放边框调用"}},
        &BrowserManager::resolve_toolbar_or_resize_label);
}

}  // namespace
}  // namespace nimbra
