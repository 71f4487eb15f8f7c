/*
 * Checks how a browser window is divided among its toolbar, page and three resize borders, first
 * as plain arithmetic and then on a fake window. Applying a layout turns physical pixels into
 * points, computes the frames, sets them on the views found by label and limits where an expanded
 * toolbar takes the pointer. The tests therefore add the views before asking for a layout, and
 * leave some out to see which absences count as errors.
 */
#include "browser/layout.h"

#include <gtest/gtest.h>

#include <future>

#include "fake_shell.h"

namespace nimbra {
namespace {

using testing::FakeShell;

TEST(BrowserLayout, PlacesTheFiveViewsByThePointArithmetic) {
  struct Case {
    const char* name;
    Size inner;
    // Height in points taken by a title bar at the top; every view is placed below it and the
    // usable height shrinks by it.
    double inset;
    bool expanded;
    BrowserLayout expected;
  };
  // An expanded toolbar is 420 high or as high as the window, whichever is less, while the page
  // keeps starting below the collapsed 54. With a 28-point inset the page is 648 - 28 - 54 = 566
  // high. In the 4x3 window the toolbar is cut to 3, the east border's 4 - 6 is raised to 0, and
  // the side borders' 3 - 12 to a height of 1.
  const Case cases[] = {
      {"920x620 collapsed", {920, 620}, 0, false,
       {.toolbar = {0, 0, 920, 54},
        .west = {0, 6, 6, 608},
        .east = {914, 6, 6, 608},
        .south = {0, 614, 920, 6},
        .content = {0, 54, 920, 566}}},
      {"920x620 expanded: the page does not move", {920, 620}, 0, true,
       {.toolbar = {0, 0, 920, 420},
        .west = {0, 6, 6, 608},
        .east = {914, 6, 6, 608},
        .south = {0, 614, 920, 6},
        .content = {0, 54, 920, 566}}},
      {"480x320 expanded: never taller than the window", {480, 320}, 0, true,
       {.toolbar = {0, 0, 480, 320},
        .west = {0, 6, 6, 308},
        .east = {474, 6, 6, 308},
        .south = {0, 314, 480, 6},
        .content = {0, 54, 480, 266}}},
      {"a 28-point title bar pushes everything down", {920, 648}, 28, false,
       {.toolbar = {0, 28, 920, 54},
        .west = {0, 34, 6, 608},
        .east = {914, 34, 6, 608},
        .south = {0, 642, 920, 6},
        .content = {0, 82, 920, 566}}},
      {"a window smaller than its parts keeps every view at least 1 point", {4, 3}, 0, false,
       {.toolbar = {0, 0, 4, 3},
        .west = {0, 6, 6, 1},
        .east = {0, 6, 6, 1},
        .south = {0, 0, 4, 6},
        .content = {0, 3, 4, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compute_browser_layout(c.inner, c.inset, c.expanded), c.expected) << c.name;
  }
}

struct LayoutWindowTest : ::testing::Test {
  // Declaration order matters: the window's initializer uses both the shell and the labels.
  FakeShell shell;
  BrowserLabels labels = labels_for(3);
  // Without decorations there is no title bar inset, so the expected frames start at y = 0.
  std::shared_ptr<testing::FakeWindow> window =
      shell.add_window({.label = labels.window_label, .inner_size = {920, 620}, .decorations = false});

  // The flags leave out the page or the south border to produce the incomplete windows of the
  // missing-view test.
  void add_views(bool with_content = true, bool with_south = true) {
    if (with_content) shell.add_web_view(labels.window_label, {.label = labels.content_label});
    shell.add_web_view(labels.window_label, {.label = labels.toolbar_label});
    shell.add_web_view(labels.window_label, {.label = labels.west_label});
    shell.add_web_view(labels.window_label, {.label = labels.east_label});
    if (with_south) shell.add_web_view(labels.window_label, {.label = labels.south_label});
  }
  Rect frame(const std::string& label) { return shell.fake_web_view(label)->current_frame(); }
};

TEST_F(LayoutWindowTest, DividesPhysicalPixelsByTheScaleFactor) {
  add_views();
  window->set_scale(2);
  // The size passed in is physical: 1840x1240 at scale 2 is 920x620 points, which gives the same
  // frames as the first row of the table above.
  ASSERT_TRUE(layout_browser_window(shell, *window, labels, PhysicalSize{1840, 1240}, false));
  EXPECT_EQ(frame(labels.toolbar_label), (Rect{0, 0, 920, 54}));
  EXPECT_EQ(frame(labels.east_label), (Rect{914, 6, 6, 608}));
  EXPECT_EQ(frame(labels.south_label), (Rect{0, 614, 920, 6}));
  EXPECT_EQ(frame(labels.content_label), (Rect{0, 54, 920, 566}));

  // Without a size the window's current one is used.
  window->set_scale(1);
  ASSERT_TRUE(layout_browser_window(shell, *window, labels, std::nullopt, true));
  EXPECT_EQ(frame(labels.toolbar_label), (Rect{0, 0, 920, 420}));
}

TEST_F(LayoutWindowTest, TheExpandedToolbarTakesThePointerOnlyOnItsStripAndMenuColumn) {
  add_views();
  auto toolbar = shell.fake_web_view(labels.toolbar_label);
  ASSERT_TRUE(layout_browser_window(shell, *window, labels, std::nullopt, true));
  // The menu column is 336 wide and sits at the right edge, 920 - 336 = 584, reaching from the
  // strip's bottom at 54 down to 420, so 366 high. The rest of the expanded toolbar overlaps the
  // page and must not take its clicks.
  EXPECT_EQ(toolbar->input_region(), (std::vector<Rect>{{0, 0, 920, 54}, {584, 54, 336, 366}}));
  ASSERT_TRUE(layout_browser_window(shell, *window, labels, std::nullopt, false));
  // Collapsing has to remove the restriction set just before, not leave the old rectangles in
  // place.
  EXPECT_EQ(toolbar->input_region(), std::nullopt);
  // A window narrower than the menu: the menu's column is the whole width.
  EXPECT_EQ(toolbar_input_region({0, 0, 300, 420}, true), (std::vector<Rect>{{0, 0, 300, 54}, {0, 54, 300, 366}}));
}

TEST_F(LayoutWindowTest, MissingToolbarOrBorderIsAnErrorAMissingPageIsNot) {
  add_views(/*with_content=*/false, /*with_south=*/false);
  // The page is missing as well at this point, yet the error names the border; adding only the
  // border below is enough to make the layout succeed.
  auto missing_border = layout_browser_window(shell, *window, labels, std::nullopt, false);
  ASSERT_FALSE(missing_border);
  EXPECT_EQ(missing_border.error(), "找不到窗口缩放边框");

  shell.add_web_view(labels.window_label, {.label = labels.south_label});
  EXPECT_TRUE(layout_browser_window(shell, *window, labels, std::nullopt, false))
      << "no page view: laid out without it";

  ASSERT_TRUE(shell.fake_web_view(labels.toolbar_label)->close());
  auto missing_toolbar = layout_browser_window(shell, *window, labels, std::nullopt, false);
  ASSERT_FALSE(missing_toolbar);
  EXPECT_EQ(missing_toolbar.error(), "找不到浏览器工具栏");
}

TEST_F(LayoutWindowTest, RefusesOtherThreadsAndPassesShellErrorsOn) {
  add_views();
  // The layout needs the title bar height, which may be read on the main thread alone, so a call
  // from a worker fails with that reason.
  auto off_main = std::async(std::launch::async, [&] {
                    return layout_browser_window(shell, *window, labels, std::nullopt, false);
                  }).get();
  ASSERT_FALSE(off_main);
  EXPECT_EQ(off_main.error(), "NSWindow 标题栏只能在 macOS 主线程读取");

  // A view that refuses its new size makes the whole layout fail, with the shell's own message
  // unchanged.
  shell.fake_web_view(labels.west_label)->fail_operation("set_size", "尺寸失败");
  auto failed = layout_browser_window(shell, *window, labels, std::nullopt, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "尺寸失败");
}

}  // namespace
}  // namespace nimbra
