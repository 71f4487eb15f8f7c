// desktop_input: the pointer and the keyboard of a Wayland desktop, for tests. Drives
// kwin through its fake-input protocol and mutter through its remote-desktop service,
// whichever the session offers, with the same words:
//   desktop_input move X Y            pointer to screen point X, Y
//   desktop_input press [BUTTON]      left (default), middle or right
//   desktop_input release [BUTTON]
//   desktop_input click [BUTTON]
//   desktop_input key COMBINATION     e.g. super+alt+b: pressed in order, released in reverse
//   desktop_input sleep MILLISECONDS
//   desktop_input hold                keeps the devices until standard input ends: a
//                                     headless mutter has no keyboard of its own, and
//                                     without one no window gets the keyboard focus
// Several steps may follow one another in one run (a drag: move, press, moves, release).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "input_device.h"
#include "key_codes.h"

namespace {

using namespace nimbra::desktop_input;

int usage() {
  std::fputs(
      "usage: desktop_input STEP...\n"
      "  move X Y | press [BUTTON] | release [BUTTON] | click [BUTTON] | key COMBINATION | sleep MS | hold\n",
      stderr);
  return 2;
}

bool number(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0';
}

// Settles what was sent, then leaves the desktop a moment to pass it on to its clients.
bool settle(InputDevice& device) {
  if (!device.flush()) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> words(argv + 1, argv + argc);
  if (words.empty()) return usage();

  std::string kwin_why;
  std::string mutter_why;
  std::unique_ptr<InputDevice> device = connect_kwin_fake_input(kwin_why);
  if (!device) device = connect_mutter_remote_desktop(mutter_why);
  if (!device) {
    std::fprintf(stderr, "desktop_input: no way to drive this desktop's input (kwin: %s; mutter: %s)\n",
                 kwin_why.c_str(), mutter_why.c_str());
    return 1;
  }

  for (size_t at = 0; at < words.size();) {
    const std::string_view verb = words[at++];
    auto optional_button = [&]() -> std::optional<uint32_t> {
      if (at < words.size()) {
        if (auto code = button_code(words[at])) {
          ++at;
          return code;
        }
      }
      return button_code("left");
    };
    bool done = false;
    if (verb == "move" && at + 2 <= words.size()) {
      double x = 0;
      double y = 0;
      if (!number(argv[at + 1], x) || !number(argv[at + 2], y)) return usage();
      at += 2;
      done = device->move_to(x, y) && settle(*device);
    } else if (verb == "press" || verb == "release") {
      done = device->button(*optional_button(), verb == "press") && settle(*device);
    } else if (verb == "click") {
      const uint32_t code = *optional_button();
      done = device->button(code, true) && settle(*device) && device->button(code, false) && settle(*device);
    } else if (verb == "key" && at < words.size()) {
      auto codes = combination_codes(words[at++]);
      if (!codes) {
        std::fprintf(stderr, "desktop_input: unknown key in %s\n", argv[at]);
        return 2;
      }
      done = true;
      for (uint32_t code : *codes) done = done && device->key(code, true) && settle(*device);
      for (auto code = codes->rbegin(); code != codes->rend(); ++code) {
        done = device->key(*code, false) && settle(*device) && done;
      }
    } else if (verb == "sleep" && at < words.size()) {
      double milliseconds = 0;
      if (!number(argv[at + 1], milliseconds) || milliseconds < 0) return usage();
      ++at;
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
      done = true;
    } else if (verb == "hold") {
      // mutter makes a session's keyboard when the session first uses it: a tap of Shift,
      // which nothing acts on, brings it.
      const uint32_t shift = *key_code("shift");
      if (!device->key(shift, true) || !device->key(shift, false) || !settle(*device)) return 1;
      char buffer[256];
      while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
      }
      done = true;
    } else {
      return usage();
    }
    if (!done) {
      std::fprintf(stderr, "desktop_input: the desktop did not take \"%.*s\"\n", static_cast<int>(verb.size()),
                   verb.data());
      return 1;
    }
  }
  return 0;
}
