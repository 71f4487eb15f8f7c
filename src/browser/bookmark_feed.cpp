/*
 * Fans one change out to several views: changed() only queues a task, and publish() gathers the
 * labels when that task runs, then evaluates one script in each live view but the source. The task
 * holds a bare pointer to the feed, which must outlive it.
 */
#include "browser/bookmark_feed.h"

#include <utility>
#include <vector>

#include "browser/page_event.h"

namespace nimbra {

BookmarkFeed::BookmarkFeed(Shell& shell, const BrowserManager& browsers)
    : shell_(shell), browsers_(browsers) {}

void BookmarkFeed::changed(std::string source_label) {
  // The loop has ended when the post fails: nobody is left to tell.
  (void)shell_.post_to_main_thread(
      [this, source = std::move(source_label)] { publish(source); });
}

void BookmarkFeed::publish(const std::string& source_label) {
  std::vector<std::string> labels{std::string(kLauncherLabel)};
  // When the snapshot fails, the launcher alone is told.
  if (auto windows = browsers_.snapshot()) {
    for (const BrowserSummary& window : *windows) labels.push_back(window.labels.toolbar_label);
  }
  const std::string script = page_event_script(kBookmarksChangedEvent);
  for (const std::string& label : labels) {
    if (label == source_label) continue;
    auto view = shell_.web_view(label);
    if (!view || !view->exists()) continue;
    (void)view->evaluate_script(script);
  }
}

}  // namespace nimbra
