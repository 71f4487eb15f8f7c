#pragma once
// The per-user directories by the XDG rules (which ignore relative values):
// - data: $XDG_DATA_HOME/com.tovrel.nimbra, or ~/.local/share/com.tovrel.nimbra when
//   XDG_DATA_HOME is unset, empty or relative;
// - cache (what may be lost and fetched again): $XDG_CACHE_HOME/com.tovrel.nimbra, or
//   ~/.cache/com.tovrel.nimbra likewise.
#include <filesystem>
#include <optional>
#include <string_view>

#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kAppIdentifier = "com.tovrel.nimbra";

inline constexpr const char* kDataDirectoryUnresolvedMessage =
    "无法确定应用数据目录：HOME 未设置";

// Pure rule over the two environment values (nullopt: unset).
Result<std::filesystem::path> resolve_data_directory(std::optional<std::string_view> xdg_data_home,
                                                     std::optional<std::string_view> home);

// The same rule over this process's environment.
Result<std::filesystem::path> data_directory_from_environment();

inline constexpr const char* kCacheDirectoryUnresolvedMessage = "无法确定缓存目录：HOME 未设置";

Result<std::filesystem::path> resolve_cache_directory(std::optional<std::string_view> xdg_cache_home,
                                                      std::optional<std::string_view> home);
Result<std::filesystem::path> cache_directory_from_environment();

}  // namespace nimbra
