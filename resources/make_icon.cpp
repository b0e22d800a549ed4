// Draws Tarvik's icon and writes it as an .ico file with 16, 24, 32, 48, 64 and 128-pixel images
// of 32 bits per pixel: a runway seen from short final under a dusk sky, with the arcs of a
// voice rising from its far end. tarvik.ico in this folder is its output:
//   c++ -std=c++20 -O2 -o make_icon resources/make_icon.cpp && ./make_icon resources/tarvik.ico
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Color {
    double r, g, b, a;
};

// Paints `top` over `bottom` (straight alpha).
Color Over(Color top, Color bottom) {
    const double a = top.a + bottom.a * (1 - top.a);
    if (a <= 0) {
        return {0, 0, 0, 0};
    }
    const auto mix = [&](double t, double b) {
        return (t * top.a + b * bottom.a * (1 - top.a)) / a;
    };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

// The picture at a point of the unit square (y downwards).
Color Sample(double x, double y) {
    Color color{0, 0, 0, 0};
    // Rounded square of sky, lighter towards the horizon.
    const double radius = 0.18;
    const double dx = std::max({radius - x, x - (1 - radius), 0.0});
    const double dy = std::max({radius - y, y - (1 - radius), 0.0});
    if (dx * dx + dy * dy > radius * radius) {
        return color;
    }
    color = {0.06 + 0.16 * y, 0.13 + 0.22 * y, 0.28 + 0.25 * y, 1};
    // Ground below the horizon.
    if (y > 0.40) {
        color = {0.12, 0.30, 0.16, 1};
    }
    // The runway: a trapezoid from the horizon to the bottom edge.
    const double t = (y - 0.40) / 0.60;
    if (t >= 0) {
        const double halfWidth = 0.04 + 0.30 * t;
        const double offset = std::abs(x - 0.5);
        if (offset <= halfWidth) {
            color = {0.33, 0.35, 0.38, 1};
            const bool edge = offset > halfWidth * 0.90;
            const bool centreDash = offset < 0.01 + 0.02 * t && std::fmod(t * 6.0, 1.0) < 0.55;
            const bool threshold = t > 0.80 && offset > halfWidth * 0.15 &&
                                   std::fmod(offset / (halfWidth * 0.15), 2.0) < 1.0;
            if (edge || centreDash || threshold) {
                color = {0.95, 0.95, 0.92, 1};
            }
        }
    }
    // Three amber arcs rising from the far end of the runway.
    const double ax = x - 0.5;
    const double ay = 0.36 - y;
    const double distance = std::hypot(ax, ay);
    const double angle = std::atan2(ax, ay);  // 0 straight up
    if (ay > 0 && std::abs(angle) < 0.85) {
        for (const double arc : {0.10, 0.19, 0.28}) {
            if (std::abs(distance - arc) < 0.028) {
                color = Over({1.0, 0.72, 0.15, 1}, color);
            }
        }
    }
    return color;
}

std::vector<std::uint8_t> DrawImage(int size) {
    constexpr int Samples = 8;  // per axis, for smooth edges at every size
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < Samples; ++sy) {
                for (int sx = 0; sx < Samples; ++sx) {
                    const Color c = Sample((px + (sx + 0.5) / Samples) / size,
                                           (py + (sy + 0.5) / Samples) / size);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            const double n = Samples * Samples;
            const auto channel = [](double v) {
                return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L));
            };
            // Bottom-up rows, as a DIB stores them.
            std::uint8_t* pixel = &bgra[(static_cast<std::size_t>(size - 1 - py) * size + px) * 4];
            pixel[0] = channel(a > 0 ? b / a : 0);
            pixel[1] = channel(a > 0 ? g / a : 0);
            pixel[2] = channel(a > 0 ? r / a : 0);
            pixel[3] = channel(a / n);
        }
    }
    return bgra;
}

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t>& out, unsigned value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
        return 2;
    }
    const int sizes[] = {16, 24, 32, 48, 64, 128};
    std::vector<std::vector<std::uint8_t>> images;
    for (const int size : sizes) {
        const std::vector<std::uint8_t> bgra = DrawImage(size);
        const int maskStride = ((size + 31) / 32) * 4;
        std::vector<std::uint8_t> image;
        Put32(image, 40);  // BITMAPINFOHEADER
        Put32(image, size);
        Put32(image, size * 2);  // colour image and mask
        Put16(image, 1);
        Put16(image, 32);
        Put32(image, 0);
        Put32(image, size * size * 4 + maskStride * size);
        for (int i = 0; i < 4; ++i) {
            Put32(image, 0);
        }
        image.insert(image.end(), bgra.begin(), bgra.end());
        for (int row = 0; row < size; ++row) {
            std::vector<std::uint8_t> mask(maskStride, 0);
            for (int column = 0; column < size; ++column) {
                if (bgra[(static_cast<std::size_t>(row) * size + column) * 4 + 3] < 128) {
                    mask[column / 8] |= 0x80 >> (column % 8);
                }
            }
            image.insert(image.end(), mask.begin(), mask.end());
        }
        images.push_back(image);
    }
    std::vector<std::uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);  // icon
    Put16(file, static_cast<unsigned>(images.size()));
    unsigned offset = 6 + 16 * static_cast<unsigned>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        file.push_back(static_cast<std::uint8_t>(sizes[i]));
        file.push_back(static_cast<std::uint8_t>(sizes[i]));
        file.push_back(0);  // no palette
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, static_cast<unsigned>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<unsigned>(images[i].size());
    }
    for (const auto& image : images) {
        file.insert(file.end(), image.begin(), image.end());
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
