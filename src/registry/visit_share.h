#pragma once
// How a browser window's finished loads enter the history. A page that navigates or
// reloads on a timer must not push the user's visits out: a reload, or a return to the
// page last recorded, takes over that entry; and a window's page may add only a few
// entries on its own (without the user asking for the load) before each further one
// takes over the last of them. The user's own navigations (the toolbar, a click or key
// in the page, the window's first page) always add.
#include <cstdint>
#include <string>

namespace nimbra {

// New history entries a window's page may add on its own between two loads the user
// asked for: five windows together hold at most 25 of the 500 entries.
inline constexpr uint32_t kUnpromptedVisitsPerWindow = 5;

// One window's share; lives in its registry record and changes under the registry lock.
struct VisitShare {
  // The user asked for the next load to start: set by a toolbar command or by a
  // navigation request carrying a user action, spent by the next load start. A window
  // opens with it set (its first page is the user's, or restored from the last run).
  bool next_load_by_user = true;
  // The user action that last set it: the requests of one action set it once.
  uint64_t last_user_action = 0;
  // The load now pending was asked for by the user.
  bool load_by_user = false;
  // Entries the page added on its own since the user last asked for a load.
  uint32_t unprompted_entries = 0;
  // The window's last recorded visit: its address and the id of its entry.
  std::string url{};
  std::string entry_id{};
};

// A toolbar command (navigate, back, forward, reload) or a navigation request with a
// user action (not 0) asked for the next load.
void note_user_navigation(VisitShare& share, uint64_t user_action = 0);

// A load started: it spends the user's request, if any.
void note_load_start(VisitShare& share);

// A load of `url` finished: the id of the history entry the visit takes over, or empty
// for a new entry. Counts the page's own new entries.
std::string entry_to_take_over(VisitShare& share, const std::string& url);

// The visit of `url` is in the history as entry `entry_id`.
void note_visit_recorded(VisitShare& share, const std::string& url, const std::string& entry_id);

}  // namespace nimbra
