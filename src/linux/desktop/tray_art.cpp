/*
 * Turns the program's two icon renderings into the square images a tray shows, and packs such
 * images for D-Bus. One function loads the pictures, another scales one of them to a requested
 * size and lays the count's badge over it, and the last converts a list of finished images to the
 * published form. Nothing is cached here, so each call draws afresh. A picture that could not be
 * read travels on as a null pointer, which both the drawing and the packing accept.
 */
#include "linux/desktop/tray_art.h"

#include <cairo.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ground/identity.h"
#include "linux/desktop/resources.h"

namespace ruvu::desktop {

namespace {

using CairoPtr = std::unique_ptr<cairo_t, FreeWith<cairo_destroy>>;
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, FreeWith<cairo_surface_destroy>>;
using FontPtr = std::unique_ptr<PangoFontDescription, FreeWith<pango_font_description_free>>;

// The badge's colours: the program's red (as the attention mark's), white figures, and a
// white rim that keeps it apart from a dark or a red panel.
constexpr double kBadgeRed[] = {0xD6 / 255.0, 0x45 / 255.0, 0x41 / 255.0};

GObjectPtr<GdkPixbuf> readPicture(const std::string& path) {
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
}

// A path with rounded ends (a circle when it is as wide as it is high).
void pill(cairo_t* cr, double x, double y, double width, double height) {
  // The two half circles run from top to bottom on the right and back up on the left, and cairo
  // joins them with straight edges. At equal width and height their centres coincide, which gives
  // the circle.
  const double radius = height / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - radius, y + radius, radius, -G_PI / 2, G_PI / 2);
  cairo_arc(cr, x + radius, y + radius, radius, G_PI / 2, 3 * G_PI / 2);
  cairo_close_path(cr);
}

// At size 64 the badge is round(35.84) = 36 high with a rim of 4; at size 16 it is 9 high with a
// rim of 1.
void drawBadge(cairo_t* cr, int size, const std::string& text) {
  const double height = std::max(9.0, std::round(size * 0.56));
  const double rim = std::max(1.0, std::round(size / 16.0));

  const GObjectPtr<PangoLayout> layout =
      GObjectPtr<PangoLayout>::adopt(pango_cairo_create_layout(cr));
  const FontPtr font(pango_font_description_from_string("Sans Bold"));
  // An absolute size is in pixels of the image, so the figures do not grow with the screen's font
  // resolution.
  pango_font_description_set_absolute_size(font.get(), (height - 2 * rim) * 0.9 * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), text.c_str(), -1);
  PangoRectangle ink{};
  pango_layout_get_pixel_extents(layout.get(), &ink, nullptr);

  // At least as wide as high, at most the whole image. At size 64, ink 14 wide asks for 35.6 and
  // gets the circle's 36; ink 30 wide gets 51.6, so the badge starts at x = 12.4.
  const double width = std::min<double>(size, std::max(height, ink.width + height * 0.6));
  const double x = size - width;
  const double y = size - height;
  pill(cr, x, y, width, height);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  pill(cr, x + rim, y + rim, width - 2 * rim, height - 2 * rim);
  cairo_set_source_rgb(cr, kBadgeRed[0], kBadgeRed[1], kBadgeRed[2]);
  cairo_fill(cr);

  // The figures' ink centred in the badge.
  cairo_set_source_rgb(cr, 1, 1, 1);
  // The ink rarely starts at the layout's origin, so its own offset is subtracted too.
  cairo_move_to(cr, x + (width - ink.width) / 2 - ink.x, y + (height - ink.height) / 2 - ink.y);
  pango_cairo_show_layout(cr, layout.get());
}

}  // namespace

TrayArtSources loadTrayArtSources() {
  const GCharPtr folder(g_path_get_dirname(iconPath().c_str()));
  const std::string base = std::string(folder.get()) + G_DIR_SEPARATOR_S + identity::kFolderName;
  return {.plain = readPicture(base + ".png"), .attention = readPicture(base + "-attention.png")};
}

std::string badgeText(std::int64_t count) {
  if (count <= 0) return {};
  if (count > 99) return "99+";
  return std::to_string(count);
}

GObjectPtr<GdkPixbuf> drawTrayImage(GdkPixbuf* source, int size, std::int64_t count) {
  if (source == nullptr || size <= 0) return {};
  const CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
  {
    // The context ends with this block, before the surface's pixels are read below.
    const CairoPtr cr(cairo_create(surface.get()));
    const auto scaled =
        GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_HYPER));
    if (scaled) {
      gdk_cairo_set_source_pixbuf(cr.get(), scaled.get(), 0, 0);
      cairo_paint(cr.get());
    }
    const std::string text = badgeText(count);
    if (!text.empty()) drawBadge(cr.get(), size, text);
  }
  cairo_surface_flush(surface.get());
  // Cairo's pixels are premultiplied; this conversion divides the alpha out again, as
  // pixmapsVariant needs.
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_get_from_surface(surface.get(), 0, 0, size, size));
}

GVariant* pixmapsVariant(const std::vector<GObjectPtr<GdkPixbuf>>& images) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const auto& image : images) {
    GdkPixbuf* pixbuf = image.get();
    if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) {
      continue;
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<guchar> argb;
    argb.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row) {
      // Rows may be padded, so each one starts at a multiple of the stride rather than where the
      // last ended.
      const guchar* pixel = pixels + static_cast<std::ptrdiff_t>(row) * stride;
      for (int column = 0; column < width; ++column, pixel += channels) {
        // Written byte by byte, the order is the same on any processor: opaque red becomes FF FF
        // 00 00.
        argb.push_back(alpha ? pixel[3] : 0xFF);
        argb.push_back(pixel[0]);
        argb.push_back(pixel[1]);
        argb.push_back(pixel[2]);
      }
    }
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guchar));
    g_variant_builder_add(&builder, "(ii@ay)", width, height, bytes);
  }
  // With no usable image this is still a valid, empty array, because the type was given at the
  // start.
  return g_variant_builder_end(&builder);
}

}  // namespace ruvu::desktop
