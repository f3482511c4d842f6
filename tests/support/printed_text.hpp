#pragma once
// The texts a TextObject shows, read back from its glyph sprites: a glyph's atlas cell names its
// character (a..z, 0..9, '.', ':', '-', '/', '[', ']', the space, and '?' for any other). Over
// either memory (anything with the EE accessors read16 and read32).

#include "game/frontend/ui_text.hpp"
#include "game/gfx/ee_draw_state.hpp"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace mr::test {

// Glyphs printed one after another on one line: the line (the glyphs' y in pixels) and their
// characters.
struct PrintedRun {
    std::int32_t y = 0;
    std::string text;
    bool operator==(const PrintedRun&) const = default;
};

inline void PrintTo(const PrintedRun& r, std::ostream* os) { *os << r.y << " \"" << r.text << '"'; }

// The character of glyph number g, in the order the text objects number them.
inline char glyph_character(std::uint32_t g) {
    constexpr std::string_view kCharacters = "abcdefghijklmnopqrstuvwxyz0123456789.:-/?[] ";
    return g < kCharacters.size() ? kCharacters[g] : '?';
}

// The object's used glyphs in the order printed, a new run where the line changes.
template <class M>
std::vector<PrintedRun> printed_runs(M& m, std::uint32_t object) {
    std::vector<PrintedRun> runs;
    const std::uint32_t glyphs = m.read32(object + ui_text::kGlyphArray);
    const std::uint32_t used = m.read16(object + ui_text::kUsed);
    for (std::uint32_t k = 0; k < used; ++k) {
        const std::uint32_t sprite = glyphs + kSpriteSize * k;
        const std::uint32_t g = m.read16(sprite + kSpriteU0) / 512 + 4 * (m.read16(sprite + kSpriteV0) / 512);
        const std::int32_t y = static_cast<std::int16_t>(m.read16(sprite + kSpriteY)) / 16;
        if (runs.empty() || runs.back().y != y) runs.push_back({y, {}});
        runs.back().text.push_back(glyph_character(g));
    }
    return runs;
}

}  // namespace mr::test
