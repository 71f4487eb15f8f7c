// Connects the download commands to the dispatcher.
#include "app/application.h"
#include "browser/download_commands.h"

namespace nimbra {

void Application::install_download_commands() {
  using Call = const CommandCall&;
  auto on = [this](std::string_view command, auto behaviour) {
    dispatcher_.set_behaviour(command, [this, behaviour](Call call) -> Result<Json> {
      if (!browser_services_) return fail("浏览窗口服务不可用");
      return behaviour(*browser_services_, call);
    });
  };
  on("list_downloads", [](BrowserServices& s, Call) { return list_downloads(s); });
  on("cancel_download", [](BrowserServices& s, Call c) {
    return cancel_download(s, c.arguments.unsigned32("downloadId"), std::nullopt);
  });
  // The caller rule made the target the toolbar's own window.
  on("cancel_browser_download", [](BrowserServices& s, Call c) {
    return cancel_download(s, c.arguments.unsigned32("downloadId"), c.target->id);
  });
}

}  // namespace nimbra
