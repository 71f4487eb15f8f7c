#pragma once
// The in-memory window shell for unit tests. It records what the code asked of it and
// lets the test drive everything the real shell would: window, web-view and run-loop
// events, incoming bridge calls, the pointer, monitors and the main thread.
//
// The main thread. The thread that constructs the FakeShell is its main thread (change
// it with set_main_thread). Posts are queued until the test runs them with
// run_posted() on the main thread. Post modes simulate trouble: refuse (the post fails
// with a text), stall (accepted, never run while stalled; run_posted runs nothing) and
// drop (accepted, then destroyed unrun).
//
// Every Window/WebView method works from any thread directly on the in-memory state
// (no marshalling): the fakes' dispatch_call runs each call in place. The rules the
// handles apply themselves hold as with the real backend: "main thread only" methods fail
// with kShellMainThreadOnlyMessage elsewhere, a gone window or view answers its not-found
// text. Events fired by the test run on the test's thread, with no lock of the fake held.
//
// Failure injection: fail_operation(name, text) makes that method of that window or web
// view fail with `text` until clear_failure(name), refused in dispatch_call. Names are
// the method names ("show", "set_frame", "url", ...).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/shell.h"

namespace nimbra::testing {

class FakeShell;

// The failures a test made a handle's operations answer, by operation name.
class InjectedFailures {
 public:
  void set(const std::string& operation, std::string text);
  void clear(const std::string& operation);
  std::optional<std::string> find(std::string_view operation) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> texts_;
};

class FakeWindow final : public Window {
 public:
  FakeWindow(FakeShell& shell, WindowOptions options);

  bool exists() const override;
  void set_events(WindowEvents events) override;

  // ----- Test controls and read-outs
  const WindowOptions& options() const { return options_; }
  bool click_through() const;
  // Whether someone listens for pointer crossings now.
  bool watching_crossings() const;
  // The pointer comes in (true) or goes out (false), as the system reports it.
  void fire_pointer_crossed(bool inside);
  std::string title() const;
  bool visible() const;
  bool minimized() const;
  bool focused() const;
  Rect current_frame() const;  // points
  double current_scale() const;
  bool always_on_top() const;
  bool on_every_workspace() const;
  int set_frame_calls() const;
  int raise_calls() const;
  int drag_calls() const;
  std::vector<ResizeDirection> resize_drags() const;

  // Test-side changes that raise no event.
  void place(Rect frame);
  void set_scale(double scale);
  void set_minimized(bool minimized);  // only the pointer crossing a display would raise
  void set_title_bar_height(double points);  // 0 by default (frameless)
  void set_space_state(WindowSpaceState state);
  void set_screen_frame_override(std::optional<std::optional<Rect>> screen);  // nullopt: computed

  // Events as the system would raise them (the state is updated first).
  void fire_moved(PhysicalPosition position);
  void fire_resized(PhysicalSize size);
  void fire_scale_factor_changed(double scale, PhysicalSize size);
  void fire_focus_changed(bool focused);
  // One of the window's own keys; false when the window has no slot for them.
  bool fire_key_action(WindowKeyAction action);
  CloseDecision fire_close_requested();  // a user's click on close; destroys on allow

  void fail_operation(const std::string& name, std::string text) { failures_.set(name, std::move(text)); }
  void clear_failure(const std::string& name) { failures_.clear(name); }

 private:
  friend class FakeShell;
  // Runs every call in place, on the caller's thread, unless a failure was injected.
  Status dispatch_call(std::string_view operation, CallAccess access, CallWork work) override;

