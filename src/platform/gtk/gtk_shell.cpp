#include <sys/stat.h>

#include <string>
#include <utility>

#include "platform/data_directory.h"
#include "platform/private_profile.h"
#include "platform/gtk/gtk_shell_impl.h"
#include "platform/interface_language.h"
#include "support/diagnostics.h"
#include "support/own_program.h"

namespace nimbra::gtk {

namespace {

constexpr const char* kNoDisplayMessage = "无法打开图形显示（需要 X11 显示，请设置 DISPLAY）";

}  // namespace

void report_callback_failure(const char* where, const char* what) noexcept {
  try {
    report_diagnostic("SHELL_CALLBACK_ERROR", std::string(where) + " error=" + what);
  } catch (...) {
  }
}

GtkShell::GtkShell(GtkShellConfig config)
    : config_(std::move(config)),
      main_thread_(std::this_thread::get_id()),
      data_directory_(config_.data_directory.empty()
                          ? data_directory_from_environment()
                          : Result<std::filesystem::path>(std::filesystem::path(config_.data_directory))) {
  // Without it, a restart falls back to /proc/self/exe.
  if (auto program = read_own_program()) program_path_ = program->path.string();
}

GtkShell::~GtkShell() {
  drain_posts();
  const std::vector<std::shared_ptr<GtkShellWindow>> windows = native_windows();
  exit_started_ = true;
  for (const auto& window : windows) (void)window->destroy();
  (void)::umask(user_file_mask_);  // what the process had before this shell
}

Status GtkShell::initialise() {
  // Before WebKit starts its processes: what they and this process create is private,
  // and a profile an earlier version left readable is narrowed.
  user_file_mask_ = make_new_files_private();
  if (data_directory_) {
    if (Status kept = keep_profile_private(*data_directory_); !kept) {
      report_diagnostic("PROFILE_PERMISSION_ERROR", kept.error());
    }
  }
  prepare_web_context();
  // Pages are asked for in the user's languages, not the interface's.
  std::vector<const char*> languages;
  for (const std::string& language : remembered_user_page_languages()) languages.push_back(language.c_str());
  languages.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context_.get(), languages.data());
  app_ = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(config_.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(app_.get(), "activate", G_CALLBACK(&GtkShell::activate_cb), this);
  open_addresses_action_ = GObjectPtr<GSimpleAction>::adopt(
      g_simple_action_new(kOpenAddressesAction.data(), G_VARIANT_TYPE_STRING_ARRAY));
  g_signal_connect(open_addresses_action_.get(), "activate", G_CALLBACK(&GtkShell::open_addresses_cb), this);
  g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(open_addresses_action_.get()));
  return {};
}

Result<std::filesystem::path> GtkShell::data_directory() { return data_directory_; }

void GtkShell::set_color_scheme(ColorScheme scheme) {
  if (!is_main_thread()) {
    (void)post_to_main_thread([this, scheme] { set_color_scheme(scheme); });
    return;
  }
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // What the desktop asked for before the application chose, to go back to for `system`.
  if (!desktop_prefers_dark_) {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    desktop_prefers_dark_ = dark != FALSE;
  }
  const bool dark = scheme == ColorScheme::dark || (scheme == ColorScheme::system && *desktop_prefers_dark_);
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

}  // namespace nimbra::gtk

namespace nimbra {

Result<std::unique_ptr<Shell>> create_gtk_shell(GtkShellConfig config) {
  // Floating, positioning and global key grabs need X11 (XWayland under Wayland).
  gdk_set_allowed_backends("x11");
  // Every view asks WebKit for no hardware acceleration, yet WebKitGTK 2.50 still gives
  // each view composited, GL-rasterised layers (Mesa's software rasteriser without a GPU):
  // about 20 MB a view in the shared web process, 530 MB with five windows. Turning the
  // compositing mode off for the whole program, before any web process starts, does
  // what the setting asks. A value the user set stays.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  // GTK's and WebKit's own texts in the language of the rest of the interface.
  choose_chinese_interface();
  if (!gtk_init_check(nullptr, nullptr)) return fail(gtk::kNoDisplayMessage);
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return fail(gtk::kNoDisplayMessage);
  auto shell = std::make_unique<gtk::GtkShell>(std::move(config));
  if (auto ready = shell->initialise(); !ready) return fail(ready.error());
  return std::unique_ptr<Shell>(std::move(shell));
}

}  // namespace nimbra
