#include "browser/window_list_feed.h"

#include <utility>

#include "browser/page_event.h"

namespace nimbra {
namespace {

// What two reads of the list are compared by; none when the list could not be read.
std::optional<std::string> compact_text(const Result<Json>& list) {
  if (!list) return std::nullopt;
  Result<std::string> text = to_compact_json(*list);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

WindowListFeed::WindowListFeed(Shell& shell, std::string view_label, ListReader read_list)
    : shell_(shell), view_label_(std::move(view_label)), read_list_(std::move(read_list)) {}

void WindowListFeed::changed() {
  // One read per burst: reports that come before the queued read runs are answered by it.
  if (queued_.exchange(true)) return;
  Status posted = shell_.post_to_main_thread([this] {
    queued_.store(false);
    publish();
  });
  // The loop has ended: nobody is left to tell.
  if (!posted) queued_.store(false);
}

Result<Json> WindowListFeed::read() {
  Result<Json> list = read_list_();
  std::optional<std::string> text = compact_text(list);
  std::lock_guard lock(last_read_lock_);
  last_read_ = std::move(text);
  return list;
}

void WindowListFeed::publish() {
  std::optional<std::string> now = compact_text(read_list_());
  {
    std::lock_guard lock(last_read_lock_);
    // A list that cannot be read is news too: the page's own read shows the error.
    if (now && now == last_read_) return;
  }
  auto view = shell_.web_view(view_label_);
  if (!view || !view->exists()) return;
  (void)view->evaluate_script(page_event_script(kWindowListChangedEvent));
}

}  // namespace nimbra
