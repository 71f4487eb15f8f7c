#include <glib-unix.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/asset_catalog.h"
#include "platform/asset_origin.h"
#include "platform/data_directory.h"
#include "platform/instance_lock.h"
#include "platform/gtk/embedded_assets.h"
#include "platform/gtk/gtk_internal.h"
#include "support/diagnostics.h"

namespace nimbra::gtk {

namespace {

constexpr const char* kNoDisplayMessage = "无法打开图形显示（需要 X11 显示，请设置 DISPLAY）";
constexpr const char* kNotApplicationViewMessage = "只有应用界面可以加载 nimbra 页面";

PhysicalRect physical(const GdkRectangle& r, int scale) {
  return PhysicalRect{r.x * scale, r.y * scale, static_cast<uint32_t>(std::max(r.width, 0) * scale),
                      static_cast<uint32_t>(std::max(r.height, 0) * scale)};
}

Rect points(const GdkRectangle& r) {
  return Rect{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
              static_cast<double>(r.height)};
}

}  // namespace

void report_callback_failure(const char* where, const char* what) noexcept {
  try {
    report_diagnostic("SHELL_CALLBACK_ERROR", std::string(where) + " error=" + what);
  } catch (...) {
  }
}

GtkShell::GtkShell(GtkShellConfig config)
    : config_(std::move(config)),
      main_thread_(std::this_thread::get_id()),
      data_directory_(config_.data_directory.empty()
                          ? data_directory_from_environment()
                          : Result<std::filesystem::path>(std::filesystem::path(config_.data_directory))) {
  std::error_code ignored;
  program_path_ = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
}

GtkShell::~GtkShell() {
  drain_posts();
  std::vector<std::shared_ptr<GtkShellWindow>> windows;
  {
    std::lock_guard lock(mutex_);
    windows = windows_;
  }
  exit_started_ = true;
  for (const auto& window : windows) (void)window->destroy();
}

Status GtkShell::initialise() {
  // Website data lives in the data directory; without one the data stays in memory.
  if (data_directory_) {
    const auto base = *data_directory_ / "webkit";
    const std::string data_dir = (base / "data").string();
    const std::string cache_dir = (base / "cache").string();
    data_manager_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    const std::string cookies = (base / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager_.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    data_manager_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  }
  context_ = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data_manager_.get()));

  // The embedded page's origin: a secure context. (Registering it as "local" would stop
  // the page's same-origin fetches; content views are kept out by the scheme handler and
  // the navigation policy instead.)
  const std::string scheme(kAssetScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), &GtkShell::serve_asset, this, nullptr);
  // Every download is put to the view whose page started it before a byte is written.
  g_signal_connect(context_.get(), "download-started", G_CALLBACK(&GtkShell::download_started_cb), this);

  // Settings of the application views, fixed before the first view exists: switching
  // composited layers on or off while pages are shown crashes their web process.
  app_settings_ = new_application_settings();

  app_ = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(config_.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(app_.get(), "activate", G_CALLBACK(&GtkShell::activate_cb), this);
  return {};
}

void GtkShell::download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  guarded_callback("download_started", [&] {
    WebKitWebView* native = webkit_download_get_web_view(download);
    auto view = native ? self->find_view(native) : nullptr;
    if (!view || !self->delivering_events()) {
      webkit_download_cancel(download);
      return;
    }
    view->on_download_started(download);
  });
}

GObjectPtr<WebKitSettings> GtkShell::new_application_settings() {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // The application's pages are plain documents: composited layers would cost their
  // shared web process about 40 MB per view here (no GPU) for nothing.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// ----- Posting -------------------------------------------------------------------------

Status GtkShell::post_to_main_thread(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (!accepting_posts_) return fail(kShellExitingMessage);
    posts_.push_back(std::move(task));
  }
  // One wake-up per task; never runs inline, even on the main thread.
  if (is_main_thread()) {
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShell::post_cb, this, nullptr);
  } else {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &GtkShell::post_cb, this, nullptr);
  }
  return {};
}

