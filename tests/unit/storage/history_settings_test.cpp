#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_data_test_support.h"
#include "storage/history.h"
#include "storage/settings.h"
#include "support/diagnostics.h"

namespace nimbra {
namespace {

using testing::AppDataFixture;
using testing::empty_document;
using testing::history_json;

// Collects diagnostic lines for the life of the test.
class DiagnosticCapture {
 public:
  DiagnosticCapture() {
    previous_ = set_diagnostic_sink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~DiagnosticCapture() { set_diagnostic_sink(previous_); }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  DiagnosticSink previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class HistoryCommands : public ::testing::Test {
 protected:
  AppDataFixture fixture;
  DiagnosticCapture diagnostics;
};

TEST_F(HistoryCommands, EveryFinishedLoadIsANewEntryNewestFirst) {
  auto store = fixture.load(empty_document());
  for (int i = 0; i < 3; ++i) {
    fixture.clock().advance(10);
    store->record_visit(7, "HTTPS://A.EXAMPLE", "  Page A ");
  }
  auto history = *store->history();
  ASSERT_EQ(history.size(), 3u);
  for (const HistoryEntry& entry : history) {
    EXPECT_EQ(entry.url, "https://a.example/");
    EXPECT_EQ(entry.title, "Page A");
    EXPECT_TRUE(entry.id.starts_with("h-"));
  }
  EXPECT_GT(history[0].visited_at, history[1].visited_at);
  EXPECT_GT(history[1].visited_at, history[2].visited_at);
  EXPECT_EQ(fixture.file_json()["history"], to_json(history));
  EXPECT_EQ(*list_history(*store), to_json(history));
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(HistoryCommands, The501stVisitDropsTheOldest) {
  Json document = empty_document();
  for (int i = 0; i < 500; ++i) {
    document["history"].push_back(history_json("h-" + std::to_string(i), "https://old.example/",
                                               "Old " + std::to_string(i)));
  }
  auto store = fixture.load(document);
  store->record_visit(1, "https://new.example/", "New");
  auto history = *store->history();
  ASSERT_EQ(history.size(), 500u);
  EXPECT_EQ(history.front().title, "New");
  EXPECT_EQ(history.back().id, "h-498");
  EXPECT_EQ(fixture.file_json()["history"].size(), 500u);
}

TEST_F(HistoryCommands, AnUntitledPageIsRecordedUnderItsAddressAndGetsTheTitleLater) {
  auto store = fixture.load(empty_document());
  store->record_visit(1, "https://a.example/x", "older");
  store->record_visit(1, "https://a.example/x", "");
  EXPECT_EQ(store->history()->front().title, "https://a.example/x");

  store->update_visit_title("https://a.example/x", "  Real title ");
  auto history = *store->history();
  EXPECT_EQ(history[0].title, "Real title") << "the newest entry of that address";
  EXPECT_EQ(history[1].title, "older");
  fixture.timers().advance(kTitleWriteDelay);
  EXPECT_EQ(fixture.file_json()["history"][0]["title"], "Real title");
}

TEST_F(HistoryCommands, TitleUpdatesThatFindNothingOrFailChangeNothingSilently) {
  auto store = fixture.load(empty_document());
  store->record_visit(1, "https://a.example/", "A");
  const auto before = *store->snapshot();
  testing::write_file(fixture.path(), "sentinel");
  store->update_visit_title("https://other.example/", "B");
  store->update_visit_title("about:blank", "B");
  store->update_visit_title("https://a.example/", "a\x01");
  EXPECT_EQ(*store->snapshot(), before);
  EXPECT_EQ(fixture.file_bytes(), "sentinel");
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(HistoryCommands, AFailedRecordWritesOneDiagnosticLine) {
  auto store = fixture.load(empty_document());
  store->record_visit(12, "about:blank", "Blank");
  store->record_visit(13, "https://a.example/", "a\tb");
  fixture.block_writes();
  store->record_visit(14, "https://a.example/", "A");
  store->break_write_lock_for_test();
  store->record_visit(15, "https://a.example/", "A");

  auto lines = diagnostics.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "HISTORY_RECORD_ERROR id=12 error=仅支持 HTTP 或 HTTPS 网址");
  EXPECT_EQ(lines[1], "HISTORY_RECORD_ERROR id=13 error=文本不能包含控制字符");
  EXPECT_TRUE(lines[2].starts_with("HISTORY_RECORD_ERROR id=14 error=")) << lines[2];
  EXPECT_GT(lines[2].size(), std::string("HISTORY_RECORD_ERROR id=14 error=").size());
  EXPECT_EQ(lines[3], "HISTORY_RECORD_ERROR id=15 error=应用数据写入锁不可用");
  EXPECT_TRUE(store->history()->empty());
}

TEST_F(HistoryCommands, ClearingAnEmptyHistoryStillRewritesTheFile) {
  auto store = fixture.load(empty_document());
  store->record_visit(1, "https://a.example/", "A");
  auto cleared = clear_history(*store);
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(cleared->is_null());
  EXPECT_TRUE(store->history()->empty());
  EXPECT_TRUE(fixture.file_json()["history"].empty());

  testing::write_file(fixture.path(), "sentinel");
  ASSERT_TRUE(clear_history(*store));
  EXPECT_NE(fixture.file_bytes(), "sentinel");

  store->break_state_lock_for_test();
  EXPECT_EQ(clear_history(*store).error(), "应用数据不可用");
  EXPECT_EQ(list_history(*store).error(), "应用数据不可用");
}

// --- Settings ------------------------------------------------------------------------

TEST(SettingsCommands, EachSetterReplacesOneFieldAndAnswersTheWholeRecord) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());

  auto engine = set_search_engine(*store, SearchEngine::Google);
  ASSERT_TRUE(engine);
  EXPECT_EQ(*engine, to_json(AppSettings{SearchEngine::Google, "Command+Option+B",
                                         ThemePreference::System, true}));
  auto theme = set_theme_preference(*store, ThemePreference::Dark);
  ASSERT_TRUE(theme);
  EXPECT_EQ((*theme)["themePreference"], "dark");
  EXPECT_EQ((*theme)["searchEngine"], "google");
  auto keep = set_keep_running_after_last_window(*store, false);
  ASSERT_TRUE(keep);
  EXPECT_EQ((*keep)["keepRunningAfterLastWindow"], false);
  EXPECT_EQ(*get_app_settings(*store), *keep);
  EXPECT_EQ(fixture.file_json()["settings"], *keep);

  // Still so after a restart.
  EXPECT_EQ(*fixture.load()->settings(),
            (AppSettings{SearchEngine::Google, "Command+Option+B", ThemePreference::Dark, false}));

  testing::write_file(fixture.path(), "sentinel");
  ASSERT_TRUE(set_search_engine(*store, SearchEngine::Google));
  EXPECT_NE(fixture.file_bytes(), "sentinel") << "written also when the value is the same";
}

TEST(SettingsCommands, StoreErrorsLeaveTheSettingsUnchanged) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());
  fixture.block_writes();
  EXPECT_FALSE(set_theme_preference(*store, ThemePreference::Light));
  EXPECT_FALSE(set_keep_running_after_last_window(*store, false));
  EXPECT_EQ(*store->settings(), AppSettings{});
  store->break_state_lock_for_test();
  EXPECT_EQ(get_app_settings(*store).error(), "应用数据不可用");
  EXPECT_EQ(set_search_engine(*store, SearchEngine::Bing).error(), "应用数据不可用");
}

TEST(SettingsCommands, SetShortcutStoresTheTrimmedTextOrRefusesIt) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());
  auto stored = store->set_shortcut("  Control+Shift+K ");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->shortcut, "Control+Shift+K");
  EXPECT_EQ(fixture.file_json()["settings"]["shortcut"], "Control+Shift+K");

  EXPECT_EQ(store->set_shortcut(std::string(129, 'a')).error(), "快捷键长度必须为 1 到 128 个字符");
  EXPECT_EQ(store->set_shortcut(" ").error(), "快捷键长度必须为 1 到 128 个字符");
  EXPECT_EQ(store->set_shortcut("A+\x7F").error(), "快捷键不能包含控制字符");
  EXPECT_EQ(store->settings()->shortcut, "Control+Shift+K");
}

}  // namespace
}  // namespace nimbra
