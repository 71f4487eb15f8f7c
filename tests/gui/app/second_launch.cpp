// Starts the shell with a given application identity, as a second launch of Nimbra
// would: the running instance receives the launch and this process ends. With a second
// argument, the launch only hands that action to the running instance, as Nimbra's
// --toggle-window does; with "--open" and addresses after it, it hands the addresses, as
// a launch of Nimbra with URL arguments does.
#include <cstdio>
#include <string_view>

#include "platform/gtk/gtk_shell.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  nimbra::GtkShellConfig config;
  config.application_id = argv[1];
  if (argc >= 3 && std::string_view(argv[2]) == "--open") {
    config.addresses.assign(argv + 3, argv + argc);
  } else if (argc == 3) {
    config.forward_action = argv[2];
  } else if (argc > 3) {
    return 2;
  }
  config.arguments = {argv[0]};
  auto shell = nimbra::create_gtk_shell(std::move(config));
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  // In a second instance nothing becomes ready: the loop ends once the launch is handed
  // over. Should this process be the first, it must not linger.
  bool ready = false;
  (*shell)->set_run_events(nimbra::RunEvents{.ready = [&] {
    ready = true;
    (*shell)->request_exit(0);
  }});
  (*shell)->run();
  return ready ? 3 : 0;
}
