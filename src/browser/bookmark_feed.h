#pragma once
// Tells the application's pages that the bookmarks changed, so a change made in one view
// shows in the others at once: a page added from a toolbar appears in the launcher's list
// and counts while the launcher stays open, and a bookmark deleted in the launcher leaves
// the star of the window showing that page empty.
//
// After every successful bookmark change the launcher and each browser window's toolbar,
// except the view that made the change (it updates itself from the answer), get a
// "nimbra:bookmarks-changed" event without data, dispatched on the main thread. The page
// answers by reading what it shows again.
#include <string>
#include <string_view>

#include "registry/manager.h"
#include "platform/shell.h"

namespace nimbra {

inline constexpr std::string_view kBookmarksChangedEvent = "nimbra:bookmarks-changed";

class BookmarkFeed {
 public:
  BookmarkFeed(Shell& shell, const BrowserManager& browsers);
  BookmarkFeed(const BookmarkFeed&) = delete;
  BookmarkFeed& operator=(const BookmarkFeed&) = delete;

  // Any thread: the view `source_label` changed the bookmarks.
  void changed(std::string source_label);

 private:
  // Main thread.
  void publish(const std::string& source_label);

  Shell& shell_;
  const BrowserManager& browsers_;
};

}  // namespace nimbra
