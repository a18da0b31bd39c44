#pragma once

// RAII owners for GObject references, GLib allocations and main-loop sources, so that
// nothing in the desktop adapters is unreffed, freed or removed by hand (signal
// connections are in signals.h, D-Bus subscriptions and name watches in dbus.h).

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

// The deleter of a std::unique_ptr that hands the pointer to one GLib (or Pango, or
// libcanberra) function that frees or unrefs it.
template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* pointer) const {
    Free(pointer);
  }
};

using GCharPtr = std::unique_ptr<gchar, FreeWith<g_free>>;
using GVariantPtr = std::unique_ptr<GVariant, FreeWith<g_variant_unref>>;
using GKeyFilePtr = std::unique_ptr<GKeyFile, FreeWith<g_key_file_unref>>;
using GStrvPtr = std::unique_ptr<gchar*, FreeWith<g_strfreev>>;
using GDirPtr = std::unique_ptr<GDir, FreeWith<g_dir_close>>;
using GVariantIterPtr = std::unique_ptr<GVariantIter, FreeWith<g_variant_iter_free>>;
using GSettingsSchemaPtr = std::unique_ptr<GSettingsSchema, FreeWith<g_settings_schema_unref>>;
// Frees the list's links only; the elements are borrowed.
using GListPtr = std::unique_ptr<GList, FreeWith<g_list_free>>;
using PangoAttrListPtr = std::unique_ptr<PangoAttrList, FreeWith<pango_attr_list_unref>>;
using CanberraContextPtr = std::unique_ptr<ca_context, FreeWith<ca_context_destroy>>;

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

// A main-loop source (timeout, idle, signal watch) that is destroyed when this goes away.
// It keeps a reference to the GSource itself, so a source that has already ended (a
// one-shot timeout that returned G_SOURCE_REMOVE) is simply let go.
class ScopedSource {
 public:
  ScopedSource() = default;
  // A source that g_timeout_add and its kin attached to the main context.
  explicit ScopedSource(guint id)
      : source_(id != 0 ? g_main_context_find_source_by_id(nullptr, id) : nullptr) {
    if (source_ != nullptr) g_source_ref(source_);
  }
  // Takes over the caller's reference to a source it has attached.
  static ScopedSource adopt(GSource* source) {
    ScopedSource owner;
    owner.source_ = source;
    return owner;
  }
  ScopedSource(const ScopedSource&) = delete;
  ScopedSource& operator=(const ScopedSource&) = delete;
  ScopedSource(ScopedSource&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
  ScopedSource& operator=(ScopedSource&& other) noexcept {
    if (this != &other) {
      remove();
      source_ = std::exchange(other.source_, nullptr);
    }
    return *this;
  }
  ~ScopedSource() { remove(); }

  // Destroys the source, unless it has ended already, and lets it go.
  void remove() {
    if (source_ != nullptr) g_source_destroy(source_);
    release();
  }
  // Lets the source go without destroying it.
  void release() {
    if (source_ != nullptr) g_source_unref(std::exchange(source_, nullptr));
  }
  // The source's id while it is attached; 0 once it has ended or been let go.
  guint id() const {
    return source_ != nullptr && !g_source_is_destroyed(source_) ? g_source_get_id(source_) : 0;
  }

 private:
  GSource* source_ = nullptr;
};

}  // namespace ruvu::desktop
