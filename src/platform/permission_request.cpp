/*
 * Translates permission kinds to names and back through one table, so the two directions cannot
 * disagree.
 */
#include "platform/permission_request.h"

#include <array>
#include <utility>

namespace nimbra {
namespace {

// A kind without a row here would be named "notifications" and parse back as that kind.
constexpr std::array<std::pair<PermissionKind, std::string_view>, 5> kNames{{
    {PermissionKind::notifications, "notifications"},
    {PermissionKind::geolocation, "geolocation"},
    {PermissionKind::camera, "camera"},
    {PermissionKind::microphone, "microphone"},
    {PermissionKind::camera_and_microphone, "camera-and-microphone"},
}};

}  // namespace

std::string_view permission_kind_name(PermissionKind kind) {
  for (const auto& [known, name] : kNames) {
    if (known == kind) return name;
  }
  return "notifications";
}

// Matching is exact, including case: "camera" is found, "Camera" gives nullopt.
std::optional<PermissionKind> parse_permission_kind(std::string_view name) {
  for (const auto& [kind, known] : kNames) {
    if (known == name) return kind;
  }
  return std::nullopt;
}

}  // namespace nimbra
