#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

// The pictures the tray item is drawn from: the program's icon and its attention look (the
// icon with a mark), each as one large rendering that the smaller sizes are scaled from.
struct TrayArtSources {
  GObjectPtr<GdkPixbuf> plain;
  GObjectPtr<GdkPixbuf> attention;
};

// The renderings beside the program's icon (iconPath()'s folder): "<name>.png" and
// "<name>-attention.png". A picture that cannot be read stays empty.
TrayArtSources loadTrayArtSources();

// The text of the count's badge: the count up to 99, "99+" above; "" for none.
std::string badgeText(std::int64_t count);

// The tray image at `size`×`size` pixels: `source` scaled to the size, with the count in a
// badge over its lower right corner when there is one (the attention mark sits in the
// upper right). Null when `source` is.
GObjectPtr<GdkPixbuf> drawTrayImage(GdkPixbuf* source, int size, std::int64_t count);

// The sizes the tray item publishes its drawn image in, for hosts to pick from.
inline constexpr int kTrayImageSizes[] = {16, 22, 24, 32, 48, 64};

// The images as a StatusNotifierItem publishes them (`a(iiay)`: width, height and the
// pixels as ARGB32 in network byte order, not premultiplied), a floating value.
GVariant* pixmapsVariant(const std::vector<GObjectPtr<GdkPixbuf>>& images);

}  // namespace ruvu::desktop