gboolean GtkShell::post_cb(gpointer self) {
  static_cast<GtkShell*>(self)->run_one_post();
  return G_SOURCE_REMOVE;
}

void GtkShell::run_one_post() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (posts_.empty()) return;
    task = std::move(posts_.front());
    posts_.pop_front();
  }
  guarded_callback("post", [&] {
    if (task) task();
  });
}

void GtkShell::drain_posts() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    accepting_posts_ = false;
    dropped.swap(posts_);
  }
  // Destroying the closures unrun closes their reply channels, so no waiter hangs.
  guarded_callback("drain", [&] { dropped.clear(); });
}

// ----- Windows and web views -----------------------------------------------------------

Result<std::shared_ptr<Window>> GtkShell::create_window(WindowOptions options) {
  if (!is_main_thread()) return fail(kShellMainThreadOnlyMessage);
  if (exit_started_) return fail(kShellExitingMessage);
  if (window(options.label)) return fail(window_label_taken_message(options.label));
  auto created = std::make_shared<GtkShellWindow>(*this, options);
  {
    std::lock_guard lock(mutex_);
    windows_.push_back(created);
  }
  created->build(options);
  return std::shared_ptr<Window>(created);
}

Result<std::shared_ptr<WebView>> GtkShell::create_web_view(GtkShellWindow& window, WebViewOptions options) {
  if (!is_main_thread()) return fail(kShellMainThreadOnlyMessage);
  if (!window.exists()) return fail(window_not_found_message(window.label()));
  if (web_view(options.label)) return fail(web_view_label_taken_message(options.label));

  // Application views share the first living application view's web process.
  WebKitWebView* related = nullptr;
  if (options.kind == WebViewKind::application) {
    std::lock_guard lock(mutex_);
    for (const auto& view : web_views_) {
      if (view->kind() == WebViewKind::application && view->exists()) {
        related = view->native();
        break;
      }
    }
  }
  auto created = std::make_shared<GtkShellWebView>(*this, window.label(), options);
  {
    std::lock_guard lock(mutex_);
    web_views_.push_back(created);
  }
  if (auto built = created->build(window, options, related); !built) {
    web_view_destroyed(options.label);
    return fail(built.error());
  }
  // GTK picks a window's focus widget only when the window is shown, before any view is
  // in it: the first view takes the keyboard focus, so typing reaches the page at once.
  if (!gtk_window_get_focus(window.native())) gtk_widget_grab_focus(GTK_WIDGET(created->native()));
  return std::shared_ptr<WebView>(created);
}

std::shared_ptr<Window> GtkShell::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (const auto& window : windows_) {
    if (window->label() == label && window->exists()) return window;
  }
  return nullptr;
}

std::shared_ptr<WebView> GtkShell::web_view(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (const auto& view : web_views_) {
    if (view->label() == label && view->exists()) return view;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Window>> GtkShell::windows() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> result;
  for (const auto& window : windows_) {
    if (window->exists()) result.push_back(window);
  }
  return result;
}

std::vector<std::shared_ptr<WebView>> GtkShell::web_views() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<WebView>> result;
  for (const auto& view : web_views_) {
    if (view->exists()) result.push_back(view);
  }
  return result;
}

std::shared_ptr<GtkShellWebView> GtkShell::find_view(WebKitWebView* native) {
  std::lock_guard lock(mutex_);
  for (const auto& view : web_views_) {
    if (view->exists() && view->native() == native) return view;
  }
  return nullptr;
}

