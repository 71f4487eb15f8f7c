#pragma once
// Closing a browser window: its window-state entry goes first (so a window the file still
// lists is never lost from it), then its media is paused and the native window with its
// web views torn down, and the registry and the visibility controller forget it; what it
// was is kept for reopening it (browser/closed_windows.h). A window whose entry cannot be
// written away stays open.
#include <string>
#include <string_view>

#include "window/labels.h"
#include "browser/services.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

inline constexpr const char* kCurrentBrowserClosedMessage = "当前浏览窗口已关闭";

// "关闭窗口失败：<close error>；恢复窗口记录失败：<save error>".
std::string close_and_restore_failed_message(std::string_view close_error,
                                             std::string_view restore_error);

// The close operation of browser `id` (commands and the window's close button). Main
// thread.
Status close_browser_operation(BrowserServices& services, BrowserId id);

// close_browser: the calling toolbar's window. Null.
Result<Json> close_browser(BrowserServices& services, const BrowserLabels& target);
// close_browser_window: the launcher's `browserId`. Null.
Result<Json> close_browser_window(BrowserServices& services, BrowserId id);
// close_all_browser_windows: every window in ascending id order; the first failure stops
// the walk and the windows after it stay open. Null.
Result<Json> close_all_browser_windows(BrowserServices& services);

}  // namespace nimbra
