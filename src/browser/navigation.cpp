/*
 * Decides what a content view may load and runs the toolbar's address and history commands.
 * content_web_view_events ties one view's events to their handlers; navigation and new-window
 * requests share a gate, so a link that raises both spends its user action once. Both handlers
 * parse the URL, sort its scheme, then load, hand over or refuse. The commands that move the page
 * find its view first and mark the user's navigation on the window's record before the load
 * starts. That record also says whether the last load failed, which decides the address that
 * reload, copy and open-externally act on.
 */
#include "browser/navigation.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "browser/download_commands.h"
#include "browser/load_tracking.h"
#include "browser/page_notices.h"
#include "browser/permission_prompts.h"
#include "browser/sound_commands.h"
#include "url/url_rules.h"
#include "platform/web_view_ops.h"
#include "support/diagnostics.h"

namespace nimbra {
namespace {

// Hands an external link to the system when a user action asked for it; a failure has
// no caller to go to.
void hand_to_system(BrowserServices& services, BrowserId id, ExternalHandOffGate& gate,
                    const NavigationRequest& request, const url::Url& url) {
  // The gate is asked before the opener, so the action is spent even if opening then fails;
  // another try needs a new user action.
  if (!gate.admit(request.user_action)) {
    // Only the scheme is written down, not the rest of the link, which for mailto or tel is an
    // address or a number.
    report_diagnostic("EXTERNAL_PROTOCOL_REFUSED", "id=" + std::to_string(id) + " scheme=" + url.scheme);
    send_page_notice(services, id, {kExternalRefusedText, true});
    return;
  }
  if (auto opened = services.opener.open(url.href()); !opened) {
    report_diagnostic("EXTERNAL_PROTOCOL_ERROR",
                      "scheme=" + url.scheme + " error=" + opened.error());
  }
}

// The user asked for the window's next load (see registry/visit_share.h).
void note_user_navigation_of(BrowserServices& services, BrowserId id, uint64_t user_action = 0) {
  (void)services.browsers.with_record(id, [&](BrowserRecord* record) {
    // With no record there are no visits to mark, and the caller carries on all the same. Toolbar
    // commands leave `user_action` at 0, as no action inside the page stands behind them.
    if (record) note_user_navigation(record->visits, user_action);
  });
}

// Tests the handle and then exists(), since a handle can outlast the view behind it. On success
// the pointer is not null, so callers use it directly.
Result<std::shared_ptr<WebView>> content_view(BrowserServices& services,
                                              const BrowserLabels& target) {
  auto view = services.shell.web_view(target.content_label);
  if (!view || !view->exists()) return fail(kContentWebViewGoneMessage);
  return view;
}

Result<std::string> current_url_of(BrowserServices& services, const BrowserLabels& target) {
  auto view = NIMBRA_TRY(content_view(services, target));
  return view->url();
}

// The address of the window's last load while that load's failure is what the window
// stands at. The toolbar names that address, but the view holds the page before it, or
// nothing at all when the window's first load failed.
std::optional<std::string> failed_address(BrowserServices& services, BrowserId id) {
  auto failed = services.browsers.with_record(id, [](BrowserRecord* record) -> std::optional<std::string> {
    // A pending load hides an earlier failure, so during a retry callers get the live address.
    if (!record || record->pending_load || record->load_ending != LoadEnding::failed) return std::nullopt;
    return record->url;
  });
  // Two layers to unwrap: the outer one is empty when with_record gave no answer, the inner one
  // when no failure stands. Both come out as no failed address.
  return failed ? *failed : std::nullopt;
}

// What the toolbar's address tools act on: the failed address, else the live one.
Result<std::string> shown_address_of(BrowserServices& services, const BrowserLabels& target) {
  // Read first even when a failed address will replace it, so a missing view is an error in both
  // cases.
  std::string live = NIMBRA_TRY(current_url_of(services, target));
  if (auto failed = failed_address(services, target.id)) return *failed;
  return live;
}

}  // namespace

// ----- Handlers ----------------------------------------------------------------------

bool ExternalHandOffGate::admit(uint64_t user_action) {
  // Only the last admitted action is remembered. Calls with 7, 7, 0 and 8 answer true, false,
  // false and true; a refusal leaves the memory as it was.
  if (user_action == 0 || user_action == last_admitted_) return false;
  last_admitted_ = user_action;
  return true;
}

// Allowing is enough for a web page: the view goes on with the load itself. An external link is
// cancelled after the hand-off whatever came of it, so the page stays where it is.
NavigationDecision on_navigation(BrowserServices& services, BrowserId id,
                                 ExternalHandOffGate& gate, const NavigationRequest& request) {
  auto parsed = parse_absolute_url(request.url, kInvalidWebUrlMessage);
  if (!parsed) return NavigationDecision::cancel;
  switch (classify_scheme(parsed->scheme)) {
    case SchemeClass::Web:
      // Requests without a user action load as well, but do not count as the user's navigation.
      if (request.user_action != 0) note_user_navigation_of(services, id, request.user_action);
      return NavigationDecision::allow;
    case SchemeClass::External:
      hand_to_system(services, id, gate, request, *parsed);
      return NavigationDecision::cancel;
    case SchemeClass::Other:
      return NavigationDecision::cancel;
  }
  // The cases above all return, so only a value outside them gets here, and it is refused.
  return NavigationDecision::cancel;
}

// There is no decision to return, so a web pop-up's load has to be started here, in the opener's
// view. An address that does not parse is dropped.
void on_new_window(BrowserServices& services, BrowserId id, ExternalHandOffGate& gate,
                   const NavigationRequest& request) {
  auto parsed = parse_absolute_url(request.url, kInvalidWebUrlMessage);
  if (!parsed) return;
  switch (classify_scheme(parsed->scheme)) {
    case SchemeClass::External:
      hand_to_system(services, id, gate, request, *parsed);
      return;
    case SchemeClass::Other:
      return;
    case SchemeClass::Web:
      break;
  }
  auto opener = services.shell.web_view(labels_for(id).content_label);
  // Without its opener a web pop-up has nowhere to load, so it is dropped with a diagnostic.
  if (!opener || !opener->exists()) {
    report_diagnostic("BROWSER_POPUP_ERROR", kPopupOpenerGoneMessage);
    return;
  }
  // Marked after the opener check, so a dropped pop-up does not leave a mark for a load that never
  // starts.
  if (request.user_action != 0) note_user_navigation_of(services, id, request.user_action);
  if (auto loaded = opener->load_url(parsed->href()); !loaded) {
    report_diagnostic("BROWSER_POPUP_ERROR", loaded.error());
  }
}

// The handlers keep a plain pointer to the services, which must therefore outlive the view's
// events. They hold the browser's id, not its record. Each call makes a new gate, so one view
// should get its events from one call.
WebViewEvents content_web_view_events(BrowserServices& services, BrowserId id) {
  BrowserServices* shared = &services;
  // The view's events run on the main thread only, so the gate needs no lock.
  auto gate = std::make_shared<ExternalHandOffGate>();
  WebViewEvents events;
  events.navigation = [shared, id, gate](const NavigationRequest& request) {
    return on_navigation(*shared, id, *gate, request);
  };
  events.new_window = [shared, id, gate](const NavigationRequest& request) {
    on_new_window(*shared, id, *gate, request);
  };
  events.load = [shared, id](const LoadEvent& event) { on_page_load(*shared, id, event); };
  events.title_changed = [shared, id](const std::string& title) {
    on_title_changed(*shared, id, title);
  };
  events.notice = [shared, id](const PageNotice& notice) {
    send_page_notice(*shared, id, page_notice_text(notice));
  };
  events.download = [shared, id](const DownloadReport& report) { on_download_report(*shared, id, report); };
  events.permission = [shared, id](PermissionRequest request) {
    // Without prompts the request is dropped unanswered, which refuses it.
    if (shared->permissions) shared->permissions->request(id, std::move(request));
  };
  // The event's own flag is not passed on; the handler learns only which browser changed.
  events.playing_audio = [shared, id](bool) { on_playing_audio_changed(*shared, id); };
  return events;
}

// ----- Commands ----------------------------------------------------------------------

Result<Json> navigate_browser(BrowserServices& services, const BrowserLabels& target,
                              std::string_view url) {
  auto view = NIMBRA_TRY(content_view(services, target));
  std::string normalised = NIMBRA_TRY(check_web_url(url));
  // Marked once the address has passed the web rule, so a refused one leaves the record untouched.
  note_user_navigation_of(services, target.id);
  NIMBRA_TRY_STATUS(view->load_url(normalised));
  return Json(normalised);
}

Result<Json> go_back_browser(BrowserServices& services, const BrowserLabels& target) {
  auto view = NIMBRA_TRY(content_view(services, target));
  note_user_navigation_of(services, target.id);
  // The last argument is the direction: true steps back, and go_forward_browser passes false.
  return Json(NIMBRA_TRY(step_history(services.shell, view, true)));
}

Result<Json> go_forward_browser(BrowserServices& services, const BrowserLabels& target) {
  auto view = NIMBRA_TRY(content_view(services, target));
  note_user_navigation_of(services, target.id);
  return Json(NIMBRA_TRY(step_history(services.shell, view, false)));
}

Result<Json> reload_browser(BrowserServices& services, const BrowserLabels& target) {
  auto view = NIMBRA_TRY(content_view(services, target));
  note_user_navigation_of(services, target.id);
  // A reload would load the page before the failure again, or nothing at all.
  if (auto failed = failed_address(services, target.id)) {
    // The recorded address goes through the web rule again, so one that does not meet it ends in
    // an error instead of a load.
    NIMBRA_TRY_STATUS(view->load_url(NIMBRA_TRY(check_web_url(*failed))));
    return Json(nullptr);
  }
  NIMBRA_TRY_STATUS(view->reload());
  return Json(nullptr);
}

// Takes no account of a failed load: if page B failed over page A, this answers A while
// copy_browser_url answers B.
Result<Json> current_browser_url(BrowserServices& services, const BrowserLabels& target) {
  return Json(NIMBRA_TRY(current_url_of(services, target)));
}

Result<Json> copy_browser_url(BrowserServices& services, const BrowserLabels& target) {
  return Json(NIMBRA_TRY(shown_address_of(services, target)));
}

Result<Json> open_browser_external(BrowserServices& services, const BrowserLabels& target) {
  std::string shown = NIMBRA_TRY(shown_address_of(services, target));
  // A live view can stand at something other than a web page, so the address is checked before the
  // system gets it.
  std::string normalised = NIMBRA_TRY(check_web_url(shown));
  NIMBRA_TRY_STATUS(services.opener.open(normalised));
  return Json(nullptr);
}

Result<Json> open_web_url(BrowserServices& services, std::string_view url) {
  std::string normalised = NIMBRA_TRY(check_web_url(url));
  NIMBRA_TRY_STATUS(services.opener.open(normalised));
  return Json(nullptr);
}

// The gate guards the view's events only; for this command the address rule is the check.
Result<Json> open_external_url(BrowserServices& services, std::string_view url) {
  std::string normalised = NIMBRA_TRY(check_external_url(url));
  NIMBRA_TRY_STATUS(services.opener.open(normalised));
  return Json(nullptr);
}

}  // namespace nimbra
