// The OPTIONS screen's records pages in the front end: up to three lists of the player's results
// (the first round's missions, the second round's, the available programs) copied into a buffer
// from the game heap on opening, six rows visible, up and down scroll a row, left and right slide
// between the pages, triangle leaves and gives the buffer back.
#include "game/frontend/game.hpp"
#include "game/frontend/options_screen.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_options.hpp"
#include "game/machine/frame_words.hpp"

#include <algorithm>
#include <stdexcept>

namespace mr::options_fe {

namespace {

namespace uo = ui_options;
constexpr std::uint16_t kRecordsPriority = kDrawPriorityNormal;
constexpr std::uint8_t kRecordsTag = 160;

constexpr std::uint32_t kSlideX = 0x3A8E56, kSlidePhase = 0x3A8E58;    // s16, u16
constexpr std::uint32_t kScrollY = 0x3A8E5A, kScrollStarted = 0x3A8E5C;  // s16, u16
constexpr std::uint32_t kRecordsPulseLevel = 0x3A8E74, kRecordsPulseStep = 0x3A8E75;   // u8, s8

// Headers: four inline strings, the first at x 236, the others at the x floats; their size.
constexpr std::uint32_t kHeaders[4] = {0x3A8E38, 0x3A8E40, 0x3A8E48, 0x3A8E50};
constexpr std::uint32_t kHeaderX = 0x3A7D38;  // three floats
constexpr std::uint32_t kHeaderSize = 0x3A7D34, kRowSize = 0x3A7D44, kGroupMissingSize = 0x3A7D48,
                        kGroupSize = 0x3A7D4C;
// Per list {u32 label prefix, RGB, pad, s16 label x, pad}; per status {u32 string, RGB, pad}.
constexpr std::uint32_t kListStyles = 0x344618, kStatusStyles = 0x344640;
constexpr std::uint32_t kEntryFormat = 0x3A8E60, kValueFormat = 0x3A8E70, kGroupFormat = 0x3A1FB8;
constexpr std::uint32_t kValueMissing = 0x3A8E68, kGroupMissing = 0x3A1FA8;

std::uint32_t records_text(const FrontEnd& fe) { return fe.ee.read32(fe.ee.read32(kOptionsObjectsWord) + kTextObject); }
std::uint32_t records_set(const FrontEnd& fe) { return fe.ee.read32(fe.ee.read32(kOptionsObjectsWord)); }
std::int32_t records_s16(const FrontEnd& fe, std::uint32_t at) { return static_cast<std::int16_t>(fe.ee.read16(at)); }
std::uint32_t records_list_at(const FrontEnd& fe, std::uint32_t l) {
    return fe.ee.read32(uo::kRecordsBufferWord) + uo::kRecordsListBytes * l;
}

void queue_records_setup(const FrontEnd& fe) {
    fe.draw_queue_add(fe.ee.read32(fe.ee.read32(kRecordsPageWord)), kDrawPackets, 1, kRecordsPriority);
}

void records_arrow(const FrontEnd& fe, std::int32_t sprite, std::int32_t x, std::int32_t y, std::uint8_t alpha) {
    fe.sprite_rgba(records_set(fe), sprite, 128, 128, 128, alpha);
    options_sprite_at(fe, sprite, x, y);
}

void records_print(const FrontEnd& fe, std::uint32_t string, std::uint8_t r, std::uint8_t g, std::uint8_t b, float x, float y,
           float size) {
    const std::uint32_t t = records_text(fe);
    if (t == 0) return;
    fe.text_colour(t, r, g, b);
    fe.text_print(x, y, size, t, string, 0, 0);
}

}  // namespace

std::uint32_t alloc_records_buffer(const FrontEnd& fe) {
    try {
        return fe.boot->alloc(uo::kRecordsBufferBytes, 16, kRecordsTag);
    } catch (const std::runtime_error&) {
        return 0;  // heap exhausted
    }
}

void build_records_lists(const FrontEnd& fe) {
    EeView m = fe.ee;
    uo::build_records_lists(m, fe.ee.read32(uo::kRecordsBufferWord));
}

void draw_records_separators(const FrontEnd& fe, std::int32_t x, std::int32_t y) {
    const std::uint32_t rec = fe.ee.read32(kRecordsRectsWord);
    const auto z = static_cast<std::uint32_t>(options_depth(fe));
    for (std::int32_t i = 0; i < 6; ++i)
        panel_rect(fe, rec, 16 * (32 + x), 16 * (141 + y + 43 * i), 16 * (607 + x), 16 * (143 + y + 43 * i), z, 128, 128,
                   128, 100);
}

void draw_records_rows(const FrontEnd& fe, std::int32_t l, std::int32_t first, std::int32_t x, std::int32_t y) {
    const auto list = static_cast<std::uint32_t>(l);
    const std::uint32_t e = records_list_at(fe, list);
    const std::int32_t rows = std::clamp(records_s16(fe, e), 0, 6);
    queue_records_setup(fe);
    const std::uint32_t style = kListStyles + 12 * list;
    const float row_size = fe.ee.read_float(kRowSize);
    for (std::int32_t i = 0; i < rows; ++i) {
        const auto u = static_cast<std::uint32_t>(first + i);
        const float yy = static_cast<float>(y + 130 + 43 * i);
        // Label: the list's prefix and the entry number + 1.
        for (std::uint32_t k = 0; k < 32; ++k) fe.ee.write8(kScratch + k, 0);
        std::uint32_t n = 0;
        if (const std::uint32_t prefix = fe.ee.read32(style); prefix != 0)
            for (std::uint8_t c; n < 31 && (c = fe.ee.read8(prefix + n)) != 0; ++n) fe.ee.write8(kScratch + n, c);
        fe.ee_sprintf(kRecordsNumber, kEntryFormat, {static_cast<std::uint32_t>(records_s16(fe, e + uo::kRecordsEntry + 2 * u) + 1)});
        for (std::uint32_t k = 0; n < 31; ++k, ++n) {
            const std::uint8_t c = fe.ee.read8(kRecordsNumber + k);
            fe.ee.write8(kScratch + n, c);
            if (c == 0) break;
        }
        records_print(fe, kScratch, fe.ee.read8(style + 4), fe.ee.read8(style + 5), fe.ee.read8(style + 6),
              static_cast<float>(records_s16(fe, style + 8) + x), yy, row_size);
        // Status.
        const std::uint32_t status = fe.ee.read8(e + uo::kRecordsStatus + u);
        const std::uint32_t st = kStatusStyles + 8 * status;
        records_print(fe, fe.ee.read32(st), fe.ee.read8(st + 4), fe.ee.read8(st + 5), fe.ee.read8(st + 6),
              static_cast<float>(x + 260), yy - 2, 0.5f);
        // First value.
        const std::int32_t value = records_s16(fe, e + uo::kRecordsValues[0] + 2 * u);
        if (status == 0) {
            records_print(fe, kValueMissing, 200, 200, 200, static_cast<float>(x + 327), yy, row_size);
        } else {
            fe.ee_sprintf(kScratch, kValueFormat, {static_cast<std::uint32_t>(value)});
            const std::uint8_t r = value < 0 ? 255 : 200, gb = value < 0 ? 50 : 200;
            records_print(fe, kScratch, r, gb, gb, static_cast<float>(x + 327), yy, row_size);
        }
        // The value group.
        const auto b = static_cast<std::uint32_t>(records_s16(fe, e + uo::kRecordsValues[1] + 2 * u));
        const auto c = static_cast<std::uint32_t>(records_s16(fe, e + uo::kRecordsValues[2] + 2 * u));
        const auto d = static_cast<std::uint32_t>(records_s16(fe, e + uo::kRecordsValues[3] + 2 * u));
        if (b != 0 || c != 0 || d != 0) {
            fe.ee_sprintf(kScratch, kGroupFormat, {b, c, d});
            records_print(fe, kScratch, 200, 200, 200, static_cast<float>(x + 460), yy, fe.ee.read_float(kGroupSize));
        } else {
            records_print(fe, kGroupMissing, 200, 200, 200, static_cast<float>(x + 460), yy, fe.ee.read_float(kGroupMissingSize));
        }
    }
}

std::int32_t draw_records_page(const FrontEnd& fe, std::int32_t busy) {
    const std::uint32_t rec = fe.ee.read32(kRecordsRectsWord);
    const std::int32_t step = static_cast<std::int32_t>(fe.ee.read32(kEeFrameStep));
    const std::int32_t p = fe.ee.read8(uo::kRecordsPage), q = fe.ee.read8(uo::kRecordsTargetPage);
    panel_begin(fe, rec);
    queue_records_setup(fe);
    if (const std::uint32_t t = records_text(fe); t != 0) {
        fe.sprite_set_queue(t + ui_text::kGlyphSet, kRecordsPriority, true);
        fe.ee.write16(t + ui_text::kUsed, 0);
        const float size = fe.ee.read_float(kHeaderSize);
        for (std::uint32_t h = 0; h < 4; ++h)
            records_print(fe, kHeaders[h], 229, 149, 34, h == 0 ? 236.0f : fe.ee.read_float(kHeaderX + 4 * (h - 1)), 85, size);
    }
    const std::int32_t first = fe.ee.read16(uo::kRecordsFirstRow), target = fe.ee.read16(uo::kRecordsTargetRow);
    if (busy != 1) {
        draw_records_separators(fe, 0, 0);
        draw_records_rows(fe, p, first, 0, 0);
    } else if (p == q) {
        if (first != target) {
            const bool up = target < first;
            std::int32_t y = records_s16(fe, kScrollY) + (up ? 8 * step : -8 * step);
            if (fe.ee.read16(kScrollStarted) == 0) {
                fe.ee.write16(kScrollStarted, 1);
                if (!up) y = 43;
            } else if ((!up && y < 0) || (up && y > 43)) {
                fe.ee.write16(uo::kRecordsFirstRow, static_cast<std::uint16_t>(target));
                y = 0;
                fe.ee.write16(kScrollStarted, 0);
                busy = 0;
            }
            fe.ee.write16(kScrollY, static_cast<std::uint16_t>(y));
            draw_records_separators(fe, 0, y);
            draw_records_rows(fe, p, up ? first : target, 0, y);
        }
    } else {
        std::int32_t x = records_s16(fe, kSlideX) + (q > p ? -32 * step : 32 * step);
        if (fe.ee.read16(kSlidePhase) == 0) {
            if ((q > p && x < -640) || (q < p && x > 576)) {
                x = q > p ? 640 : -640;
                fe.ee.write16(kSlidePhase, 1);
            }
            draw_records_separators(fe, x, 0);
            draw_records_rows(fe, p, first, x, 0);
        } else {
            if ((q > p && x < 0) || (q < p && x > 0)) {
                fe.ee.write8(uo::kRecordsPage, static_cast<std::uint8_t>(q));
                x = 0;
                fe.ee.write16(uo::kRecordsTargetRow, 0);
                fe.ee.write16(uo::kRecordsFirstRow, 0);
                fe.ee.write16(kSlidePhase, 0);
                busy = 0;
            }
            draw_records_separators(fe, x, 0);
            draw_records_rows(fe, q, 0, x, 0);
        }
        fe.ee.write16(kSlideX, static_cast<std::uint16_t>(x));
    }
    const auto z = static_cast<std::uint32_t>(options_depth(fe));
    panel_rect(fe, rec, 0, 16 * 98, 16 * 640, 16 * 100, z, 255, 255, 255, 100);
    panel_rect(fe, rec, 0, 16 * 399, 16 * 640, 16 * 401, z, 255, 255, 255, 100);
    panel_end(fe, rec);
    fe.sprite_set_queue(records_set(fe), kRecordsPriority, true);
    options_sprite_at(fe, 47, 575, 400);
    const std::int32_t shown = fe.ee.read8(uo::kRecordsPage);
    if (fe.ee.read8(records_list_at(fe, static_cast<std::uint32_t>(shown)) + uo::kRecordsMark) != 0 &&
        shown == fe.ee.read8(uo::kRecordsTargetPage)) {
        fe.sprite_rgba(records_set(fe), 48, 128, 128, 128, 128);
        options_sprite_at(fe, 48, 300, 400);
    }
    return busy;
}

std::int32_t records_page_turn(const FrontEnd& fe, std::int32_t busy, std::uint8_t alpha) {
    fe.sprite_set_queue(records_set(fe), kRecordsPriority, true);
    if (busy != 0) return busy;
    EeView m = fe.ee;
    const std::int32_t target = uo::records_page_target(
        m, [&](std::int32_t n, std::int32_t x, std::int32_t y) { records_arrow(fe, n, x, y, alpha); });
    if (target < 0) return 0;
    fe.sound_play(uo::kSoundMove);
    fe.ee.write8(uo::kRecordsTargetPage, static_cast<std::uint8_t>(target));
    return 1;
}

std::int32_t records_row_scroll(const FrontEnd& fe, std::int32_t busy, std::uint8_t alpha) {
    EeView m = fe.ee;
    return uo::records_row_step(
        m, busy, alpha, records_list_at(fe, fe.ee.read8(uo::kRecordsPage)),
        [&](std::int32_t n, std::int32_t x, std::int32_t y, std::uint8_t a) { records_arrow(fe, n, x, y, a); },
        [&] { fe.sound_play(uo::kSoundMove); });
}

std::int32_t records_buffer(const FrontEnd& fe, std::int32_t) {
    if (fe.ee.read8(uo::kRecordsStart) != 0) {
        fe.ee.write8(uo::kRecordsStart, 0);
        const std::uint32_t b = alloc_records_buffer(fe);
        fe.ee.write32(uo::kRecordsBufferWord, b);
        if (b == 0) {
            fe.ee.write8(uo::kRecordsStart, 1);
            fe.note_once("FUN_001ed058 records buffer (no run-time block: bare boot)");
            return 1;
        }
        for (std::uint32_t i = 0; i < uo::kRecordsBufferBytes; ++i) fe.ee.write8(b + i, 0);
        build_records_lists(fe);
    }
    if (fe.ee.read8(uo::kRecordsBusy) == 0 && (fe.ee.read16(kPadPressed) & pad_button::kTriangle) != 0) {
        fe.ee.write8(uo::kRecordsStart, 1);
        if (const std::uint32_t b = fe.ee.read32(uo::kRecordsBufferWord); b != 0) fe.boot->heap.free(b);
        fe.ee.write32(uo::kRecordsBufferWord, 0);
        fe.sound_play(uo::kSoundBack);
        return 1;
    }
    queue_records_setup(fe);
    fe.sprite_set_queue(records_set(fe), kRecordsPriority, true);
    options_sprite_at(fe, 29, 105, 32);
    options_sprite_at(fe, 46, 100, 28);
    const std::int32_t d = draw_records_page(fe, fe.ee.read8(uo::kRecordsBusy));
    std::int32_t f = static_cast<std::int8_t>(fe.ee.read8(kRecordsPulseStep));
    std::int32_t g = (fe.ee.read8(kRecordsPulseLevel) + f) & 0xFF;
    if (f >= 1 && g > 128) {
        g = (256 - g) & 0xFF;
        f = -f;
    } else if (f < 0 && g < 10) {
        f = -f;
        g = 20 - g;
    }
    fe.ee.write8(kRecordsPulseLevel, static_cast<std::uint8_t>(g));
    fe.ee.write8(kRecordsPulseStep, static_cast<std::uint8_t>(f));
    const auto alpha = static_cast<std::uint8_t>(g);
    fe.ee.write8(uo::kRecordsBusy, static_cast<std::uint8_t>(records_row_scroll(fe, records_page_turn(fe, d, alpha), alpha)));
    return 0;
}

}  // namespace mr::options_fe