void GtkShell::window_destroyed(const std::string& label) {
  bool none_left = false;
  std::vector<std::shared_ptr<GtkShellWebView>> children;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
    for (const auto& view : web_views_) {
      if (view->window_label() == label) children.push_back(view);
    }
    none_left = windows_.empty();
  }
  // The window's web views go first, so none is found while its destroyed event runs.
  for (const auto& view : children) {
    if (view->exists() && view->native()) gtk_widget_destroy(GTK_WIDGET(view->native()));
  }
  // The last window went away: the run-loop handler decides whether the application ends.
  if (none_left && activated_ && !exit_started_ && !exit_scheduled_.exchange(true)) {
    (void)post_to_main_thread([this] {
      exit_scheduled_ = false;
      bool empty = false;
      {
        std::lock_guard lock(mutex_);
        empty = windows_.empty();
      }
      if (empty) begin_exit(std::nullopt);
    });
  }
}

void GtkShell::web_view_destroyed(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase_if(web_views_, [&](const auto& v) { return v->label() == label; });
}

// ----- Monitors and the pointer ----------------------------------------------------------

std::vector<Monitor> GtkShell::monitors_now() const {
  std::vector<Monitor> result;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return result;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle geometry{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    const char* model = gdk_monitor_get_model(monitor);
    Monitor m;
    m.name = model ? model : ("monitor-" + std::to_string(i));
    m.scale_factor = scale;
    m.frame = points(geometry);
    m.work_area = points(work);
    m.physical_frame = physical(geometry, scale);
    m.physical_work_area = physical(work, scale);
    m.primary = monitor == primary;
    result.push_back(std::move(m));
  }
  return result;
}

std::vector<Monitor> GtkShell::monitors() {
  auto result = call_on_main([this]() -> Result<std::vector<Monitor>> { return monitors_now(); });
  return result ? *result : std::vector<Monitor>{};
}

std::optional<Monitor> GtkShell::primary_monitor() {
  for (auto& monitor : monitors()) {
    if (monitor.primary) return monitor;
  }
  return std::nullopt;
}

Result<Point> GtkShell::pointer_position() {
  return call_on_main([]() -> Result<Point> {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail(kShellNoPointerMessage);
    double x = 0;
    double y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    return Point{x, y};
  });
}

// ----- Bridge ----------------------------------------------------------------------------

namespace {

// A page's pending reply. Released on the main thread only (WebKit objects).
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  GtkShell* shell = nullptr;
  ~PendingReply() {
    if (!shell->is_main_thread()) return;  // the program is ending: let it go
    if (context) g_object_unref(context);
    if (reply) webkit_script_message_reply_unref(reply);
  }
  void answer(const Result<Json>& outcome) {
    if (outcome) {
      auto text = to_compact_json(*outcome);
      if (text) {
        JSCValue* value = jsc_value_new_from_json(context, text->c_str());
        if (value) {
          webkit_script_message_reply_return_value(reply, value);
          g_object_unref(value);
          return;
        }
      }
      webkit_script_message_reply_return_error_message(reply, "命令结果无法转换为 JSON");
      return;
    }
    webkit_script_message_reply_return_error_message(reply, outcome.error().c_str());
  }
};

}  // namespace

void GtkShell::deliver_call(const std::string& caller_label, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>();
  pending->shell = this;
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));

  // The sink takes the pending reply along to the main thread, so its last reference
  // is dropped there.
  CallReply call_reply([this, pending](Result<Json> outcome) mutable {
    auto carried = std::move(pending);
    if (is_main_thread()) {
      carried->answer(outcome);
      return;
    }
    (void)post_to_main_thread(
        [carried = std::move(carried), outcome = std::move(outcome)]() { carried->answer(outcome); });
  });
  pending.reset();

  Json parsed;
  {
    gchar* text = jsc_value_to_json(message, 0);
    if (text) {
      parsed = Json::parse(text, nullptr, false);
      g_free(text);
    } else {
      parsed = Json::value_t::discarded;
    }
  }
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("command") ||
      !parsed["command"].is_string()) {
    call_reply.reject(kBridgeMalformedCallMessage);
    return;
  }
  IncomingCall call;
  call.command = parsed["command"].get<std::string>();
  call.args = parsed.contains("args") ? parsed["args"] : Json::object();
  call.caller.label = caller_label;
  call.caller.read_url = [this, caller_label]() -> Result<std::string> {
    auto view = web_view(caller_label);
    if (!view) return fail(web_view_not_found_message(caller_label));
    return view->url();
  };
  call.reply = call_reply;

  CommandHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = command_handler_;
  }
  if (!handler) {
    call_reply.reject("命令处理程序未安装");
    return;
  }
  try {
    handler(std::move(call));
  } catch (const std::exception& error) {
    call_reply.reject(error.what());
  } catch (...) {
    call_reply.reject("命令处理失败");
  }
}

