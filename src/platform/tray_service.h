#pragma once
// The platform's tray (menu-bar) icon with its menu.
#include <functional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

// Threads: build is called once, on the main thread, during set-up. A platform without a
// tray passes none (the application then runs without one).
class TrayService {
 public:
  virtual ~TrayService() = default;
  // Builds the icon and menu; `on_item` gets the identifier of a chosen item on the main
  // thread.
  virtual Status build(std::function<void(const std::string& item_id)> on_item) = 0;
  // Whether the desktop shows the icon now (a panel that hosts tray icons). Any thread.
  virtual bool shown() const { return true; }
  // Main thread, after build: whether the item can be chosen. Unknown items are ignored.
  virtual void set_item_enabled(std::string_view item_id, bool enabled) {
    (void)item_id;
    (void)enabled;
  }
};

}  // namespace nimbra
