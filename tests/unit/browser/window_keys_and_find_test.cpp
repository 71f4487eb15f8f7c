// A window's own keys reach its toolbar, and the find bar's commands reach its page.
#include <optional>
#include <string>

#include "browser/find_commands.h"
#include "browser/navigation.h"
#include "browser/window_keys.h"
#include "browser_window_fixture.h"

namespace nimbra {
namespace {

using testing::BrowserWindowTest;

class WindowKeyDeliveryTest : public BrowserWindowTest {};

// Find and focus-address lead to typing in the toolbar, so they move the keyboard there; close and
// zoom-in must leave it where it is.
TEST_F(WindowKeyDeliveryTest, AKeyIsToldToTheToolbarWhichGetsTheKeyboardOnlyToTypeIntoIt) {
  const BrowserLabels labels = open();
  auto toolbar = toolbar_of(labels);
  struct KeyCase {
    WindowKeyAction action;
    const char* told;
    bool focuses_toolbar;
  };
  const KeyCase cases[] = {
      {WindowKeyAction::find, "\"action\":\"find\"", true},
      {WindowKeyAction::focus_address, "\"action\":\"focus-address\"", true},
      {WindowKeyAction::close, "\"action\":\"close\"", false},
      {WindowKeyAction::zoom_in, "\"action\":\"zoom-in\"", false},
  };
  for (const KeyCase& c : cases) {
    // All cases share one window and its counters keep growing, so each case compares with the
    // counts taken just before its key.
    const int focused_before = toolbar->focus_calls();
    const size_t scripts_before = toolbar->scripts().size();
    ASSERT_TRUE(window_of(labels)->fire_key_action(c.action)) << "browser windows take their keys";
    const auto scripts = toolbar->scripts();
    // Stops here unless exactly one script was added, so that the last script read below is the
    // one for this key.
    ASSERT_EQ(scripts.size(), scripts_before + 1) << c.told;
    EXPECT_NE(scripts.back().find("nimbra:window-key"), std::string::npos) << scripts.back();
    EXPECT_NE(scripts.back().find(c.told), std::string::npos) << scripts.back();
    EXPECT_NE(scripts.back().find("\"browserId\":" + std::to_string(labels.id)), std::string::npos) << scripts.back();
    EXPECT_EQ(toolbar->focus_calls(), focused_before + (c.focuses_toolbar ? 1 : 0)) << c.told;
  }
  // The window itself does nothing of what the key means: closing is the toolbar's, by its
  // close button's command.
  EXPECT_TRUE(window_of(labels)->exists());
}

TEST_F(WindowKeyDeliveryTest, AWindowWhoseToolbarIsGoneIgnoresItsKeys) {
  const BrowserLabels labels = open();
  ASSERT_TRUE(toolbar_of(labels)->close());
  // The window still reports the key as taken although there is no toolbar to tell.
  EXPECT_TRUE(window_of(labels)->fire_key_action(WindowKeyAction::find));
  EXPECT_TRUE(window_of(labels)->exists());
}

class FindCommandsTest : public BrowserWindowTest {
 protected:
  // Turns the callback into a return value. The callback writes to a local variable, so it has to
  // run before find_in_browser_page returns; if it has not, the result is "no answer", distinct
  // from any error of the command.
  Result<Json> find(const BrowserLabels& labels, std::string text, bool backwards = false) {
    std::optional<Result<Json>> answer;
    find_in_browser_page(services, labels, std::move(text), backwards, [&](Result<Json> given) { answer = given; });
    if (!answer) return fail("no answer");
    return *answer;
  }
  // Positions count from 1, and 0 of 0 stands for no match.
  static Json matches(uint32_t current, uint32_t total) { return Json{{"current", current}, {"total", total}}; }
};

TEST_F(FindCommandsTest, StepsThroughThePagesMatchesAndAnEmptyTextEndsTheSearch) {
  const BrowserLabels labels = open();
  auto page = content_of(labels);
  page->set_page_text("The tide comes in; the TIDE goes out.");
  // Case is ignored, so "tide" and "TIDE" make two matches. Repeating the same text steps on from
  // 1 to 2, and searching backwards returns to 1. A failed search turns into a null Json here,
  // which equals no expected value.
  EXPECT_EQ(find(labels, "tide").value_or(Json()), matches(1, 2));
  EXPECT_EQ(find(labels, "tide").value_or(Json()), matches(2, 2));
  EXPECT_EQ(find(labels, "tide", true).value_or(Json()), matches(1, 2));
  EXPECT_TRUE(page->highlighting());
  EXPECT_EQ(find(labels, "tides").value_or(Json()), matches(0, 0));
  // An empty text is no error: it answers 0 of 0 and removes the highlighting.
  EXPECT_EQ(find(labels, "").value_or(Json()), matches(0, 0));
  EXPECT_FALSE(page->highlighting());

  // Starts a new search, leaving it at match 1, so that there is one to stop. Had it survived the
  // stop, the last search below would step to match 2.
  EXPECT_EQ(find(labels, "tide").value_or(Json()), matches(1, 2));
  const int focused_before = page->focus_calls();
  auto stopped = stop_finding_in_browser_page(services, labels);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_FALSE(page->highlighting());
  EXPECT_EQ(page->focus_calls(), focused_before + 1) << "the page has the keyboard back";
  EXPECT_EQ(find(labels, "tide").value_or(Json()), matches(1, 2)) << "a search after the end starts from the top";
}

TEST_F(FindCommandsTest, AGonePageAnswersWithItsText) {
  const BrowserLabels labels = open();
  ASSERT_TRUE(content_of(labels)->close());
  // The empty text is tried too, because ending a search also needs the page and must not answer 0
  // of 0 without one.
  for (const char* text : {"tide", ""}) {
    auto answer = find(labels, text);
    ASSERT_FALSE(answer) << text;
    EXPECT_EQ(answer.error(), kContentWebViewGoneMessage);
  }
  auto stopped = stop_finding_in_browser_page(services, labels);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), kContentWebViewGoneMessage);
}

}  // namespace
}  // namespace nimbra
