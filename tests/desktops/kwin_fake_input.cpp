// kwin's fake-input protocol: absolute pointer motion, buttons and keys, as if from a
// device of the seat. kwin offers it to any client when started with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 (the test sessions do).
#include <wayland-client.h>

#include <cstring>

#include "fake-input-client-protocol.h"
#include "input_device.h"

namespace nimbra::desktop_input {
namespace {

// Owns one Wayland connection and the objects made on it. connect() must succeed before any input
// call, because those use fake_input_ unchecked; each then sends its request and waits in flush().
class KwinFakeInput final : public InputDevice {
 public:
  ~KwinFakeInput() override {
    // The proxies go before the connection they belong to. Each is checked because connect() can
    // stop with only some of them made.
    if (fake_input_) org_kde_kwin_fake_input_destroy(fake_input_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
  }

  bool connect(std::string& why) {
    display_ = wl_display_connect(nullptr);
    if (!display_) {
      why = "cannot connect to the Wayland display";
      return false;
    }
    registry_ = wl_display_get_registry(display_);
    // Static because libwayland keeps the pointer to the listener, not a copy.
    static const wl_registry_listener listener = {&KwinFakeInput::on_global, &KwinFakeInput::on_global_remove};
    wl_registry_add_listener(registry_, &listener, this);
    // The globals are announced during this roundtrip, so on_global() has run, and fake_input_ is
    // set if a suitable one exists, by the time it returns.
    if (wl_display_roundtrip(display_) < 0 || !fake_input_) {
      why = "the compositor offers no org_kde_kwin_fake_input (version 4)";
      return false;
    }
    org_kde_kwin_fake_input_authenticate(fake_input_, "desktop_input", "drives the desktop in tests");
    return flush();
  }

  bool move_to(double x, double y) override {
    // Wayland's fixed-point numbers have 8 fractional bits, so positions are kept to 1/256 pixel:
    // 100.5 is sent as 25728.
    org_kde_kwin_fake_input_pointer_motion_absolute(fake_input_, wl_fixed_from_double(x), wl_fixed_from_double(y));
    return flush();
  }
  bool button(uint32_t code, bool pressed) override {
    org_kde_kwin_fake_input_button(fake_input_, code, pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                                                : WL_POINTER_BUTTON_STATE_RELEASED);
    return flush();
  }
  bool key(uint32_t code, bool pressed) override {
    org_kde_kwin_fake_input_keyboard_key(fake_input_, code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                                      : WL_KEYBOARD_KEY_STATE_RELEASED);
    return flush();
  }
  // A roundtrip sends what is queued and blocks until the compositor has answered a sync request
  // placed after it; a negative result means the connection failed.
  bool flush() override { return wl_display_roundtrip(display_) >= 0; }

 private:
  static void on_global(void* self_ptr, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* self = static_cast<KwinFakeInput*>(self_ptr);
    // An offer of version 3 is passed over, leaving fake_input_ null so that connect() fails; a
    // newer one is still bound as version 4.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
      self->fake_input_ = static_cast<org_kde_kwin_fake_input*>(
          wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
  }
  // Does nothing, but must exist: libwayland aborts on an event whose handler is null.
  static void on_global_remove(void*, wl_registry*, uint32_t) {}

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  org_kde_kwin_fake_input* fake_input_ = nullptr;
};

}  // namespace

std::unique_ptr<InputDevice> connect_kwin_fake_input(std::string& why) {
  auto device = std::make_unique<KwinFakeInput>();
  // On failure the device is destroyed here, and its destructor releases whatever connect() had
  // opened.
  if (!device->connect(why)) return nullptr;
  return device;
}

}  // namespace nimbra::desktop_input
