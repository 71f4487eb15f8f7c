/*
 * Closes windows one at a time or all together and checks that the shell, the registry,
 * window-state.json and the log agree afterwards. The cases rest on one order: the window's entry
 * is taken out of the file first, then the native window is torn down, and a failed teardown puts
 * the entry back. Once mark_exiting() was called the entry is left alone. Each test starts from a
 * fresh fixture, so its first window has id 1.
 */
#include "browser/close_operation.h"

#include <gtest/gtest.h>

#include "browser_window_fixture.h"

namespace nimbra {
namespace {

using testing::BrowserWindowTest;

struct CloseTest : BrowserWindowTest {
  bool is_open(const BrowserLabels& labels) { return shell.window(labels.window_label) != nullptr; }
};

TEST_F(CloseTest, ClosingForgetsTheWindowEverywhereAfterPausingItsMedia) {
  BrowserLabels labels = open();
  // Taken before the close, because the lookup goes by label and the pause count is read once the
  // view is gone.
  auto content = content_of(labels);
  ASSERT_EQ(*close_browser(services, labels), Json(nullptr));
  EXPECT_EQ(content->pause_media_calls(), 1);
  EXPECT_FALSE(is_open(labels));
  for (const std::string* child : {&labels.content_label, &labels.toolbar_label, &labels.west_label,
                                   &labels.east_label, &labels.south_label}) {
    EXPECT_EQ(shell.web_view(*child), nullptr) << *child;
  }
  EXPECT_FALSE(window_state->get(labels.id));
  EXPECT_EQ(testing::read_file(window_state->path()), R"({"version":1,"windows":[]})");
  EXPECT_TRUE(browsers.snapshot()->empty());
  EXPECT_FALSE(visibility.armed(labels.id));
  EXPECT_TRUE(diagnostics.lines().empty()) << "views that went with their window are no failure";
}

TEST_F(CloseTest, AnUnknownWindowOrOneWithoutEntryIsRefusedUntouched) {
  EXPECT_EQ(close_browser_window(services, 42).error(), "浏览窗口已关闭或未注册");

  BrowserLabels labels = open();
  // Only the stored entry goes; registry and native window stay. The close has to stop before it
  // touches the page, which the zero pause count below shows.
  ASSERT_TRUE(window_state->remove(labels.id));
  EXPECT_EQ(close_browser_window(services, labels.id).error(), "找不到窗口状态");
  EXPECT_TRUE(is_open(labels));
  EXPECT_EQ(content_of(labels)->pause_media_calls(), 0);
}

TEST_F(CloseTest, AWindowWhoseEntryCannotBeWrittenAwayStaysOpen) {
  BrowserLabels labels = open();
  make_window_state_writes_fail();
  EXPECT_EQ(close_browser_window(services, labels.id).error(), "无法保存“window-state.json”：同名的文件夹占用了这个位置");
  EXPECT_TRUE(is_open(labels));
  EXPECT_TRUE(window_state->get(labels.id));
  EXPECT_TRUE(browsers.labels_of(labels.id));
}

TEST_F(CloseTest, WhileQuittingTheEntryStaysForTheNextStart) {
  BrowserLabels labels = open();
  window_state->mark_exiting();
  ASSERT_TRUE(close_browser_window(services, labels.id));
  EXPECT_FALSE(is_open(labels));
  EXPECT_TRUE(window_state->get(labels.id));
}

TEST_F(CloseTest, AFailedTeardownPutsTheEntryBack) {
  BrowserLabels labels = open();
  window_of(labels)->fail_operation("destroy", "销毁失败");
  EXPECT_EQ(close_browser_window(services, labels.id).error(), "销毁失败");
  EXPECT_TRUE(window_state->get(labels.id));
  // Read from the file and not just from memory, since the entry had been written away before the
  // teardown failed.
  EXPECT_NE(testing::read_file(window_state->path()).find("\"id\":1"), std::string::npos)
      << "the entry is back in the file";
  EXPECT_TRUE(browsers.labels_of(labels.id));

  // The native window vanished behind the registry's back.
  window_of(labels)->clear_failure("destroy");
  // With no event handlers left, the destroy below is reported to nobody and the registry goes on
  // listing a window the shell no longer has.
  window_of(labels)->set_events({});
  ASSERT_TRUE(window_of(labels)->destroy());
  EXPECT_EQ(close_browser_window(services, labels.id).error(), "当前浏览窗口已关闭");
  EXPECT_TRUE(window_state->get(labels.id));

  // ... and the file cannot take the entry back either (while quitting nothing is
  // written before the teardown).
  window_state->mark_exiting();
  // Without the exit mark the blocked file would refuse the close at its first step, and neither
  // teardown nor restore would be reached.
  make_window_state_writes_fail();
  EXPECT_EQ(close_browser_window(services, labels.id).error(),
            "关闭窗口失败：当前浏览窗口已关闭；恢复窗口记录失败：无法保存“window-state.json”：同名的文件夹占用了这个位置");
}

TEST_F(CloseTest, ClosingAllGoesInIdOrderAndStopsAtTheFirstFailure) {
  BrowserLabels first = open(), second = open(), third = open();
  window_of(second)->fail_operation("destroy", "销毁失败");
  EXPECT_EQ(close_all_browser_windows(services).error(), "销毁失败");
  EXPECT_FALSE(is_open(first));
  EXPECT_TRUE(is_open(second));
  EXPECT_TRUE(is_open(third)) << "the windows after the failing one stay open";

  window_of(second)->clear_failure("destroy");
  // A second run takes up what the first left: window 1 is gone already, 2 and 3 close now.
  ASSERT_EQ(*close_all_browser_windows(services), Json(nullptr));
  EXPECT_TRUE(shell.windows().empty());
  EXPECT_TRUE(window_state->entries()->empty());
}

TEST_F(CloseTest, AChildThatCannotBeClosedIsLoggedAndDoesNotStopTheClose) {
  BrowserLabels labels = open();
  // A border that is not part of the native window any more outlives the teardown.
  auto border = shell.fake_web_view(labels.west_label);
  ASSERT_TRUE(border->close());
  // The same label under another parent: destroying the window does not take this view along, so
  // the close meets it afterwards and fails on it.
  auto loose = shell.add_web_view("elsewhere", {.label = labels.west_label});
  loose->fail_operation("close", "关闭失败");
  ASSERT_TRUE(close_browser_window(services, labels.id));
  EXPECT_FALSE(is_open(labels));
  EXPECT_EQ(diagnostics.lines(),
            (std::vector<std::string>{"BROWSER_CHILD_CLOSE_ERROR id=1 label=browser-resize-west-1 error=关闭失败"}));
}

}  // namespace
}  // namespace nimbra
