#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/asset_origin.h"
#include "platform/gtk/app_script_dialog.h"
#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

constexpr const char* kBridgeHandlerName = "nimbra";

constexpr const char* kPauseMediaScript =
    "document.querySelectorAll('audio,video').forEach(function(m){try{m.pause();}catch(e){}});";

// In every frame of a content page: a page that is no longer seen stops its players, so
// a hidden window plays nothing, whichever frame (of whichever origin) the player is in;
// a player the page starts again while hidden (a timer, a pause handler) stops at once.
constexpr const char* kPauseWhenHiddenScript =
    "document.addEventListener('visibilitychange',function(){if(document.hidden){"
    "document.querySelectorAll('audio,video').forEach(function(m){try{m.pause();}catch(e){}});}},true);"
    "document.addEventListener('play',function(e){if(document.hidden){try{e.target.pause();}catch(x){}}},true);";

bool is_asset_url(std::string_view url) {
  // Scheme names are case-insensitive.
  const std::string_view scheme = kAssetScheme;
  if (url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// An application view shows the embedded page and nothing else.
bool is_own_page(std::string_view url) {
  const std::string prefix = std::string(kAssetOrigin) + "/";
  return url.substr(0, prefix.size()) == prefix || url == kAssetOrigin;
}

gint round_points(double value) { return static_cast<gint>(std::lround(value)); }

std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

}  // namespace

GtkShellWebView::GtkShellWebView(GtkShell& shell, std::string window_label, const WebViewOptions& options)
    : WebView(shell, options.label, std::move(window_label), options.kind),
      shell_(shell),
      fill_window_(options.fill_window),
      home_url_(options.url),
      load_state_(options.kind),
      events_(options.events) {}

GtkShellWebView::~GtkShellWebView() { connections_.clear(); }

Status GtkShellWebView::build(GtkShellWindow& window, const WebViewOptions& options, WebKitWebView* related) {
  content_manager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  GObject* object = nullptr;
  if (kind() == WebViewKind::application) {
    // The bridge. It lives in the page's own world: window.webkit.messageHandlers.nimbra
    // must be reachable by the page's scripts, and a handler registered in an isolated
    // world is not. Only the embedded page ever runs in these views.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(),
                                                                                kBridgeHandlerName, nullptr)) {
      return fail("无法注册命令通道");
    }
    const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
    connections_.emplace_back(content_manager_.get(), signal.c_str(),
                              G_CALLBACK(&GtkShellWebView::on_script_message), this);
    settings_ = GObjectPtr<WebKitSettings>::retain(shell_.application_settings());
    if (!options.user_agent.empty()) {
      // A different user agent needs settings of its own (never changed once shared).
      settings_ = GtkShell::new_application_settings();
      webkit_settings_set_user_agent(settings_.get(), options.user_agent.c_str());
    }
    // Shares the web process of the other application views.
    if (related) {
      object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                     content_manager_.get(), "settings", settings_.get(), nullptr));
    } else {
      object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.web_context(),
                                     "user-content-manager", content_manager_.get(), "settings", settings_.get(),
                                     nullptr));
    }
  } else {
    // A page from the web: no bridge, its own web process.
    WebKitUserScript* pause_when_hidden = webkit_user_script_new_for_world(
        kPauseWhenHiddenScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kShellWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_manager_.get(), pause_when_hidden);
    webkit_user_script_unref(pause_when_hidden);
    watch_unplayable_media(kShellWorld);
    show_fullscreen_video_pictures(kShellWorld);
    settings_ = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings_.get(), FALSE);
    // No composited layers: each page's web process needs about a quarter of the memory
    // (most without a GPU), and WebGL still works.
    webkit_settings_set_hardware_acceleration_policy(settings_.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (!options.user_agent.empty()) webkit_settings_set_user_agent(settings_.get(), options.user_agent.c_str());
    object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.web_context(), "user-content-manager",
                                   content_manager_.get(), "settings", settings_.get(), nullptr));
  }
  view_ref_ = GObjectPtr<WebKitWebView>::sink(WEBKIT_WEB_VIEW(object));
  view_ = view_ref_.get();

  if (options.input_only) {
    connections_.emplace_back(view_, "draw", G_CALLBACK(&GtkShellWebView::on_draw_nothing), this);
  } else if (options.transparent_background) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
    connections_.emplace_back(view_, "draw", G_CALLBACK(&GtkShellWebView::on_draw_over), this);
  }

  GtkWidget* widget = GTK_WIDGET(view_);
  connections_.emplace_back(view_, "decide-policy", G_CALLBACK(&GtkShellWebView::on_decide_policy), this);
  connections_.emplace_back(view_, "create", G_CALLBACK(&GtkShellWebView::on_create), this);
  connections_.emplace_back(view_, "load-changed", G_CALLBACK(&GtkShellWebView::on_load_changed), this);
  connections_.emplace_back(view_, "load-failed", G_CALLBACK(&GtkShellWebView::on_load_failed), this);
  connections_.emplace_back(view_, "notify::title", G_CALLBACK(&GtkShellWebView::on_title), this);
  connections_.emplace_back(view_, "web-process-terminated", G_CALLBACK(&GtkShellWebView::on_process_terminated),
                            this);
  connections_.emplace_back(view_, "button-press-event", G_CALLBACK(&GtkShellWebView::on_button_press), this);
  connections_.emplace_back(view_, "context-menu", G_CALLBACK(&GtkShellWebView::on_context_menu), this);
  connections_.emplace_back(view_, "destroy", G_CALLBACK(&GtkShellWebView::on_destroy), this);
  connections_.emplace_back(view_, "print", G_CALLBACK(&GtkShellWebView::on_print), this);
  connections_.emplace_back(view_, "run-file-chooser", G_CALLBACK(&GtkShellWebView::on_file_chooser), this);
  connections_.emplace_back(view_, "realize", G_CALLBACK(&GtkShellWebView::on_realize), this);
  connections_.emplace_back(view_, "scroll-event", G_CALLBACK(&GtkShellWebView::on_scroll), this);
  watch_drops();
  if (kind() == WebViewKind::application) {
    connections_.emplace_back(view_, "script-dialog", G_CALLBACK(&show_app_script_dialog), nullptr);
  }
  if (kind() == WebViewKind::content) {
    connections_.emplace_back(view_, "key-press-event", G_CALLBACK(&GtkShellWebView::on_key_press), this);
    connections_.emplace_back(view_, "permission-request", G_CALLBACK(&GtkShellWebView::on_permission_request),
                              this);
    connections_.emplace_back(view_, "enter-fullscreen", G_CALLBACK(&GtkShellWebView::on_enter_fullscreen), this);
    connections_.emplace_back(view_, "leave-fullscreen", G_CALLBACK(&GtkShellWebView::on_leave_fullscreen), this);
    watch_find_results();
    watch_sound();
  }

  if (fill_window_) {
    gtk_overlay_add_overlay(window.overlay(), widget);
  } else {
    gtk_layout_put(window.layout(), widget, round_points(options.frame.x), round_points(options.frame.y));
    gtk_widget_set_size_request(widget, std::max(round_points(options.frame.width), 1),
                                std::max(round_points(options.frame.height), 1));
  }
  gtk_widget_show(widget);
  if (!options.url.empty()) webkit_web_view_load_uri(view_, options.url.c_str());
  return {};
}

