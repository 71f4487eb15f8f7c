// mutter's remote-desktop service: a session of virtual input devices on the session bus.
// Absolute pointer motion there needs a screen-cast stream; relative motion does not, and
// the pointer stops at the desktop's edges: a move far up and left puts it at 0,0, and a
// relative move from there reaches any point (mutter applies no
// acceleration to a virtual pointer). The session ends with our connection, so a
// press and its release belong in one run of desktop_input.
#include <gio/gio.h>

#include "input_device.h"

namespace nimbra::desktop_input {
namespace {

constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
// Further than any desktop is wide: the pointer ends at the corner.
constexpr double kToCorner = -100000;
constexpr gulong kDeviceSettleMicroseconds = 150000;
constexpr gulong kStepMicroseconds = 20000;

class MutterRemoteDesktop final : public InputDevice {
 public:
  ~MutterRemoteDesktop() override {
    if (bus_ && !session_.empty()) call(kSessionInterface, "Stop", nullptr);
    if (bus_) g_object_unref(bus_);
  }

  bool connect(std::string& why) {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) return fail(why, error);
    GVariant* created = g_dbus_connection_call_sync(bus_, kService, "/org/gnome/Mutter/RemoteDesktop", kService,
                                                    "CreateSession", nullptr, G_VARIANT_TYPE("(o)"),
                                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!created) return fail(why, error);
    const char* path = nullptr;
    g_variant_get(created, "(&o)", &path);
    session_ = path;
    g_variant_unref(created);
    if (!call(kSessionInterface, "Start", nullptr, &why)) return false;
    // mutter adds the session's virtual devices to its seat on its input thread, after
    // Start has answered: events sent before that are lost.
    g_usleep(kDeviceSettleMicroseconds);
    return true;
  }

  // The first move of a run goes by the corner; later ones go straight from where the
  // last one ended, so that a drag in progress is not dragged to the corner.
  bool move_to(double x, double y) override {
    if (!at_known_) {
      if (!call(kSessionInterface, "NotifyPointerMotionRelative", g_variant_new("(dd)", kToCorner, kToCorner))) {
        return false;
      }
      g_usleep(kStepMicroseconds);
      at_x_ = 0;
      at_y_ = 0;
    }
    if (!call(kSessionInterface, "NotifyPointerMotionRelative", g_variant_new("(dd)", x - at_x_, y - at_y_))) {
      return false;
    }
    at_known_ = true;
    at_x_ = x;
    at_y_ = y;
    return true;
  }
  bool button(uint32_t code, bool pressed) override {
    return call(kSessionInterface, "NotifyPointerButton", g_variant_new("(ib)", static_cast<int32_t>(code), pressed));
  }
  bool key(uint32_t code, bool pressed) override {
    return call(kSessionInterface, "NotifyKeyboardKeycode", g_variant_new("(ub)", code, pressed));
  }
  // Each call is answered once mutter has handled it.
  bool flush() override { return true; }

 private:
  static bool fail(std::string& why, GError* error) {
    why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return false;
  }

  bool call(const char* interface, const char* method, GVariant* arguments, std::string* why = nullptr) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(bus_, kService, session_.c_str(), interface, method, arguments,
                                                   nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!answer) {
      std::string message = error ? error->message : "unknown error";
      if (error) g_error_free(error);
      if (why) *why = message;
      else g_printerr("desktop_input: %s: %s\n", method, message.c_str());
      return false;
    }
    g_variant_unref(answer);
    return true;
  }

  GDBusConnection* bus_ = nullptr;
  std::string session_;
  bool at_known_ = false;
  double at_x_ = 0;
  double at_y_ = 0;
};

}  // namespace

std::unique_ptr<InputDevice> connect_mutter_remote_desktop(std::string& why) {
  auto device = std::make_unique<MutterRemoteDesktop>();
  if (!device->connect(why)) return nullptr;
  return device;
}

}  // namespace nimbra::desktop_input
