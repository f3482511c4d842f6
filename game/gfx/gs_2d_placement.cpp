// HUD and field-of-view scaling and widescreen placement of the 2D layer. The game lays out its 2D
// for 640 x 448 at a fixed field of view and says nothing about what is anchored where, so each
// draw-queue entry is classified by the EE structure it comes from and by the screen box of its
// primitives: edge panels move outward at 16:9, the HUD scales about the bottom centre, and 2D tied
// to the 3D world scales with the field of view.

#include "game/gfx/gs_2d_layer.hpp"

#include "game/gfx/ee_draw_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace mr {

namespace {

constexpr std::array<std::uint32_t, 3> kHudPackets{0x3A87C8, 0x3A87CC, 0x3A87D8};
constexpr std::uint32_t kWorldOwner = kWorldSpriteOwner;  // pointer to the world sprite owner
// These are the addresses of the owner structures themselves, whereas each kHudArrays entry below
// is a word that holds the base pointer of an array.
constexpr std::array<std::uint32_t, 2> kHudOwners{0x3111D0, 0x311250};
constexpr std::array<std::uint32_t, 2> kHudArrays{0x311014, 0x311044};
constexpr std::uint32_t kMarkerFirst = 0x3A8BCC, kMarkerLast = 0x3A8BFC;
constexpr std::uint32_t kRunS = 0x3A8BD0, kRunU = 0x3A8BD4, kRunV = 0x3A8BD8;
constexpr std::uint32_t kHudRangeFirst = 0x310FF0, kHudRangeLast = 0x3136EF;
constexpr std::size_t kOpaqueLimit = 4096;

// Starts inverted, so uniting the first real box yields exactly that box and uniting a default Box
// changes nothing. A cut that misses also comes out inverted, but not neutral, so callers test
// empty() before they unite the result.
struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool empty() const { return !(x0 < x1 && y0 < y1); }
    void unite(const Box& b) {
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    Box cut(float cx0, float cy0, float cx1, float cy1) const {
        return {std::max(x0, cx0), std::max(y0, cy0), std::min(x1, cx1), std::min(y1, cy1)};
    }
};

bool overlap_strict(const Box& a, const Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}
// Requires at least 4 pixels of common extent both ways, so panels that merely touch or share a
// thin border do not count as overlapping.
bool overlap4(const Box& a, const Box& b) {
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) >= 4 &&
           std::min(a.y1, b.y1) - std::max(a.y0, b.y0) >= 4;
}
// The empty test matters: an inverted box has two negative extents whose product would look like a
// real area.
float area(const Box& b) { return b.empty() ? 0.0f : (b.x1 - b.x0) * (b.y1 - b.y0); }

// Scales a 1/16-pixel GS coordinate about a centre given in display pixels. With offset 1728,
// centre 320 and factor 0.5, 28160 is pixel 1760, which lies 288 left of the centre, so it becomes
// 144 left of it: 1904, or 30464. The clamp keeps large factors from wrapping in the 16-bit
// result.
std::uint16_t scale_coordinate(std::uint16_t c, float offset, float centre, float factor) {
    const double v = std::round(((c / 16.0 - offset - centre) * factor + centre + offset) * 16.0);
    return static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
}

}  // namespace

void Gs2dLayer::set_wide_hints(std::vector<std::pair<std::uint32_t, std::int32_t>> pairs,
                               std::vector<WideHintItem> items, std::uint32_t start, std::uint32_t end) {
    hint_pairs = std::move(pairs);
    hint_items = std::move(items);
    hint_start = start;
    hint_end = end;
}

