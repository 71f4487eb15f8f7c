// Finding in a content page: WebKit's find controller searches and counts, in any case,
// going round at either end; which match it shows follows from where each search started
// (platform/find_position.h).
#include <utility>

#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

// Past this many the engine stops counting (it then answers G_MAXUINT).
constexpr guint kMostMatchesCounted = 100000;

// A new search starts from the top: without a selection the engine starts there instead
// of after what was selected (the last match of a shorter text, or the user's own).
constexpr const char* kClearSelectionScript = "window.getSelection() && window.getSelection().removeAllRanges();";

}  // namespace

void GtkShellWebView::watch_find_results() {
  WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
  connections_.emplace_back(finder, "found-text", G_CALLBACK(&GtkShellWebView::on_found_text), this);
  connections_.emplace_back(finder, "failed-to-find-text", G_CALLBACK(&GtkShellWebView::on_failed_to_find_text),
                            this);
}

Status GtkShellWebView::find_text_impl(std::string text, bool backwards,
                                       std::function<void(Result<FindMatches>)> done) {
  if (kind() != WebViewKind::content) return fail("只能在网页中查找");
  WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
  const FindStep step = find_position_.plan(text, backwards);
  if (step.from_start) {
    webkit_web_view_evaluate_javascript(view_, kClearSelectionScript, -1, kShellWorld, nullptr, nullptr, nullptr,
                                        nullptr);
  }
  // A search of the same text again goes on from the match it selected last; unlike the
  // controller's next and previous, it counts the matches each time (the page may have
  // changed).
  guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
  if (backwards) options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
  webkit_find_controller_search(finder, text.c_str(), options, kMostMatchesCounted);
  pending_finds_.push_back(PendingFind{step, std::move(done)});
  return {};
}

Status GtkShellWebView::stop_finding_impl() {
  find_position_.lose_place();
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_));
  return {};
}

void GtkShellWebView::answer_next_find(std::optional<guint> match_count) {
  if (pending_finds_.empty()) return;
  PendingFind pending = std::move(pending_finds_.front());
  pending_finds_.pop_front();
  FindMatches matches;
  if (match_count && *match_count > 0) {
    const guint total = *match_count == G_MAXUINT ? kMostMatchesCounted : *match_count;
    matches = find_position_.found(pending.step, total);
  } else {
    matches = find_position_.not_found();
  }
  if (pending.done) pending.done(matches);
}

void GtkShellWebView::drop_pending_finds(const std::string& why) {
  auto pending = std::exchange(pending_finds_, {});
  find_position_.lose_place();
  for (auto& find : pending) {
    if (find.done) find.done(fail(why));
  }
}

void GtkShellWebView::on_found_text(WebKitFindController*, guint match_count, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  guarded_callback("found_text", [&] { self->answer_next_find(match_count); });
}

void GtkShellWebView::on_failed_to_find_text(WebKitFindController*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  guarded_callback("failed_to_find_text", [&] { self->answer_next_find(std::nullopt); });
}

}  // namespace nimbra::gtk
