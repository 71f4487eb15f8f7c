#pragma once
// A web view in a window of the shell, addressed by label (see platform/shell.h for the
// threads and the error texts).
//
// As with Window (platform/window.h): every method is non-virtual, checks the thread
// rule, reaches the main thread and checks that the view exists, then calls the
// backend's hook `<method>_impl` there.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/download_report.h"
#include "platform/find_position.h"
#include "platform/geometry.h"
#include "platform/load_failure_cause.h"
#include "platform/permission_request.h"
#include "platform/shell_call.h"
#include "support/result.h"

namespace nimbra {

class Shell;

inline constexpr const char* kDownloadNotRunningMessage = "下载已结束或不存在";

// application: shows the embedded page, has the command bridge, shares one web process
// with the other application views, may load only nimbra://localhost pages.
// content: a page from the web, no bridge, its own web process, never loads the
// embedded origin.
enum class WebViewKind { application, content };

enum class NavigationDecision { allow, cancel };

enum class LoadEventKind {
  started,     // url = the URL asked for
  redirected,  // url = the new URL
  committed,   // url = the URL being shown
  finished,    // url = the final URL; also follows a failed load
  failed,      // url = the failing URL, error = the engine's text
};

// Why a load failed.
enum class LoadFailure {
  failed,       // the page could not be loaded (unreachable, refused, TLS, ...)
  cancelled,    // a newer load took its place, or it was stopped
  interrupted,  // its response was not shown: a download, or refused by the shell
};

struct LoadEvent {
  LoadEventKind kind = LoadEventKind::started;
  std::string url{};
  std::string error{};
  LoadFailure failure = LoadFailure::failed;  // for `failed`
  LoadFailureCause cause = LoadFailureCause::other;  // for LoadFailure::failed
};

// A navigation or pop-up the page asks for.
struct NavigationRequest {
  std::string url{};
  // The user's press or key in this view that caused the request: a number the view
  // counts up from 1 with each press, so two requests of one action carry the same one.
  // 0 when no user action did (a script on a timer, a hidden frame, a redirect).
  uint64_t user_action = 0;
};

// What the shell did on its own about a content page, for the window's status line.
enum class PageNoticeKind {
  download_refused,   // a download without a user action (or a second one for it)
  download_started,   // detail = the file it is written to
  download_finished,  // detail = the file
  download_failed,    // detail = the engine's text
  print_refused,      // a print request without a user action
  crashed,            // the page's web process crashed again soon after a reload
  out_of_memory,      // the page's web process was stopped for taking too much memory
  media_unplayable,   // a video or audio of the page cannot be played (format or decoder)
};

struct PageNotice {
  PageNoticeKind kind = PageNoticeKind::download_refused;
  std::string detail{};
};

// Web-view events, each slot optional. All run on the main thread.
struct WebViewEvents {
  // A navigation about to happen (links, scripts, redirects, load_url). Without a slot
  // every navigation the view's kind permits is allowed. WebKitGTK asks for frames too
  // and cannot say which frame: http(s) frames come here as well; about:, data: and
  // blob: frames never do, and a main-frame load of one of those is put to the slot when
  // it commits and, if cancelled, undone by going back. Its load events are held back
  // until then, so a refused one reports none at all. A content view never reaches
  // nimbra: (cancelled before the slot); an application view only ever shows the page it
  // was made with or was last given by load_url (not one its page, a link or a drop asks
  // for).
  std::function<NavigationDecision(const NavigationRequest&)> navigation{};
  // The page asked for a new window (window.open, target=_blank). The shell never
  // creates one; the slot decides what else happens.
  std::function<void(const NavigationRequest&)> new_window{};
  std::function<void(const LoadEvent&)> load{};
  std::function<void(const std::string& title)> title_changed{};
  // Content views only.
  std::function<void(const PageNotice&)> notice{};
  // Content views only: the downloads its page started, from the chosen file to the
  // end. The slot is kept by each download, so the end is told even after the view is
  // gone (a download is stopped with its view).
  std::function<void(const DownloadReport&)> download{};
  // Content views only: the page asks for a right the user grants. Without a slot, or
  // for a right not listed in PermissionKind, the request is refused.
  std::function<void(PermissionRequest)> permission{};
  // Content views only: the page began or stopped playing sound (muted or not).
  std::function<void(bool playing)> playing_audio{};
};

struct WebViewOptions {
  std::string label{};
  std::string url{};
  WebViewKind kind = WebViewKind::application;
  std::string user_agent{};  // empty: the engine's own
  Rect frame{};              // within the window's content area, points
  // Follow the window's content area instead of `frame` (the single page of the
  // launcher and settings windows).
  bool fill_window = false;
  // No background of its own: where the page draws nothing, the views beneath and the
  // window show through.
  bool transparent_background = false;
  // Never drawn: the view only takes the pointer (an invisible resize edge). Nothing of
  // it can cover the views beneath, not even a frame painted before its page loaded.
  bool input_only = false;
  // Installed before the first load starts.
  WebViewEvents events{};
};

class WebView : public std::enable_shared_from_this<WebView> {
 public:
  virtual ~WebView() = default;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  const std::string& label() const { return label_; }
  const std::string& window_label() const { return window_label_; }
  WebViewKind kind() const { return kind_; }
  virtual bool exists() const = 0;