  Status show_impl() override;
  Status hide_impl() override;
  Result<bool> is_visible_impl() override;
  Status unminimize_impl() override;
  Result<bool> is_minimized_impl() override;
  Status set_focus_impl() override;
  Status set_title_impl(std::string title) override;
  Result<PhysicalPosition> outer_position_impl() override;
  Result<PhysicalSize> inner_size_impl() override;
  Result<double> scale_factor_impl() override;
  Status set_outer_position_impl(PhysicalPosition position) override;
  Status set_inner_size_impl(PhysicalSize size) override;
  Result<Rect> frame_impl() override;
  Result<Rect> content_rect_impl() override;
  Status set_frame_impl(Rect frame) override;
  Result<std::optional<Rect>> screen_frame_impl() override;
  Status set_always_on_top_impl(bool on_top) override;
  Result<bool> is_always_on_top_impl() override;
  Status set_on_every_workspace_impl(bool on_every) override;
  Result<bool> is_on_every_workspace_impl() override;
  Status raise_without_focus_impl() override;
  Result<WindowSpaceState> space_state_impl() override;
  Status start_dragging_impl() override;
  Status start_resize_dragging_impl(ResizeDirection direction) override;
  Status close_impl() override;
  Status destroy_impl() override;
  Status set_click_through_impl(bool click_through) override;
  Result<bool> is_click_through_impl() override;
  Status watch_pointer_crossings_impl(std::function<void(bool inside)> crossed) override;
  Result<std::shared_ptr<WebView>> add_web_view_impl(WebViewOptions options) override;

  void mark_destroyed();  // state only
  WindowEvents events_copy() const;

  FakeShell& shell_;
  WindowOptions options_;
  mutable std::mutex mutex_;
  bool exists_ = true;
  std::string title_;
  bool visible_;
  bool minimized_ = false;
  bool focused_ = false;
  Rect frame_;
  double scale_ = 1;
  double title_bar_ = 0;
  bool on_top_;
  bool on_every_workspace_ = false;
  WindowSpaceState space_{true, true};
  std::optional<std::optional<Rect>> screen_override_;
  int set_frame_calls_ = 0;
  int raise_calls_ = 0;
  int drag_calls_ = 0;
  std::vector<ResizeDirection> resize_drags_;
  InjectedFailures failures_;
  WindowEvents events_;
  bool click_through_ = false;
  std::function<void(bool)> crossed_;
};

class FakeWebView final : public WebView {
 public:
  FakeWebView(FakeShell& shell, std::string window_label, WebViewOptions options);

  bool exists() const override;
  void set_events(WebViewEvents events) override;

  // ----- Test controls and read-outs
  const WebViewOptions& options() const { return options_; }
  Rect current_frame() const;
  std::optional<std::vector<Rect>> input_region() const;
  double current_zoom() const;
  double current_alpha() const;
  std::vector<std::string> scripts() const;           // page world, in order
  std::vector<std::string> isolated_scripts() const;  // isolated world, in order
  // Bodies run with run_isolated_async_script, in order; each is answered at once by
  // `answer` (by default with a failure: no page runs here).
  std::vector<std::string> isolated_async_scripts() const;
  void answer_isolated_scripts(std::function<Result<std::string>(const std::string& body)> answer);
  // A page that is stuck: the bodies run from now on never answer.
  void leave_isolated_scripts_unanswered(bool unanswered);
  std::vector<std::string> loads() const;             // load_url arguments, in order
  int reload_calls() const;
  int pause_media_calls() const;
  // The user agent set last (at first the options' one).
  std::string user_agent() const;
  // What key_pressed_within answers, whatever the period.
  void set_key_pressed_recently(bool pressed);
  bool muted() const;  // as set_muted left it
  int remove_data_calls() const;
  int history_index() const;
  std::vector<std::string> history() const;

  int focus_calls() const;
  // The text find_text searches (ASCII case folded), and whether matches are highlighted.
  void set_page_text(std::string text);
  bool highlighting() const;

  // Sets the current URL as if a load committed (no event).
  void set_current_url(std::string url);
  // A history to step through: entries and the current index.
  void set_history(std::vector<std::string> entries, int index);
  // Completes the oldest pending website-data removal with `outcome` (on this thread).
  bool complete_remove_data(Status outcome);
  size_t pending_remove_data() const;

  // Events as WebKit would raise them.
  // `user_action`: the user's press that caused it, 0 for none (a script on its own).
  NavigationDecision fire_navigation(const std::string& url, uint64_t user_action = 0);
  void fire_new_window(const std::string& url, uint64_t user_action = 0);
  void fire_notice(PageNoticeKind kind, const std::string& detail = "");
  // A download report of the page; a `started` one makes the download running (so
  // cancel_download finds it), any end makes it no longer so.
  void fire_download(const DownloadReport& report);
  // The ids cancel_download was called with and found running, in order.
  std::vector<uint64_t> cancelled_downloads() const;
  void fire_load(LoadEventKind kind, const std::string& url, const std::string& error = "");
  void fire_load_failed(const std::string& url, LoadFailure failure,
                        LoadFailureCause cause = LoadFailureCause::other);
  void fire_title_changed(const std::string& title);
  // The page begins or stops playing sound: is_playing_audio answers it from now on.
  void fire_playing_audio(bool playing);

