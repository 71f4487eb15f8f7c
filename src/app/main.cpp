// Nimbra: process start on the Linux shell.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "platform/gtk/appindicator_tray.h"
#include "platform/gtk/gio_system_opener.h"
#include "platform/gtk/gnome_shortcut_service.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/shortcut_service_choice.h"
#include "platform/xdg_autostart_login_item.h"

int main(int argc, char** argv) {
  using namespace nimbra;

  GtkShellConfig config;
  config.arguments.assign(argv, argv + argc);
  // The command of the desktop's keyboard shortcut: the toggle goes to the running
  // instance. It is no argument of a restart.
  if (auto toggle = std::find(config.arguments.begin(), config.arguments.end(), kToggleWindowOption);
      toggle != config.arguments.end() && toggle != config.arguments.begin()) {
    config.forward_action = std::string(kToggleWindowAction);
    config.arguments.erase(toggle);
  }
  Result<std::unique_ptr<Shell>> shell = create_gtk_shell(std::move(config));
  if (!shell) {
    std::fprintf(stderr, "%s：%s\n", std::string(kStartupFailedMessage).c_str(),
                 shell.error().c_str());
    return 1;
  }

  PlatformServices services;
  services.shell = shell->get();
  if (auto autostart = user_autostart_directory()) {
    services.login_item = std::make_unique<XdgAutostartLoginItem>(*autostart);
  }
  services.opener = std::make_unique<GioSystemOpener>();
  services.shortcuts = shortcut_service_for_session(**shell);
  services.tray = std::make_unique<AppIndicatorTray>();
  Application application(std::move(services));
  application.install();
  return (*shell)->run();
}
