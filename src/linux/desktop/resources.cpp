#include "linux/desktop/resources.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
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

namespace {

// The real path of `path` ("" when it does not resolve).
std::string realPath(const std::string& path) {
  const std::unique_ptr<char, FreeWith<free>> real(::realpath(path.c_str(), nullptr));
  return real ? std::string(real.get()) : std::string();
}

// Why `path` may not be trusted with code the engine runs ("" when it may): it must be of
// `kind` (a folder or a regular file, never a link), belong to this user or to root, and
// be writable by nobody else.
std::string distrust(const std::string& path, mode_t kind) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return "it cannot be read";
  if ((status.st_mode & S_IFMT) != kind) {
    return kind == S_IFDIR ? "it is not a folder" : "it is not a regular file";
  }
  if (status.st_uid != ::geteuid() && status.st_uid != 0) return "it belongs to another user";
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write to it";
  return {};
}

}  // namespace

std::string webExtensionFolderFor(const std::string& binary, const std::string& buildFolder,
                                  const std::string& installPrefix,
                                  const std::string& installBinFolder) {
  if (binary.empty()) return {};
  const GCharPtr binaryFolder(g_path_get_dirname(binary.c_str()));
  // Installed: <prefix>/bin/keldan-ruvu and <prefix>/lib/keldan-ruvu/web-extensions/. In
  // the build folder it was built in (at any depth: build/drivers/…), that folder's. An
  // installed tree moved elsewhere (a package unpacked into a scratch root) keeps the
  // same layout below its bin folder's parent, which is then checked like the rest. Any
  // other binary has the folder below its own.
  const std::string installedBin = realPath(installBinFolder);
  const std::string built = realPath(buildFolder);
  const GCharPtr binName(g_path_get_basename(installBinFolder.c_str()));
  const GCharPtr binaryFolderName(g_path_get_basename(binaryFolder.get()));
  std::string base = binaryFolder.get();
  if (!installedBin.empty() && installedBin == base) {
    base = realPath(installPrefix);
  } else if (!built.empty() && (base == built || base.starts_with(built + "/"))) {
    base = built;
  } else if (std::string_view(binaryFolderName.get()) == binName.get()) {
    const GCharPtr prefix(g_path_get_dirname(binaryFolder.get()));
    base = prefix.get();
  }
  if (base.empty()) return {};
  const GCharPtr folder(g_build_filename(base.c_str(), RUVU_WEB_EXTENSION_FOLDER, nullptr));
  if (!g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) return {};
  auto refuse = [&](const std::string& path, const std::string& why) {
    g_warning("%s: the web process extension in %s is not loaded: %s is not safe (%s)",
              identity::kFolderName, folder.get(), path.c_str(), why.c_str());
    return std::string();
  };
  // Every folder from the program's own down to the extension's.
  std::vector<std::string> chain{base};
  const GStrvPtr parts(g_strsplit(RUVU_WEB_EXTENSION_FOLDER, "/", -1));
  for (gchar** part = parts.get(); *part != nullptr; ++part) {
    const GCharPtr next(g_build_filename(chain.back().c_str(), *part, nullptr));
    chain.emplace_back(next.get());
  }
  for (const std::string& path : chain) {
    if (const std::string why = distrust(path, S_IFDIR); !why.empty()) return refuse(path, why);
  }
  const GDirPtr entries(g_dir_open(folder.get(), 0, nullptr));
  if (!entries) return {};
  while (const char* name = g_dir_read_name(entries.get())) {
    const GCharPtr entry(g_build_filename(folder.get(), name, nullptr));
    if (const std::string why = distrust(entry.get(), S_IFREG); !why.empty()) {
      return refuse(entry.get(), why);
    }
  }
  return folder.get();
}

std::string webExtensionFolder() {
  return webExtensionFolderFor(realPath("/proc/self/exe"), RUVU_BUILD_DIR, RUVU_INSTALL_PREFIX,
                               RUVU_INSTALL_BIN_DIR);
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