  void fail_operation(const std::string& name, std::string text) { failures_.set(name, std::move(text)); }
  void clear_failure(const std::string& name) { failures_.clear(name); }

 private:
  friend class FakeShell;
  friend class FakeWindow;
  // Runs every call in place, on the caller's thread, unless a failure was injected.
  Status dispatch_call(std::string_view operation, CallAccess access, CallWork work) override;

  Result<Rect> frame_impl() override;
  Status set_frame_impl(Rect frame) override;
  Status set_position_impl(Point position) override;
  Status set_size_impl(Size size) override;
  Status load_url_impl(std::string url) override;
  Status reload_impl() override;
  Result<std::string> url_impl() override;
  Status evaluate_script_impl(std::string script) override;
  Status evaluate_isolated_script_impl(std::string script) override;
  Status run_async_script_impl(std::string body, std::function<void(Result<std::string>)> done) override;
  Status run_isolated_async_script_impl(std::string body, std::function<void(Result<std::string>)> done) override;
  Status set_zoom_impl(double zoom) override;
  Result<double> zoom_impl() override;
  Status set_alpha_impl(double alpha) override;
  Result<double> alpha_impl() override;
  Status set_input_region_impl(std::optional<std::vector<Rect>> region) override;
  Result<bool> can_go_back_impl() override;
  Result<bool> can_go_forward_impl() override;
  Status go_back_impl() override;
  Status go_forward_impl() override;
  Status pause_all_media_impl() override;
  Status set_muted_impl(bool muted) override;
  Result<bool> is_muted_impl() override;
  Result<bool> is_playing_audio_impl() override;
  Status focus_impl() override;
  Status set_user_agent_impl(std::string user_agent) override;
  Result<bool> key_pressed_within_impl(std::chrono::milliseconds period) override;
  Status find_text_impl(std::string text, bool backwards, std::function<void(Result<FindMatches>)> done) override;
  Status stop_finding_impl() override;
  Status cancel_download_impl(uint64_t download_id) override;
  Status remove_all_website_data_impl(std::function<void(Status)> done) override;
  Status close_impl() override;

  void mark_destroyed();
  WebViewEvents events_copy() const;

  FakeShell& shell_;
  WebViewOptions options_;
  mutable std::mutex mutex_;
  bool exists_ = true;
  Rect frame_;
  std::string url_;
  double zoom_ = 1;
  double alpha_ = 1;
  std::optional<std::vector<Rect>> input_region_;
  std::vector<std::string> history_;
  int history_index_ = -1;
  std::vector<std::string> scripts_;
  std::vector<std::string> isolated_scripts_;
  std::vector<std::string> isolated_async_scripts_;
  std::function<Result<std::string>(const std::string&)> isolated_answer_;
  bool isolated_unanswered_ = false;
  std::vector<std::string> loads_;
  int reload_calls_ = 0;
  int pause_media_calls_ = 0;
  bool muted_ = false;
  bool playing_audio_ = false;
  int focus_calls_ = 0;
  std::string user_agent_;
  bool key_pressed_recently_ = false;
  std::string page_text_;
  FindPosition find_position_;
  bool highlighting_ = false;
  std::vector<uint64_t> running_downloads_;
  std::vector<uint64_t> cancelled_downloads_;
  int remove_data_calls_ = 0;
  std::deque<std::function<void(Status)>> pending_removals_;
  InjectedFailures failures_;
  WebViewEvents events_;
};

// The answer a test gets for a simulated bridge call; filled from whichever thread the
// handler answers on.
class FakeCallOutcome {
 public:
  bool answered() const;
  // The answer (JSON null when none came yet).
  Result<Json> answer() const;
  // Waits (really) for an answer given on another thread; true when it came.
  bool wait_for_answer(std::chrono::milliseconds limit) const;
  // How often the handler read the caller's URL.
  int url_reads() const;

