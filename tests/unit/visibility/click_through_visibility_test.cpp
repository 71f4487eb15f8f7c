// A click-through window and the visibility controller: the pointer is never in it, so it
// never hides on leave; every explicit show and the shortcut give it the pointer back.
#include <gtest/gtest.h>

#include <vector>

#include "visibility_harness.h"

namespace nimbra {
namespace {

using testing::VisibilityHarness;

class ClickThroughVisibilityTest : public ::testing::Test, public VisibilityHarness {
 protected:
  ClickThroughVisibilityTest() {
    // The application's hook: the option off, as the window's own record would have it.
    VisibilityDependencies deps = visibility->dependencies();
    deps.release_click_through = [this](BrowserId id) -> Status {
      released.push_back(id);
      if (release_result) visibility->set_click_through(id, false);
      return release_result;
    };
    visibility = std::make_unique<VisibilityController>(std::move(deps));
  }

  std::vector<BrowserId> released;
  Status release_result{};
};

TEST_F(ClickThroughVisibilityTest, NeverHidesOnLeaveWhilePointerInputPassesThrough) {
  auto window = open(1, HideMode::leave);
  visibility->set_click_through(1, true);
  for (int round = 0; round < 3; ++round) {
    pointer_inside();
    pass();
    pointer_outside();
    pass();
  }
  EXPECT_TRUE(window->visible());
  EXPECT_EQ(visibility->armed(1), false) << "the pointer is never in it";

  // Given the pointer back, the window hides on leave again once the pointer was in.
  visibility->set_click_through(1, false);
  pointer_outside();
  pass(2);
  EXPECT_TRUE(window->visible());
  pointer_inside();
  pass();
  pointer_outside();
  pass();
  EXPECT_FALSE(window->visible());
}

TEST_F(ClickThroughVisibilityTest, EveryExplicitShowGivesThePointerBack) {
  struct Case {
    const char* how;
    std::function<Status()> show;
  };
  auto window = open(1);
  open(2);
  const Case cases[] = {
      {"show one", [&] { return visibility->show_browser(1, window); }},
      {"show all (tray, launcher)", [&] { return visibility->show_all_browsers(); }},
      {"show target (second launch)", [&] { return visibility->show_target_browser(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    released.clear();
    visibility->set_last_focused_id(1);
    visibility->set_click_through(1, true);
    ASSERT_TRUE(window->hide());
    ASSERT_TRUE(c.show());
    EXPECT_TRUE(window->visible());
    EXPECT_EQ(released, std::vector<BrowserId>{1}) << "only the click-through window";
    EXPECT_FALSE(visibility->click_through(1));
  }
}

TEST_F(ClickThroughVisibilityTest, TheShortcutGivesThePointerBackInsteadOfHiding) {
  auto window = open(1);
  window->set_space_state({true, true});
  shell.set_pointer({800, 800});
  visibility->set_click_through(1, true);
  // In plain view, which would hide a window that takes clicks.
  ASSERT_TRUE(visibility->toggle_target_browser());
  EXPECT_TRUE(window->visible());
  EXPECT_EQ(released, std::vector<BrowserId>{1});
  EXPECT_FALSE(visibility->click_through(1));
  // The next press toggles as always.
  ASSERT_TRUE(visibility->toggle_target_browser());
  EXPECT_FALSE(window->visible());
}

TEST_F(ClickThroughVisibilityTest, AShowThatCannotGiveThePointerBackFails) {
  auto window = open(1);
  ASSERT_TRUE(window->hide());
  visibility->set_click_through(1, true);
  release_result = fail("窗口已不可用");
  EXPECT_EQ(visibility->show_browser(1, window).error(), "窗口已不可用");
  EXPECT_FALSE(window->visible());
}

TEST_F(ClickThroughVisibilityTest, AForgottenWindowLeavesNoClickThroughBehind) {
  open(1);
  visibility->set_click_through(1, true);
  visibility->forget_browser(1);
  EXPECT_FALSE(visibility->click_through(1));
}

}  // namespace
}  // namespace nimbra
