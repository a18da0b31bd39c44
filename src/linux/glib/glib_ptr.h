#pragma once

// RAII owners for GObject references, GLib allocations, signal connections and sources,
// so that nothing in the desktop adapters is unreffed, freed, disconnected or removed by
// hand.

#include <canberra.h>
#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>
#include <pango/pango.h>

#include <memory>
#include <utility>

namespace ruvu::desktop {

// Owns one reference to a GObject (or any type whose instances are GObjects).
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller already owns (a "transfer full" result).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference of its own to a borrowed object.
  static GObjectPtr retain(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectPtr(object);
  }

  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_ != nullptr) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() { GObjectPtr().swap(*this); }
  void swap(GObjectPtr& other) noexcept { std::swap(object_, other.object_); }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GVariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct GKeyFileDeleter {
  void operator()(GKeyFile* k) const { g_key_file_unref(k); }
};
struct GStrvDeleter {
  void operator()(gchar** v) const { g_strfreev(v); }
};

struct GDirDeleter {
  void operator()(GDir* d) const { g_dir_close(d); }
};
struct GVariantIterDeleter {
  void operator()(GVariantIter* i) const { g_variant_iter_free(i); }
};
struct GSettingsSchemaDeleter {
  void operator()(GSettingsSchema* s) const { g_settings_schema_unref(s); }
};
struct GListDeleter {
  // Frees the list's links only; the elements are borrowed.
  void operator()(GList* l) const { g_list_free(l); }
};
struct PangoAttrListDeleter {
  void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
};
struct CanberraContextDeleter {
  void operator()(ca_context* c) const { ca_context_destroy(c); }
};

using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GDirPtr = std::unique_ptr<GDir, GDirDeleter>;
using GVariantIterPtr = std::unique_ptr<GVariantIter, GVariantIterDeleter>;
using GSettingsSchemaPtr = std::unique_ptr<GSettingsSchema, GSettingsSchemaDeleter>;
using GListPtr = std::unique_ptr<GList, GListDeleter>;
using PangoAttrListPtr = std::unique_ptr<PangoAttrList, PangoAttrListDeleter>;
using CanberraContextPtr = std::unique_ptr<ca_context, CanberraContextDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileDeleter>;
using GStrvPtr = std::unique_ptr<gchar*, GStrvDeleter>;

// A GError out-parameter that frees what it catches.
class GErrorSlot {
 public:
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  ~GErrorSlot() {
    if (error_ != nullptr) g_error_free(error_);
  }
  GError** out() { return &error_; }
  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

// A signal handler that is disconnected when this goes away, if its instance still lives.
class SignalConnection {
 public:
  SignalConnection() { g_weak_ref_init(&instance_, nullptr); }
  SignalConnection(gpointer instance, gulong id) : id_(id) {
    g_weak_ref_init(&instance_, instance);
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& other) noexcept : id_(std::exchange(other.id_, 0)) {
    gpointer instance = g_weak_ref_get(&other.instance_);
    g_weak_ref_init(&instance_, instance);
    if (instance != nullptr) g_object_unref(instance);
  }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      id_ = std::exchange(other.id_, 0);
      gpointer instance = g_weak_ref_get(&other.instance_);
      g_weak_ref_set(&instance_, instance);
      if (instance != nullptr) g_object_unref(instance);
    }
    return *this;
  }
  ~SignalConnection() {
    disconnect();
    g_weak_ref_clear(&instance_);
  }

  void disconnect() {
    if (id_ == 0) return;
    if (gpointer instance = g_weak_ref_get(&instance_)) {
      g_signal_handler_disconnect(instance, id_);
      g_object_unref(instance);
    }
    id_ = 0;
  }

 private:
  gulong id_ = 0;
  GWeakRef instance_{};
};

// A main-loop source (timeout, idle, watch) that is removed when this goes away.
class ScopedSource {
 public:
  ScopedSource() = default;
  explicit ScopedSource(guint id) : id_(id) {}
  ScopedSource(const ScopedSource&) = delete;
  ScopedSource& operator=(const ScopedSource&) = delete;
  ScopedSource(ScopedSource&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  ScopedSource& operator=(ScopedSource&& other) noexcept {
    if (this != &other) {
      remove();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~ScopedSource() { remove(); }

  void remove() {
    if (id_ != 0) g_source_remove(id_);
    id_ = 0;
  }
  // Forgets the source without removing it, for one that has already ended itself.
  void release() { id_ = 0; }
  guint id() const { return id_; }

 private:
  guint id_ = 0;
};

}  // namespace ruvu::desktop
