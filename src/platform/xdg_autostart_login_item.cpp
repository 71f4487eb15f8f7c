/*
 * Turns start at login on and off by writing or deleting one desktop entry, and reads the setting
 * back from that same file, so no separate flag can disagree with it. Enabling takes the program's
 * path through desktop_entry_exec_value, which checks and escapes it before any text is written.
 * Querying loads the entry with read_entry and lets desktop_entry_starts_at_login judge its lines.
 * Errors reach the caller with a prefix that names the operation that failed.
 */
#include "platform/xdg_autostart_login_item.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "support/atomic_file.h"
#include "support/own_program.h"
#include "support/utf8.h"

namespace nimbra {
namespace {

constexpr std::string_view kEnableFailed = "无法开启开机启动：";
constexpr std::string_view kDisableFailed = "无法关闭开机启动：";
constexpr std::string_view kQueryFailed = "无法读取开机启动设置：";
constexpr std::string_view kDirectoryInvalid = "开机启动目录无效";
constexpr std::string_view kProgramPathInvalid = "程序路径无效";

std::string compose(std::string_view prefix, std::string_view detail) {
  std::string message(prefix);
  message.append(detail);
  return message;
}

// Valid UTF-8 without C0 or C1 controls, which a desktop entry's line cannot carry.
bool is_valid_utf8_without_controls(std::string_view text) {
  // Must come first: in valid UTF-8 the byte C2 is followed by 80 to BF, so the C1 test below
  // needs only an upper bound. U+00A0, written C2 A0, passes.
  if (!is_valid_utf8(text)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    // C1 controls (U+0080 to U+009F) are written as C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
  }
  return true;
}

std::string system_error_text(int error) { return std::system_category().message(error); }

// The entry's text; nothing when there is no entry.
Result<std::optional<std::string>> read_entry(const std::filesystem::path& path) {
  int fd;
  do {
    // Non-blocking: something other than a file in the entry's place must not stall.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // No entry is the ordinary "off" state. Other errors are reported, so an unreadable entry is
    // not mistaken for a disabled one.
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(system_error_text(errno));
  }
  struct stat info {};
  // Tests the open descriptor and not the path, so what is checked is also what is read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // If fstat itself failed, info is still zeroed and the error becomes EINVAL.
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return fail(system_error_text(error));
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      const int error = errno;
      ::close(fd);
      return fail(system_error_text(error));
    }
    if (count == 0) break;
    text.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(text));
}

std::string_view trim_ascii(std::string_view text) {
  // Including the carriage return lets entries with CRLF line ends parse, as getline strips only
  // the line feed.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string desktop_entry_string_value(std::string_view text) {
  std::string value;
  for (char c : text) {
    if (c == '\\') value += "\\\\";
    else value += c;
  }
  return value;
}

Result<std::string> desktop_entry_exec_value(const std::filesystem::path& program) {
  const std::string& text = program.native();
  // Controls are refused because a line break in the path would end the Exec line and begin
  // another key. A relative path would not name one fixed program.
  if (text.empty() || !program.is_absolute() || !is_valid_utf8_without_controls(text)) {
    return fail(std::string(kProgramPathInvalid));
  }
  // Quoting: the whole path in double quotes, with '"', '`', '$' and '\' escaped by a
  // backslash; then '%' doubled (no field code); then the string-value escape of '\'.
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  // The second pass also doubles the backslashes that the first one added: a dollar sign becomes
  // \$ and then \\$, and one backslash in the path ends up as four.
  std::string value;
  for (char c : quoted) {
    if (c == '%') {
      value.append("%%");
    } else if (c == '\\') {
      value.append("\\\\");
    } else {
      value.push_back(c);
    }
  }
  return value;
}

bool desktop_entry_starts_at_login(std::string_view entry) {
  // The flags describe the main group only; keys in other groups, or before the first group
  // header, are skipped.
  bool in_main_group = false;
  bool has_exec = false;
  bool hidden = false;
  bool disabled = false;
  std::istringstream lines{std::string(entry)};
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view text = trim_ascii(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.front() == '[') {
      in_main_group = text == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trim_ascii(text.substr(0, equals));
    const std::string_view value = trim_ascii(text.substr(equals + 1));
    // Plain assignment makes the last line of a key count: Hidden=true followed by Hidden=false
    // leaves the entry visible. Values are compared exactly, so "True" does not hide it.
    if (key == "Exec") has_exec = !value.empty();
    if (key == "Hidden") hidden = value == "true";
    if (key == "X-GNOME-Autostart-enabled") disabled = value == "false";
  }
  // Exec is required, while the other two keys may be absent and then do not stand in the way.
  return has_exec && !hidden && !disabled;
}

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path autostart_directory,
                                             std::filesystem::path executable)
    : directory_(std::move(autostart_directory)), executable_(std::move(executable)) {}

std::filesystem::path XdgAutostartLoginItem::entry_path() const {
  return directory_ / kAutostartEntryFileName;
}

Result<bool> XdgAutostartLoginItem::is_enabled() const {
  auto text = read_entry(entry_path());
  if (!text) return fail(compose(kQueryFailed, text.error()));
  // The optional is tested before it is dereferenced, so a missing entry gives false and not an
  // error.
  return *text && desktop_entry_starts_at_login(**text);
}

Status XdgAutostartLoginItem::set_enabled(bool enabled) {
  const std::filesystem::path path = entry_path();
  if (!enabled) {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so disabling twice succeeds.
    std::filesystem::remove(path, ec);
    if (ec) return fail(compose(kDisableFailed, ec.message()));
    return {};
  }
  std::filesystem::path program = executable_;
  // Looked up at each enabling, so the entry names the program that is running at that moment.
  if (program.empty()) {
    auto running = read_own_program();
    if (!running) return fail(compose(kEnableFailed, running.error()));
    program = std::move(running->path);
  }
  // Runs before the entry is put together because TryExec uses the same path, and
  // desktop_entry_string_value relies on controls having been refused here.
  auto exec = desktop_entry_exec_value(program);
  if (!exec) return fail(compose(kEnableFailed, exec.error()));
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=Nimbra\n"
      "Exec=" + *exec + "\n"
      // A session skips the entry once the program is gone (the package removed), instead
      // of failing to start it at every login.
      "TryExec=" + desktop_entry_string_value(program.string()) + "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  Status written = write_file_atomically(path, entry, kDirectoryInvalid);
  if (!written) return fail(compose(kEnableFailed, written.error()));
  return {};
}

Result<std::filesystem::path> user_autostart_directory() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home && *config_home) {
    std::filesystem::path base(config_home);
    // Relative values are invalid by the base-directory convention and are ignored.
    if (base.is_absolute()) return base / "autostart";
  }
  std::filesystem::path home;
  if (const char* env_home = std::getenv("HOME"); env_home && *env_home) home = env_home;
  // Covers HOME being unset, empty or relative; the account database is then asked instead.
  if (!home.is_absolute()) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no fixed limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an account entry yields 0 with a null result, so both are checked. The
    // strings point into buffer, so the directory is copied to home before buffer goes away.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
      home = found->pw_dir;
    }
  }
  // Fails here so that a relative directory never places the entry under the current working
  // directory.
  if (!home.is_absolute()) return fail(std::string(kDirectoryInvalid));
  return home / ".config" / "autostart";
}

}  // namespace nimbra
