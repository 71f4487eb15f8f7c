#pragma once
// The GTK backend's own types. Only files of src/platform/gtk include this.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Xlib names that clash with ours.
#undef Status
#undef ButtonPress

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/shell.h"
#include "platform/crash_reload.h"
#include "platform/instance_lock.h"
#include "platform/user_activation.h"

namespace nimbra::gtk {

// The clock the views' press and crash rules count in.
inline Clock::TimePoint monotonic_now() { return std::chrono::steady_clock::now(); }

class GtkShell;

// Runs a callback from GTK/WebKit with nothing unwinding into C frames.
template <class F>
void guarded_callback(const char* where, F&& fn) noexcept;

// The last button press over one of our web views: native drags need its button and time.
struct PointerPress {
  guint button = 0;
  double root_x = 0;
  double root_y = 0;
  guint32 time = 0;
  std::string view_label{};  // the web view pressed
};

class GtkShellWindow final : public Window, public std::enable_shared_from_this<GtkShellWindow> {
 public:
  GtkShellWindow(GtkShell& shell, const WindowOptions& options);
  ~GtkShellWindow() override;

  // Main thread: builds the native window.
  void build(const WindowOptions& options);

  const std::string& label() const override { return label_; }
  bool exists() const override { return exists_.load(); }

  Status show() override;
  Status hide() override;
  Result<bool> is_visible() override;
  Status unminimize() override;
  Result<bool> is_minimized() override;
  Status set_focus() override;
  Status set_title(std::string title) override;

  Result<PhysicalPosition> outer_position() override;
  Result<PhysicalSize> inner_size() override;
  Result<double> scale_factor() override;
  Status set_outer_position(PhysicalPosition position) override;
  Status set_inner_size(PhysicalSize size) override;

  Result<Rect> frame() override;
  Result<Rect> content_rect() override;
  Status set_frame(Rect frame) override;
  Result<std::optional<Rect>> screen_frame() override;

  Status set_always_on_top(bool on_top) override;
  Result<bool> is_always_on_top() override;
  Result<uint64_t> collection_behavior() override;
  Status set_collection_behavior(uint64_t behavior) override;
  Result<int> level() override;
  Status set_level(int level) override;
  Status order_front_regardless() override;
  Result<WindowSpaceState> space_state() override;

  Status start_dragging() override;
  Status start_resize_dragging(ResizeDirection direction) override;

  Status close() override;
  Status destroy() override;
  void set_events(WindowEvents events) override;
  Result<std::shared_ptr<WebView>> add_web_view(WebViewOptions options) override;
  Status set_click_through(bool click_through) override;
  Result<bool> is_click_through() override;
  Status watch_pointer_crossings(std::function<void(bool inside)> crossed) override;

  // Main thread only, for the shell and the web views.
  GtkWindow* native() const { return window_; }
  // A page shows `view` fullscreen: it fills the window alone while the window is
  // fullscreen; moves and resizes are not reported meanwhile and the position and size
  // answered are the normal ones.
  void enter_page_fullscreen(GtkWidget* view);
  // The page left fullscreen; the rest follows once the window is no longer fullscreen.
  void leave_page_fullscreen();
  GtkLayout* layout() const { return layout_; }
  GtkOverlay* overlay() const { return overlay_; }

 private:
  Status require_exists() const;
  // Main thread: the geometry helpers in points.
  Rect frame_points() const;
  Rect content_points() const;
  int scale() const;
  PhysicalPosition outer_position_now() const;
  PhysicalSize inner_size_now() const;
  WindowEvents events_copy() const;
  void run_close_request();
  void apply_keep_above();
  // Main thread: back to the geometry and the views of before the page's fullscreen.
  void restore_from_page_fullscreen();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_visibility(GtkWidget*, GdkEventVisibility*, gpointer self);
  static void on_shown_or_hidden(GtkWidget*, gpointer self);
  static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
  // Click-through and pointer crossings (gtk_window_pointer.cpp).
  void apply_click_through();
  static void on_realize_click_through(GtkWidget*, gpointer self);
  static gboolean on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer self);

  GtkShell& shell_;
  const std::string label_;
  std::atomic<bool> exists_{true};
  // Whether the window is shown, kept by its show and hide signals so any thread can read
  // it without a trip to the main thread (the leave watchers ask ten times a second).
  std::atomic<bool> visible_{false};

  // Main thread only from here.
  GObjectPtr<GtkWindow> window_ref_;
  GtkWindow* window_ = nullptr;
  GtkOverlay* overlay_ = nullptr;
  GtkLayout* layout_ = nullptr;
  std::vector<SignalConnection> connections_;
  bool on_top_ = false;
  int level_ = 0;
  // Above the floating windows while the user works in it (see set_focus).
  bool raised_for_user_ = false;
  uint64_t behavior_ = 0;
  bool minimized_ = false;
  bool fully_obscured_ = false;
  std::optional<PhysicalPosition> last_position_;
  std::optional<PhysicalSize> last_size_;
  int last_scale_ = 1;
  // While a page is fullscreen: the window's normal geometry (what outer_position and
  // inner_size answer meanwhile, so the saved window state keeps it), the view shown and
  // where it was, the views hidden.
  struct PageFullscreen {
    PhysicalPosition position{};
    PhysicalSize size{};
    GtkWidget* view = nullptr;
    Rect view_frame{};
    std::vector<GtkWidget*> hidden{};
    bool window_fullscreen = false;  // the window manager made the window fullscreen
  };
  std::optional<PageFullscreen> page_fullscreen_;
  bool click_through_ = false;
  SignalConnection click_through_realize_;
  std::function<void(bool)> crossed_;
  std::vector<SignalConnection> crossing_connections_;

