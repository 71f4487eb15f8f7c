#include "platform/shell.h"

#include <array>
#include <utility>

namespace nimbra {

std::string window_not_found_message(std::string_view label) {
  return "窗口不存在：" + std::string(label);
}

std::string web_view_not_found_message(std::string_view label) {
  return "WebView 不存在：" + std::string(label);
}

std::string window_label_taken_message(std::string_view label) {
  return "窗口标签已存在：" + std::string(label);
}

std::string web_view_label_taken_message(std::string_view label) {
  return "WebView 标签已存在：" + std::string(label);
}

namespace {
constexpr std::array<std::pair<std::string_view, ResizeDirection>, 8> kDirections{{
    {"east", ResizeDirection::east},
    {"north", ResizeDirection::north},
    {"north-east", ResizeDirection::north_east},
    {"north-west", ResizeDirection::north_west},
    {"south", ResizeDirection::south},
    {"south-east", ResizeDirection::south_east},
    {"south-west", ResizeDirection::south_west},
    {"west", ResizeDirection::west},
}};
}  // namespace

std::optional<ResizeDirection> parse_resize_direction(std::string_view text) {
  for (const auto& [name, direction] : kDirections) {
    if (name == text) return direction;
  }
  return std::nullopt;
}

std::string_view resize_direction_name(ResizeDirection direction) {
  for (const auto& [name, value] : kDirections) {
    if (value == direction) return name;
  }
  return {};
}

}  // namespace nimbra
