// The global shortcut on a real X server: keybinder grabs, another X client holding the
// combination, and key presses synthesized with xdotool (XTest).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "loopback_http_server.h"
#include "platform/gtk/keybinder_shortcut_service.h"

extern char** environ;

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// x11_key_grabber holding one combination for as long as this object lives.
class OtherClientGrab {
 public:
  explicit OtherClientGrab(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), NIMBRA_X11_KEY_GRABBER);
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    stdin_ = input[1];
    stdout_ = output[0];
  }
  ~OtherClientGrab() {
    if (stdin_ >= 0) ::close(stdin_);  // the helper lets go and ends
    if (stdout_ >= 0) ::close(stdout_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // The helper's first line: "grabbed" once the grab holds.
  std::string first_line() {
    std::string line;
    pollfd ready{stdout_, POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 10000) > 0) {
      char buffer[64];
      ssize_t count = ::read(stdout_, buffer, sizeof buffer);
      if (count <= 0) break;
      line.append(buffer, static_cast<size_t>(count));
    }
    return line.substr(0, line.find('\n'));
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

bool xdotool(const std::string& arguments) {
  return std::system(("xdotool " + arguments).c_str()) == 0;
}

class ShortcutGuiTest : public testing::AppGuiTest {
 protected:
  void add_services(PlatformServices& services) override {
    auto shortcuts = std::make_unique<KeybinderShortcutService>(*services.shell);
    shortcuts_ = shortcuts.get();
    services.shortcuts = std::move(shortcuts);
  }

  KeybinderShortcutService* shortcuts_ = nullptr;
};

TEST_F(ShortcutGuiTest, ACombinationTakenAtStartUpIsReplacedAndTheNewOneTogglesTheWindow) {
  OtherClientGrab grab({"b", "super", "alt"});
  ASSERT_EQ(grab.first_line(), "grabbed");
  testing::LoopbackHttpServer server("<!doctype html><title>page</title><p>page</p>");

  run_app([&] {
    Json info = command("main", "get_runtime_info");
    EXPECT_EQ(info["shortcutReady"], false);
    EXPECT_EQ(info["shortcut"], "Command+Option+B");
    EXPECT_EQ(info["shortcutError"], "快捷键已被其他程序占用：Command+Option+B");

    ASSERT_TRUE(wait_until([&] { return shell_->web_view("settings") != nullptr; }, 10s));
    Json settings = command("settings", "set_global_shortcut", {{"shortcut", " Ctrl+Alt+K\u3000"}});
    EXPECT_EQ(settings["shortcut"], "Ctrl+Alt+K");
    info = command("main", "get_runtime_info");
    EXPECT_EQ(info["shortcutReady"], true);
    EXPECT_EQ(info["shortcut"], "Ctrl+Alt+K");
    EXPECT_EQ(info["shortcutError"], nullptr);
    EXPECT_EQ(command("main", "get_app_settings")["shortcut"], "Ctrl+Alt+K");

    // Still held by the other program: refused, and the new combination stays in effect.
    EXPECT_EQ(call("settings", "set_global_shortcut", {{"shortcut", "Command+Option+B"}}),
              "err:快捷键已被其他程序占用：Command+Option+B");
    EXPECT_EQ(command("main", "get_runtime_info")["shortcut"], "Ctrl+Alt+K");

    Json opened = command("main", "open_browser", {{"url", server.url("/")}});
    ASSERT_TRUE(opened.is_object());
    const BrowserLabels labels = labels_for(opened["browserId"].get<BrowserId>());
    ASSERT_TRUE(wait_until([&] { return visible(labels.window_label); }, 10s));

    ASSERT_TRUE(xdotool("key ctrl+alt+k"));
    EXPECT_TRUE(wait_until([&] { return !visible(labels.window_label); }, 5s));
    // A second press, well apart from the first, brings it back.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(xdotool("key ctrl+alt+k"));
    EXPECT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
  });
}

TEST_F(ShortcutGuiTest, EachPressCountsOnceAndReleasesAndRepeatsDoNothing) {
  run_app([&] {
    std::atomic<int> presses{0};
    auto count = [&] { ++presses; };
    auto presses_settle_at = [&](int expected) {
      bool reached = wait_until([&] { return presses.load() >= expected; }, 5s);
      std::this_thread::sleep_for(400ms);  // and nothing more arrives
      return reached && presses.load() == expected;
    };

    // From this (non-main) thread: the service hands the grab to the main thread.
    ASSERT_TRUE(shortcuts_->register_shortcut("Ctrl+Alt+J", count));
    ASSERT_TRUE(xdotool("key ctrl+alt+j"));
    EXPECT_TRUE(presses_settle_at(1));

    // Held for longer than the auto-repeat delay: one press.
    ASSERT_TRUE(xdotool("keydown ctrl+alt+j"));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(xdotool("keyup ctrl+alt+j"));
    EXPECT_TRUE(presses_settle_at(2));

    // Two quick presses are two presses.
    ASSERT_TRUE(xdotool("key --delay 60 ctrl+alt+j ctrl+alt+j"));
    EXPECT_TRUE(presses_settle_at(4));

    // A second spelling shares the grab; it lasts until the last registration goes.
    ASSERT_TRUE(shortcuts_->register_shortcut(" control+alt+j ", count));
    ASSERT_TRUE(shortcuts_->unregister_shortcut("Ctrl+Alt+J"));
    ASSERT_TRUE(xdotool("key ctrl+alt+j"));
    EXPECT_TRUE(presses_settle_at(5));
    ASSERT_TRUE(shortcuts_->unregister_shortcut("control+alt+j"));
    ASSERT_TRUE(xdotool("key ctrl+alt+j"));
    EXPECT_TRUE(presses_settle_at(5));

    EXPECT_EQ(shortcuts_->unregister_shortcut("Ctrl+Alt+J").error(), "快捷键未注册：Ctrl+Alt+J");
    EXPECT_EQ(shortcuts_->register_shortcut("Ctrl+Alt+Plus", count).error(),
              "无法识别的快捷键：Ctrl+Alt+Plus");

    // Released by unregister-all, as at exit; the combination is free for others again.
    ASSERT_TRUE(shortcuts_->register_shortcut("Ctrl+Alt+J", count));
    ASSERT_TRUE(shortcuts_->unregister_all());
    OtherClientGrab grab({"j", "control", "alt"});
    EXPECT_EQ(grab.first_line(), "grabbed");
  });
}

}  // namespace
}  // namespace nimbra