  // Place within the window's content area, points. frame() answers where the view was
  // last laid out, which may lag a set_frame until the next layout pass.
  Result<Rect> frame();
  Status set_frame(Rect frame);
  Status set_position(Point position);
  Status set_size(Size size);

  Status load_url(std::string url);
  Status reload();
  // The URL the view shows now (an empty text before anything loaded).
  Result<std::string> url();
  // Runs the script in the page's own world; does not wait for it.
  Status evaluate_script(std::string script);
  // Runs the script in a world of the shell's own, apart from the page's scripts (the
  // DOM is shared, the globals are not).
  Status evaluate_isolated_script(std::string script);
  // Runs `body` as the body of an async function in the page's world and hands `done`
  // (main thread) the JSON of what it returned once settled, or the exception's message.
  Status run_async_script(std::string body, std::function<void(Result<std::string>)> done);
  // The same in the shell's own world (see evaluate_isolated_script): the page's scripts
  // can neither see nor change what it defines.
  Status run_isolated_async_script(std::string body, std::function<void(Result<std::string>)> done);
  // Page zoom, 1.0 = 100 %.
  Status set_zoom(double zoom);
  Result<double> zoom();

  // Opacity of the view (the window's background becomes see-through). The read-back is
  // the applied value (not the engine's quantised one).
  Status set_alpha(double alpha);
  Result<double> alpha();
  // Where the view takes the pointer, in its own points; elsewhere clicks reach what lies
  // beneath it. nullopt: the whole view.
  Status set_input_region(std::optional<std::vector<Rect>> region);

  Result<bool> can_go_back();
  Result<bool> can_go_forward();
  Status go_back();
  Status go_forward();

  // Pauses every audio and video element of the page. Does not wait.
  Status pause_all_media();

  // The user agent the view presents to sites from its next request on (empty: the
  // engine's own); a page already shown keeps the one it was loaded with until reloaded.
  Status set_user_agent(std::string user_agent);
  // Whether the user pressed a key in this view (modifiers alone do not count) within
  // the last `period`, by the shell's own clock. The window's own keys never reach the
  // view, so they never count.
  Result<bool> key_pressed_within(std::chrono::milliseconds period);
  // The page's sound as the application wants it, for every page the view shows from now
  // on. A hidden window's page is silent besides, whatever this says.
  Status set_muted(bool muted);
  Result<bool> is_muted();
  // Whether the page plays sound now (heard or muted).
  Result<bool> is_playing_audio();