// Scales the vertices about (cx, cy) and gives the clip rectangle the same transform; otherwise a
// primitive with a small scissor would grow past its old window and be cut. Repeated calls
// compound, because each starts from the vertices and box the last one left.
void Gs2dLayer::scale_prim(LayerPrim& p, float cx, float cy, float sx, float sy, bool mark) const {
    for (GsVertex& v : p.v) {
        v.x = scale_coordinate(v.x, offset_x, cx, sx);
        v.y = scale_coordinate(v.y, offset_y, cy, sy);
    }
    float x0, y0, x1, y1;
    bool make_box = true;
    if (p.box_valid) {
        x0 = p.box[0];
        y0 = p.box[1];
        x1 = p.box[2];
        y1 = p.box[3];
    } else {
        x0 = static_cast<float>(p.scissor & 0x7FF);
        // The scissor's right and bottom fields are inclusive, so 1 is added to get the exclusive
        // edge that box uses.
        x1 = static_cast<float>((p.scissor >> 16) & 0x7FF) + 1;
        y0 = static_cast<float>((p.scissor >> 32) & 0x7FF);
        y1 = static_cast<float>((p.scissor >> 48) & 0x7FF) + 1;
        // A scissor covering the whole display gets no box, so box_valid stays 0 for such a
        // primitive.
        if (x0 <= 0 && x1 >= display_width && y0 <= 0 && y1 >= display_height) {
            make_box = false;
        } else {
            // place_hud moves the vertices of edge panels but leaves the scissor register value
            // alone, so the recorded shift is added here. Once the box is valid it already
            // contains the shift, and later calls take the other branch and do not add it again.
            x0 += p.shift_x;
            x1 += p.shift_x;
        }
    }
    if (make_box) {
        // Rounds outward so that the clip never shaves a fraction of a pixel off the scaled image.
        // A scissor of 100 to 199 scaled by 1.5 about 320 gives x0 = -10 and x1 = 140.
        p.box = {static_cast<std::int16_t>(std::floor((x0 - cx) * sx + cx)),
                 static_cast<std::int16_t>(std::floor((y0 - cy) * sy + cy)),
                 static_cast<std::int16_t>(std::ceil((x1 - cx) * sx + cx)),
                 static_cast<std::int16_t>(std::ceil((y1 - cy) * sy + cy))};
        p.box_valid = 1;
    }
    // place_hud leaves entries with a placed primitive out of its measuring, so marking keeps a
    // later pass from taking them for edge panels.
    if (mark) p.placed = 1;
}

// Scales the whole layer about the display centre, whatever place_hud decided per entry. Raster
// markers are left out, and placed flags stay as they are.
void Gs2dLayer::apply_fov_scale(float f) {
    if (f == 1.0f) return;
    for (LayerPrim& p : prims)
        if (p.raster < 0) scale_prim(p, display_width / 2, display_height / 2, f, f, false);
}

// Appends exactly one word to world_list and one array to arrays; place_hud relies on this when it
// reads back() straight after the call. The list also receives the words of HUD owners, so being
// in it does not make an entry part of the world.
void Gs2dLayer::collect_sprite_owner(std::uint32_t owner, bool world, std::vector<std::uint32_t>& world_list,
                                     std::vector<SpriteArray>& arrays) const {
    world_list.push_back(source->read32(owner + 64));
    // The count sits in bits 16 to 30, so a word of 0x00200001 means 32 sprites. The cap of 256
    // bounds the address range that in_array accepts if the word holds something else.
    const std::uint32_t count = std::min((source->read32(owner + 116) >> 16) & 0x7FFF, 256u);
    arrays.push_back({source->read32(owner + 92), count, world});
}

// Finds the texels with non-zero alpha inside the part of the texture the triangle spans. No value
// means the shape or texture cannot be measured and the caller keeps the vertex box; a box of zero
// size means the whole part is transparent. p.texture must be a valid index.
std::optional<Gs2dLayer::OpaqueBox> Gs2dLayer::opaque_box(const LayerPrim& p) {
    const DecodedTexture& t = textures[static_cast<std::size_t>(p.texture)];
    // P becomes the leftmost vertex, the upper one on a tie, and Q the rightmost, the lower one on
    // a tie. Both triangles of a rectangle split from top left to bottom right contain these two
    // corners, so either one describes the full rectangle.
    const GsVertex* P = &p.v[0];
    const GsVertex* Q = &p.v[0];
    for (const GsVertex& v : p.v) {
        if (v.x < P->x || (v.x == P->x && v.y < P->y)) P = &v;
        if (v.x > Q->x || (v.x == Q->x && v.y > Q->y)) Q = &v;
    }
    // Demands at least one pixel (16 units) from P to Q both ways, which also rejects a rectangle
    // split along the other diagonal. Differing s and t are needed because place_hud divides by
    // those differences.
    if (Q->x < P->x + 16 || Q->y < P->y + 16 || P->s == Q->s || P->t == Q->t) return std::nullopt;
    // The scan below indexes pixels by width and height, so a buffer of any other size would be
    // read out of bounds.
    if (t.width <= 0 || t.height <= 0 ||
        t.pixels.size() != static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height))
        return std::nullopt;
    const auto clampu = [](float v, std::int32_t hi) {
        return std::clamp(static_cast<std::int32_t>(v), 0, hi);
    };
    const std::int32_t u0 = clampu(std::floor(std::min(P->s, Q->s)), t.width);
    const std::int32_t u1 = clampu(std::ceil(std::max(P->s, Q->s)), t.width);
    const std::int32_t v0 = clampu(std::floor(std::min(P->t, Q->t)), t.height);
    const std::int32_t v1 = clampu(std::ceil(std::max(P->t, Q->t)), t.height);
    // Packs the four texel bounds into 16-bit lanes and mixes in the texture's id, so that the
    // same part of the same texture skips the pixel scan next time.
    const std::uint64_t key = (static_cast<std::uint64_t>(u0) | static_cast<std::uint64_t>(u1) << 16 |
                               static_cast<std::uint64_t>(v0) << 32 | static_cast<std::uint64_t>(v1) << 48) ^
                              (t.id * 0x9E3779B97F4A7C15ull);
    if (auto it = opaque_bounds.find(key); it != opaque_bounds.end()) return it->second;
    OpaqueBox b{0, 0, 0, 0};
    bool any = false;
    for (std::int32_t y = v0; y < v1; ++y)
        for (std::int32_t x = u0; x < u1; ++x)
            if (t.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) +
                         static_cast<std::size_t>(x)] >>
                24) {
                // The first hit must replace the initial zeros, or the minimum would stay at 0. A
                // single opaque texel at (5, 3) gives 5, 3, 6, 4 with exclusive ends.
                if (!any) b = {x, y, x + 1, y + 1};
                b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
                any = true;
            }
    // The cache is dropped as a whole once it has outgrown the limit; the entries are rebuilt by
    // scanning when they are next needed.
    if (opaque_bounds.size() > kOpaqueLimit) opaque_bounds.clear();
    opaque_bounds[key] = b;
    return b;
}

