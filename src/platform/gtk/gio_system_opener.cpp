#include "platform/gtk/gio_system_opener.h"

#include <gio/gio.h>

#include <string>

namespace nimbra {

Status GioSystemOpener::open(std::string_view url) {
  const std::string uri(url);
  GError* error = nullptr;
  // The URI goes to the handler as one argument; nothing is run through a shell.
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string message = error ? error->message : "无法调用系统程序打开链接";
  if (error) g_error_free(error);
  return fail(message);
}

}  // namespace nimbra