WebViewEvents GtkShellWebView::events_copy() const {
  std::lock_guard lock(events_mutex_);
  return events_;
}

void GtkShellWebView::set_events(WebViewEvents events) {
  std::lock_guard lock(events_mutex_);
  events_ = std::move(events);
}

// ----- Placement -------------------------------------------------------------------------

void GtkShellWebView::place(Rect frame) {
  GtkWidget* widget = GTK_WIDGET(view_);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (!parent || !GTK_IS_LAYOUT(parent)) return;  // a view that fills its window
  gtk_layout_move(GTK_LAYOUT(parent), widget, round_points(frame.x), round_points(frame.y));
  gtk_widget_set_size_request(widget, std::max(round_points(frame.width), 1), std::max(round_points(frame.height), 1));
}

Result<Rect> GtkShellWebView::frame_impl() {
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &allocation);
  return Rect{static_cast<double>(allocation.x), static_cast<double>(allocation.y),
              static_cast<double>(allocation.width), static_cast<double>(allocation.height)};
}

Status GtkShellWebView::set_frame_impl(Rect frame) {
  place(frame);
  return {};
}

Status GtkShellWebView::set_position_impl(Point position) {
  GtkWidget* widget = GTK_WIDGET(view_);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (parent && GTK_IS_LAYOUT(parent)) {
    gtk_layout_move(GTK_LAYOUT(parent), widget, round_points(position.x), round_points(position.y));
  }
  return {};
}

