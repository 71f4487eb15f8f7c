#pragma once
// The tray on Linux: an Ayatana AppIndicator (a StatusNotifierItem shown by the panel)
// carrying the application icon and the tray menu. With no panel to show it the
// indicator still exists and waits for one; that is not an error. No GTK type leaks out
// of here.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tray_service.h"

namespace nimbra {

class AppIndicatorTray final : public TrayService {
 public:
  // The application icon is written into `icon_directory` when the tray is built.
  AppIndicatorTray();
  explicit AppIndicatorTray(std::filesystem::path icon_directory);
  ~AppIndicatorTray() override;

  AppIndicatorTray(const AppIndicatorTray&) = delete;
  AppIndicatorTray& operator=(const AppIndicatorTray&) = delete;

  // Main thread, once: builds the menu items, the menu and the indicator. Fails with
  // "托盘菜单必须在主线程创建", "托盘图标已创建", "无法创建托盘菜单" or
  // "无法创建托盘图标".
  Status build(std::function<void(const std::string& item_id)> on_item) override;
  // A StatusNotifierWatcher is on the session bus with a host (a panel) registered.
  bool shown() const override;

  // Main thread: greys the item out or lets it be chosen again.
  void set_item_enabled(std::string_view item_id, bool enabled) override;

  // Tests, main thread: activates the item as a click in the menu does (the menu item's
  // own activate signal). False when the tray is not built, has no such item or the
  // item is greyed out.
  bool activate_for_test(std::string_view item_id);
  // Tests, main thread: whether the item can be chosen now.
  bool item_enabled_for_test(std::string_view item_id) const;

  // Tests: the indicator's id, title, icon name and icon theme path; empty before build.
  struct Description {
    std::string id;
    std::string title;
    std::string icon_name;
    std::string icon_theme_path;
    // The menu's rows: item text, or "---" for a separator.
    std::vector<std::string> menu_rows;
  };
  Description describe_for_test() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbra
