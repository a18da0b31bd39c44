#include "linux/desktop/resources.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <array>
#include <string>
#include <vector>

#include "ground/identity.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace {

// The renderings offered to the window manager, which picks the size it draws.
constexpr std::array kWindowIconSizes{16, 32, 48, 64, 128};

// The folder of the running program's binary ("" when it cannot be read).
std::string programFolder() {
  const GCharPtr binary(g_file_read_link("/proc/self/exe", nullptr));
  if (!binary) return {};
  const GCharPtr folder(g_path_get_dirname(binary.get()));
  return folder.get();
}

// The icon's file name, the program's folder name with `extension`.
std::string iconFile(const char* extension) {
  return std::string(identity::kFolderName) + extension;
}

std::string iconIn(const std::string& folder, const std::string& relative) {
  const GCharPtr path(
      g_build_filename(folder.c_str(), relative.c_str(), iconFile(".svg").c_str(), nullptr));
  return path.get();
}

}  // namespace

std::string iconPath() {
  // Installed under any prefix: <prefix>/bin/keldan-ruvu and <prefix>/share/keldan-ruvu/.
  // In a build folder the data sits under share/ beside the binary.
  const std::string share = std::string("share/") + identity::kFolderName;
  std::array<std::string, 3> candidates;
  if (const std::string folder = programFolder(); !folder.empty()) {
    candidates[0] = iconIn(folder, "../" + share);
    candidates[1] = iconIn(folder, share);
  }
  candidates[2] = iconIn(RUVU_INSTALL_DATA_DIR, ".");
  for (const std::string& candidate : candidates) {
    if (!candidate.empty() && g_file_test(candidate.c_str(), G_FILE_TEST_IS_REGULAR)) {
      return candidate;
    }
  }
  return iconIn(RUVU_SOURCE_DATA_DIR, ".");
}

std::string soundPath(std::string_view name) {
  const GCharPtr folder(g_path_get_dirname(iconPath().c_str()));
  const std::string file = std::string(name) + ".wav";
  const GCharPtr path(g_build_filename(folder.get(), "sounds", file.c_str(), nullptr));
  if (!g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) return {};
  return path.get();
}

std::string webExtensionFolder() {
  // Installed: <prefix>/bin/keldan-ruvu and <prefix>/lib/keldan-ruvu/web-extensions/; in a
  // build folder, lib/keldan-ruvu/web-extensions/ beside the binary.
  std::array<std::string, 3> candidates;
  if (const std::string folder = programFolder(); !folder.empty()) {
    const GCharPtr installed(
        g_build_filename(folder.c_str(), "..", RUVU_WEB_EXTENSION_FOLDER, nullptr));
    const GCharPtr beside(g_build_filename(folder.c_str(), RUVU_WEB_EXTENSION_FOLDER, nullptr));
    candidates[0] = installed.get();
    candidates[1] = beside.get();
  }
  candidates[2] = RUVU_INSTALL_WEB_EXTENSION_DIR;
  for (const std::string& candidate : candidates) {
    if (!candidate.empty() && g_file_test(candidate.c_str(), G_FILE_TEST_IS_DIR)) {
      // The sandbox binds the folder by its real path.
      const GCharPtr canonical(g_canonicalize_filename(candidate.c_str(), nullptr));
      return canonical.get();
    }
  }
  return {};
}

void setDefaultWindowIcon() {
  // <share>/keldan-ruvu/keldan-ruvu.svg → <share>/icons/hicolor/<n>x<n>/apps/keldan-ruvu.png
  const std::string icon = iconPath();
  const std::string png = iconFile(".png");
  const GCharPtr folder(g_path_get_dirname(icon.c_str()));
  const GCharPtr share(g_path_get_dirname(folder.get()));
  std::vector<GObjectPtr<GdkPixbuf>> renderings;
  for (const int size : kWindowIconSizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const GCharPtr rendering(g_build_filename(share.get(), "icons", "hicolor", name.c_str(), "apps",
                                              png.c_str(), nullptr));
    if (auto pixbuf =
            GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(rendering.get(), nullptr))) {
      renderings.push_back(std::move(pixbuf));
    }
  }
  if (renderings.empty()) {
    gtk_window_set_default_icon_from_file(icon.c_str(), nullptr);
    return;
  }
  GList* list = nullptr;
  for (auto it = renderings.rbegin(); it != renderings.rend(); ++it) {
    list = g_list_prepend(list, it->get());
  }
  const GListPtr owned(list);  // GTK takes its own references to the pixbufs
  gtk_window_set_default_icon_list(owned.get());
}

std::string localeFolder() {
  const std::string icon = iconPath();
  const GCharPtr folder(g_path_get_dirname(icon.c_str()));
  const GCharPtr share(g_path_get_dirname(folder.get()));
  const GCharPtr locale(g_build_filename(share.get(), "locale", nullptr));
  return locale.get();
}

}  // namespace ruvu::desktop
