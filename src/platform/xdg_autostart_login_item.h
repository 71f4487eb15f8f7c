#pragma once
// Start at login on Linux desktops: a desktop entry for the application in the user's
// XDG autostart directory, which the session starts at login.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/login_item.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kAutostartEntryFileName = "com.tovrel.nimbra.desktop";

class XdgAutostartLoginItem final : public LoginItem {
 public:
  // `executable` empty: the running program.
  explicit XdgAutostartLoginItem(std::filesystem::path autostart_directory,
                                 std::filesystem::path executable = {});

  Result<bool> is_enabled() const override;
  Status set_enabled(bool enabled) override;

  std::filesystem::path entry_path() const;

 private:
  std::filesystem::path directory_;
  std::filesystem::path executable_;
};

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or not absolute.
Result<std::filesystem::path> user_autostart_directory();

// The Exec value that starts exactly `program` with no arguments: quoted and escaped so
// that no character of the path can add arguments, field codes or shell syntax.
Result<std::string> desktop_entry_exec_value(const std::filesystem::path& program);

// `text` as a desktop entry's string value (TryExec): backslashes escaped. Only for a
// path desktop_entry_exec_value accepted (no line breaks or other controls).
std::string desktop_entry_string_value(std::string_view text);

// Whether the text of a desktop entry asks the session to start it: an Exec line in its
// [Desktop Entry] group and neither Hidden=true nor X-GNOME-Autostart-enabled=false.
bool desktop_entry_starts_at_login(std::string_view entry);

}  // namespace nimbra
