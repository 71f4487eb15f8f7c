#pragma once
// Runs Nimbra in the test process on the real GTK + WebKitGTK shell and drives it from a
// second thread: commands go through the real bridge of a named web view, so every caller
// rule is in force. Runs under Xvfb with a window manager and a session bus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/application.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/xdg_autostart_login_item.h"
#include "support/json.h"
#include "temp_dir.h"

namespace nimbra::testing {

using namespace std::chrono_literals;

inline std::string application_id() { return "com.tovrel.nimbra.guitest" + std::to_string(::getpid()); }

class AppGuiTest : public ::testing::Test {
 protected:
  // Lets a test give the application more platform services (shortcut, tray, opener).
  virtual void add_services(PlatformServices&) {}
  // Lets a test change how the GTK shell is made (say, the disk space it sees).
  virtual void configure_shell(GtkShellConfig&) {}

  // Starts Nimbra in this process, runs `steps` on a driver thread while the loop runs,
  // then asks the application to exit with code 0 and answers the loop's exit code.
  int run_app(const std::function<void()>& steps) {
    GtkShellConfig config;
    config.application_id = application_id();
    config.data_directory = data_directory().string();
    config.cache_directory = cache_directory().string();
    config.arguments = {"app_gui_test"};
    config.page_memory_limit_mib = page_memory_limit_mib_;
    configure_shell(config);
    auto shell = create_gtk_shell(std::move(config));
    if (!shell) {
      ADD_FAILURE() << shell.error();
      return -1;
    }
    shell_ = shell->get();
    PlatformServices services;
    services.shell = shell_;
    services.login_item = std::make_unique<XdgAutostartLoginItem>(dir_.path() / "autostart");
    add_services(services);
    auto app = std::make_unique<Application>(std::move(services));
    app->install();
    app_ = app.get();
    std::thread driver([&] {
      if (wait_until([&] { return shell_->web_view("main") != nullptr; }, 20s)) {
        steps();
      } else {
        ADD_FAILURE() << "the launcher never appeared";
      }
      shell_->request_exit(0);
    });
    int code = shell_->run();
    driver.join();
    app_ = nullptr;
    app.reset();
    shell->reset();
    shell_ = nullptr;
    return code;
  }

  std::filesystem::path data_directory() const { return dir_.path() / "com.tovrel.nimbra"; }
  // The test's own, like the data directory: the user's icon cache is never touched.
  std::filesystem::path cache_directory() const { return dir_.path() / "cache" / "com.tovrel.nimbra"; }

  static bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return condition();
  }

  // Runs `task` on the main thread and waits for it.
  void on_main(std::function<void()> task) {
    std::promise<void> done;
    auto posted = shell_->post_to_main_thread([&] {
      task();
      done.set_value();
    });
    ASSERT_TRUE(posted) << posted.error();
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  }

  // Runs `expression` (a value or a promise) in the page of `view` once the page has
  // loaded, and answers what it settled with: "ok:<json>" or "err:<message>". The view's
  // own events are left alone, so the application keeps hearing its pages.
  std::string settle_in_page(const std::string& view, const std::string& expression) {
    auto web_view = shell_->web_view(view);
    if (!web_view) return "no view " + view;
    // A call made from a document that is about to be replaced would run with no one to
    // hear its answer, and a second try would run it twice: wait for the page first.
    const bool loaded = wait_until(
        [&] {
          return run_in_page(*web_view,
                             "return document.readyState === 'complete' && location.href !== 'about:blank';",
                             5s) == "ok:true";
        },
        20s);
    if (!loaded) return "page of " + view + " never loaded";
    return run_in_page(*web_view,
                       "try { return {ok: true, value: await (" + expression + ")}; } catch (e) { "
                       "return {ok: false, message: e && e.message !== undefined ? e.message : String(e)}; }",
                       30s);
  }

  // Runs `body` once as an async function in the page and answers its result.
  static std::string run_in_page(WebView& web_view, const std::string& body, std::chrono::milliseconds limit) {
    auto answer = std::make_shared<std::promise<std::string>>();
    auto settled = answer->get_future();
    Status started = web_view.run_async_script(body, [answer](Result<std::string> result) {
      if (!result) {
        answer->set_value("err:" + result.error());
        return;
      }
      auto outcome = parse_json_strict(*result);
      if (!outcome || !outcome->is_object() || !outcome->contains("ok")) {
        answer->set_value("ok:" + *result);
      } else if ((*outcome)["ok"] == true) {
        answer->set_value("ok:" + outcome->value("value", Json(nullptr)).dump());
      } else {
        answer->set_value("err:" + outcome->value("message", std::string()));
      }
    });
    if (!started) return "err:" + started.error();
    if (settled.wait_for(limit) != std::future_status::ready) return "no answer";
    return settled.get();
  }

  std::string call(const std::string& view, const std::string& command, const Json& args = Json::object()) {
    Json message = {{"command", command}, {"args", args}};
    return settle_in_page(view, "window.webkit.messageHandlers.nimbra.postMessage(" +
                                    *to_compact_json(message) + ")");
  }

  // A command through the real bridge of `view`; answers its result, fails the test on an error.
  Json command(const std::string& view, const std::string& name, const Json& args = Json::object()) {
    std::string answer = call(view, name, args);
    if (answer.rfind("ok:", 0) != 0) {
      ADD_FAILURE() << name << " from " << view << ": " << answer;
      return Json();
    }
    auto parsed = parse_json_strict(answer.substr(3));
    if (!parsed) ADD_FAILURE() << "unreadable answer to " << name << ": " << answer;
    return parsed ? *parsed : Json();
  }

  bool visible(const std::string& window_label) {
    auto window = shell_->window(window_label);
    return window && window->is_visible().value_or(false);
  }

  // Moves the real pointer (XTest through xdotool) to screen point x, y.
  static void move_pointer(double x, double y) {
    const std::string command = "xdotool mousemove " + std::to_string(static_cast<int>(x)) + " " +
                                std::to_string(static_cast<int>(y));
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // With NIMBRA_LOOK_DIR set, the screen as it is now goes to <dir>/<name>.png, to look at.
  void look(const std::string& name) {
    const char* target = std::getenv("NIMBRA_LOOK_DIR");
    if (!target || !*target) return;
    std::this_thread::sleep_for(300ms);  // the last paint
    on_main([&] {
      GdkWindow* root = gdk_get_default_root_window();
      GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
      if (!pixels) return;
      gdk_pixbuf_save(pixels, (std::string(target) + "/" + name + ".png").c_str(), "png", nullptr, nullptr);
      g_object_unref(pixels);
    });
  }

  TempDir dir_;
  // The memory a page may take before it is stopped (0: the machine's default).
  uint64_t page_memory_limit_mib_ = 0;
  Shell* shell_ = nullptr;
  // The running application (during run_app only).
  Application* app_ = nullptr;
};

}  // namespace nimbra::testing
