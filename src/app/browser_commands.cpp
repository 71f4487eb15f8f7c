// Connects the browser-window, visibility, navigation and update commands to the
// dispatcher.
#include "app/application.h"
#include "browser/close_operation.h"
#include "browser/closed_windows.h"
#include "browser/find_commands.h"
#include "browser/layout.h"
#include "browser/load_tracking.h"
#include "browser/navigation.h"
#include "browser/option_commands.h"
#include "browser/overlay_commands.h"
#include "browser/permission_prompts.h"
#include "browser/sound_commands.h"
#include "browser/window_commands.h"
#include "visibility/visibility_commands.h"

namespace nimbra {

// Binds thin closures that take the named arguments out of a call and hand them to the function
// that does the work. with_services adds the shared browser services and refuses the call until
// set-up has built them. changing_a_line goes around a finished behaviour and signals the
// launcher's window list once it has run. Visibility and update commands use objects the
// constructor has already made, so they need no such check. The page search is bound as an
// asynchronous command, and its reply travels with the search's callback.
void Application::install_browser_commands() {
  using Call = const CommandCall&;
  // Browser commands need the stores, which set-up loads before any call can arrive.
  auto with_services = [this](auto behaviour) {
    // The behaviour is copied in, because the dispatcher keeps the closure long after this
    // function has returned.
    return [this, behaviour](Call call) -> Result<Json> {
      // Also answers when set-up failed before the services were built: on_ready then asks the
      // shell to exit, and a call arriving in between gets this error instead of a null
      // dereference.
      if (!browser_services_) return fail("浏览窗口服务不可用");
      return behaviour(*browser_services_, call);
    };
  };
  // Serves synchronous commands; one that answers later is bound with set_async_behaviour
  // directly.
  auto on = [this](std::string_view command, CommandBehaviour behaviour) {
    dispatcher_.set_behaviour(command, std::move(behaviour));
  };
  // Commands that change what a window's line in the launcher shows (opening, closing,
  // showing and hiding are told by the registry and the visibility controller).
  auto changing_a_line = [this](CommandBehaviour behaviour) -> CommandBehaviour {
    // Takes a complete behaviour, so it can wrap one made by with_services as well as a closure
    // that needs no services.
    return [this, behaviour = std::move(behaviour)](Call call) -> Result<Json> {
      Result<Json> answer = behaviour(call);
      // Signalled after the behaviour, so that a list read in response shows the new state. The
      // answer is not examined, unlike in changing_bookmarks: a refused command signals too, which
      // costs a refresh but alters nothing.
      window_list_.changed();
      return answer;
    };
  };

  // Windows.
  on("open_browser", with_services([](BrowserServices& s, Call c) {
       return open_browser(s, c.arguments.string("url"));
     }));
  // Unlike open_browser, this accepts a null url and leaves it to new_browser to deal with.
  on("new_browser", with_services([](BrowserServices& s, Call c) {
       return new_browser(s, c.arguments.string_or_null("url"));
     }));
  // Some functions take the whole target and others just its id. Both forms read c.target without
  // a test, so a command may be written this way only if its calls carry a target.
  on("close_browser", with_services([](BrowserServices& s, Call c) { return close_browser(s, *c.target); }));
  on("close_browser_window", with_services([](BrowserServices& s, Call c) {
       return close_browser_window(s, c.target->id);
     }));
  on("close_all_browser_windows",
     with_services([](BrowserServices& s, Call) { return close_all_browser_windows(s); }));
  on("reopen_closed_browser", with_services([](BrowserServices& s, Call) { return reopen_closed_browser(s); }));
  // allow and keep are passed separately, so all four combinations reach the function; requestId
  // tells it which request is being answered.
  on("answer_browser_permission", with_services([](BrowserServices& s, Call c) {
       return answer_browser_permission(s, *c.target, c.arguments.unsigned32("requestId"),
                                        c.arguments.boolean("allow"), c.arguments.boolean("keep"));
     }));
  on("show_browser_window", with_services([](BrowserServices& s, Call c) {
       return show_browser_window(s, c.target->id);
     }));
  on("focus_browser_window", with_services([](BrowserServices& s, Call c) {
       return focus_browser_window(s, c.target->id);
     }));
  on("hide_browser_window", with_services([](BrowserServices& s, Call c) {
       return hide_browser_window(s, c.target->id);
     }));
  // Needs no with_services: the reader given to window_list_ in the constructor makes the same
  // check and returns the same error. The command and the feed thus share one way of building the
  // list.
  on("list_browser_windows", [this](Call) { return window_list_.read(); });
  on("get_browser_window_state", with_services([](BrowserServices& s, Call c) {
       return get_browser_window_state(s, *c.target);
     }));
  // The engine answers a search later; the page's promise waits for it.
  dispatcher_.set_async_behaviour("find_in_browser_page", [this](Call call, CallReply reply) {
    // with_services wraps behaviours that return their answer, so the check is repeated here. The
    // reply has to be rejected explicitly, or the page's promise would stay open.
    if (!browser_services_) return reply.reject("浏览窗口服务不可用");
    // The arguments are read now, while the call is at hand, and the callback keeps just a copy of
    // the reply. send takes the whole result, so a failed search reaches the page through the same
    // path as a found one.
    find_in_browser_page(*browser_services_, *call.target, call.arguments.string("text"),
                         call.arguments.boolean("backwards"), [reply](Result<Json> answer) { reply.send(std::move(answer)); });
  });
  on("stop_finding_in_browser_page", with_services([](BrowserServices& s, Call c) {
       return stop_finding_in_browser_page(s, *c.target);
     }));
  on("set_browser_zoom", with_services([](BrowserServices& s, Call c) {
       return set_browser_zoom(s, *c.target, c.arguments.number("zoom"));
     }));
  on("set_browser_opacity", with_services([](BrowserServices& s, Call c) {
       return set_browser_opacity(s, *c.target, c.arguments.number("opacity"));
     }));
  // Goes by the label of the calling view, where set_browser_opacity goes by the call's target.
  on("set_content_opacity", with_services([](BrowserServices& s, Call c) {
       return set_content_opacity(s, c.caller_label, c.arguments.number("opacity"));
     }));
  // changing_a_line is the outer wrapper, so the launcher is signalled after the services check
  // and the change have both run.
  on("set_browser_always_on_top", changing_a_line(with_services([](BrowserServices& s, Call c) {
       return set_browser_always_on_top(s, *c.target, c.arguments.boolean("alwaysOnTop"));
     })));
  on("set_browser_toolbar_expanded", with_services([](BrowserServices& s, Call c) {
       // The height is optional, and has() is asked first so that a missing one is never read.
       // With a height of 120 the function gets 120; without one it gets kExpandedToolbarHeight,
       // even when expanded is false.
       return set_browser_toolbar_expanded(s, *c.target, c.arguments.boolean("expanded"),
                                           c.arguments.has("height") ? c.arguments.number("height")
                                                                     : kExpandedToolbarHeight);
     }));
  on("start_browser_drag", with_services([](BrowserServices& s, Call c) {
       return start_browser_drag(s, *c.target);
     }));
  on("start_browser_resize", with_services([](BrowserServices& s, Call c) {
       return start_browser_resize(s, *c.target, c.arguments.string("direction"));
     }));

  // Visibility.
  on("show_all_browser_windows", [this](Call) { return show_all_browser_windows(*visibility_); });
  // visibility_ exists before the commands are bound, so it is used directly. The controller
  // signals the window list through its window_shown_or_hidden callback, which is why
  // changing_a_line is not used.
  on("hide_all_browser_windows", [this](Call) { return hide_all_browser_windows(*visibility_); });
  // Goes through the controller as well, but a new mode need not show or hide a window, so the
  // launcher is signalled here.
  on("set_browser_hide_mode", changing_a_line([this](Call c) {
       return set_browser_hide_mode(*visibility_, c.target->id, c.arguments.string("hideMode"));
     }));
  on("set_browser_interaction_active", [this](Call c) {
    return set_browser_interaction_active(*visibility_, c.target->id, c.arguments.string("source"),
                                          c.arguments.boolean("active"));
  });

  // Overlay options.
  on("get_browser_overlay_options", with_services([](BrowserServices& s, Call c) {
       return get_browser_overlay_options(s, *c.target);
     }));
  on("set_browser_click_through", changing_a_line(with_services([](BrowserServices& s, Call c) {
       return set_browser_click_through(s, *c.target, c.arguments.boolean("clickThrough"));
     })));
  // Takes no flag, just the window's id: this command can end click-through but not begin it.
  on("stop_browser_click_through", changing_a_line(with_services([](BrowserServices& s, Call c) {
       return stop_browser_click_through(s, c.target->id);
     })));
  on("set_browser_translucency", changing_a_line(with_services([](BrowserServices& s, Call c) {
       return set_browser_translucency(s, *c.target, c.arguments.string("translucency"));
     })));
  on("set_browser_video_fill", changing_a_line(with_services([](BrowserServices& s, Call c) {
       return set_browser_video_fill(s, *c.target, c.arguments.boolean("videoFill"));
     })));
  on("set_browser_mobile_mode", changing_a_line(with_services([](BrowserServices& s, Call c) {
       return set_browser_mobile_mode(s, *c.target, c.arguments.boolean("mobileMode"));
     })));
  on("set_browser_auto_refresh", changing_a_line(with_services([](BrowserServices& s, Call c) {
       return set_browser_auto_refresh(s, *c.target, c.arguments.unsigned32("autoRefresh"));
     })));
  on("set_browser_muted", changing_a_line(with_services([](BrowserServices& s, Call c) {
       return set_browser_muted(s, c.target->id, c.arguments.boolean("muted"));
     })));
  // Bound to the same function with the same arguments as set_browser_muted above; a change to one
  // has to be made to the other to keep them alike.
  on("set_browser_window_muted", changing_a_line(with_services([](BrowserServices& s, Call c) {
       return set_browser_muted(s, c.target->id, c.arguments.boolean("muted"));
     })));

  // Navigation and links.
  on("navigate_browser", with_services([](BrowserServices& s, Call c) {
       return navigate_browser(s, *c.target, c.arguments.string("url"));
     }));
  on("go_back_browser", with_services([](BrowserServices& s, Call c) { return go_back_browser(s, *c.target); }));
  on("go_forward_browser",
     with_services([](BrowserServices& s, Call c) { return go_forward_browser(s, *c.target); }));
  on("reload_browser", with_services([](BrowserServices& s, Call c) { return reload_browser(s, *c.target); }));
  on("current_browser_url",
     with_services([](BrowserServices& s, Call c) { return current_browser_url(s, *c.target); }));
  on("request_browser_navigation_state", with_services([](BrowserServices& s, Call c) -> Result<Json> {
       // The state is not part of the answer. These two calls send the navigation state and the
       // page's sound for the window, and the command itself resolves with null.
       send_current_navigation_state(s, c.target->id);
       send_page_sound(s, c.target->id);
       return Json(nullptr);
     }));
  on("copy_browser_url", with_services([](BrowserServices& s, Call c) { return copy_browser_url(s, *c.target); }));
  on("open_browser_external",
     with_services([](BrowserServices& s, Call c) { return open_browser_external(s, *c.target); }));
  on("open_web_url", with_services([](BrowserServices& s, Call c) {
       return open_web_url(s, c.arguments.string("url"));
     }));
  // Like open_web_url, this takes its address from the arguments; open_browser_external gets the
  // target window and no address.
  on("open_external_url", with_services([](BrowserServices& s, Call c) {
       return open_external_url(s, c.arguments.string("url"));
     }));

  // Updates.
  on("check_for_updates", [this](Call) { return check_for_updates(update_context_); });
  // Shares update_context_ with check_for_updates. The context is made in the constructor with the
  // application's version and a callback that asks the shell to restart, so neither command waits
  // for set-up.
  on("install_update", [this](Call) { return install_update(update_context_); });
}

}  // namespace nimbra