void GtkShell::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  command_handler_ = std::move(handler);
}

void GtkShell::set_run_events(RunEvents events) {
  std::lock_guard lock(mutex_);
  run_events_ = std::move(events);
}

// ----- The embedded page ------------------------------------------------------------------

void GtkShell::serve_asset(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  guarded_callback("serve_asset", [&] {
    // Only application views may load the embedded page; content views never.
    WebKitWebView* requester = webkit_uri_scheme_request_get_web_view(request);
    auto view = requester ? self->find_view(requester) : nullptr;
    if (!view || view->kind() != WebViewKind::application) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, kNotApplicationViewMessage);
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }

    std::optional<std::string> file;
    if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr)) {
      const char* host = g_uri_get_host(uri);
      if (host && std::string_view(host) == kAssetHost) file = asset_file_for_path(g_uri_get_path(uri));
      g_uri_unref(uri);
    }
    const EmbeddedAsset* asset = file ? find_embedded_asset(*file) : nullptr;

    static const char kNotFound[] = "Not Found";
    GInputStream* stream = g_memory_input_stream_new_from_data(asset ? static_cast<const void*>(asset->data)
                                                                     : static_cast<const void*>(kNotFound),
                                                               asset ? asset->size : sizeof(kNotFound) - 1, nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, asset ? static_cast<gint64>(asset->size) : sizeof(kNotFound) - 1);
    g_object_unref(stream);
    if (asset) {
      webkit_uri_scheme_response_set_status(response, 200, "OK");
      webkit_uri_scheme_response_set_content_type(response, std::string(asset_mime_type(asset->path)).c_str());
    } else {
      webkit_uri_scheme_response_set_status(response, 404, "Not Found");
      webkit_uri_scheme_response_set_content_type(response, "text/plain");
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type",
                                asset ? std::string(asset_mime_type(asset->path)).c_str() : "text/plain");
    soup_message_headers_append(headers, "Content-Security-Policy",
                                std::string(kAssetContentSecurityPolicy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  });
}

// ----- Run loop ------------------------------------------------------------------------------

void GtkShell::activate_cb(GApplication*, gpointer self) {
  guarded_callback("activate", [&] { static_cast<GtkShell*>(self)->on_activate(); });
}

void GtkShell::on_activate() {
  RunEvents events;
  {
    std::lock_guard lock(mutex_);
    events = run_events_;
  }
  if (activated_) {
    // A second launch of the program reached this instance.
    if (events.reopen && delivering_events()) guarded_callback("reopen", events.reopen);
    return;
  }
  activated_ = true;
  // This process is the one instance its bus knows of; without a bus, or on another
  // bus, another process may still be using the same files.
  if (data_directory_) {
    auto lock = InstanceLock::acquire(*data_directory_);
    if (!lock) {
      std::fprintf(stderr, "%s\n", lock.error().c_str());
      exit_code_ = 1;
      g_application_quit(G_APPLICATION(app_.get()));
      return;
    }
    instance_lock_.emplace(std::move(*lock));
  }
  // The application keeps running without windows until it decides to exit.
  g_application_hold(G_APPLICATION(app_.get()));
  held_ = true;
  sigterm_ = SourceId(g_unix_signal_add(SIGTERM, &GtkShell::signal_cb, this));
  sigint_ = SourceId(g_unix_signal_add(SIGINT, &GtkShell::signal_cb, this));
  if (events.ready) guarded_callback("ready", events.ready);
}

