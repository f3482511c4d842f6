// Finding full-screen tile grids in the game frame's 2D list and repeating their outer columns
// into the side columns of the wide view.
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/gs_fields.hpp"
#include "game/gfx/wide_tiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace mr {

namespace {

constexpr std::size_t kMinRun = 8;
constexpr float kSlack = 0.5f;  // how far two edges may lie apart and still be one
constexpr float kMinRowHeight = 4.0f;
constexpr float kMinStep = 4.0f;
constexpr int kMaxPeriodSteps = 4;

struct Box {
    float left, right, top, bottom;
};

struct Cell {
    Box box;
    std::vector<std::size_t> prims;  // indices into the list, in list order
    float width() const { return box.right - box.left; }
};

enum class Edge { right, left };

struct Row {
    float top = 0, bottom = 0;
    std::vector<Cell> cells;
    float step = 0;
    float period = 0;
    Edge edge = Edge::right;
    float height() const { return bottom - top; }
    float edge_of(const Cell& c) const { return edge == Edge::right ? c.box.right : c.box.left; }
};

bool near(float a, float b) { return std::fabs(a - b) <= kSlack; }

// Within the slack of origin plus a whole multiple of step.
bool on_lattice(float value, float origin, float step) {
    const float k = std::round((value - origin) / step);
    return near(value, origin + k * step);
}

// Untextured (or without a texture that can be sampled), not a raster marker, not already placed.
bool is_candidate(const LayerPrim& p) {
    const bool usable_texture =
        (p.prim & kPrimTme) != 0 && (p.texture >= 0 || p.texture == kFrameBufferTexture);
    return p.raster < 0 && p.placed == 0 && !usable_texture;
}

Box box_of(const LayerPrim& p, const GsContext& context) {
    Box b{};
    for (std::size_t i = 0; i < 3; ++i) {
        const float x = static_cast<float>(p.v[i].x) / 16.0f - context.offset_x;
        const float y = static_cast<float>(p.v[i].y) / 16.0f - context.offset_y;
        if (i == 0) {
            b = {x, x, y, y};
            continue;
        }
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
    }
    return b;
}

// The run's rows and cells; none when a primitive's box is thinner than a pixel.
std::optional<std::vector<Row>> grid_of(std::span<const LayerPrim> prims, std::size_t first, std::size_t end,
                                        const GsContext& context) {
    std::vector<Row> rows;
    for (std::size_t i = first; i < end; ++i) {
        const Box b = box_of(prims[i], context);
        if (b.right - b.left < 1.0f || b.bottom - b.top < 1.0f) return std::nullopt;
        Row* row = nullptr;
        for (Row& r : rows)
            if (near(r.top, b.top) && near(r.bottom, b.bottom)) row = &r;
        if (!row) row = &rows.emplace_back(Row{b.top, b.bottom, {}, 0, 0, Edge::right});
        Cell* cell = nullptr;
        for (Cell& c : row->cells)
            if (near(c.box.left, b.left) && near(c.box.right, b.right)) cell = &c;
        if (!cell) cell = &row->cells.emplace_back(Cell{b, {}});
        cell->prims.push_back(i);
    }
    return rows;
}

// The rows, sorted by top, tile the screen's height with one row height.
bool rows_tile_height(std::vector<Row>& rows, float base_height) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.top < b.top; });
    const float h = rows.front().height();
    const float top = rows.front().top;
    if (!(h >= kMinRowHeight) || !(top < h + kSlack) || !(top > -h)) return false;
    if (!(rows.back().bottom > base_height - h - kSlack)) return false;
    for (const Row& r : rows)
        if (!near(r.height(), h) || !on_lattice(r.top, top, h)) return false;
    return true;
}

// The row's horizontal step from one kind of edge; orders the cells by that edge on success.
bool find_step(Row& row, Edge edge, float game) {
    if (row.cells.size() < 2) return false;
    row.edge = edge;
    std::vector<float> edges;
    for (const Cell& c : row.cells) edges.push_back(row.edge_of(c));
    std::sort(edges.begin(), edges.end());
    float step = 0;
    for (std::size_t i = 1; i < edges.size(); ++i) {
        const float gap = edges[i] - edges[i - 1];
        if (gap > kSlack && (step == 0 || gap < step)) step = gap;
    }
    if (!(step >= kMinStep) || !(step <= game / 2)) return false;
    for (float e : edges)
        if (!on_lattice(e, edges.front(), step)) return false;
    row.step = step;
    std::stable_sort(row.cells.begin(), row.cells.end(),
                     [&row](const Cell& a, const Cell& b) { return row.edge_of(a) < row.edge_of(b); });
    return true;
}

// The first cell whose edge lies within the slack of position p.
const Cell* cell_at(const Row& row, float p) {
    for (const Cell& c : row.cells)
        if (near(row.edge_of(c), p)) return &c;
    return nullptr;
}

