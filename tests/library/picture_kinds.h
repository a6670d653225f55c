#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "library/image_codec.h"

// Pictures of the kinds people put on a television, made in the tests: photos, fine
// textures, soft gradients and flat areas. Each is its own for each seed.
namespace easelry::library::fixtures {

namespace picture_detail {

// A number from 0 to 1 for a grid point, the same for the same point and seed.
inline double grid_value(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / double(0xFFFFFF);
}

// Grid values `cell` pixels apart, blended smoothly in between.
inline double smooth_noise(double x, double y, double cell, std::uint32_t seed) {
    const double gx = x / cell, gy = y / cell;
    const auto x0 = static_cast<std::uint32_t>(gx), y0 = static_cast<std::uint32_t>(gy);
    const double fx = gx - x0, fy = gy - y0;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = grid_value(x0, y0, seed) * (1 - sx) + grid_value(x0 + 1, y0, seed) * sx;
    const double bottom = grid_value(x0, y0 + 1, seed) * (1 - sx) + grid_value(x0 + 1, y0 + 1, seed) * sx;
    return top * (1 - sy) + bottom * sy;
}

// Sensor noise, from -spread to +spread.
inline int sensor_noise(std::uint32_t& state, int spread) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<int>(state % static_cast<std::uint32_t>(2 * spread + 1)) - spread;
}

inline Pixels made(std::uint32_t width, std::uint32_t height,
                   const std::function<void(std::uint32_t, std::uint32_t, double*)>& colour, int noise,
                   std::uint32_t seed) {
    Pixels pixels{.width = width, .height = height, .channels = 3, .data = {}};
    pixels.data.resize(std::size_t{width} * height * 3);
    std::uint32_t state = 2654435761u * (seed + 1);
    std::uint8_t* out = pixels.data.data();
    double rgb[3];
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            colour(x, y, rgb);
            for (double c : rgb) {
                const double value = c + (noise > 0 ? sensor_noise(state, noise) : 0);
                *out++ = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0l, 255l));
            }
        }
    return pixels;
}

}  // namespace picture_detail

// A picture like a photo: broad shading, a fine texture and sensor noise. Like a
// photo's, its near-copies (re-encoded, brighter, cropped) still pass the duplicate
// search's test against it.
inline Pixels photo_pixels(int seed, std::uint32_t width, std::uint32_t height) {
    const double across = 0.35 * (1.5 + seed % 3), down = 0.35 * (2.0 + seed % 5), phase = seed * 0.7;
    return picture_detail::made(
        width, height,
        [&](std::uint32_t x, std::uint32_t y, double* rgb) {
            const double u = double(x) / width, v = double(y) / height;
            for (int c = 0; c < 3; ++c)
                rgb[c] = 128 +
                         60 * std::sin(6.283 * (across * u + phase + c * 0.3)) * std::cos(6.283 * (down * v - phase)) +
                         20 * std::sin(6.283 * 8 * u + c) * std::sin(6.283 * 6 * v);
        },
        8, static_cast<std::uint32_t>(seed));
}

// A scene: a shaded background with a few shapes of their own colour, and sensor noise.
inline Pixels scene_pixels(int seed, std::uint32_t width, std::uint32_t height) {
    struct Shape {
        double cx, cy, rx, ry;
        double rgb[3];
        bool round;
    };
    Shape shapes[6];
    const auto s = static_cast<std::uint32_t>(seed);
    for (std::uint32_t k = 0; k < 6; ++k) {
        auto r = [&](std::uint32_t i) { return picture_detail::grid_value(k, i, s + 77); };
        shapes[k] = {r(0),      r(1), 0.05 + 0.2 * r(2), 0.05 + 0.25 * r(3), {255 * r(4), 255 * r(5), 255 * r(6)},
                     r(7) > 0.5};
    }
    const double top[3] = {60 + 150 * picture_detail::grid_value(1, 1, s), 80.0,
                           200 - 120 * picture_detail::grid_value(2, 2, s)};
    return picture_detail::made(
        width, height,
        [&](std::uint32_t x, std::uint32_t y, double* rgb) {
            const double u = double(x) / width, v = double(y) / height;
            for (int c = 0; c < 3; ++c) rgb[c] = top[c] * (1 - 0.6 * v) + 40 * u;
            for (const Shape& shape : shapes) {
                const double dx = (u - shape.cx) / shape.rx, dy = (v - shape.cy) / shape.ry;
                const bool inside = shape.round ? dx * dx + dy * dy <= 1 : std::abs(dx) <= 1 && std::abs(dy) <= 1;
                if (inside)
                    for (int c = 0; c < 3; ++c) rgb[c] = shape.rgb[c] * (0.8 + 0.2 * u);
            }
        },
        6, s);
}

