#pragma once
// RAII for GObject references, signal connections and main-loop sources.
#include <glib-object.h>

#include <utility>

namespace nimbra::gtk {

// Owns one reference to a GObject.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" return).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Takes over a floating reference (widgets) or adds one.
  static GObjectPtr sink(T* object) {
    if (object) g_object_ref_sink(G_OBJECT(object));
    return GObjectPtr(object);
  }
  // Adds a reference to an object someone else owns.
  static GObjectPtr retain(T* object) {
    if (object) g_object_ref(G_OBJECT(object));
    return GObjectPtr(object);
  }

  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() { reset(); }

  void reset() {
    if (object_) g_object_unref(G_OBJECT(std::exchange(object_, nullptr)));
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// A signal handler that is disconnected when this goes away (if the instance still
// exists: the connection holds a weak pointer to it).
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data,
                   GConnectFlags flags = GConnectFlags(0))
      : instance_(instance), id_(g_signal_connect_data(instance, signal, callback, data, nullptr, flags)) {
    g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      if (other.instance_) {
        g_object_remove_weak_pointer(G_OBJECT(other.instance_), &other.instance_);
        instance_ = std::exchange(other.instance_, nullptr);
        g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
      }
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (instance_) {
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
      if (id_ != 0 && g_signal_handler_is_connected(instance_, id_)) g_signal_handler_disconnect(instance_, id_);
      instance_ = nullptr;
    }
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

// A main-loop source removed when this goes away.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) {
      remove();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  ~SourceId() { remove(); }
  void remove() {
    if (id_ != 0) g_source_remove(std::exchange(id_, 0));
  }
  // The source removed itself (its callback answered G_SOURCE_REMOVE).
  void forget() { id_ = 0; }

 private:
  guint id_ = 0;
};

}  // namespace nimbra::gtk
