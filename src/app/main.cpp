// Nimbra: process start on the Linux shell.
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "platform/gtk/appindicator_tray.h"
#include "platform/gtk/gio_system_opener.h"
#include "platform/gtk/gnome_shortcut_service.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/shortcut_service_choice.h"
#include "platform/xdg_autostart_login_item.h"

int main(int argc, char** argv) {
  using namespace nimbra;
  static_assert(kToggleWindowArgument == kToggleWindowOption);

  // Skips the program name: with argc 3 the range holds two strings, and with argc 0 it is empty
  // instead of starting past the end.
  const LaunchRequest request = parse_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  // Help, version and a refused line return here, before a shell is created, so none of them
  // starts the desktop side.
  switch (request.kind) {
    case LaunchKind::help:
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    case LaunchKind::version:
      std::fputs(version_text().c_str(), stdout);
      return 0;
    case LaunchKind::refused:
      std::fputs(request.refusal.c_str(), stderr);
      return kUsageExitCode;
    case LaunchKind::run:
      break;
  }

  GtkShellConfig config;
  // A restart starts the program plain: the toggle and the addresses were this launch's.
  config.arguments = {argc > 0 ? argv[0] : "nimbra"};
  // The command of the desktop's keyboard shortcut: the toggle goes to the running
  // instance.
  if (request.toggle_window) config.forward_action = std::string(kToggleWindowAction);
  config.addresses = request.addresses;
  Result<std::unique_ptr<Shell>> shell = create_gtk_shell(std::move(config));
  if (!shell) {
    std::fprintf(stderr, "%s：%s\n", std::string(kStartupFailedMessage).c_str(),
                 shell.error().c_str());
    return 1;
  }

  PlatformServices services;
  // Only borrowed: the shell stays owned by the local above, which is declared before the
  // application and so is destroyed after it.
  services.shell = shell->get();
  // Without an autostart directory the login item stays unset and startup goes on.
  if (auto autostart = user_autostart_directory()) {
    services.login_item = std::make_unique<XdgAutostartLoginItem>(*autostart);
  }
  services.opener = std::make_unique<GioSystemOpener>();
  services.shortcuts = shortcut_service_for_session(**shell);
  services.tray = std::make_unique<AppIndicatorTray>();
  Application application(std::move(services));
  // Installed before the loop is entered; what run() returns becomes the exit code.
  application.install();
  return (*shell)->run();
}