// A fine texture of blurred noise (sand, fabric, a wall's plaster) around one colour,
// a little lighter and darker across the picture.
inline Pixels blurred_noise_pixels(int seed, std::uint32_t width, std::uint32_t height) {
    const auto s = static_cast<std::uint32_t>(seed);
    const double base[3] = {110 + 40 * picture_detail::grid_value(3, 3, s), 110.0,
                            100 + 30 * picture_detail::grid_value(4, 4, s)};
    return picture_detail::made(
        width, height,
        [&](std::uint32_t x, std::uint32_t y, double* rgb) {
            const double n = picture_detail::smooth_noise(x, y, 5.0, s) - 0.5;
            const double broad = picture_detail::smooth_noise(x, y, 400.0, s + 1) - 0.5;
            for (int c = 0; c < 3; ++c) rgb[c] = base[c] + 70 * n + 16 * broad;
        },
        3, s);
}

// Foliage: leaves of many greens in two sizes, lit unevenly.
inline Pixels foliage_pixels(int seed, std::uint32_t width, std::uint32_t height) {
    const auto s = static_cast<std::uint32_t>(seed);
    return picture_detail::made(
        width, height,
        [&](std::uint32_t x, std::uint32_t y, double* rgb) {
            const double leaf = picture_detail::smooth_noise(x, y, 4.0, s);
            const double clump = picture_detail::smooth_noise(x, y, 23.0, s + 1);
            const double sun = picture_detail::smooth_noise(x, y, 500.0, s + 2);
            const double light = (0.55 + 0.9 * leaf * clump) * (0.8 + 0.4 * sun);
            rgb[0] = 40 * light;
            rgb[1] = 110 * light;
            rgb[2] = 35 * light;
        },
        4, s);
}

// A soft gradient (a sky, a lit wall) over `levels` grey levels from `from`, in 8-bit
// bands as such a picture is, a little uneven across: top to bottom (`direction` 0),
// left to right (1) or corner to corner (2); tinted like a sky when `blue`.
inline Pixels soft_gradient_pixels(int levels, int from, int direction, bool blue, std::uint32_t width,
                                   std::uint32_t height) {
    const auto seed = static_cast<std::uint32_t>(levels * 7 + direction);
    return picture_detail::made(
        width, height,
        [&](std::uint32_t x, std::uint32_t y, double* rgb) {
            const double u = double(x) / width, v = double(y) / height;
            const double t = direction == 0 ? v : direction == 1 ? u : (u + v) / 2;
            const double uneven = picture_detail::smooth_noise(x, y, 300.0, seed) - 0.5;
            const double grey = from + std::floor(t * levels + 1.5 * uneven);
            rgb[0] = blue ? grey - 25 : grey;
            rgb[1] = grey;
            rgb[2] = blue ? grey + 35 : grey;
        },
        1, seed);
}

// A flat area of one colour with a little sensor noise.
inline Pixels flat_pixels(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint32_t width, std::uint32_t height) {
    const double rgb_of[3] = {double(r), double(g), double(b)};
    return picture_detail::made(
        width, height, [&](std::uint32_t, std::uint32_t, double* rgb) { std::copy(rgb_of, rgb_of + 3, rgb); }, 2,
        r * 65536u + g * 256u + b);
}

}  // namespace easelry::library::fixtures
