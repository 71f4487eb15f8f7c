#pragma once
// A web view of the GTK shell: a WebKitWebView placed in its window's layout.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/page_load_state.h"
#include "platform/shell.h"
#include "platform/user_activation.h"

namespace nimbra::gtk {

class GtkShell;
class GtkShellWindow;

class GtkShellWebView final : public WebView {
 public:
  GtkShellWebView(GtkShell& shell, std::string window_label, const WebViewOptions& options);
  ~GtkShellWebView() override;

  // Main thread: creates the WebKit view inside `window`.
  Status build(GtkShellWindow& window, const WebViewOptions& options, WebKitWebView* related);

  bool exists() const override { return exists_.load(); }
  void set_events(WebViewEvents events) override;

  // Main thread only.
  WebKitWebView* native() const { return view_; }
  // Main thread: a download of this view's page began (the context's download-started).
  void on_download_started(WebKitDownload* download);
  // Main thread: the window was hidden (silent whatever the application wants) or shown.
  void silence_while_hidden(bool hidden);

 private:
  // WebView's hooks, on the main thread.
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
  Status set_user_agent_impl(std::string user_agent) override;
  Result<bool> key_pressed_within_impl(std::chrono::milliseconds period) override;
  // The page's sound (gtk_web_view_sound.cpp).
  Status set_muted_impl(bool muted) override;
  Result<bool> is_muted_impl() override;
  Result<bool> is_playing_audio_impl() override;
  Status focus_impl() override;
  // Finding in the page (gtk_web_view_find.cpp).
  Status find_text_impl(std::string text, bool backwards, std::function<void(Result<FindMatches>)> done) override;
  Status stop_finding_impl() override;
  Status remove_all_website_data_impl(std::function<void(Status)> done) override;
  Status cancel_download_impl(uint64_t download_id) override;
  Status close_impl() override;

  WebViewEvents events_copy() const;
  // This view by its own type, for callbacks that may outlive it.
  std::weak_ptr<GtkShellWebView> weak_self() {
    return std::static_pointer_cast<GtkShellWebView>(shared_from_this());
  }
  void place(Rect frame);

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  // A pop-up replaces the page only when the frame that asked may navigate the top
  // (gtk_web_view_popups.cpp).
  void deliver_popup_if_its_frame_may_navigate_the_top(NavigationRequest popup);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  // Does what the load state said to: tell the load slot, go back, tell the title again.
  void apply(const PageLoadReaction& reaction);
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
  static gboolean on_scroll(GtkWidget*, GdkEventScroll*, gpointer self);
  void watch_find_results();
  static void on_found_text(WebKitFindController*, guint match_count, gpointer self);
  static void on_failed_to_find_text(WebKitFindController*, gpointer self);
  // The searches asked for, answered in order; all of them when the page's process ends.
  void answer_next_find(std::optional<guint> match_count);
  void drop_pending_finds(const std::string& why);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  // gtk_web_view_permissions.cpp: notifications, location, camera and microphone are
  // asked of the application; every other request is refused.
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
  // gtk_web_view_file_chooser.cpp: modal for its own window only.
  static gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer self);
  void watch_sound();
  // The engine's muted state: the application's wish or the hidden window's.
  void apply_muted();
  static void on_playing_audio(GObject*, GParamSpec*, gpointer self);
  static gboolean on_enter_fullscreen(WebKitWebView*, gpointer self);
  static gboolean on_leave_fullscreen(WebKitWebView*, gpointer self);
  // Drops (gtk_web_view_drops.cpp): only web addresses and files reach the engine.
  void watch_drops();
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  // Media the page cannot play (gtk_web_view_media.cpp): told once per page.
  void watch_unplayable_media(const char* world);
  static void on_media_unplayable(WebKitUserContentManager*, gpointer message, gpointer self);
  // A video fullscreen by itself shows its picture (gtk_web_view_fullscreen_video.cpp).
  void show_fullscreen_video_pictures(const char* world);
  static void on_fullscreen_video_left(WebKitUserContentManager*, gpointer message, gpointer self);
  // Main thread: whether a response (the main resource of a frame) is refused.
  bool refuse_response(WebKitResponsePolicyDecision* decision);
  // Main thread: the non-modal print dialog for a print the user asked for.
  void open_print_dialog(WebKitPrintOperation* operation);
  void notify(PageNoticeKind kind, std::string detail = {});
  bool is_home_page(std::string_view url) const;
  std::shared_ptr<GtkShellWindow> own_window() const;

  GtkShell& shell_;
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
  // The page an application view was made for; it never shows another.
  std::string home_url_;
  // What the main frame's load signals come to for the load slot.
  PageLoadState load_state_;
  bool media_unplayable_told_ = false;  // for the page the main frame shows now
  bool muted_by_application_ = false;
  bool silenced_while_hidden_ = false;
  UserActivation activation_;
  std::optional<Clock::TimePoint> last_key_press_;  // content views: the user's last key
  struct PendingFind {
    FindStep step;
    std::function<void(Result<FindMatches>)> done;
  };
  std::deque<PendingFind> pending_finds_;
  FindPosition find_position_;
  GtkWidget* print_dialog_ = nullptr;
  // The drag whose data named an address no page may be given.
  GObjectPtr<GdkDragContext> refused_drop_;

  mutable std::mutex events_mutex_;
  WebViewEvents events_;
};

}  // namespace nimbra::gtk