  mutable std::mutex events_mutex_;
  WindowEvents events_;
};

class GtkShellWebView final : public WebView, public std::enable_shared_from_this<GtkShellWebView> {
 public:
  GtkShellWebView(GtkShell& shell, std::string window_label, const WebViewOptions& options);
  ~GtkShellWebView() override;

  // Main thread: creates the WebKit view inside `window`.
  Status build(GtkShellWindow& window, const WebViewOptions& options, WebKitWebView* related);

  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_label_; }
  WebViewKind kind() const override { return kind_; }
  bool exists() const override { return exists_.load(); }

  Result<Rect> frame() override;
  Status set_frame(Rect frame) override;
  Status set_position(Point position) override;
  Status set_size(Size size) override;
  Status load_url(std::string url) override;
  Status reload() override;
  Result<std::string> url() override;
  Status evaluate_script(std::string script) override;
  Status evaluate_isolated_script(std::string script) override;
  Status run_async_script(std::string body, std::function<void(Result<std::string>)> done) override;
  Status run_isolated_async_script(std::string body, std::function<void(Result<std::string>)> done) override;
  Status set_zoom(double zoom) override;
  Result<double> zoom() override;
  Status set_alpha(double alpha) override;
  Result<double> alpha() override;
  Status set_input_region(std::optional<std::vector<Rect>> region) override;
  Result<bool> can_go_back() override;
  Result<bool> can_go_forward() override;
  Status go_back() override;
  Status go_forward() override;
  Status pause_all_media() override;
  Status remove_all_website_data(std::function<void(Status)> done) override;
  Status close() override;
  void set_events(WebViewEvents events) override;

  // Main thread only.
  WebKitWebView* native() const { return view_; }
  // Main thread: a download of this view's page began (the context's download-started).
  void on_download_started(WebKitDownload* download);

 private:
  Status require_exists() const;
  WebViewEvents events_copy() const;
  void place(Rect frame);

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static void on_title(GObject*, GParamSpec*, gpointer self);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_draw_over(GtkWidget* widget, cairo_t* cr, gpointer);
  static gboolean on_draw_nothing(GtkWidget*, cairo_t*, gpointer);
  static void on_realize(GtkWidget* widget, gpointer self);
  void apply_input_region();
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                    gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  static gboolean on_enter_fullscreen(WebKitWebView*, gpointer self);
  static gboolean on_leave_fullscreen(WebKitWebView*, gpointer self);
  // Main thread: whether a response (the main resource of a frame) is refused.
  bool refuse_response(WebKitResponsePolicyDecision* decision);
  // Main thread: the non-modal print dialog for a print the user asked for.
  void open_print_dialog(WebKitPrintOperation* operation);
  void notify(PageNoticeKind kind, std::string detail = {});
  bool is_home_page(std::string_view url) const;
  std::shared_ptr<GtkShellWindow> own_window() const;

  GtkShell& shell_;
  const std::string label_;
  const std::string window_label_;
  const WebViewKind kind_;
  const bool fill_window_;
  std::atomic<bool> exists_{true};

  // Main thread only from here.
  GObjectPtr<WebKitWebView> view_ref_;
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GObjectPtr<WebKitSettings> settings_;
  std::vector<SignalConnection> connections_;
  double alpha_ = 1.0;
  std::optional<std::vector<Rect>> input_region_;
  bool suppressing_load_ = false;
  // The page an application view was made for; it never shows another.
  std::string home_url_;
  // The start of a main-frame about:, data: or blob: load, held until it commits.
  std::optional<std::string> held_start_;
  bool frame_local_asked_ = false;  // the last policy request was for about:, data: or blob:
  std::string committed_url_;       // what the main frame shows
  std::string started_url_;         // the address the main frame's latest load started for
  // The rest of a load WebKit swapped for a blank page is not news (see on_load_changed).
  bool swallowing_blank_ = false;
  UserActivation activation_;
  CrashReloadPolicy crash_reload_;
  GtkWidget* print_dialog_ = nullptr;

  mutable std::mutex events_mutex_;
  WebViewEvents events_;
};

class GtkShell final : public Shell {
 public:
  explicit GtkShell(GtkShellConfig config);
  ~GtkShell() override;

