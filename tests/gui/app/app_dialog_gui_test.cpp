// confirm() and prompt() of the application's own pages open the application's dialog:
// titled "Nimbra", with "取消" and "确定"; the answer reaches the page. A page from the web
// keeps WebKit's standard dialog.
#include <gtk/gtk.h>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "loopback_http_server.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// What a person sees of an open dialog titled "Nimbra".
struct SeenDialog {
  std::string message;
  std::vector<std::string> buttons;
  bool has_entry = false;
};

class AppDialogGuiTest : public testing::AppGuiTest {
 protected:
  GtkDialog* nimbra_dialog() {
    GtkDialog* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      if (!GTK_IS_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
      const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
      if (title && std::string(title) == "Nimbra") found = GTK_DIALOG(item->data);
    }
    g_list_free(toplevels);
    return found;
  }

  std::optional<SeenDialog> seen_dialog() {
    std::optional<SeenDialog> seen;
    on_main([&] {
      GtkDialog* dialog = nimbra_dialog();
      if (!dialog) return;
      seen.emplace();
      GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(dialog)));
      for (GList* item = children; item; item = item->next) {
        if (GTK_IS_LABEL(item->data)) seen->message = gtk_label_get_text(GTK_LABEL(item->data));
        if (GTK_IS_ENTRY(item->data)) seen->has_entry = true;
      }
      g_list_free(children);
      for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
        if (GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response)) {
          seen->buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(button)));
        }
      }
    });
    return seen;
  }

  std::optional<SeenDialog> wait_for_dialog() {
    std::optional<SeenDialog> seen;
    wait_until([&] { return (seen = seen_dialog()).has_value(); }, 10s);
    return seen;
  }

  // Answers the open dialog as a click on one of its buttons would, typing `text` first.
  void answer(int response, const std::string& text = {}) {
    on_main([&] {
      GtkDialog* dialog = nimbra_dialog();
      ASSERT_NE(dialog, nullptr);
      if (!text.empty()) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(dialog)));
        for (GList* item = children; item; item = item->next) {
          if (GTK_IS_ENTRY(item->data)) gtk_entry_set_text(GTK_ENTRY(item->data), text.c_str());
        }
        g_list_free(children);
      }
      gtk_dialog_response(dialog, response);
    });
  }

  // Runs `call` (which blocks the page until answered) a little after this script has
  // answered: a page blocked in a dialog answers nothing.
  void ask(const std::string& view, const std::string& call) {
    EXPECT_EQ(settle_in_page(view, "Promise.resolve((window.answered = 'waiting', setTimeout(() => {"
                                   " window.answered = JSON.stringify(" + call + "); }, 300), true))"),
              "ok:true");
  }


  std::string answered(const std::string& view) {
    std::string seen;
    wait_until([&] { return (seen = settle_in_page(view, "Promise.resolve(window.answered)")) != "ok:\"waiting\""; },
               10s);
    return seen;
  }
};

TEST_F(AppDialogGuiTest, TheApplicationsPagesAskWithTheApplicationsDialog) {
  testing::LoopbackHttpServer server("<!doctype html><title>Web page</title>");
  run_app([&] {
    const std::vector<std::string> both{"取消", "确定"};

    ask("main", "confirm('删除分类“工作与学习”？')");
    auto confirm = wait_for_dialog();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->message, "删除分类“工作与学习”？");
    EXPECT_EQ(confirm->buttons, both);
    EXPECT_FALSE(confirm->has_entry);
    answer(GTK_RESPONSE_OK);
    EXPECT_EQ(answered("main"), "ok:\"true\"");

    ask("main", "confirm('再问一次')");
    ASSERT_TRUE(wait_for_dialog());
    answer(GTK_RESPONSE_CANCEL);
    EXPECT_EQ(answered("main"), "ok:\"false\"");

    // Chosen dark, the dialogs GTK draws are dark too.
    command("settings", "set_theme_preference", {{"preference", "dark"}});
    gboolean dark = FALSE;
    wait_until([&] {
      on_main([&] { g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr); });
      return dark == TRUE;
    }, 5s);
    EXPECT_TRUE(dark);
    ask("main", "prompt('分类名称', '阅读')");
    auto prompt = wait_for_dialog();
    look("prompt-dark");
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->buttons, both);
    EXPECT_TRUE(prompt->has_entry);
    answer(GTK_RESPONSE_OK, "稍后阅读");
    EXPECT_EQ(answered("main"), "ok:\"\\\"稍后阅读\\\"\"");

    ask("main", "prompt('分类名称', '阅读')");
    ASSERT_TRUE(wait_for_dialog());
    answer(GTK_RESPONSE_CANCEL);
    EXPECT_EQ(answered("main"), "ok:\"null\"");

    // A page from the web: WebKit's own dialog, not the application's.
    Json created = command("main", "open_browser", {{"url", server.url("/")}});
    ASSERT_TRUE(created.is_object());
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    ask(labels.content_label, "confirm('from the web')");
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(seen_dialog().has_value());
  });
}

}  // namespace
}  // namespace nimbra
