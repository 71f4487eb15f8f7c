/*
 * Checks which web view site_data_view picks as one shell grows: none with just the settings view,
 * the launcher's once "main" exists, then a browser window's content view. Windows pile up through
 * the test, so each expectation rests on those added before it.
 */
#include "browser/site_data_view.h"

#include <gtest/gtest.h>

#include "fake_shell.h"

namespace nimbra {
namespace {

using testing::FakeShell;

TEST(SiteDataViewTest, ABrowserContentViewElseTheLauncherElseNone) {
  FakeShell shell;
  shell.add_window(WindowOptions{.label = "settings"});
  shell.add_web_view("settings", WebViewOptions{.label = "settings"});
  EXPECT_EQ(site_data_view(shell), nullptr) << "the settings view is never the target";

  shell.add_window(WindowOptions{.label = "main"});
  auto launcher = shell.add_web_view("main", WebViewOptions{.label = "main"});
  EXPECT_EQ(site_data_view(shell), launcher);

  shell.add_window(WindowOptions{.label = "browser-window-4"});
  // Added ahead of the content view, so a pick of the window's first view would be caught.
  shell.add_web_view("browser-window-4", WebViewOptions{.label = "browser-toolbar-4"});
  auto content = shell.add_web_view("browser-window-4",
                                    WebViewOptions{.label = "browser-content-4", .kind = WebViewKind::content});
  // Window 4 was added before window 2, so the expected view is the earlier one, not the one with
  // the lower number.
  shell.add_window(WindowOptions{.label = "browser-window-2"});
  shell.add_web_view("browser-window-2",
                     WebViewOptions{.label = "browser-content-2", .kind = WebViewKind::content});
  EXPECT_EQ(site_data_view(shell), content) << "the first content view, not the toolbar nor the launcher";
}

}  // namespace
}  // namespace nimbra