Status GtkShellWebView::set_size_impl(Size size) {
  GtkWidget* widget = GTK_WIDGET(view_);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (parent && GTK_IS_LAYOUT(parent)) {
    gtk_widget_set_size_request(widget, std::max(round_points(size.width), 1), std::max(round_points(size.height), 1));
  }
  return {};
}

// ----- Pages ---------------------------------------------------------------------------------

Status GtkShellWebView::load_url_impl(std::string url) {
  // The application itself asks: that page is this view's page from now on (the page,
  // a drop or a link never can).
  if (kind() == WebViewKind::application && is_own_page(url)) home_url_ = url;
  webkit_web_view_load_uri(view_, url.c_str());
  return {};
}

Status GtkShellWebView::reload_impl() {
  webkit_web_view_reload(view_);
  return {};
}

Result<std::string> GtkShellWebView::url_impl() {
  const char* uri = webkit_web_view_get_uri(view_);
  return std::string(uri ? uri : "");
}

Status GtkShellWebView::evaluate_script_impl(std::string script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return {};
}

Status GtkShellWebView::evaluate_isolated_script_impl(std::string script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), kShellWorld,
                                      nullptr, nullptr, nullptr, nullptr);
  return {};
}

namespace {

struct AsyncScriptCall {
  std::function<void(Result<std::string>)> done;
};

void async_script_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<AsyncScriptCall> call(static_cast<AsyncScriptCall*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    std::string message = error ? error->message : "脚本执行失败";
    if (error) g_error_free(error);
    call->done(fail(std::move(message)));
    return;
  }
  std::string json = "null";
  if (!jsc_value_is_undefined(value)) {
    if (char* text = jsc_value_to_json(value, 0)) {
      json = text;
      g_free(text);
    }
  }
  g_object_unref(value);
  call->done(std::move(json));
}

}  // namespace

Status GtkShellWebView::run_async_script_impl(std::string body, std::function<void(Result<std::string>)> done) {
  auto* call = new AsyncScriptCall{std::move(done)};
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                 nullptr, nullptr, nullptr, &async_script_finished, call);
  return {};
}

Status GtkShellWebView::run_isolated_async_script_impl(std::string body,
                                                        std::function<void(Result<std::string>)> done) {
  auto* call = new AsyncScriptCall{std::move(done)};
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                 kShellWorld, nullptr, nullptr, &async_script_finished, call);
  return {};
}

Status GtkShellWebView::set_zoom_impl(double zoom) {
  webkit_web_view_set_zoom_level(view_, zoom);
  return {};
}

Result<double> GtkShellWebView::zoom_impl() { return webkit_web_view_get_zoom_level(view_); }

Status GtkShellWebView::set_alpha_impl(double alpha) {
  gtk_widget_set_opacity(GTK_WIDGET(view_), alpha);
  alpha_ = alpha;
  return {};
}

Status GtkShellWebView::set_input_region_impl(std::optional<std::vector<Rect>> region) {
  input_region_ = std::move(region);
  apply_input_region();
  return {};
}

void GtkShellWebView::apply_input_region() {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view_));
  if (!window) return;  // applied on realize
  if (!input_region_) {
    gdk_window_input_shape_combine_region(window, nullptr, 0, 0);
    return;
  }
  cairo_region_t* region = cairo_region_create();
  for (const Rect& rect : *input_region_) {
    const cairo_rectangle_int_t area{round_points(rect.x), round_points(rect.y), round_points(rect.width),
                                     round_points(rect.height)};
    cairo_region_union_rectangle(region, &area);
  }
  gdk_window_input_shape_combine_region(window, region, 0, 0);
  cairo_region_destroy(region);
}

void GtkShellWebView::on_realize(GtkWidget*, gpointer self_ptr) {
  static_cast<GtkShellWebView*>(self_ptr)->apply_input_region();
}

Result<double> GtkShellWebView::alpha_impl() {
  // GTK keeps opacity in 1/255 steps: answer the value applied when the widget holds
  // its step.
  double stored = gtk_widget_get_opacity(GTK_WIDGET(view_));
  if (std::abs(stored - alpha_) <= 0.5 / 255.0 + 1e-9) return alpha_;
  return stored;
}

