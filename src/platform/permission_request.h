#pragma once
// A page's request for a right the user grants: showing notifications, reading the
// location, the camera, the microphone. The shell says what is asked and by which site;
// the application asks the user and answers.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

enum class PermissionKind { notifications, geolocation, camera, microphone, camera_and_microphone };

// "notifications", "geolocation", "camera", "microphone", "camera-and-microphone": as
// stored and as the page sees it.
std::string_view permission_kind_name(PermissionKind kind);
std::optional<PermissionKind> parse_permission_kind(std::string_view name);

struct PermissionRequest {
  PermissionKind kind = PermissionKind::notifications;
  // The origin of the page the window shows ("https://example.com"); a frame of another
  // site has no request of its own, the engine refuses it.
  std::string site;
  // The user pressed a button or key in the page a moment before.
  bool user_gesture = false;
  // Answers once, from any thread. Dropped unanswered, the request is refused.
  std::function<void(bool allow)> answer;
};

}  // namespace nimbra
