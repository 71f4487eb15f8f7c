#include "platform/gtk/app_icon.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <string>

#include "platform/data_directory.h"

namespace nimbra::gtk {

std::string_view app_icon_svg() {
  // The page's brand mark (24-unit grid), scaled into a tile.
  return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 24 24">
  <rect x="0.5" y="0.5" width="23" height="23" rx="5.5" fill="#171d1a"/>
  <g transform="translate(2.4 2.4) scale(0.8)" fill="none" stroke="#76e3b1" stroke-width="2"
     stroke-linecap="round" stroke-linejoin="round">
    <rect x="3" y="3.5" width="18" height="14" rx="3.5"/>
    <path d="M6.5 10.5c1.6-2.6 3.4-3.8 5.5-3.8s3.9 1.2 5.5 3.8c-1.6 2.6-3.4 3.8-5.5 3.8s-3.9-1.2-5.5-3.8z"/>
    <circle cx="12" cy="10.5" r="1.6" fill="#76e3b1"/>
    <path d="M9 21h6"/>
  </g>
</svg>
)svg";
}

std::filesystem::path default_app_icon_directory() {
  return std::filesystem::path(g_get_user_runtime_dir()) / kAppIdentifier / "icons";
}

Result<std::filesystem::path> install_app_icon(const std::filesystem::path& directory) {
  // A scalable hicolor icon: GTK and the panels look icons up by theme, and only themed
  // icons reach windows as their icon.
  const std::filesystem::path folder = directory / "hicolor" / "scalable" / "apps";
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return fail("无法创建图标目录：" + folder.string() + "：" + g_strerror(errno));
  }
  const std::filesystem::path file = folder / (std::string(kAppIconName) + ".svg");
  const std::string_view svg = app_icon_svg();
  GError* error = nullptr;
  // Written whole under a fresh temporary name, then renamed: two instances starting at
  // once (a test run, say) never see half a file.
  if (!g_file_set_contents(file.c_str(), svg.data(), static_cast<gssize>(svg.size()), &error)) {
    std::string message = "无法写入应用图标：" + std::string(error ? error->message : file.string());
    g_clear_error(&error);
    return fail(std::move(message));
  }
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), directory.c_str());
  gtk_window_set_default_icon_name(kAppIconName);
  // The default reaches only windows shown from now on; the launcher and the settings
  // window exist already.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* entry = toplevels; entry; entry = entry->next) {
    GtkWindow* window = GTK_WINDOW(entry->data);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL) continue;
    if (gtk_window_get_icon(window) || gtk_window_get_icon_name(window)) continue;
    gtk_window_set_icon_name(window, kAppIconName);
  }
  g_list_free(toplevels);
  return file;
}

}  // namespace nimbra::gtk