Result<bool> GtkShellWebView::can_go_back_impl() { return static_cast<bool>(webkit_web_view_can_go_back(view_)); }

Result<bool> GtkShellWebView::can_go_forward_impl() { return static_cast<bool>(webkit_web_view_can_go_forward(view_)); }

Status GtkShellWebView::go_back_impl() {
  webkit_web_view_go_back(view_);
  return {};
}

Status GtkShellWebView::go_forward_impl() {
  webkit_web_view_go_forward(view_);
  return {};
}

Status GtkShellWebView::pause_all_media_impl() { return evaluate_isolated_script_impl(kPauseMediaScript); }

Status GtkShellWebView::set_user_agent_impl(std::string user_agent) {
  // The application views share one settings object; only a content page's own changes.
  if (kind() != WebViewKind::content) return fail("应用视图的用户代理不可更改");
  webkit_settings_set_user_agent(settings_.get(), user_agent.empty() ? nullptr : user_agent.c_str());
  return {};
}

Result<bool> GtkShellWebView::key_pressed_within_impl(std::chrono::milliseconds period) {
  return last_key_press_ && monotonic_now() - *last_key_press_ < period;
}

Status GtkShellWebView::focus_impl() {
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

namespace {
struct RemovalDone {
  std::function<void(Status)> done;
};

void removal_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RemovalDone> removal(static_cast<RemovalDone*>(data));
  GError* error = nullptr;
  gboolean ok = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  Status outcome;
  if (!ok) {
    outcome = fail(error ? error->message : "清除网站数据失败");
  }
  if (error) g_error_free(error);
  guarded_callback("website_data_cleared", [&] {
    if (removal->done) removal->done(outcome);
  });
}
}  // namespace

Status GtkShellWebView::remove_all_website_data_impl(std::function<void(Status)> done) {
  WebKitWebContext* context = webkit_web_view_get_context(view_);
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  auto* removal = new RemovalDone{std::move(done)};
  webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, &removal_finished, removal);
  return {};
}

Status GtkShellWebView::cancel_download_impl(uint64_t download_id) {
  return shell_.cancel_download(label(), download_id);
}

Status GtkShellWebView::close_impl() {
  gtk_widget_destroy(GTK_WIDGET(view_));
  return {};
}

// ----- Signals -------------------------------------------------------------------------------

gboolean GtkShellWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    bool refused = false;
    guarded_callback("decide_response", [&] {
      refused = self->refuse_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    });
    if (refused) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  bool cancel = false;
  guarded_callback("decide_policy", [&] {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string url = uri ? uri : "";
    if (self->kind() == WebViewKind::content) {
      // Defence in depth: a page from the web never reaches the embedded origin.
      if (is_asset_url(url)) {
        cancel = true;
        return;
      }
      if (self->load_state_.navigation_asked(url)) return;  // judged when it commits
    } else if (!self->is_home_page(url)) {
      // An application view shows the page it was made for and nothing else: not another
      // of the application's views (a dropped nimbra: link), nor a dropped file.
      cancel = true;
      return;
    }
    if (!self->shell_.delivering_events()) return;
    if (auto slot = self->events_copy().navigation) {
      const bool gesture = action && webkit_navigation_action_is_user_gesture(action);
      NavigationRequest navigation{url, gesture ? self->activation_.current(monotonic_now()) : 0};
      cancel = slot(navigation) == NavigationDecision::cancel;
    }
  });
  if (cancel) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

bool GtkShellWebView::is_home_page(std::string_view url) const {
  return is_own_page(url) && without_fragment(url) == without_fragment(home_url_);
}

GtkWidget* GtkShellWebView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  // Never a new window; the slot decides what else happens.
  guarded_callback("create", [&] {
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!self->shell_.delivering_events()) return;
    const bool gesture = action && webkit_navigation_action_is_user_gesture(action);
    NavigationRequest popup{uri ? uri : "", gesture ? self->activation_.current(monotonic_now()) : 0};
    if (self->kind() == WebViewKind::content) {
      self->deliver_popup_if_its_frame_may_navigate_the_top(std::move(popup));
    } else if (auto slot = self->events_copy().new_window) {
      slot(popup);
    }
  });
  return nullptr;
}

void GtkShellWebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  guarded_callback("load_changed", [&] {
    if (event == WEBKIT_LOAD_COMMITTED) {
      // A new page.
      self->media_unplayable_told_ = false;
      self->find_position_.lose_place();
    }
    if (!self->shell_.delivering_events()) return;
    const char* uri = webkit_web_view_get_uri(view);
    const std::string_view current = uri ? uri : "";
    PageLoadState& state = self->load_state_;
    switch (event) {
      case WEBKIT_LOAD_STARTED: self->apply(state.started(current)); break;
      case WEBKIT_LOAD_REDIRECTED: self->apply(state.redirected(current)); break;
      case WEBKIT_LOAD_COMMITTED: self->apply(state.committed(current, self->events_copy().navigation)); break;
      case WEBKIT_LOAD_FINISHED: self->apply(state.finished(current)); break;
    }
  });
}

// How WebKitGTK reports a failed main-frame load: load-failed (with the failing URI and
// an error), then FINISHED for the same load. The failure is passed on with its kind:
// - cancelled (WEBKIT_NETWORK_ERROR_CANCELLED): a newer load replaced it, or it was
//   stopped; the newer load's own events follow;
// - interrupted (WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE): the
//   response became a download or the response policy refused it; the page shown stays;
// - failed: anything else (unreachable host, refused connection, TLS, ...), with its
//   cause for the toolbar to name.
// The load tracking ends a failed load there, so the FINISHED after it finds nothing
// pending.
gboolean GtkShellWebView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                         gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  EngineLoadFailure failure{uri ? uri : "", error ? error->message : ""};
  if (error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    failure.failure = LoadFailure::cancelled;
  } else if (error && (g_error_matches(error, WEBKIT_POLICY_ERROR,
                                       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                       g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE) ||
                       g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))) {
    failure.failure = LoadFailure::interrupted;
  }
  if (error) failure.cause = load_failure_cause(g_quark_to_string(error->domain), error->code);
  guarded_callback("load_failed", [&] {
    if (self->shell_.delivering_events()) self->apply(self->load_state_.failed(failure));
  });
  return self->load_state_.hides_engine_error_page(failure.failure) ? TRUE : FALSE;
}

void GtkShellWebView::apply(const PageLoadReaction& reaction) {
  if (reaction.go_back && webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
  if (!reaction.told.empty()) {
    if (auto slot = events_copy().load) {
      for (const LoadEvent& event : reaction.told) slot(event);
    }
  }
  if (reaction.retell_title) {
    if (auto slot = events_copy().title_changed) {
      const char* title = webkit_web_view_get_title(view_);
      slot(title ? title : "");
    }
  }
}

void GtkShellWebView::on_title(GObject*, GParamSpec*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  guarded_callback("title", [&] {
    if (!self->shell_.delivering_events()) return;
    const char* title = webkit_web_view_get_title(self->view_);
    if (auto slot = self->events_copy().title_changed) slot(title ? title : "");
  });
}

void GtkShellWebView::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                            gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  const PageProcessEnd end = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API      ? PageProcessEnd::ended_by_application
                             : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageProcessEnd::exceeded_memory
                                                                                  : PageProcessEnd::crashed;
  guarded_callback("process_terminated", [&] {
    self->drop_pending_finds("网页进程已结束，查找中断");
    switch (self->load_state_.process_ended(end, monotonic_now())) {
      case PageProcessReaction::none: break;
      case PageProcessReaction::reload: webkit_web_view_reload(view); break;
      case PageProcessReaction::tell_crashed: self->notify(PageNoticeKind::crashed); break;
      case PageProcessReaction::tell_out_of_memory: self->notify(PageNoticeKind::out_of_memory); break;
    }
  });
}

gboolean GtkShellWebView::on_draw_nothing(GtkWidget* widget, cairo_t* cr, gpointer) {
  // WebKit paces the rendering of its pages by these draws (a view never drawn stalls the
  // pages sharing its process): the view draws, into a group that is thrown away.
  cairo_push_group(cr);
  GTK_WIDGET_GET_CLASS(widget)->draw(widget, cr);
  cairo_pattern_destroy(cairo_pop_group(cr));
  return TRUE;
}

