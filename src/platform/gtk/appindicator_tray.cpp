/*
 * Puts the program's icon and menu into the desktop panel through an AppIndicator. build() makes
 * the GTK menu from kTrayMenu first and the indicator second, since the indicator is given the
 * finished menu. A chosen item travels through its "activate" signal to on_activate, which reads
 * the id stored on the item and passes it to the caller's callback. Impl holds this state, and
 * later calls look items up in it by id. build() must run on the thread that owns the default main
 * context.
 */
#include "platform/gtk/appindicator_tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <utility>
#include <vector>

#include "platform/gtk/app_icon.h"
#include "platform/gtk/gobject_ptr.h"
#include "support/diagnostics.h"
#include "platform/tray_menu.h"

namespace nimbra {
namespace {

constexpr const char* kItemIdKey = "nimbra-tray-item-id";

}  // namespace

// The signal connections carry a raw pointer to this object, so it must not move while they exist;
// the tray keeps it on the heap for that reason.
struct AppIndicatorTray::Impl {
  std::filesystem::path icon_directory;
  std::function<void(const std::string&)> on_item;
  gtk::GObjectPtr<GtkMenu> menu;
  gtk::GObjectPtr<AppIndicator> indicator;
  // The menu owns the items; the connections go first when this is destroyed.
  std::vector<GtkMenuItem*> items;
  std::vector<gtk::SignalConnection> activations;

  ~Impl() {
    // Disconnected while the items still exist, so that no activation can reach a half-destroyed
    // Impl. The indicator goes next, before the menu it shows.
    activations.clear();
    indicator.reset();
    // A menu lives in its own popup window: destroy it, then drop our reference.
    if (menu) gtk_widget_destroy(GTK_WIDGET(menu.get()));
    menu.reset();
  }

  GtkMenuItem* find_item(std::string_view item_id) const;

  static void on_activate(GtkMenuItem* item, gpointer self) {
    // Nothing may unwind into GTK's signal emission.
    try {
      auto* impl = static_cast<Impl*>(self);
      const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
      if (id && impl->on_item) impl->on_item(id);
    } catch (const std::exception& error) {
      report_diagnostic("SHELL_CALLBACK_ERROR", std::string("tray-menu error=") + error.what());
    } catch (...) {
      report_diagnostic("SHELL_CALLBACK_ERROR", "tray-menu error=unknown exception");
    }
  }

  // A failure may leave a partly filled menu behind; build() discards the whole Impl in that case.
  Status build_menu() {
    GtkWidget* created = gtk_menu_new();
    if (!created) return fail("无法创建托盘菜单");
    // A new menu comes with a floating reference, which is sunk here so that `menu` owns it.
    menu = gtk::GObjectPtr<GtkMenu>::sink(GTK_MENU(created));
    for (const TrayMenuEntry& entry : kTrayMenu) {
      if (entry.is_separator()) {
        GtkWidget* separator = gtk_separator_menu_item_new();
        if (!separator) return fail("无法创建托盘菜单");
        gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), separator);
        gtk_widget_show(separator);
        continue;
      }
      const std::string text(entry.text);
      // Plain labels: no mnemonic, no accelerator.
      GtkWidget* widget = gtk_menu_item_new_with_label(text.c_str());
      if (!widget) return fail("无法创建托盘菜单");
      GtkMenuItem* item = GTK_MENU_ITEM(widget);
      // The id is copied because a string_view need not end in a zero byte, while on_activate and
      // find_item read it as a C string. g_free releases the copy together with the item.
      g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strndup(entry.id.data(), entry.id.size()), g_free);
      gtk_widget_set_sensitive(widget, entry.enabled_at_start);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), widget);
      // GTK 3 widgets start hidden, so each row needs its own show call.
      gtk_widget_show(widget);
      activations.emplace_back(item, "activate", G_CALLBACK(&Impl::on_activate), this);
      items.push_back(item);
    }
    return {};
  }

  Status build_indicator() {
    const std::string id(kTrayIconId);
    const std::string title(kTrayTooltip);
    // Without its image the tray still works: the panel shows its generic icon.
    Result<std::filesystem::path> icon = gtk::install_app_icon(icon_directory);
    if (!icon) report_diagnostic("TRAY_ICON_ERROR", icon.error());
    // Left empty when the icon could not be installed; the indicator then gets no theme path
    // instead of a folder without the icon.
    const std::string theme_path = icon ? icon_directory.string() : std::string();
    AppIndicator* created = app_indicator_new_with_path(
        id.c_str(), gtk::kAppIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
        theme_path.empty() ? nullptr : theme_path.c_str());
    if (!created) return fail("无法创建托盘图标");
    // Unlike the menu, the indicator is not created with a floating reference, so the one returned
    // is taken over as it is.
    indicator = gtk::GObjectPtr<AppIndicator>::adopt(created);
    app_indicator_set_icon_full(created, gtk::kAppIconName, title.c_str());
    // Panels show the title where a tooltip would be.
    app_indicator_set_title(created, title.c_str());
    app_indicator_set_menu(created, menu.get());
    // A new indicator starts out passive, which panels hide; it appears once it is active.
    app_indicator_set_status(created, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }
};

