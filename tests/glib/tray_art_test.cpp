// The tray item's drawn images: the count's badge and the pixels as hosts read them.
#include "linux/desktop/tray_art.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ruvu::desktop {
namespace {

// A square picture of one opaque colour.
GObjectPtr<GdkPixbuf> filled(int size, guint32 rgba) {
  auto pixbuf =
      GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
  // gdk_pixbuf_new leaves the pixels uninitialised, so the fill has to come before anything reads
  // them. The colour is packed as 0xRRGGBBAA.
  gdk_pixbuf_fill(pixbuf.get(), rgba);
  return pixbuf;
}

// Copies the bytes out, so the result stays valid after a temporary picture is gone, as the
// comparison of counts 100 and 7000 needs.
std::vector<guchar> pixelsOf(GdkPixbuf* pixbuf) {
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  return {data, data + gdk_pixbuf_get_byte_length(pixbuf)};
}

TEST(TrayArt, TheBadgeSaysTheCountUpToNinetyNine) {
  // The rows sit on both sides of the changes: 0 is the last count without text, 99 the last
  // written out, 100 the first that becomes "99+".
  const std::pair<std::int64_t, const char*> cases[] = {
      {-1, ""}, {0, ""}, {1, "1"}, {9, "9"}, {42, "42"}, {99, "99"}, {100, "99+"}, {12345, "99+"}};
  for (const auto& [count, text] : cases) {
    SCOPED_TRACE(count);
    EXPECT_EQ(badgeText(count), text);
  }
}

TEST(TrayArt, ACountChangesOnlyTheLowerRightCornerAndEachCountItsOwnWay) {
  const auto source = filled(64, 0x1F6F8BFF);
  for (const int size : kTrayImageSizes) {
    SCOPED_TRACE(size);
    // Count 0 has no badge text, so this picture is the baseline for the others.
    const auto plain = drawTrayImage(source.get(), size, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(gdk_pixbuf_get_width(plain.get()), size);
    EXPECT_EQ(gdk_pixbuf_get_height(plain.get()), size);
    const auto one = drawTrayImage(source.get(), size, 1);
    const auto two = drawTrayImage(source.get(), size, 2);
    EXPECT_NE(pixelsOf(one.get()), pixelsOf(plain.get()));
    EXPECT_NE(pixelsOf(one.get()), pixelsOf(two.get()));
    // Both counts read "99+", so their pictures must be the same byte for byte.
    EXPECT_EQ(pixelsOf(drawTrayImage(source.get(), size, 100).get()),
              pixelsOf(drawTrayImage(source.get(), size, 7000).get()));
    // The upper left quarter is the icon as it was.
    const int stride = gdk_pixbuf_get_rowstride(plain.get());
    const guchar* before = gdk_pixbuf_read_pixels(plain.get());
    const guchar* after = gdk_pixbuf_read_pixels(one.get());
    // At size 22 this compares rows and columns 0 to 6, as 22 / 3 is 7.
    for (int y = 0; y < size / 3; ++y) {
      for (int x = 0; x < size / 3; ++x) {
        for (int channel = 0; channel < 4; ++channel) {
          ASSERT_EQ(after[y * stride + x * 4 + channel], before[y * stride + x * 4 + channel])
              << x << "," << y;
        }
      }
    }
  }
}

TEST(TrayArt, NoSourceDrawsNothing) {
  EXPECT_FALSE(drawTrayImage(nullptr, 22, 3));
  // The source is a good picture here, so the size of 0 alone must be the reason for drawing
  // nothing.
  const auto source = filled(8, 0xFFFFFFFF);
  EXPECT_FALSE(drawTrayImage(source.get(), 0, 3));
}

TEST(TrayArt, PixmapsAreArgbInNetworkOrderWithTheirSizes) {
  std::vector<GObjectPtr<GdkPixbuf>> images;
  images.push_back(filled(2, 0x11223344));    // R, G, B, A
  images.push_back(GObjectPtr<GdkPixbuf>());  // a picture that could not be drawn is left out
  images.push_back(filled(3, 0xAABBCCFF));
  // Sinking turns a floating reference into an owned one, which the pointer releases at the end of
  // the test.
  const GVariantPtr pixmaps(g_variant_ref_sink(pixmapsVariant(images)));
  ASSERT_TRUE(g_variant_is_of_type(pixmaps.get(), G_VARIANT_TYPE("a(iiay)")));
  ASSERT_EQ(g_variant_n_children(pixmaps.get()), 2U);
  // Alpha moves to the front: 0x11223344 is R 11, G 22, B 33, A 44 and is expected as 44 11 22 33.
  const std::pair<int, std::vector<guchar>> expected[] = {{2, {0x44, 0x11, 0x22, 0x33}},
                                                          {3, {0xFF, 0xAA, 0xBB, 0xCC}}};
  for (std::size_t i = 0; i < 2; ++i) {
    const GVariantPtr child(g_variant_get_child_value(pixmaps.get(), i));
    gint width = 0;
    gint height = 0;
    GVariant* raw = nullptr;
    // "@ay" hands out the byte array as a value with its own reference, which `bytes` then takes
    // over.
    g_variant_get(child.get(), "(ii@ay)", &width, &height, &raw);
    const GVariantPtr bytes(raw);
    EXPECT_EQ(width, expected[i].first);
    EXPECT_EQ(height, expected[i].first);
    gsize length = 0;
    const auto* data =
        static_cast<const guchar*>(g_variant_get_fixed_array(bytes.get(), &length, 1));
    // No padding between rows is allowed: the picture of 3 by 3 must have exactly 36 bytes.
    ASSERT_EQ(length, static_cast<gsize>(width * height * 4));
    for (gsize offset = 0; offset < length; offset += 4) {
      EXPECT_EQ(std::vector<guchar>(data + offset, data + offset + 4), expected[i].second);
    }
  }
}

}  // namespace
}  // namespace ruvu::desktop
