#include "registry/visit_share.h"

#include <utility>

namespace nimbra {

void note_user_navigation(VisitShare& share, uint64_t user_action) {
  if (user_action != 0) {
    // A redirect or a frame of the same click asks again with the same action.
    if (user_action == share.last_user_action) return;
    share.last_user_action = user_action;
  }
  share.next_load_by_user = true;
}

void note_load_start(VisitShare& share) {
  share.load_by_user = std::exchange(share.next_load_by_user, false);
}

std::string entry_to_take_over(VisitShare& share, const std::string& url) {
  if (share.load_by_user) share.unprompted_entries = 0;
  // A reload, or the page come back to where it was.
  if (url == share.url) return share.entry_id;
  if (share.load_by_user) return {};
  if (share.unprompted_entries < kUnpromptedVisitsPerWindow) {
    ++share.unprompted_entries;
    return {};
  }
  // Past its share the page's own last entry follows it. That entry is one the page
  // added itself: the share is at least one entry.
  return share.entry_id;
}

void note_visit_recorded(VisitShare& share, const std::string& url, const std::string& entry_id) {
  share.url = url;
  share.entry_id = entry_id;
}

}  // namespace nimbra
