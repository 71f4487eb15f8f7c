// Addresses another program hands Nimbra at launch.
#include <utility>

#include "app/application.h"
#include "browser/factory.h"

namespace nimbra {

void Application::on_open_addresses(std::vector<std::string> addresses) {
  // Built from the pool for blocking waits, as the tray's new window is, so the timers
  // go on meanwhile. Each address meets the rules of one typed in the launcher.
  runtime_.post_blocking([this, addresses = std::move(addresses)] {
    for (const std::string& address : addresses) {
      std::string error = "浏览窗口服务不可用";
      if (browser_services_) {
        auto created = create_browser_window(*browser_services_, address);
        if (created) continue;
        error = std::move(created).error();
      }
      // Worded as the launcher words its own failed opening.
      (void)shell_.post_to_main_thread(
          [this, text = "打开失败：" + error] { tell_launcher_failure(text); });
      // The ones after it would meet the same refusal (the window limit).
      return;
    }
  });
}

}  // namespace nimbra
