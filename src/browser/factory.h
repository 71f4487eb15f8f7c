#pragma once
// The one place browser windows come into being: a frameless, floating native window
// with its page view, the toolbar view above it and three resize-border views, laid out,
// registered, remembered in the window state and handed to the visibility controller.
//
// Commands that want a window run off the main thread (on the blocking pool) and call
// create_browser_window, which posts the construction to the main thread and waits for
// its answer. Start-up's restore is on the main thread already and assembles directly.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/labels.h"
#include "browser/services.h"
#include "browser/user_agents.h"
#include "platform/main_thread.h"
#include "platform/shell.h"
#include "platform/web_view_ops.h"
#include "support/json.h"
#include "support/result.h"
#include "visibility/restore.h"
#include "window/state_entry.h"

namespace nimbra {

inline constexpr const char* kBuildOffMainThreadMessage = "浏览窗口必须在 macOS 主线程创建";
inline constexpr const char* kNoBuildAnswerMessage = "主线程未返回浏览窗口创建结果";

// A build refused, dropped or not answered in time all read the same to the caller.
inline constexpr MainThreadDispatchTexts kBrowserBuildTexts{kNoBuildAnswerMessage, kNoBuildAnswerMessage, false};

// Building a window starts its pages' web processes, which on a busy machine takes
// longer than the 2 seconds the shell's own calls wait. The callers (the page's
// open_browser and new_browser promises, the tray) set no limit of their own, so this is
// the longest wait a page command already has (clear_site_data's 30 seconds). A window
// finished later still stands; the caller hears that no answer came.
inline constexpr std::chrono::milliseconds kBrowserBuildWaitLimit{kClearSiteDataLimit};

// What a window opens when it is given no address.
inline constexpr const char* kDefaultStartPage = "https://www.bing.com/";

// The home page of the chosen search engine: where a new window without an address opens.
std::string start_page_for(SearchEngine engine);

inline constexpr Size kBrowserWindowSize{920, 620};
inline constexpr Size kBrowserWindowMinSize{480, 320};

// A window just built: its identity and the normalised address it opens.
struct CreatedBrowserWindow {
  BrowserLabels labels;
  std::string url;
};

// {"browserId", "windowLabel", "toolbarLabel", "contentLabel", "url"}.
Json created_browser_window_json(const CreatedBrowserWindow& created);

// The native window of a browser window.
WindowOptions browser_window_options(const BrowserLabels& labels, bool always_on_top);

// Its five web views in creation order: page, toolbar, west, east, south. The page view
// carries the navigation and load handlers of `services`.
std::vector<WebViewOptions> browser_web_view_options(BrowserServices& services,
                                                     const BrowserLabels& labels,
                                                     const std::string& url);

// Any thread. Builds a window for `url` (the start page when absent) on the main thread
// and waits for it. Called on the main thread it builds at once.
Result<CreatedBrowserWindow> create_browser_window(BrowserServices& services,
                                                   std::optional<std::string> url);

// Main thread only: checks the address, takes an identifier within the window limit and
// assembles; a failed assembly leaves no registration, window-state entry or window.
Result<CreatedBrowserWindow> build_on_main_thread(BrowserServices& services,
                                                  std::optional<std::string> url);

// Main thread only. Builds the window of reserved `labels` for the normalised `url`;
// `restore` is the saved entry of a window reopened at start-up (geometry already
// fitted). Answers the window-state entry describing the window (stored already for a new
// window; the restore stores it itself). On failure the caller cleans up.
Result<WindowStateEntry> assemble_browser_window(BrowserServices& services,
                                                 const BrowserLabels& labels,
                                                 const std::string& url,
                                                 const std::optional<WindowStateEntry>& restore);

// Main thread only. Undoes a failed assembly: no registration, no window-state entry, no
// native window.
void discard_half_built_window(BrowserServices& services, const BrowserLabels& labels);

// The assembly as start-up's restore calls it.
AssembleRestoredWindow restored_window_assembler(BrowserServices& services);

}  // namespace nimbra
