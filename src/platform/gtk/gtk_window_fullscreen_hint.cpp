// The notice a page's fullscreen opens with. A page that covers the whole screen can draw
// a fake desktop or a fake login; a short notice over it, drawn by the window and not by
// the page, says whose it is and how to get out.
#include <utility>

#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

constexpr const char* kFullscreenHintText = "按 Esc 退出全屏";
constexpr guint kFullscreenHintMilliseconds = 3500;

constexpr const char* kFullscreenHintStyle =
    ".nimbra-fullscreen-hint { background-color: rgba(20, 20, 20, 0.82); color: #ffffff;"
    " border-radius: 8px; padding: 10px 18px; font-size: 15px; }";

}  // namespace

void GtkShellWindow::show_fullscreen_hint() {
  hide_fullscreen_hint();
  GtkWidget* label = gtk_label_new(kFullscreenHintText);
  GtkStyleContext* style = gtk_widget_get_style_context(label);
  gtk_style_context_add_class(style, "nimbra-fullscreen-hint");
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kFullscreenHintStyle, -1, nullptr);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_set_halign(label, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(label, GTK_ALIGN_START);
  gtk_widget_set_margin_top(label, 28);
  gtk_overlay_add_overlay(overlay_, label);
  // The page under it keeps every click.
  gtk_overlay_set_overlay_pass_through(overlay_, label, TRUE);
  gtk_widget_show(label);
  fullscreen_hint_ = label;
  fullscreen_hint_timer_ = SourceId(g_timeout_add(
      kFullscreenHintMilliseconds,
      +[](gpointer self_ptr) -> gboolean {
        auto* self = static_cast<GtkShellWindow*>(self_ptr);
        self->fullscreen_hint_timer_.forget();
        self->hide_fullscreen_hint();
        return G_SOURCE_REMOVE;
      },
      this));
}

void GtkShellWindow::hide_fullscreen_hint() {
  fullscreen_hint_timer_.remove();
  if (GtkWidget* label = std::exchange(fullscreen_hint_, nullptr)) gtk_widget_destroy(label);
}

}  // namespace nimbra::gtk
