#pragma once
// The application's identity and its two windows, fixed at build time.
#include <string_view>

#include "platform/geometry.h"
#include "window/labels.h"

namespace nimbra {

inline constexpr std::string_view kProductName = "Nimbra";
inline constexpr std::string_view kAppVersion = "0.1.7";

struct AppWindowConfig {
  std::string_view label;
  std::string_view page;  // path and query under the asset origin
  std::string_view title;
  Size size;
  Size min_size;
  bool visible;
};

inline constexpr AppWindowConfig kLauncherWindow{kLauncherLabel, "index.html", "Nimbra",
                                                 {960, 680}, {480, 320}, true};
// Wide enough for its sections in two columns, all of them in sight without scrolling, and
// well within a 1024 x 768 screen.
inline constexpr AppWindowConfig kSettingsWindow{kSettingsLabel, "index.html?view=settings",
                                                 "设置 — Nimbra", {840, 600}, {480, 420}, false};

// The operating system and processor of this build, as get_runtime_info reports them.
#if defined(__APPLE__)
inline constexpr std::string_view kBuildPlatform = "macos";
#else
inline constexpr std::string_view kBuildPlatform = "linux";
#endif
#if defined(__x86_64__)
inline constexpr std::string_view kBuildArchitecture = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kBuildArchitecture = "aarch64";
#else
inline constexpr std::string_view kBuildArchitecture = "unknown";
#endif

}  // namespace nimbra
