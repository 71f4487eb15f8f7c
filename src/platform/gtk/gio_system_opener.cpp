#include "platform/gtk/gio_system_opener.h"

#include <gio/gio.h>

#include <string>

#include "platform/interface_language.h"

namespace nimbra {

Status GioSystemOpener::open(std::string_view url) {
  const std::string uri(url);
  GError* error = nullptr;
  // The URI goes to the handler as one argument; nothing is run through a shell.
  // The handler runs in the user's language, not the one Nimbra chose for itself.
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const EnvironmentSetting& setting : remembered_user_environment()) {
    if (setting.value) g_app_launch_context_setenv(context, setting.name.c_str(), setting.value->c_str());
    else g_app_launch_context_unsetenv(context, setting.name.c_str());
  }
  const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  g_object_unref(context);
  if (launched) return {};
  std::string message = error ? error->message : "无法调用系统程序打开链接";
  if (error) g_error_free(error);
  return fail(message);
}

}  // namespace nimbra
