#pragma once
// The options for a window kept over the user's work: click-through (pointer input
// passes to what lies beneath), when the content opacity applies (always, only while the
// pointer is outside the window, or only while it is inside), video fill (the page's
// largest video fills the page view), mobile mode (the window presents itself to sites
// as a phone), auto-refresh (the page is loaded again every period) and muted (the page
// makes no sound). All off by default; a window whose options are all off behaves
// exactly as one that has none.
#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include "window/labels.h"

namespace nimbra {

// When a window's content opacity applies; otherwise the page is shown opaque.
enum class TranslucencyMode { always, pointer_outside, pointer_inside };

// "always", "outside" or "inside", as stored and as the page sees it.
std::string_view translucency_mode_name(TranslucencyMode mode);
std::optional<TranslucencyMode> parse_translucency_mode(std::string_view name);

// The periods auto-refresh offers; zero is off.
inline constexpr std::array<std::chrono::seconds, 4> kAutoRefreshPeriods{
    std::chrono::seconds{30}, std::chrono::minutes{1}, std::chrono::minutes{5}, std::chrono::minutes{15}};
// Off or one of kAutoRefreshPeriods.
bool is_auto_refresh_choice(std::chrono::seconds period);

struct OverlayOptions {
  bool click_through = false;
  TranslucencyMode translucency = TranslucencyMode::always;
  bool video_fill = false;
  bool mobile_mode = false;
  std::chrono::seconds auto_refresh{0};  // zero: off
  bool muted = false;

  bool operator==(const OverlayOptions&) const = default;
  // Nothing set: the window behaves as one without options.
  bool is_default() const { return *this == OverlayOptions{}; }
};

// The opacity the page view shows: `stored` while the mode applies at the pointer's
// place, fully opaque otherwise.
double applied_opacity(TranslucencyMode mode, double stored, bool pointer_inside);

// The options a command changes; the ones left empty stay as they are.
struct OverlayOptionsChange {
  std::optional<bool> click_through{};
  std::optional<TranslucencyMode> translucency{};
  std::optional<bool> video_fill{};
  std::optional<bool> mobile_mode{};
  std::optional<std::chrono::seconds> auto_refresh{};
  std::optional<bool> muted{};
};

}  // namespace nimbra