  // Main thread, once: GTK is up; prepares WebKit and the application object.
  Status initialise();

  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  Status post_to_main_thread(std::function<void()> task) override;
  Result<std::shared_ptr<Window>> create_window(WindowOptions options) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  std::shared_ptr<WebView> web_view(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  std::vector<std::shared_ptr<WebView>> web_views() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  Result<Point> pointer_position() override;
  void set_command_handler(CommandHandler handler) override;
  void set_run_events(RunEvents events) override;
  int run() override;
  void request_exit(int code) override;
  void request_restart() override;
  Result<std::filesystem::path> data_directory() override;
  void set_color_scheme(ColorScheme scheme) override;

  // Runs fn on the main thread and waits for it (at most kShellCallWaitLimit); inline
  // when already there. fn answers a Result or Status.
  template <class F>
  auto call_on_main(F&& fn) -> std::invoke_result_t<F&>;

  // ----- For the windows and web views (main thread)
  Result<std::shared_ptr<WebView>> create_web_view(GtkShellWindow& window, WebViewOptions options);
  void window_destroyed(const std::string& label);
  void web_view_destroyed(const std::string& label);
  std::shared_ptr<GtkShellWebView> find_view(WebKitWebView* native);
  // Events stop once the exit proceeds.
  bool delivering_events() const { return !exit_started_.load(); }
  void record_button_press(const PointerPress& press) { last_press_ = press; }
  std::optional<PointerPress> last_button_press() const { return last_press_; }
  void deliver_call(const std::string& caller_label, JSCValue* message, WebKitScriptMessageReply* reply);
  WebKitWebContext* web_context() const { return context_.get(); }
  // Settings shared by the application views (one object for all: views with settings
  // of their own made the web process busy).
  WebKitSettings* application_settings() const { return app_settings_.get(); }
  // A fresh settings object like the shared one, for a view with its own user agent.
  static GObjectPtr<WebKitSettings> new_application_settings();
  std::vector<Monitor> monitors_now() const;  // main thread

 private:
  void drain_posts();
  void run_one_post();
  void begin_exit(std::optional<int> code);
  void on_activate();
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
  static void activate_cb(GApplication*, gpointer self);
  static void download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean signal_cb(gpointer self);
  static gboolean post_cb(gpointer self);

  GtkShellConfig config_;
  // The program's own path, read at start: an update renames a new program over it, and
  // /proc/self/exe would then still name the old, deleted one.
  std::string program_path_;
  const std::thread::id main_thread_;
  Result<std::filesystem::path> data_directory_;
  // Main thread: the desktop's dark preference, read before the application first set one.
  std::optional<bool> desktop_prefers_dark_;

  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitSettings> app_settings_;
  SourceId sigterm_;
  SourceId sigint_;
  std::optional<PointerPress> last_press_;
  std::optional<InstanceLock> instance_lock_;
  bool activated_ = false;
  bool held_ = false;
  std::atomic<bool> exit_started_{false};
  std::atomic<bool> exit_scheduled_{false};
  std::atomic<bool> restart_requested_{false};
  int exit_code_ = 0;

  mutable std::mutex mutex_;  // guards everything below
  bool accepting_posts_ = true;
  std::deque<std::function<void()>> posts_;
  std::vector<std::shared_ptr<GtkShellWindow>> windows_;
  std::vector<std::shared_ptr<GtkShellWebView>> web_views_;
  CommandHandler command_handler_;
  RunEvents run_events_;
};

// ----- Templates ------------------------------------------------------------------------

void report_callback_failure(const char* where, const char* what) noexcept;

template <class F>
void guarded_callback(const char* where, F&& fn) noexcept {
  try {
    std::forward<F>(fn)();
  } catch (const std::exception& error) {
    report_callback_failure(where, error.what());
  } catch (...) {
    report_callback_failure(where, "unknown exception");
  }
}

template <class F>
auto GtkShell::call_on_main(F&& fn) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (is_main_thread()) {
    try {
      return fn();
    } catch (const std::exception& error) {
      return R(fail(error.what()));
    }
  }
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<R> value;
    bool finished = false;
  };
  // Marks the call finished when the posted closure goes away, run or not.
  struct Finisher {
    std::shared_ptr<State> state;
    ~Finisher() {
      if (!state) return;
      {
        std::lock_guard lock(state->mutex);
        state->finished = true;
      }
      state->changed.notify_all();
    }
  };
  auto state = std::make_shared<State>();
  auto finisher = std::make_shared<Finisher>();
  finisher->state = state;
  Status posted = post_to_main_thread([finisher, fn = std::forward<F>(fn)]() mutable {
    std::optional<R> value;
    try {
      value.emplace(fn());
    } catch (const std::exception& error) {
      value.emplace(fail(error.what()));
    }
    std::lock_guard lock(finisher->state->mutex);
    finisher->state->value = std::move(value);
  });
  finisher.reset();
  if (!posted) return R(fail(posted.error()));
  std::unique_lock lock(state->mutex);
  state->changed.wait_for(lock, kShellCallWaitLimit, [&] { return state->finished; });
  if (state->value) return std::move(*state->value);
  return R(fail(kShellMainThreadBusyMessage));
}

}  // namespace nimbra::gtk