bool same_look(const Cell& a, const Cell& b, std::span<const LayerPrim> prims) {
    if (!near(a.width(), b.width())) return false;
    const LayerPrim& pa = prims[a.prims.front()];
    const LayerPrim& pb = prims[b.prims.front()];
    for (std::size_t i = 0; i < 3; ++i) {
        const GsVertex& va = pa.v[i];
        const GsVertex& vb = pb.v[i];
        if (va.r != vb.r || va.g != vb.g || va.b != vb.b || va.a != vb.a) return false;
    }
    return true;
}

// The smallest whole number of steps (up to four) after which the row repeats itself.
bool find_period(Row& row, std::span<const LayerPrim> prims) {
    const float first = row.edge_of(row.cells.front());
    const float last = row.edge_of(row.cells.back());
    for (int k = 1; k <= kMaxPeriodSteps; ++k) {
        const float span = static_cast<float>(k) * row.step;
        bool repeats = true;
        for (int m = 0; repeats; ++m) {
            const float p = first + static_cast<float>(m) * row.step;
            if (!(p + span <= last + kSlack)) break;
            const Cell* a = cell_at(row, p);
            const Cell* b = cell_at(row, p + span);
            if (!a && !b) continue;
            repeats = a && b && same_look(*a, *b, prims);
        }
        if (repeats) {
            row.period = span;
            return true;
        }
    }
    return false;
}

bool row_repeats(Row& row, std::span<const LayerPrim> prims, float game) {
    if (!find_step(row, Edge::right, game) && !find_step(row, Edge::left, game)) return false;
    if (!find_period(row, prims)) return false;
    const float first = row.edge_of(row.cells.front());
    const float last = row.edge_of(row.cells.back());
    return first < row.step + row.period + kSlack && last > game - row.period - row.step - kSlack;
}

// Appends copies of the cell's primitives moved by offset pixels.
void append_shifted(std::vector<LayerPrim>& out, const Cell& cell, std::span<const LayerPrim> prims,
                    float offset) {
    const long dx = std::lround(offset * 16.0f);
    for (std::size_t i : cell.prims) {
        LayerPrim copy = prims[i];
        copy.placed = 1;
        for (GsVertex& v : copy.v) v.x = static_cast<std::uint16_t>(static_cast<long>(v.x) + dx);
        out.push_back(copy);
    }
}

// The repeats of the grid's outer columns that still reach into the open range (-side, game + side).
void append_repeats(std::vector<LayerPrim>& out, const std::vector<Row>& rows,
                    std::span<const LayerPrim> prims, float game, float side) {
    for (const Row& row : rows) {
        const float first = row.edge_of(row.cells.front());
        const float last = row.edge_of(row.cells.back());
        for (const Cell& cell : row.cells) {
            const float edge = row.edge_of(cell);
            if (edge < first + row.period - kSlack) {
                for (float offset = -row.period; cell.box.right + offset > -side; offset -= row.period)
                    append_shifted(out, cell, prims, offset);
            }
            if (edge > last - row.period + kSlack) {
                for (float offset = row.period; cell.box.left + offset < game + side; offset += row.period)
                    append_shifted(out, cell, prims, offset);
            }
        }
    }
}

}  // namespace

std::vector<LayerPrim> extend_wide_tiles(const WideViewSizes& view, std::span<const LayerPrim> prims,
                                         const GsContext& context) {
    const float game = static_cast<float>(view.game_width);
    const float side = static_cast<float>(view.side_width);
    const float base_height = static_cast<float>(view.base_height);
    std::vector<LayerPrim> out;
    std::size_t copied = 0;  // the input up to here is in out
    bool extended = false;
    std::size_t i = 0;
    while (i < prims.size()) {
        if (!is_candidate(prims[i])) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < prims.size() && is_candidate(prims[end]) && prims[end].prim == prims[i].prim &&
               prims[end].alpha == prims[i].alpha)
            ++end;
        const std::size_t first = i;
        i = end;
        if (end - first < kMinRun) continue;
        std::optional<std::vector<Row>> rows = grid_of(prims, first, end, context);
        if (!rows || !rows_tile_height(*rows, base_height)) continue;
        bool all_repeat = true;
        for (Row& row : *rows) {
            if (!row_repeats(row, prims, game)) {
                all_repeat = false;
                break;
            }
        }
        if (!all_repeat) continue;
        if (!extended) out.reserve(2 * prims.size());
        extended = true;
        out.insert(out.end(), prims.begin() + static_cast<std::ptrdiff_t>(copied),
                   prims.begin() + static_cast<std::ptrdiff_t>(end));
        for (std::size_t k = out.size() - (end - first); k < out.size(); ++k) out[k].placed = 1;
        copied = end;
        append_repeats(out, *rows, prims, game, side);
    }
    if (extended) out.insert(out.end(), prims.begin() + static_cast<std::ptrdiff_t>(copied), prims.end());
    return out;
}

}  // namespace mr
