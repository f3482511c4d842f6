#pragma once
// The window box: a panel frame of four edge lines, each with a faint wider glow bar, and a
// translucent fill, opened at once (mode 0) or by one of three animations (modes 1..3). The routine
// exists once over either memory; the front end's `FrontEnd::window_box_update` and the mission's
// `ui_object_tracks` run it with their own frame step and their own packet builders (a `Builder`
// with begin, line, rect, end and queue), which write the same packets.
//
// The box object (the WindowPanel of ui_objects.hpp; floats in screen pixels):
//   +0 u32 the line PrimPacket, +4 u32 the rectangle PrimPacket, +8..+11 target fill colour,
//   +12..+40 corners P0 (top left), P1 (top right), P2 (bottom right), P3 (bottom left),
//   +44..+72 edge end offsets, +76..+79 line colour, +80..+140 target edges E0..E3 (x0, y0, x1,
//   y1 each), +144..+204 current edges C0..C3, +208..+211 current fill colour, +212 edge-done
//   bits (15: all open), +213 set-up request, +214 opening mode.

#include "game/machine/ee_float.hpp"

#include <array>
#include <cstdint>

namespace mr::window_box {

inline constexpr std::uint32_t kLinePacket = 0;
inline constexpr std::uint32_t kRectPacket = 4;
inline constexpr std::uint32_t kTargetFill = 8;
inline constexpr std::uint32_t kCorners = 12;
inline constexpr std::uint32_t kOffsets = 44;
inline constexpr std::uint32_t kLineColour = 76;
inline constexpr std::uint32_t kTargetEdges = 80;
inline constexpr std::uint32_t kCurrentEdges = 144;
inline constexpr std::uint32_t kCurrentFill = 208;
inline constexpr std::uint32_t kDoneBits = 212;
inline constexpr std::uint32_t kSetUp = 213;
inline constexpr std::uint32_t kMode = 214;
inline constexpr std::uint8_t kAllOpen = 15;

// Edge k's coordinate j (0 x0, 1 y0, 2 x1, 3 y1) at `base` (kTargetEdges or kCurrentEdges).
constexpr std::uint32_t edge(std::uint32_t base, std::uint32_t k, std::uint32_t j) { return base + 16 * k + 4 * j; }

// The four target edges from the corners and offsets.
template <class M>
std::array<float, 16> target_edges(M& m, std::uint32_t box) {
    const auto f = [&](std::uint32_t at) { return m.read_float(box + at); };
    const float p0x = f(12), p0y = f(16), p1x = f(20), p1y = f(24), p2x = f(28), p2y = f(32), p3x = f(36),
                p3y = f(40);
    return {ee_add(p0x, f(44)), p0y, ee_add(p1x, f(52)), p0y,
            p1x, ee_add(p1y, f(56)), p1x, ee_add(p2y, f(64)),
            ee_add(p2x, f(60)), p2y, ee_add(p3x, f(68)), p2y,
            p3x, ee_add(p3y, f(72)), p3x, ee_add(p0y, f(48))};
}

template <class M>
void put_edges(M& m, std::uint32_t at, const std::array<float, 16>& e) {
    for (std::uint32_t i = 0; i < 16; ++i) m.write_float(at + 4 * i, e[i]);
}

// Collapses current edge k to its start (x1, y1 := x0, y0) or its end (x0, y0 := x1, y1).
template <class M>
void collapse(M& m, std::uint32_t box, std::uint32_t k, bool to_end) {
    const std::uint32_t from = to_end ? 2 : 0, to = to_end ? 0 : 2;
    m.write_float(box + edge(kCurrentEdges, k, to), m.read_float(box + edge(kCurrentEdges, k, from)));
    m.write_float(box + edge(kCurrentEdges, k, to + 1), m.read_float(box + edge(kCurrentEdges, k, from + 1)));
}

// One coordinate of a current edge moving toward its target by v; at or past it, the done bit.
template <class M>
void move(M& m, std::uint32_t box, std::uint32_t k, std::uint32_t j, bool up, float v, std::uint8_t bit) {
    const float x = m.read_float(box + edge(kCurrentEdges, k, j));
    const float t = m.read_float(box + edge(kTargetEdges, k, j));
    if (up ? x < t : x > t) {
        m.write_float(box + edge(kCurrentEdges, k, j), up ? ee_add(x, v) : ee_sub(x, v));
    } else {
        m.write_float(box + edge(kCurrentEdges, k, j), t);
        m.write8(box + kDoneBits, m.read8(box + kDoneBits) | bit);
    }
}

inline std::int32_t sixteenths(float v) { return f2i_fixed4(v); }

// One call of the box: 0 when it only set the box up, or while its edges open (no fill yet); 1
// while the fill fades; 2 once the fill has reached its target.
template <class M, class Builder>
std::int32_t update(M& m, std::uint32_t box, std::int32_t frame_step, Builder& build) {
    const std::uint8_t mode = m.read8(box + kMode);
    if (m.read8(box + kSetUp) != 0) {
        const std::array<float, 16> e = target_edges(m, box);
        put_edges(m, box + kTargetEdges, e);
        m.write8(box + kSetUp, 0);
        put_edges(m, box + kCurrentEdges, e);
        // Mode 1: every edge at its start; 2: top and bottom at their starts, the sides at their
        // ends; 3: top and bottom at their ends, the sides at their starts.
        if (mode >= 1 && mode <= 3)
            for (std::uint32_t k = 0; k < 4; ++k) collapse(m, box, k, mode == 2 ? k % 2 == 1 : mode == 3 && k % 2 == 0);
        return 0;
    }
    if (mode == 0) {
        m.write8(box + kDoneBits, kAllOpen);
        put_edges(m, box + kCurrentEdges, target_edges(m, box));
        m.write32(box + kCurrentFill, m.read32(box + kTargetFill));
    } else if (mode <= 3) {
        const float v = eefp::mulss(mode == 1 ? 15.0f : 10.0f, eefp::cvtsi2ss(frame_step));
        if (mode == 1) {
            move(m, box, 0, 2, true, v, 1);
            move(m, box, 2, 2, false, v, 2);
            if ((m.read8(box + kDoneBits) & 3) != 0) {
                move(m, box, 1, 3, true, v, 4);
                move(m, box, 3, 3, false, v, 8);
            }
        } else if (mode == 2) {
            move(m, box, 0, 2, true, v, 1);
            move(m, box, 2, 2, false, v, 2);
            move(m, box, 1, 1, false, v, 4);
            move(m, box, 3, 1, true, v, 8);
        } else {
            move(m, box, 0, 0, false, v, 1);
            move(m, box, 1, 3, true, v, 2);
            move(m, box, 2, 0, true, v, 4);
            move(m, box, 3, 3, false, v, 8);
        }
    }

    const auto c = [&](std::uint32_t k, std::uint32_t j) { return m.read_float(box + edge(kCurrentEdges, k, j)); };
    const std::uint8_t lr = m.read8(box + kLineColour), lg = m.read8(box + kLineColour + 1),
                       lb = m.read8(box + kLineColour + 2), la = m.read8(box + kLineColour + 3);
    const std::uint32_t lines = m.read32(box + kLinePacket);
    m.write32(lines + 4, m.read32(lines));
    build.begin(lines, 0x49);
    for (const std::uint32_t k : {0u, 2u, 1u, 3u})
        build.line(lines, sixteenths(c(k, 0)), sixteenths(c(k, 1)), sixteenths(c(k, 2)), sixteenths(c(k, 3)), lr, lg,
                   lb, la);
    build.end(lines, 0x4141);

    const std::uint32_t rects = m.read32(box + kRectPacket);
    m.write32(rects + 4, m.read32(rects));
    build.begin(rects, 0x46);
    std::int32_t result = 0;
    if (m.read8(box + kDoneBits) == kAllOpen) {
        std::uint8_t fill[4];
        bool reached = true;
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::int32_t now = m.read8(box + kCurrentFill + i);
            const std::int32_t target = m.read8(box + kTargetFill + i);
            std::int32_t next = target;
            if (i < 3 && now > target + 10) next = now - 10;
            if (i == 3 && now > target) next = now - 2;
            fill[i] = static_cast<std::uint8_t>(next);
            m.write8(box + kCurrentFill + i, fill[i]);
            reached = reached && fill[i] == target;
        }
        const auto corner = [&](std::uint32_t i) { return m.read_float(box + kCorners + 4 * i); };
        build.rect(rects, sixteenths(ee_add(corner(0), 2.0f)), sixteenths(ee_add(corner(1), 2.0f)),
                   sixteenths(ee_sub(corner(4), 2.0f)), sixteenths(ee_sub(corner(5), 2.0f)), fill[0], fill[1], fill[2],
                   fill[3]);
        result = reached ? 2 : 1;
    }
    const std::uint8_t glow = la >> 2;
    for (const std::uint32_t k : {0u, 1u, 2u, 3u}) {
        const bool side = k % 2 == 1;
        const float dx = side ? 4.0f : 1.0f, dy = side ? 0.0f : 2.0f;
        build.rect(rects, sixteenths(ee_sub(c(k, 0), dx)), sixteenths(ee_sub(c(k, 1), dy)),
                   sixteenths(ee_add(c(k, 2), dx)), sixteenths(ee_add(c(k, 3), dy)), lr, lg, lb, glow);
    }
    build.end(rects, 0xF551);
    build.queue(m.read32(rects));
    build.queue(m.read32(lines));
    return result;
}

}  // namespace mr::window_box
