/*
 * Turns the program's arguments into one LaunchRequest and supplies the usage and version texts.
 * parse_command_line reads the list twice: first for help or version, then for the toggle and the
 * addresses, stopping at the first argument it refuses. Nothing is printed here.
 */
#include "app/command_line.h"

#include "url/url_rules.h"

namespace nimbra {
namespace {

std::string refusal(std::string_view what) {
  std::string line = "nimbra：";
  line.append(what);
  line.append("。运行 nimbra --help 查看用法。\n");
  return line;
}

LaunchRequest refused(std::string line) {
  // Starts from a fresh request, so a toggle or addresses gathered before the bad argument are
  // dropped: one bad argument refuses the whole line.
  LaunchRequest request;
  request.kind = LaunchKind::refused;
  request.refusal = std::move(line);
  return request;
}

}  // namespace

LaunchRequest parse_command_line(const std::vector<std::string>& arguments) {
  LaunchRequest request;
  for (const std::string& argument : arguments) {
    // Help and the version answer at once, whatever else is given.
    if (argument == kHelpOption || argument == kHelpShortOption) {
      request.kind = LaunchKind::help;
      return request;
    }
    if (argument == kVersionOption) {
      request.kind = LaunchKind::version;
      return request;
    }
  }
  for (const std::string& argument : arguments) {
    if (argument == kToggleWindowArgument) {
      request.toggle_window = true;
      continue;
    }
    // Tested before the address check so that a mistyped option is reported as an unknown option,
    // not as an address that cannot be opened.
    if (argument.starts_with('-')) return refused(refusal("无法识别的选项“" + argument + "”"));
    // The rule every address typed in the launcher meets: only web pages open.
    Result<std::string> address = check_web_url(argument);
    if (!address) return refused(refusal("无法打开“" + argument + "”：" + address.error()));
    request.addresses.push_back(std::move(*address));
  }
  return request;
}

std::string usage_text() {
  return "用法：nimbra [选项] [网址…]\n"
         "\n"
         "在置顶的悬浮窗口中打开网页。Nimbra 已在运行时，由正在运行的 Nimbra 打开。\n"
         "\n"
         "选项：\n"
         "  -h, --help         显示本帮助并退出\n"
         "  --version          显示版本并退出\n"
         "  --toggle-window    隐藏或显示正在使用的悬浮窗口，与全局快捷键相同\n"
         "\n"
         "网址：以 http:// 或 https:// 开头的网页地址，每个在一个新的悬浮窗口中打开；\n"
         "最多同时打开 5 个浏览窗口，超出时启动器中会显示原因。\n";
}

std::string version_text() {
  std::string line = "Nimbra ";
  line.append(NIMBRA_VERSION);
  line.push_back('\n');
  return line;
}

}  // namespace nimbra
