/*
 * Carries each public web-view method to the backend hook that does its work, and the hook's
 * answer back to the caller. A load_url from a worker thread goes through call, answer_through and
 * dispatch_call to the main thread, where the view's existence is checked before load_url_impl
 * runs. The worker waits meanwhile, and gets either the hook's answer or the error that kept the
 * hook from running. The methods differ only in access, hook and arguments, so the thread and
 * existence rules live in call alone.
 */
#include "platform/web_view.h"

#include <utility>

#include "platform/shell.h"

namespace nimbra {

namespace {
// No method here uses any_thread, so even plain reads such as zoom() make the trip to the main
// thread.
constexpr auto kOnMain = CallAccess::main_thread;
constexpr auto kMainOnly = CallAccess::main_thread_only;
}  // namespace

// The shell is kept by reference and used by every call, so it must outlive any handle still being
// called.
WebView::WebView(Shell& shell, std::string label, std::string window_label, WebViewKind kind)
    : shell_(shell), label_(std::move(label)), window_label_(std::move(window_label)), kind_(kind) {}

// shared_from_this keeps the view alive for queued work, so a view must be owned by a shared_ptr,
// whatever the access. The operation name is unused here; it is there for overrides.
Status WebView::dispatch_call(std::string_view, CallAccess access, CallWork work) {
  return run_call_on_its_thread(shell_, access, shared_from_this(), std::move(work));
}

// Status methods fit this template too, because Status is itself a Result; T comes from the hook's
// return type.
template <class T, class... Params, class... Args>
Result<T> WebView::call(std::string_view operation, CallAccess access, Result<T> (WebView::*hook)(Params...),
                        Args&&... args) {
  // Has to come before the dispatch, which runs main_thread_only work on whatever thread it is
  // called from.
  if (access == kMainOnly && !shell_.is_main_thread()) return fail(kShellMainThreadOnlyMessage);
  // The first lambda may capture by reference, since answer_through calls it before returning. The
  // second owns its arguments, because queued work can still run after the caller gave up waiting
  // and its stack is gone.
  return answer_through<T>(
      [&](CallWork work) { return dispatch_call(operation, access, std::move(work)); },
      [this, hook, ... args = std::forward<Args>(args)]() mutable -> Result<T> {
        // Checked where the work runs: on the main thread the view cannot go meanwhile.
        if (!exists()) return fail(web_view_not_found_message(label_));
        // The stored arguments are moved out, so the work can run only once.
        return (this->*hook)(std::move(args)...);
      });
}

// Each method with its access.

Result<Rect> WebView::frame() { return call("frame", kOnMain, &WebView::frame_impl); }
Status WebView::set_frame(Rect frame) { return call("set_frame", kOnMain, &WebView::set_frame_impl, frame); }
Status WebView::set_position(Point position) {
  return call("set_position", kOnMain, &WebView::set_position_impl, position);
}
Status WebView::set_size(Size size) { return call("set_size", kOnMain, &WebView::set_size_impl, size); }

Status WebView::load_url(std::string url) {
  return call("load_url", kOnMain, &WebView::load_url_impl, std::move(url));
}
Status WebView::reload() { return call("reload", kOnMain, &WebView::reload_impl); }
Result<std::string> WebView::url() { return call("url", kOnMain, &WebView::url_impl); }
Status WebView::evaluate_script(std::string script) {
  return call("evaluate_script", kOnMain, &WebView::evaluate_script_impl, std::move(script));
}
Status WebView::evaluate_isolated_script(std::string script) {
  return call("evaluate_isolated_script", kOnMain, &WebView::evaluate_isolated_script_impl, std::move(script));
}
// The returned Status covers only the hook's run; the script's result comes through `done`. For a
// view that is gone the hook is not reached, and `done` is dropped without being called.
Status WebView::run_async_script(std::string body, std::function<void(Result<std::string>)> done) {
  return call("run_async_script", kOnMain, &WebView::run_async_script_impl, std::move(body), std::move(done));
}
Status WebView::run_isolated_async_script(std::string body, std::function<void(Result<std::string>)> done) {
  return call("run_isolated_async_script", kOnMain, &WebView::run_isolated_async_script_impl, std::move(body),
              std::move(done));
}
Status WebView::set_zoom(double zoom) { return call("set_zoom", kOnMain, &WebView::set_zoom_impl, zoom); }
Result<double> WebView::zoom() { return call("zoom", kOnMain, &WebView::zoom_impl); }

Status WebView::set_alpha(double alpha) { return call("set_alpha", kOnMain, &WebView::set_alpha_impl, alpha); }
Result<double> WebView::alpha() { return call("alpha", kOnMain, &WebView::alpha_impl); }
// nullopt and an empty list reach the hook as different values; only nullopt stands for the whole
// view.
Status WebView::set_input_region(std::optional<std::vector<Rect>> region) {
  return call("set_input_region", kOnMain, &WebView::set_input_region_impl, std::move(region));
}

// Off the main thread this and go_back are two separate trips, so the history may change between
// them and the answer may be out of date.
Result<bool> WebView::can_go_back() { return call("can_go_back", kOnMain, &WebView::can_go_back_impl); }
Result<bool> WebView::can_go_forward() { return call("can_go_forward", kOnMain, &WebView::can_go_forward_impl); }
Status WebView::go_back() { return call("go_back", kOnMain, &WebView::go_back_impl); }
Status WebView::go_forward() { return call("go_forward", kOnMain, &WebView::go_forward_impl); }

Status WebView::cancel_download(uint64_t download_id) {
  return call("cancel_download", kOnMain, &WebView::cancel_download_impl, download_id);
}
Status WebView::pause_all_media() { return call("pause_all_media", kOnMain, &WebView::pause_all_media_impl); }
Status WebView::set_user_agent(std::string user_agent) {
  return call("set_user_agent", kOnMain, &WebView::set_user_agent_impl, std::move(user_agent));
}
Result<bool> WebView::key_pressed_within(std::chrono::milliseconds period) {
  return call("key_pressed_within", kOnMain, &WebView::key_pressed_within_impl, period);
}
Status WebView::set_muted(bool muted) { return call("set_muted", kOnMain, &WebView::set_muted_impl, muted); }
Result<bool> WebView::is_muted() { return call("is_muted", kOnMain, &WebView::is_muted_impl); }
Result<bool> WebView::is_playing_audio() {
  return call("is_playing_audio", kOnMain, &WebView::is_playing_audio_impl);
}

Status WebView::focus() { return call("focus", kOnMain, &WebView::focus_impl); }
Status WebView::find_text(std::string text, bool backwards, std::function<void(Result<FindMatches>)> done) {
  return call("find_text", kOnMain, &WebView::find_text_impl, std::move(text), backwards, std::move(done));
}
Status WebView::stop_finding() { return call("stop_finding", kOnMain, &WebView::stop_finding_impl); }

// The one method here with main-thread-only access: from another thread it fails at once instead
// of waiting, and `done` is not called.
Status WebView::remove_all_website_data(std::function<void(Status)> done) {
  return call("remove_all_website_data", kMainOnly, &WebView::remove_all_website_data_impl, std::move(done));
}

// Subject to the same existence check, so closing a view that is already gone fails with the
// not-found text.
Status WebView::close() { return call("close", kOnMain, &WebView::close_impl); }

}  // namespace nimbra
