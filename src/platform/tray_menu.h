#pragma once
// The tray icon's identity and its menu, top to bottom. The menu's rows never change
// during a run, so it is one constant table that every tray backend builds from; only
// whether an item can be chosen may change (TrayService::set_item_enabled).
#include <array>
#include <string_view>

namespace nimbra {

inline constexpr std::string_view kTrayIconId = "nimbra";
inline constexpr std::string_view kTrayTooltip = "Nimbra";

inline constexpr std::string_view kTrayNewWindowItem = "new-window";
inline constexpr std::string_view kTrayReopenClosedItem = "reopen-closed";
inline constexpr std::string_view kTrayShowAllItem = "show-all";
inline constexpr std::string_view kTrayHideAllItem = "hide-all";
inline constexpr std::string_view kTrayLauncherItem = "launcher";
inline constexpr std::string_view kTraySettingsItem = "settings";
inline constexpr std::string_view kTrayQuitItem = "quit";

// One row: an item (identifier and text) or a separator (both empty). No item has a
// keyboard accelerator; each can be chosen from the start unless it says otherwise.
struct TrayMenuEntry {
  std::string_view id;
  std::string_view text;
  bool enabled_at_start = true;

  constexpr bool is_separator() const { return id.empty(); }
};

inline constexpr TrayMenuEntry kTrayMenuSeparator{};

inline constexpr std::array<TrayMenuEntry, 9> kTrayMenu{{
    {kTrayNewWindowItem, "新建悬浮窗口"},
    // Only while a window closed in this run waits to come back.
    {kTrayReopenClosedItem, "重新打开关闭的窗口", false},
    {kTrayShowAllItem, "显示全部窗口"},
    {kTrayHideAllItem, "隐藏全部窗口"},
    kTrayMenuSeparator,
    {kTrayLauncherItem, "打开启动器"},
    {kTraySettingsItem, "设置"},
    kTrayMenuSeparator,
    {kTrayQuitItem, "退出"},
}};

}  // namespace nimbra