// Places the entries of one pass. All classification finishes before any vertex moves, so the
// boxes in info and groups keep describing the unmoved layout, and the later steps add the margin
// themselves. source must be set, and the entry ranges must index the current prims.
void Gs2dLayer::place_hud(std::span<const PassEntry> entries, int /*pass*/) {
    const MemSource& src = *source;
    // A screen size below 64 is taken as not usable, and everything stays where the game put it.
    const auto W = static_cast<float>(src.read32(kScreenWidth) & 0xFFFF);
    const auto H = static_cast<float>(src.read32(kScreenLines) & 0xFFFF);
    if (W < 64 || H < 64) return;
    const float ox = static_cast<float>(src.read32(kPrimOffsetX) & 0xFFFF) / 16.0f;
    const float oy = static_cast<float>(src.read32(kPrimOffsetY) & 0xFFFF) / 16.0f;

    // 1. What the game's structures say.
    std::vector<std::uint32_t> world_first;
    // Appends n words from the table that pointer refers to; a null table adds nothing. The words
    // are later compared with draw-queue entry addresses.
    auto read_table = [&](std::uint32_t pointer, std::size_t n) {
        const std::uint32_t base = src.read32(pointer);
        if (base == 0) return;
        const std::size_t at = world_first.size();
        world_first.resize(at + n);
        src.read_words(base, world_first.data() + at, n);
    };
    read_table(kEeHudSpriteTable, 70);
    read_table(kEeHudUploadTable, 32);
    world_first.push_back(src.read32(kEeHudGsState));
    for (std::uint32_t a : kHudPackets)
        if (const std::uint32_t record = src.read32(a); record != 0)
            world_first.push_back(src.read32(record));
    std::vector<std::uint32_t> world_second;
    std::vector<SpriteArray> arrays;
    const std::uint32_t world_owner = src.read32(kWorldOwner);
    std::uint32_t world_owner_word = 0;
    if (world_owner != 0) {
        collect_sprite_owner(world_owner, true, world_second, arrays);
        // Kept apart because the HUD owners add their words to world_second next, while only this
        // one may class an entry as world in step 2.
        world_owner_word = world_second.back();
    }
    for (std::uint32_t owner : kHudOwners) collect_sprite_owner(owner, false, world_second, arrays);
    for (std::uint32_t a : kHudArrays) arrays.push_back({src.read32(a), 256, false});
    std::vector<std::uint32_t> markers;
    // Both ends are inclusive, which makes 13 pointer slots. They include the three run slots, so
    // the run markers themselves are also found in this list.
    for (std::uint32_t a = kMarkerFirst; a <= kMarkerLast; a += 4)
        if (const std::uint32_t m = src.read32(a); ee_address_inside(m)) markers.push_back(src.read32(m));
    auto run_marker = [&](std::uint32_t a) {
        const std::uint32_t m = src.read32(a);
        return ee_address_inside(m) ? src.read32(m) : 0u;
    };
    // Zero stands for no marker, which is why the membership test checks each for non-zero before
    // comparing.
    const std::uint32_t S = run_marker(kRunS), U = run_marker(kRunU), V = run_marker(kRunV);

    // Accepts only addresses that fall exactly on an element of the array. The base <= a test
    // comes first because the subtraction is unsigned and would wrap.
    auto in_array = [](const SpriteArray& arr, std::uint32_t a) {
        return arr.base != 0 && arr.base <= a && (a - arr.base) % kSpriteSize == 0 &&
               (a - arr.base) / kSpriteSize < arr.count;
    };
    auto contains = [](const std::vector<std::uint32_t>& list, std::uint32_t a) {
        return std::find(list.begin(), list.end(), a) != list.end();
    };

    const std::size_t n = entries.size();
    struct Info {
        Box box;
        int side = 0;
        bool skipped = false;
        int group = -1;
        bool locked = false, hud = false, world = false;
    };
    std::vector<Info> info(n);

    // 2. Membership.
    bool run = false;
    // Walks the entries in draw order, because run carries over: S or V opens a stretch of HUD
    // entries and U closes it. With the order S, x, U, y, the entry x is HUD through the run and y
    // is not.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t a = entries[i].address;
        Info& e = info[i];
        bool hud_array = false, world_array = false;
        for (const SpriteArray& arr : arrays)
            if (in_array(arr, a)) (arr.world ? world_array : hud_array) = true;
        e.hud = run || (S != 0 && a == S) || (V != 0 && a == V) || (U != 0 && a == U) ||
                (a >= kHudRangeFirst && a <= kHudRangeLast) || contains(markers, a) || hud_array;
        // HUD membership wins over a match by address, but an element of the world sprite array is
        // world even inside a HUD run. Such an entry carries both flags and is scaled by both step
        // 9 and step 10.
        e.world = world_array ||
                  (!e.hud && ((world_owner != 0 && a == world_owner_word) || contains(world_first, a)));
        e.locked = e.hud || hud_array || world_array;
        // Updated after the flags are set, so that U still counts as part of the run it ends.
        if (a == S || a == V) run = true;
        if (a == U) run = false;
    }

    // 3. Screen boxes.
    for (std::size_t i = 0; i < n; ++i) {
        const PassEntry& entry = entries[i];
        Info& e = info[i];
        const std::uint32_t a = entry.address;
        // One placed or raster primitive excludes the whole entry. Its box stays empty, so it
        // takes no part in sides, groups or conflicts.
        bool skip = entry.first == entry.end || contains(world_first, a) || contains(world_second, a);
        for (std::uint64_t k = entry.first; k < entry.end && !skip; ++k)
            skip = prims[k].placed != 0 || prims[k].raster >= 0;
        if (skip) {
            e.skipped = true;
            continue;
        }
        for (std::uint64_t k = entry.first; k < entry.end; ++k) {
            const LayerPrim& p = prims[k];
            Box b;
            for (const GsVertex& v : p.v) {
                const float x = v.x / 16.0f - ox, y = v.y / 16.0f - oy;
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
            const float sx0 = static_cast<float>(p.scissor & 0x7FF);
            const float sx1 = static_cast<float>((p.scissor >> 16) & 0x7FF) + 1;
            const float sy0 = static_cast<float>((p.scissor >> 32) & 0x7FF);
            const float sy1 = static_cast<float>((p.scissor >> 48) & 0x7FF) + 1;
            b = b.cut(sx0, sy0, sx1, sy1).cut(0, 0, W, H);
            if (b.empty()) continue;
            const bool textured = (p.prim >> 4) & 1, fst = (p.prim >> 8) & 1, tcc = (p.tex0 >> 34) & 1;
            // Texture alpha can only shrink the box when the primitive is textured, addresses
            // texels directly (FST) and takes alpha from the texture (TCC). The index test also
            // keeps out the negative markers for untextured and frame-buffer sources.
            if (entry.kind == 1 && textured && fst && tcc && p.texture >= 0 &&
                static_cast<std::size_t>(p.texture) < textures.size()) {
                if (const auto ob = opaque_box(p)) {
                    // A fully transparent primitive shows nothing and must not widen the entry's
                    // box.
                    if (ob->x0 >= ob->x1 || ob->y0 >= ob->y1) continue;
                    // Must pick the same corners as opaque_box, since that function's checks are
                    // what keep the divisions below from dividing by zero.
                    const GsVertex* P = &p.v[0];
                    const GsVertex* Q = &p.v[0];
                    for (const GsVertex& v : p.v) {
                        if (v.x < P->x || (v.x == P->x && v.y < P->y)) P = &v;
                        if (v.x > Q->x || (v.x == Q->x && v.y > Q->y)) Q = &v;
                    }
                    const float px = P->x / 16.0f - ox, py = P->y / 16.0f - oy;
                    const float qx = Q->x / 16.0f - ox, qy = Q->y / 16.0f - oy;
                    // Maps opaque texels back to the screen in proportion. With P at x 100 and s
                    // 0, and Q at x 164 and s 32, opaque texels 4 to 20 cover x 108 to 140.
                    // Mirrored coordinates swap the two ends, hence the min and max below.
                    const float ex0 = px + (static_cast<float>(ob->x0) - P->s) * (qx - px) / (Q->s - P->s);
                    const float ex1 = px + (static_cast<float>(ob->x1) - P->s) * (qx - px) / (Q->s - P->s);
                    const float ey0 = py + (static_cast<float>(ob->y0) - P->t) * (qy - py) / (Q->t - P->t);
                    const float ey1 = py + (static_cast<float>(ob->y1) - P->t) * (qy - py) / (Q->t - P->t);
                    b = Box{std::min(ex0, ex1), std::min(ey0, ey1), std::max(ex0, ex1), std::max(ey0, ey1)}
                            .cut(sx0, sy0, sx1, sy1)
                            .cut(0, 0, W, H);
                    if (b.empty()) continue;
                }
            }
            e.box.unite(b);
        }
    }

    // 4. Sides.
    const float m = frontend_wide ? 32.0f : 16.0f;
    for (Info& e : info) {
        // Locked entries are barred from the panel logic only here, after step 3, because step 9
        // still needs the boxes of the HUD ones.
        if (e.locked) e.skipped = true;
        if (e.skipped || e.box.empty()) continue;
        // Something that reaches both edges, such as a full-width bar, belongs to neither side and
        // is also kept from blocking a group in step 7.
        if (e.box.x0 <= m && e.box.x1 >= W - m) {
            e.skipped = true;
            continue;
        }
        // Such an entry gets no side but is not skipped, so it can still join a group in step 6 or
        // hold one back in step 7.
        if (!frontend_wide && !(e.box.y0 < H / 2)) continue;
        // At W = 640 and m = 16, a box from 10 to 200 is a left panel and one from 230 to 630 a
        // right panel. A right panel may begin left of the centre, from x 224 on, while a left one
        // must end by 320.
        if (e.box.x0 <= m && e.box.x1 <= W / 2)
            e.side = -1;
        else if (e.box.x0 > m && e.box.x1 >= W - m && e.box.x0 >= 0.35f * W)
            e.side = 1;
    }

    // 5. Groups of neighbouring panels on one side.
    struct Group {
        Box box;
        int side = 0;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < n; ++i) {
        Info& e = info[i];
        if (e.side == 0) continue;
        // Growing one box by 4 under a strict test joins panels less than 4 pixels apart: a gap of
        // 3 joins, a gap of 4 does not.
        const Box grown{e.box.x0 - 4, e.box.y0 - 4, e.box.x1 + 4, e.box.y1 + 4};
        int first = -1;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].side != e.side || !overlap_strict(groups[g].box, grown)) continue;
            if (first < 0) {
                first = static_cast<int>(g);
                groups[g].box.unite(e.box);
                e.group = first;
            } else {
                // The entry bridges two groups, so the later one is folded into the first and its
                // members are renumbered. Its slot is emptied rather than erased because
                // Info::group holds indexes into this vector.
                groups[static_cast<std::size_t>(first)].box.unite(groups[g].box);
                for (Info& o : info)
                    if (o.group == static_cast<int>(g)) o.group = first;
                groups[g].box = Box{};
                groups[g].side = 0;
            }
        }
        if (first < 0) {
            groups.push_back({e.box, e.side});
            e.group = static_cast<int>(groups.size() - 1);
        }
    }

    // 6. Entries mostly covered by a group join it.
    const float share_needed = frontend_wide ? 0.75f : 0.35f;
    // Repeats because each entry that joins enlarges its group's box, which may then cover enough
    // of another. It ends because every further round needs a newly grouped entry. An entry 100
    // pixels wide with 40 covered over its full height joins at 0.35 but not at 0.75.
    for (bool changed = true; changed;) {
        changed = false;
        for (Info& e : info) {
            if (e.group >= 0 || e.skipped || e.box.empty()) continue;
            int best = -1;
            float best_share = 0;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                if (groups[g].side == 0) continue;
                const float share =
                    area(e.box.cut(groups[g].box.x0, groups[g].box.y0, groups[g].box.x1, groups[g].box.y1)) /
                    area(e.box);
                if (share >= share_needed && share >= best_share) {
                    best = static_cast<int>(g);
                    best_share = share;
                }
            }
            if (best >= 0) {
                e.group = best;
                groups[static_cast<std::size_t>(best)].box.unite(e.box);
                changed = true;
            }
        }
    }

    // 7. Conflicts.
    for (Group& g : groups) {
        // Moving a group away from a free entry drawn over or under it would tear the picture
        // apart, so the group loses its side and is neither moved nor scaled.
        if (g.side == 0 || frontend_wide) continue;
        for (const Info& e : info)
            if (e.group < 0 && !e.skipped && !e.box.empty() && overlap4(g.box, e.box)) {
                g.side = 0;
                break;
            }
    }
    for (std::size_t a = 0; a < groups.size(); ++a)
        for (std::size_t b = a + 1; b < groups.size(); ++b)
            if (groups[a].side != 0 && groups[b].side == -groups[a].side &&
                overlap4(groups[a].box, groups[b].box)) {
                groups[a].side = 0;
                groups[b].side = 0;
            }

    auto group_side = [&](const Info& e) {
        return e.group >= 0 ? groups[static_cast<std::size_t>(e.group)].side : 0;
    };

    // 8. Edge panels move out into the widened screen.
    if (wide_margin > 0)
        for (std::size_t i = 0; i < n; ++i) {
            const int s = group_side(info[i]);
            if (s == 0) continue;
            for (std::uint64_t k = entries[i].first; k < entries[i].end; ++k) {
                LayerPrim& p = prims[k];
                // Vertices are in 1/16 pixel, so a margin of 106 moves a left panel by -1696
                // units. shift_x records the same move in whole pixels for scale_prim.
                for (GsVertex& v : p.v) v.x = static_cast<std::uint16_t>(v.x + wide_margin * s * 16);
                p.placed = 1;
                p.shift_x = static_cast<std::int16_t>(wide_margin * s);
            }
        }

    // 9. HUD scale.
    const bool mark = wide_margin > 0;
    const float margin = static_cast<float>(std::max(wide_margin, 0));
    if (hud_scale != 1.0f) {
        Box hud_box;
        for (const Info& e : info)
            if (e.hud && !e.box.empty()) hud_box.unite(e.box);
        if (!hud_box.empty()) {
            float h = hud_scale;
            // Enlargement is limited to what the widened screen can hold, without falling below 1.
            // With W = 640, a margin of 106 and a HUD 560 wide, the divisor is 624 and the limit
            // 852 / 624, about 1.37. Factors below 1 apply unchanged.
            if (hud_scale > 1.0f)
                h = std::max(
                    1.0f, std::min(hud_scale, (W + 2 * margin) / std::max(hud_box.x1 - hud_box.x0, W - 16)));
            for (std::size_t i = 0; i < n; ++i)
                if (info[i].hud)
                    for (std::uint64_t k = entries[i].first; k < entries[i].end; ++k)
                        scale_prim(prims[k], W / 2, H, h, h, mark);
        }
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const Group& grp = groups[g];
            if (grp.side == 0 || grp.box.empty()) continue;
            // Anchors at the outer top corner, so the panel grows inward and down while staying at
            // its edge. The group box predates step 8, hence the margin: a left panel at x0 = 10
            // moved by 106 is anchored at -96.
            const float ax = grp.side < 0 ? grp.box.x0 - margin : grp.box.x1 + margin;
            const float ay = grp.box.y0;
            float a = hud_scale;
            // Keeps the lower edge at least 2 pixels above the bottom of the screen: a panel from
            // y 20 to 220 at H = 448 may grow by at most 426 / 200 = 2.13.
            if (hud_scale > 1.0f)
                a = std::max(1.0f, std::min(hud_scale, (H - 2 - grp.box.y0) / (grp.box.y1 - grp.box.y0)));
            for (std::size_t i = 0; i < n; ++i)
                if (info[i].group == static_cast<int>(g) && !info[i].hud && !info[i].world)
                    for (std::uint64_t k = entries[i].first; k < entries[i].end; ++k)
                        scale_prim(prims[k], ax, ay, a, a, mark);
        }
    }

    // 10. Field of view.
    if (fov_scale != 1.0f) {
        for (std::size_t i = 0; i < n; ++i)
            if (info[i].world)
                for (std::uint64_t k = entries[i].first; k < entries[i].end; ++k)
                    scale_prim(prims[k], W / 2, H / 2, fov_scale, fov_scale, false);
        // Goes through the whole layer, not just this pass's entries. Clearing hint keeps the next
        // call from scaling the same primitives again.
        for (LayerPrim& p : prims)
            if (p.hint) {
                scale_prim(p, W / 2, H / 2, fov_scale, fov_scale, true);
                p.hint = 0;
            }
    }
}

}  // namespace mr
