// Build-time stand-in for the program's icons while no drawn logo exists: an
// orange square with rounded corners and a white face, rendered at any size.
//
//   vonta_make_icons --rgba16 FILE  --png SIZE FILE [--png SIZE FILE ...]
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

struct Rgba {
    unsigned char r, g, b, a;
};

// Colour of the pixel centre (x, y) in a unit square.
Rgba sample(double x, double y) {
    // All sizes are fractions of the icon. The square spans 0.075 to 0.925 and its corners are
    // rounded with radius 0.18.
    const double inset = 0.075, radius = 0.18;
    const double lo = inset, hi = 1.0 - inset;
    if (x < lo || x > hi || y < lo || y > hi) return {0, 0, 0, 0};
    // Clamping to the inner rectangle makes the distance nonzero only in the corners. At (0.08,
    // 0.08) the nearest point is (0.255, 0.255), about 0.247 away, beyond the 0.18 radius, so the
    // pixel is transparent.
    const double cx = std::clamp(x, lo + radius, hi - radius);
    const double cy = std::clamp(y, lo + radius, hi - radius);
    if (std::hypot(x - cx, y - cy) > radius) return {0, 0, 0, 0};

    // shade runs from 0 at the top edge to 1 at the bottom. Red fades from 242 to 214, giving 228
    // halfway down.
    const double shade = (y - lo) / (hi - lo);
    Rgba orange{static_cast<unsigned char>(0xF2 - shade * (0xF2 - 0xD6)),
                static_cast<unsigned char>(0x8A - shade * (0x8A - 0x71)),
                static_cast<unsigned char>(0x43 - shade * (0x43 - 0x2D)), 255};
    const Rgba white{255, 255, 255, 255};
    const double fx = x - 0.5, fy = y - 0.56;
    // Ellipse centred at (0.5, 0.56) with half-widths 0.3 across and about 0.265 down.
    const bool face = fx * fx / 0.09 + fy * fy / 0.07 <= 1.0;
    // Two pointed ears above the face.
    auto ear = [&](double tip_x) {
        const double base_y = 0.42, tip_y = 0.2, half = 0.12;
        if (y < tip_y || y > base_y) return false;
        // Each ear is a triangle with zero width at the tip, widening to 0.12 either side at the
        // base; at y = 0.31, t = 0.5 and the half-width is 0.06.
        const double t = (y - tip_y) / (base_y - tip_y);
        return std::fabs(x - tip_x) <= half * t;
    };
    // Eyes are holes of radius 0.045 cut out of the white, so the orange shows through.
    const bool eye = std::hypot(x - 0.4, y - 0.53) < 0.045 || std::hypot(x - 0.6, y - 0.53) < 0.045;
    if ((face || ear(0.3) || ear(0.7)) && !eye) return white;
    return orange;
}

GdkPixbuf* render(int size) {
    // The pixbuf has alpha and 4 bytes per pixel. Rows can be padded, so they are addressed
    // through the rowstride.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            // Four samples a pixel keep the small sizes from looking jagged.
            unsigned sum[4] = {0, 0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                // A 2x2 grid at offsets 0.25 and 0.75 inside each pixel.
                Rgba c = sample((col + 0.25 + 0.5 * (s % 2)) / size, (row + 0.25 + 0.5 * (s / 2)) / size);
                // Colour is weighted by alpha so transparent samples do not darken edges. Two
                // orange samples and two empty ones give orange at alpha 510/4 = 127.
                sum[0] += c.r * c.a;
                sum[1] += c.g * c.a;
                sum[2] += c.b * c.a;
                sum[3] += c.a;
            }
            guchar* p = pixels + row * stride + col * 4;
            for (int k = 0; k < 3; ++k) p[k] = sum[3] ? static_cast<guchar>(sum[k] / sum[3]) : 0;
            p[3] = static_cast<guchar>(sum[3] / 4);
        }
    }
    return pixbuf;
}

}  // namespace

// Flags run left to right and each writes its file at once. An unknown flag or a missing argument
// prints usage and exits 1, keeping files already written; with no arguments it exits 0.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--rgba16" && i + 1 < argc) {
            GdkPixbuf* pixbuf = render(16);
            std::ofstream out(argv[++i], std::ios::binary);
            const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
            const int stride = gdk_pixbuf_get_rowstride(pixbuf);
            // A raw 16x16 image at 64 bytes per row (16 pixels x 4 bytes), copied without the row
            // padding.
            for (int row = 0; row < 16; ++row) out.write(reinterpret_cast<const char*>(pixels + row * stride), 64);
            g_object_unref(pixbuf);
            if (!out) return 1;
        } else if (flag == "--png" && i + 2 < argc) {
            const int size = std::stoi(argv[++i]);
            GdkPixbuf* pixbuf = render(size);
            GError* error = nullptr;
            // The nullptr ends the list of save options, and error is set only when saving fails.
            const bool saved = gdk_pixbuf_save(pixbuf, argv[++i], "png", &error, nullptr);
            g_object_unref(pixbuf);
            if (!saved) {
                std::cerr << "vonta_make_icons: " << error->message << '\n';
                g_error_free(error);
                return 1;
            }
        } else {
            std::cerr << "usage: vonta_make_icons --rgba16 FILE --png SIZE FILE ...\n";
            return 1;
        }
    }
    return 0;
}