gboolean GtkShell::signal_cb(gpointer self) {
  static_cast<GtkShell*>(self)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

int GtkShell::run() {
  if (!is_main_thread()) return 1;
  std::string program = config_.arguments.empty() ? std::string("nimbra") : config_.arguments.front();
  // No command-line options: only the program name goes to GApplication.
  char* argv[] = {program.data(), nullptr};
  g_application_run(G_APPLICATION(app_.get()), 1, argv);

  sigterm_.remove();
  sigint_.remove();
  exit_started_ = true;
  drain_posts();
  std::vector<std::shared_ptr<GtkShellWindow>> windows;
  {
    std::lock_guard lock(mutex_);
    windows = windows_;
  }
  for (const auto& window : windows) (void)window->destroy();

  if (restart_requested_) {
    // Start again in place: same program, same arguments.
    app_.reset();
    std::vector<std::string> arguments = config_.arguments;
    if (arguments.empty()) arguments.push_back("nimbra");
    std::vector<char*> argv_restart;
    for (auto& argument : arguments) argv_restart.push_back(argument.data());
    argv_restart.push_back(nullptr);
    execv(program_path_.empty() ? "/proc/self/exe" : program_path_.c_str(), argv_restart.data());
    report_diagnostic("RESTART_ERROR", std::string("execv failed: ") + g_strerror(errno));
    return 1;
  }
  return exit_code_;
}

void GtkShell::request_exit(int code) {
  (void)post_to_main_thread([this, code] { begin_exit(code); });
}

void GtkShell::request_restart() {
  restart_requested_ = true;
  request_exit(kRestartExitCode);
}

void GtkShell::begin_exit(std::optional<int> code) {
  if (exit_started_) return;
  std::function<ExitDecision(std::optional<int>)> slot;
  {
    std::lock_guard lock(mutex_);
    slot = run_events_.exit_requested;
  }
  ExitDecision decision = ExitDecision::allow;
  if (slot) {
    guarded_callback("exit_requested", [&] { decision = slot(code); });
  }
  // Only the shell's own request (no code) can be refused.
  if (!code && decision == ExitDecision::prevent) return;
  if (exit_started_) return;
  exit_started_ = true;
  exit_code_ = code.value_or(0);
  if (code && *code == kRestartExitCode) restart_requested_ = true;
  if (held_) {
    held_ = false;
    g_application_release(G_APPLICATION(app_.get()));
  }
  g_application_quit(G_APPLICATION(app_.get()));
}

Result<std::filesystem::path> GtkShell::data_directory() { return data_directory_; }

void GtkShell::set_color_scheme(ColorScheme scheme) {
  if (!is_main_thread()) {
    (void)post_to_main_thread([this, scheme] { set_color_scheme(scheme); });
    return;
  }
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // What the desktop asked for before the application chose, to go back to for `system`.
  if (!desktop_prefers_dark_) {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    desktop_prefers_dark_ = dark != FALSE;
  }
  const bool dark = scheme == ColorScheme::dark || (scheme == ColorScheme::system && *desktop_prefers_dark_);
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

}  // namespace nimbra::gtk

namespace nimbra {

Result<std::unique_ptr<Shell>> create_gtk_shell(GtkShellConfig config) {
  // Floating, positioning and global key grabs need X11 (XWayland under Wayland).
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return fail(gtk::kNoDisplayMessage);
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return fail(gtk::kNoDisplayMessage);
  auto shell = std::make_unique<gtk::GtkShell>(std::move(config));
  if (auto ready = shell->initialise(); !ready) return fail(ready.error());
  return std::unique_ptr<Shell>(std::move(shell));
}

}  // namespace nimbra