AppIndicatorTray::AppIndicatorTray() : AppIndicatorTray(gtk::default_app_icon_directory()) {}

// Makes no GTK call and writes no file; the directory is only remembered until build().
AppIndicatorTray::AppIndicatorTray(std::filesystem::path icon_directory) : impl_(std::make_unique<Impl>()) {
  impl_->icon_directory = std::move(icon_directory);
}

// Defined here because destroying the unique_ptr needs the complete Impl.
AppIndicatorTray::~AppIndicatorTray() = default;

Status AppIndicatorTray::build(std::function<void(const std::string& item_id)> on_item) {
  // GTK widgets belong to the thread that runs the loop.
  if (!g_main_context_is_owner(g_main_context_default())) return fail("托盘菜单必须在主线程创建");
  // A second call after a success is refused and leaves the existing tray and its callback as they
  // are.
  if (impl_->indicator || impl_->menu) return fail("托盘图标已创建");
  impl_->on_item = std::move(on_item);
  Status built = impl_->build_menu();
  if (built) built = impl_->build_indicator();
  if (!built) {
    // Nothing half-built stays behind.
    auto icon_directory = std::move(impl_->icon_directory);
    // Replacing Impl runs its destructor on whatever was created. The directory is carried over,
    // so build() can be tried again.
    impl_ = std::make_unique<Impl>();
    impl_->icon_directory = std::move(icon_directory);
  }
  return built;
}

// Asks the session bus whether a panel that shows tray icons is registered. This blocks the
// caller, with a limit of one second on the property call. No bus, no watcher, a timeout or an
// error reply gives false.
bool AppIndicatorTray::shown() const {
  // Asked each time: a panel may come or go while the program runs, and the indicator
  // finds a watcher that appears later by itself.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  // NO_AUTO_START keeps the question from launching a watcher that is not running.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // The property interface promises a variant but not what is inside it, so the type is checked
  // before the boolean is read.
  const bool registered = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
  return registered;
}

// Answers null for an unknown id, and before build() has succeeded, when `items` is empty.
GtkMenuItem* AppIndicatorTray::Impl::find_item(std::string_view item_id) const {
  for (GtkMenuItem* item : items) {
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
    if (id && item_id == id) return item;
  }
  return nullptr;
}

void AppIndicatorTray::set_item_enabled(std::string_view item_id, bool enabled) {
  // The indicator tells the panel of the change itself.
  if (GtkMenuItem* item = impl_->find_item(item_id)) gtk_widget_set_sensitive(GTK_WIDGET(item), enabled);
}

bool AppIndicatorTray::activate_for_test(std::string_view item_id) {
  GtkMenuItem* item = impl_->find_item(item_id);
  // A click cannot choose an item that is greyed out.
  if (!item || !gtk_widget_is_sensitive(GTK_WIDGET(item))) return false;
  // Emits the same "activate" signal as a click, so the callback has run by the time this returns.
  gtk_menu_item_activate(item);
  return true;
}

// False means either greyed out or not in the menu; the two are not told apart.
bool AppIndicatorTray::item_enabled_for_test(std::string_view item_id) const {
  GtkMenuItem* item = impl_->find_item(item_id);
  return item && gtk_widget_is_sensitive(GTK_WIDGET(item));
}

// Reads the values back from the indicator rather than from Impl, so it shows what the library
// holds. Before build() the description is left at its defaults.
AppIndicatorTray::Description AppIndicatorTray::describe_for_test() const {
  Description description;
  AppIndicator* indicator = impl_->indicator.get();
  if (!indicator) return description;
  auto text = [](const gchar* value) { return value ? std::string(value) : std::string(); };
  description.id = text(app_indicator_get_id(indicator));
  description.title = text(app_indicator_get_title(indicator));
  description.icon_name = text(app_indicator_get_icon(indicator));
  description.icon_theme_path = text(app_indicator_get_icon_theme_path(indicator));
  GtkMenu* menu = app_indicator_get_menu(indicator);
  if (!menu) return description;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* child = children; child; child = child->next) {
    GtkWidget* widget = GTK_WIDGET(child->data);
    // Tested first because a separator is itself a kind of menu item and would pass the second
    // test too.
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
      description.menu_rows.emplace_back("---");
    } else if (GTK_IS_MENU_ITEM(widget)) {
      description.menu_rows.emplace_back(text(gtk_menu_item_get_label(GTK_MENU_ITEM(widget))));
    }
  }
  // Frees the list alone; the widgets in it still belong to the menu.
  g_list_free(children);
  return description;
}

}  // namespace nimbra