gboolean GtkShellWebView::on_draw_over(GtkWidget* widget, cairo_t* cr, gpointer) {
  // WebKit copies its page onto the window, clear pixels included, which blanks the
  // views beneath. Painted as a group and laid over, the clear areas show them.
  cairo_push_group(cr);
  GTK_WIDGET_GET_CLASS(widget)->draw(widget, cr);
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
  return TRUE;
}

gboolean GtkShellWebView::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  if (event && event->type == GDK_BUTTON_PRESS) {
    self->shell_.record_button_press(PointerPress{event->button, event->x_root, event->y_root, event->time, self->label()});
    self->activation_.note_action(monotonic_now());
    // The engine's next search goes on from where the user pressed.
    self->find_position_.lose_place();
  }
  return FALSE;
}

gboolean GtkShellWebView::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  // A key the user pressed (Enter on a link, Space on a button); modifiers alone are not
  // an action.
  if (event && !event->is_modifier) {
    self->last_key_press_ = monotonic_now();
    self->activation_.note_action(monotonic_now());
    self->find_position_.lose_place();
  }
  return FALSE;
}

// Ctrl with the wheel zooms the page, as the window's keys do; the page never sees it.
gboolean GtkShellWebView::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  bool taken = false;
  guarded_callback("wheel_zoom", [&] {
    if (auto window = self->own_window()) taken = window->take_wheel_zoom(*event);
  });
  return taken ? TRUE : FALSE;
}

gboolean GtkShellWebView::on_enter_fullscreen(WebKitWebView*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  guarded_callback("enter_fullscreen", [&] {
    if (auto window = self->own_window()) window->enter_page_fullscreen(GTK_WIDGET(self->view_));
  });
  return FALSE;  // WebKit makes the window fullscreen
}

gboolean GtkShellWebView::on_leave_fullscreen(WebKitWebView*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  guarded_callback("leave_fullscreen", [&] {
    if (auto window = self->own_window()) window->leave_page_fullscreen();
  });
  return FALSE;
}

std::shared_ptr<GtkShellWindow> GtkShellWebView::own_window() const {
  return std::dynamic_pointer_cast<GtkShellWindow>(shell_.window(window_label()));
}

void GtkShellWebView::notify(PageNoticeKind kind, std::string detail) {
  if (!shell_.delivering_events()) return;
  if (auto slot = events_copy().notice) slot(PageNotice{kind, std::move(detail)});
}

gboolean GtkShellWebView::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                          gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  // The application's own page has no browser menu (reload, inspect); text fields keep
  // their editing menu.
  if (self->kind() == WebViewKind::application && !webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  return FALSE;
}

gboolean GtkShellWebView::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                            WebKitScriptMessageReply* reply, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  bool handled = false;
  guarded_callback("bridge", [&] {
    // The caller is the view whose content manager received the message.
    if (!self->exists_) return;
    self->shell_.deliver_call(self->label(), value, reply);
    handled = true;
  });
  if (!handled) webkit_script_message_reply_return_error_message(reply, "命令通道不可用");
  return TRUE;
}

void GtkShellWebView::on_destroy(GtkWidget*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  guarded_callback("web_view_destroy", [&] {
    if (!self->exists_.exchange(false)) return;
    self->connections_.clear();
    self->refused_drop_.reset();
    self->drop_pending_finds("网页已关闭");
    // A closed window's page ends now: its scripts, timers and the requests it queued
    // (the network process drops a gone process's loads). Left to WebKit, the process
    // runs on for seconds after its view, and a page in a loop keeps sending. A content
    // view's process is its own (never related to another view).
    if (self->kind() == WebViewKind::content && self->view_) webkit_web_view_terminate_web_process(self->view_);
    // Its downloads go with the page that started them.
    self->shell_.stop_downloads_of(self->label(), DownloadStop::window_closed);
    if (self->print_dialog_) gtk_widget_destroy(std::exchange(self->print_dialog_, nullptr));
    // WebKit objects are released here, on the main thread: the last holder of this
    // object may be a worker thread, and WebKit aborts when unreferenced off it.
    self->view_ = nullptr;
    self->view_ref_.reset();
    self->content_manager_.reset();
    self->settings_.reset();
    self->shell_.web_view_destroyed(self->label());
  });
}

}  // namespace nimbra::gtk