  // Gives the view the keyboard focus within its window.
  Status focus();
  // Finds `text` in the page, in any case, going round at either end: the match after the
  // one shown, or before it (`backwards`); a new text starts from the top (see
  // platform/find_position.h). Every match is highlighted. `done` (main thread) hears the
  // match shown and how many there are.
  Status find_text(std::string text, bool backwards, std::function<void(Result<FindMatches>)> done);
  // Ends the search: the highlights go.
  Status stop_finding();

  // Removes all website data (cookies, storage, caches) of the data store this view
  // uses; `done` runs on the main thread when the engine reports completion. Main thread
  // only.
  Status remove_all_website_data(std::function<void(Status)> done);

  // Stops a running download this view's page started (DownloadStop::cancelled); the
  // end is told through the download slot. Fails with kDownloadNotRunningMessage when
  // this view has no such download running.
  Status cancel_download(uint64_t download_id);

  Status close();
  virtual void set_events(WebViewEvents events) = 0;

 protected:
  WebView(Shell& shell, std::string label, std::string window_label, WebViewKind kind);

  // How a call reaches its work; `operation` is the method's name ("load_url", "url").
  // By default: on the main thread for CallAccess::main_thread, in place otherwise.
  virtual Status dispatch_call(std::string_view operation, CallAccess access, CallWork work);

  // The backend's side of each method above, on the thread its access names, for a view
  // that exists.
  virtual Result<Rect> frame_impl() = 0;
  virtual Status set_frame_impl(Rect frame) = 0;
  virtual Status set_position_impl(Point position) = 0;
  virtual Status set_size_impl(Size size) = 0;
  virtual Status load_url_impl(std::string url) = 0;
  virtual Status reload_impl() = 0;
  virtual Result<std::string> url_impl() = 0;
  virtual Status evaluate_script_impl(std::string script) = 0;
  virtual Status evaluate_isolated_script_impl(std::string script) = 0;
  virtual Status run_async_script_impl(std::string body, std::function<void(Result<std::string>)> done) = 0;
  virtual Status run_isolated_async_script_impl(std::string body,
                                                std::function<void(Result<std::string>)> done) = 0;
  virtual Status set_zoom_impl(double zoom) = 0;
  virtual Result<double> zoom_impl() = 0;
  virtual Status set_alpha_impl(double alpha) = 0;
  virtual Result<double> alpha_impl() = 0;
  virtual Status set_input_region_impl(std::optional<std::vector<Rect>> region) = 0;
  virtual Result<bool> can_go_back_impl() = 0;
  virtual Result<bool> can_go_forward_impl() = 0;
  virtual Status go_back_impl() = 0;
  virtual Status go_forward_impl() = 0;
  virtual Status pause_all_media_impl() = 0;
  virtual Status set_user_agent_impl(std::string user_agent) = 0;
  virtual Result<bool> key_pressed_within_impl(std::chrono::milliseconds period) = 0;
  virtual Status set_muted_impl(bool muted) = 0;
  virtual Result<bool> is_muted_impl() = 0;
  virtual Result<bool> is_playing_audio_impl() = 0;
  virtual Status focus_impl() = 0;
  virtual Status find_text_impl(std::string text, bool backwards, std::function<void(Result<FindMatches>)> done) = 0;
  virtual Status stop_finding_impl() = 0;
  virtual Status remove_all_website_data_impl(std::function<void(Status)> done) = 0;
  virtual Status cancel_download_impl(uint64_t download_id) = 0;
  virtual Status close_impl() = 0;

 private:
  // The common part of every method (see the top of this file).
  template <class T, class... Params, class... Args>
  Result<T> call(std::string_view operation, CallAccess access, Result<T> (WebView::*hook)(Params...),
                 Args&&... args);

  Shell& shell_;
  const std::string label_;
  const std::string window_label_;
  const WebViewKind kind_;
};

}  // namespace nimbra