 private:
  friend class FakeShell;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool answered_ = false;
  Result<Json> answer_ = Json(nullptr);
  int url_reads_ = 0;
};

class FakeShell final : public Shell {
 public:
  FakeShell();
  ~FakeShell() override;

  // ----- Shell
  bool is_main_thread() const override;
  Status post_to_main_thread(std::function<void()> task) override;
  Result<std::shared_ptr<Window>> create_window(WindowOptions options) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  std::shared_ptr<WebView> web_view(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  std::vector<std::shared_ptr<WebView>> web_views() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  Result<Point> pointer_position() override;
  Result<HeldInput> held_input() override;
  void set_command_handler(CommandHandler handler) override;
  void set_run_events(RunEvents events) override;
  int run() override;  // fires ready, then runs posts until an exit was requested
  void request_exit(int code) override;
  void request_restart() override;
  Result<std::filesystem::path> data_directory() override;
  void set_color_scheme(ColorScheme scheme) override;
  // The last scheme the application set; nullopt before it set one.
  std::optional<ColorScheme> color_scheme() const;

  // ----- The main thread
  void set_main_thread(std::thread::id id);
  std::thread::id main_thread() const;
  enum class PostMode { run, refuse, stall, drop };
  void set_post_mode(PostMode mode, std::string refusal_text = "事件循环已停止");
  // Runs the queued posts (also those queued meanwhile) on the calling thread, which
  // should be the main thread; answers how many ran. Nothing runs while stalled.
  size_t run_posted();
  size_t pending_posts() const;
  int post_count() const;  // posts asked for, whatever happened to them

  // ----- Pointer and monitors
  // Moves the pointer; each shown window it comes into or goes out of hears the crossing.
  void set_pointer(Point point);
  void set_pointer_error(std::string text);
  // What held_input answers (nothing held at first).
  void set_held_input(Result<HeldInput> held);
  void set_monitors(std::vector<Monitor> monitors);
  // A monitor in points with scale 1 (physical = points).
  static Monitor monitor(std::string name, Rect frame, Rect work_area, bool primary = false);

  // ----- Run loop
  void fire_ready();
  ExitDecision fire_exit_requested(std::optional<int> code);
  void fire_reopen();
  std::vector<int> exit_requests() const;
  int restart_requests() const;

  // ----- Bridge: delivers a call as the page would. The outcome is filled when the
  // handler answers (at once or later: read it after pumping).
  std::shared_ptr<FakeCallOutcome> call(const std::string& caller_label, const std::string& command,
                                        Json args = Json::object());

  // ----- Files
  void set_data_directory(Result<std::filesystem::path> directory);

  // ----- Lookups of the fakes
  std::shared_ptr<FakeWindow> fake_window(std::string_view label);
  std::shared_ptr<FakeWebView> fake_web_view(std::string_view label);

  // A window created directly by the test (bypasses the main-thread check).
  std::shared_ptr<FakeWindow> add_window(WindowOptions options);
  std::shared_ptr<FakeWebView> add_web_view(const std::string& window_label, WebViewOptions options);

 private:
  friend class FakeWindow;
  friend class FakeWebView;
  void window_destroyed(const std::string& label);
  void web_view_closed(const std::string& label);
  Result<std::shared_ptr<WebView>> attach_web_view(const std::string& window_label,
                                                   WebViewOptions options);

  mutable std::mutex mutex_;
  std::thread::id main_thread_;
  PostMode post_mode_ = PostMode::run;
  std::string refusal_text_;
  std::deque<std::function<void()>> posts_;
  int post_count_ = 0;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::vector<std::shared_ptr<FakeWebView>> web_views_;
  std::vector<Monitor> monitors_;
  Result<Point> pointer_ = Point{0, 0};
  Result<HeldInput> held_input_ = HeldInput{};
  CommandHandler command_handler_;
  RunEvents run_events_;
  std::vector<int> exit_requests_;
  int restart_requests_ = 0;
  bool exit_pending_ = false;
  std::optional<ColorScheme> color_scheme_;
  Result<std::filesystem::path> data_directory_ =
      std::filesystem::path("/tmp/nimbra-fake-shell/com.tovrel.nimbra");
};

}  // namespace nimbra::testing
