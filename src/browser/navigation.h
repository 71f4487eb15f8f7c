#pragma once
// What a browser window's page may load and the toolbar's navigation commands. Web
// pages (http, https) load; mail, telephone and text-message links go to the system;
// everything else, including the application's own nimbra: pages, is refused. Pop-ups
// never become windows: a web pop-up loads in place of the page that asked for it. Only
// a user action hands a link to the system, once per action.
#include <cstdint>
#include <string>
#include <string_view>

#include "window/labels.h"
#include "browser/services.h"
#include "platform/shell.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

inline constexpr const char* kContentWebViewGoneMessage = "浏览内容 WebView 已不可用";
inline constexpr const char* kPopupOpenerGoneMessage = "发起弹窗的网页已关闭";

// ----- Content web-view handlers (main thread) ---------------------------------------

// One hand-off to the system per user action: a page cannot start the mail program on
// its own (a timer, a hidden frame), nor many times from one click.
class ExternalHandOffGate {
 public:
  // True once for each user action (not 0).
  bool admit(uint64_t user_action);

 private:
  uint64_t last_admitted_ = 0;
};

NavigationDecision on_navigation(BrowserServices& services, BrowserId id,
                                 ExternalHandOffGate& gate, const NavigationRequest& request);
void on_new_window(BrowserServices& services, BrowserId id, ExternalHandOffGate& gate,
                   const NavigationRequest& request);

// The navigation, pop-up, page-load and title handlers of browser `id`'s content view.
WebViewEvents content_web_view_events(BrowserServices& services, BrowserId id);

// ----- Commands ----------------------------------------------------------------------
// `target` is the calling toolbar's browser.

// Loads `url` (web rule) in the page; answers the normalised URL.
Result<Json> navigate_browser(BrowserServices& services, const BrowserLabels& target,
                              std::string_view url);
// Answers whether the page moved.
Result<Json> go_back_browser(BrowserServices& services, const BrowserLabels& target);
Result<Json> go_forward_browser(BrowserServices& services, const BrowserLabels& target);
// After a failed load, loads the address that failed again instead.
Result<Json> reload_browser(BrowserServices& services, const BrowserLabels& target);
// The page view's live URL (it may differ from the record's while a load is under way).
Result<Json> current_browser_url(BrowserServices& services, const BrowserLabels& target);
// The live URL, or the address that failed while the window stands at its failure.
Result<Json> copy_browser_url(BrowserServices& services, const BrowserLabels& target);
// Opens the address copy_browser_url answers in the system's browser.
Result<Json> open_browser_external(BrowserServices& services, const BrowserLabels& target);
// Opens a web address in the system's browser.
Result<Json> open_web_url(BrowserServices& services, std::string_view url);
// Hands a mailto, tel or sms address to the system.
Result<Json> open_external_url(BrowserServices& services, std::string_view url);

}  // namespace nimbra
