/*
 * Builds the shell's error texts that name a label: a fixed Chinese prefix with the label appended
 * unchanged, so an empty label leaves the bare prefix.
 */
#include "platform/shell.h"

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

}  // namespace nimbra
