#pragma once
// Tells the launcher, once, which stored windows were not reopened at start-up (more
// than five were stored), so the user can open them again. Their entries stay in the
// window state until the launcher's page has been told, so a run that ends before that
// loses nothing; once told, they are dropped, so they do not come back at every start
// and push out the windows the user opens from now on.
//
// Main thread only: set-up hands over the list, the launcher's page reports its loads.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "support/result.h"
#include "window/state_entry.h"
#include "window/state_store.h"

namespace nimbra {

// Dispatched in the launcher with {"urls": [...], "limit": 5}.
inline constexpr std::string_view kWindowsNotReopenedEvent = "nimbra:windows-not-reopened";

// {"urls":[...],"limit":5} for the entries, ascending by id as restore left them.
Result<std::string> windows_not_reopened_detail(const std::vector<WindowStateEntry>& left_closed);

// The script that tells the page: the detail is left on the body (data-windows-not-reopened)
// for a page whose script has not started listening yet, then dispatched as the event.
std::string windows_not_reopened_script(std::string_view detail_json);

class RestoreNotice {
 public:
  // `view_label`: the launcher's web view.
  RestoreNotice(Shell& shell, std::string view_label);
  RestoreNotice(const RestoreNotice&) = delete;
  RestoreNotice& operator=(const RestoreNotice&) = delete;

  // After restore: the entries left closed, which `store` still holds. Told at once when
  // the launcher's page has loaded already, else when it has.
  void hold(std::vector<WindowStateEntry> left_closed, std::shared_ptr<WindowStateStore> store);

  // The launcher's page finished loading.
  void page_loaded();

 private:
  void tell_if_ready();

  Shell& shell_;
  const std::string view_label_;
  std::vector<WindowStateEntry> left_closed_;
  std::shared_ptr<WindowStateStore> store_;
  bool page_ready_ = false;
};

}  // namespace nimbra
