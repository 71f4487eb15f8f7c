// The page's visibility commands.
#include "visibility/visibility_commands.h"

#include <gtest/gtest.h>

#include "visibility_harness.h"

namespace nimbra {
namespace {

using testing::VisibilityHarness;

class VisibilityCommandsTest : public ::testing::Test, public VisibilityHarness {};

TEST_F(VisibilityCommandsTest, HideModeIsStoredAndArmsOrDisarms) {
  open(1);
  // A mode change answers with the mode itself and must reach two places, the stored entry and the
  // armed flag, so both are checked after each call.
  EXPECT_EQ(set_browser_hide_mode(*visibility, 1, "leave"), Json("leave"));
  EXPECT_EQ(store->get(1)->hide_mode, HideMode::leave);
  EXPECT_EQ(visibility->armed(1), true);

  EXPECT_EQ(set_browser_hide_mode(*visibility, 1, "none"), Json("none"));
  EXPECT_EQ(store->get(1)->hide_mode, HideMode::none);
  EXPECT_EQ(visibility->armed(1), false);

  // No entry: the store's message, the flag untouched.
  EXPECT_EQ(set_browser_hide_mode(*visibility, 8, "leave").error(), "找不到窗口状态");
  // Empty is not the same as false: a failed call must not create a flag for an unknown id.
  EXPECT_FALSE(visibility->armed(8).has_value());
}

TEST_F(VisibilityCommandsTest, LeaveWithThePointerOutsideHidesAtTheNextPass) {
  auto window = open(1);
  pointer_outside();
  // These passes run before the mode is set, so the pointer is already outside by then. The single
  // pass afterwards must hide the window without seeing the pointer leave.
  pass(3);
  ASSERT_TRUE(set_browser_hide_mode(*visibility, 1, "leave"));
  pass();
  EXPECT_FALSE(window->visible());
}

TEST_F(VisibilityCommandsTest, InteractionSourcesComeAndGo) {
  open(1);
  EXPECT_EQ(set_browser_interaction_active(*visibility, 1, "menu", true), Json(nullptr));
  // Two sources overlap here. Clearing menu leaves focus, so the window still counts as in use
  // until focus is cleared too.
  ASSERT_TRUE(set_browser_interaction_active(*visibility, 1, "focus", true));
  ASSERT_TRUE(set_browser_interaction_active(*visibility, 1, "menu", false));
  EXPECT_TRUE(visibility->has_interaction_sources(1));
  ASSERT_TRUE(set_browser_interaction_active(*visibility, 1, "focus", false));
  EXPECT_FALSE(visibility->has_interaction_sources(1));
  // Clearing what is not set leaves nothing behind.
  ASSERT_TRUE(set_browser_interaction_active(*visibility, 1, "pointer", false));
  EXPECT_FALSE(visibility->has_interaction_sources(1));
}

TEST_F(VisibilityCommandsTest, InteractionSourceErrors) {
  open(1);
  ASSERT_TRUE(set_browser_interaction_active(*visibility, 1, "menu", true));
  // Names must match exactly, so the capital in "Menu" is enough to be refused. The calls pass
  // false, and the check after the loop shows that a refused name did not clear menu.
  for (const char* source : {"hover", "Menu", ""}) {
    EXPECT_EQ(set_browser_interaction_active(*visibility, 1, source, false).error(), "交互抑制来源无效");
  }
  EXPECT_TRUE(visibility->has_interaction_sources(1));

  // The next call uses a valid source, so its error comes from the broken lock and not from the
  // name check.
  visibility->break_interaction_lock_for_test();
  EXPECT_EQ(set_browser_interaction_active(*visibility, 1, "menu", false).error(), "交互抑制状态不可用");
}

TEST_F(VisibilityCommandsTest, ShowAndHideAllAnswerNull) {
  auto window = open(1);
  EXPECT_EQ(hide_all_browser_windows(*visibility), Json(nullptr));
  EXPECT_FALSE(window->visible());
  EXPECT_EQ(show_all_browser_windows(*visibility), Json(nullptr));
  EXPECT_TRUE(window->visible());
  // The window is visible again at this point, so hiding all has work to do and returns the
  // window's own error text.
  window->fail_operation("hide", "隐藏失败");
  EXPECT_EQ(hide_all_browser_windows(*visibility).error(), "隐藏失败");
}

}  // namespace
}  // namespace nimbra
