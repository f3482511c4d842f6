/*
 * Keeps a sparse image of EE memory, as pages of byte values and written flags, and turns it into
 * load segments for a test's boot ELF. The multi-byte and named setters build on one another and
 * end in put_bytes, which marks what it writes, so a zero that was put differs from a byte never
 * touched. The constructor lays down the starting values through these same setters, and a test's
 * later calls overwrite them. Nothing reaches the ELF until add_to walks the pages by rising
 * address, so data must be put before that call.
 */
#include "tests/support/front_end_data.hpp"

#include "tests/support/le_bytes.hpp"

#include <algorithm>
#include <cstring>

namespace mr::test {

namespace {

// Bytes closer than this join one segment; the gap between them is loaded as zeros.
constexpr std::uint32_t kJoinGap = 256;

}  // namespace

// Picks one of three base orders and derives the Z orders from them. The tables run row by row, so
// the block below block 0 is entry 8 in the 8-wide ct32 layout (block 2) but entry 4 in the 4-wide
// ct16 one (block 1).
std::array<std::uint8_t, 32> gs_block_arrangement(BlockFamily family) {
    // PSMCT32: a page of 8 x 4 blocks. PSMCT16: 4 x 8 blocks; PSMCT16S swaps its middle quarters.
    // The Z formats number the same blocks with bits 3 and 4 flipped (the numbers XOR 24).
    static constexpr std::uint8_t ct32[32] = {0, 1, 4,  5,  16, 17, 20, 21, 2,  3,  6,  7,  18, 19, 22, 23,
                                              8, 9, 12, 13, 24, 25, 28, 29, 10, 11, 14, 15, 26, 27, 30, 31};
    static constexpr std::uint8_t ct16[32] = {0,  2,  8,  10, 1,  3,  9,  11, 4,  6,  12, 14, 5,  7,  13, 15,
                                              16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};
    static constexpr std::uint8_t ct16s[32] = {0, 2, 16, 18, 1, 3, 17, 19, 8,  10, 24, 26, 9,  11, 25, 27,
                                               4, 6, 20, 22, 5, 7, 21, 23, 12, 14, 28, 30, 13, 15, 29, 31};
    // The last branch takes both ct16s and z16s; a family added to the enum would land there too
    // unless it gets its own case.
    const std::uint8_t* base = family == BlockFamily::ct32 || family == BlockFamily::z32   ? ct32
                               : family == BlockFamily::ct16 || family == BlockFamily::z16 ? ct16
                                                                                           : ct16s;
    const bool z = family == BlockFamily::z32 || family == BlockFamily::z16 || family == BlockFamily::z16s;
    std::array<std::uint8_t, 32> out{};
    // For z32, entry 2 is 4 ^ 24 = 28; for ct32 the XOR with 0 leaves it at 4.
    for (int i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(base[i] ^ (z ? 24 : 0));
    return out;
}

FrontEndData::FrontEndData() {
    screen(640, 448);
    // In sixteenths of a pixel: 1728 * 16 = 27648 across and 1824 * 16 = 29184 down, which puts
    // the 640 x 448 screen's centre at 2048, 2048.
    primitive_offsets((2048 - 320) * 16, (2048 - 224) * 16);
    margins(0, 0);
    // The right and bottom edges are inclusive, hence one less than the screen's width and lines.
    scissor(0, 0, 639, 447);
    rect_depth(0.0f);
    zbuffer_format(0);
    global_scale(1.0f, 1.0f);
    for (int q = 0; q < 3; ++q) draw_queue_layer(q, kLayerArrays[q], kLayerCapacities[q]);
    // Eight tables of 32 bytes, back to back. The last two repeat the ct32 and ct16 orders, which
    // also serve PSMT8 and PSMT4.
    const struct {
        std::uint32_t address;
        BlockFamily family;
    } tables[] = {{0x267D48, BlockFamily::ct32},  {0x267D68, BlockFamily::z32},
                  {0x267D88, BlockFamily::ct16},  {0x267DA8, BlockFamily::z16},
                  {0x267DC8, BlockFamily::ct16s}, {0x267DE8, BlockFamily::z16s},
                  {0x267E08, BlockFamily::ct32},  {0x267E28, BlockFamily::ct16}};
    for (const auto& t : tables) {
        const auto a = gs_block_arrangement(t.family);
        put_bytes(t.address, {a.begin(), a.end()});
    }
}

// Creates the page, zeroed and with nothing marked written, on first use. Map nodes don't move, so
// the reference stays valid when other pages are added.
FrontEndData::Page& FrontEndData::page(std::uint32_t address) { return pages_[address >> kPageBits]; }

FrontEndData& FrontEndData::put8(std::uint32_t address, std::uint8_t value) {
    Page& p = page(address);
    p.value[address & (kPageSize - 1)] = value;
    p.written[address & (kPageSize - 1)] = true;
    return *this;
}

// Going through put_bytes rather than storing into one page lets a value straddle a page boundary.
FrontEndData& FrontEndData::put16(std::uint32_t address, std::uint16_t value) {
    std::vector<std::uint8_t> b;
    append_le16(b, value);
    return put_bytes(address, b);
}

FrontEndData& FrontEndData::put32(std::uint32_t address, std::uint32_t value) {
    std::vector<std::uint8_t> b;
    append_le32(b, value);
    return put_bytes(address, b);
}

FrontEndData& FrontEndData::put_float(std::uint32_t address, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return put32(address, bits);
}

// 1.0 has the bits 0x3FF0000000000000, so the word at address is 0 and the one at address + 4 is
// 0x3FF00000.
FrontEndData& FrontEndData::put_double(std::uint32_t address, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put32(address, static_cast<std::uint32_t>(bits));
    return put32(address + 4, static_cast<std::uint32_t>(bits >> 32));
}

// Copies in pieces that each stop at a page end. Ten bytes at 0x1FFC go in as four at offset 0xFFC
// of one page, then six at the start of the next. An empty vector writes nothing and creates no
// page.
FrontEndData& FrontEndData::put_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(done);
        const std::uint32_t offset = at & (kPageSize - 1);
        const std::size_t n = std::min<std::size_t>(bytes.size() - done, kPageSize - offset);
        Page& p = page(at);
        std::memcpy(p.value.data() + offset, bytes.data() + done, n);
        std::fill_n(p.written.begin() + offset, n, true);
        done += n;
    }
    return *this;
}

FrontEndData& FrontEndData::put_string(std::uint32_t address, const std::string& text) {
    std::vector<std::uint8_t> b(text.begin(), text.end());
    b.push_back(0);
    return put_bytes(address, b);
}

FrontEndData& FrontEndData::screen(std::int32_t width, std::int32_t lines) {
    put32(0x3A7FC8, static_cast<std::uint32_t>(width));
    return put32(0x3A7FCC, static_cast<std::uint32_t>(lines));
}

FrontEndData& FrontEndData::margins(std::int32_t x, std::int32_t y) {
    put32(0x3A7FE4, static_cast<std::uint32_t>(x));
    return put32(0x3A7FE8, static_cast<std::uint32_t>(y));
}

FrontEndData& FrontEndData::primitive_offsets(std::int32_t x, std::int32_t y) {
    put32(0x3A7FD8, static_cast<std::uint32_t>(x));
    return put32(0x3A7FDC, static_cast<std::uint32_t>(y));
}

// Each edge is a halfword in a 4-byte slot. The two bytes after it stay unwritten here and reach
// the ELF as zeros when add_to joins the run.
FrontEndData& FrontEndData::scissor(std::uint16_t left, std::uint16_t top, std::uint16_t right,
                                    std::uint16_t bottom) {
    put16(0x3A7FEC, left);
    put16(0x3A7FF0, top);
    put16(0x3A7FF4, right);
    return put16(0x3A7FF8, bottom);
}

FrontEndData& FrontEndData::rect_depth(float depth) { return put_float(0x3A8000, depth); }

FrontEndData& FrontEndData::zbuffer_format(std::int32_t format) {
    return put32(0x3A8018, static_cast<std::uint32_t>(format));
}

FrontEndData& FrontEndData::global_scale(float x, float y) {
    put_float(0x3A8004, x);
    return put_float(0x3A8008, y);
}

// The channel must be 0 or 1: the float arrays hold two entries, so channel 2's level would land
// on 0x3A8200, channel 0's target.
FrontEndData& FrontEndData::fade(int channel, std::uint8_t r, std::uint8_t g, std::uint8_t b, float level) {
    const auto c = static_cast<std::uint32_t>(channel);
    put8(0x3A81E0 + c, r);  // colour bytes, one per channel
    put8(0x3A81E8 + c, g);
    put8(0x3A81F0 + c, b);
    put_float(0x3A81F8 + 4 * c, level);  // level
    put_float(0x3A8200 + 4 * c, level);  // target
    return put16(0x3A8210 + 2 * c, 0);   // frames left
}

// Addresses and capacities sit in two separate tables, with a stride of 4 bytes for the first and
// 2 for the second.
FrontEndData& FrontEndData::draw_queue_layer(int layer, std::uint32_t array, std::int16_t capacity) {
    put32(0x267D38 + 4u * static_cast<std::uint32_t>(layer), array);
    return put16(0x3A80F0 + 2u * static_cast<std::uint32_t>(layer), static_cast<std::uint16_t>(capacity));
}

FrontEndData& FrontEndData::sound_records(const std::vector<SoundEntryFields>& entries) {
    // The qualification is needed: inside the class the plain name finds this member and hides the
    // namespace's builder function.
    return put_bytes(0x26A100, mr::test::sound_records(entries));
}

FrontEndData& FrontEndData::sound_directory(const std::vector<SoundEntryFields>& entries) {
    return put_bytes(0x2C52F0, vcinfo_file(entries));
}

FrontEndData& FrontEndData::sound_words(std::int32_t effects, std::int32_t streams, std::int32_t music,
                                        std::int32_t effect_count) {
    put32(0x3A80D8, static_cast<std::uint32_t>(effects));
    put32(0x3A80DC, static_cast<std::uint32_t>(streams));
    put32(0x3A80E0, static_cast<std::uint32_t>(music));
    return put32(0x2C2BB0, static_cast<std::uint32_t>(effect_count));
}

void FrontEndData::for_each_byte(
    const std::function<void(std::uint32_t address, std::uint8_t value)>& visit) const {
    // The map is ordered by page index and the inner loop by offset, which gives the rising order
    // that add_to relies on.
    for (const auto& [index, p] : pages_) {
        for (std::uint32_t i = 0; i < kPageSize; ++i) {
            if (p.written[i]) visit((index << kPageBits) + i, p.value[i]);
        }
    }
}

// Grows one run of bytes and hands it over as a segment when the next written byte is too far
// away. The data is left unchanged.
void FrontEndData::add_to(BootElfBuilder& elf) const {
    std::vector<std::uint8_t> run;
    std::uint32_t start = 0;
    std::uint32_t next = 0;  // one past the last byte of the run
    for_each_byte([&](std::uint32_t address, std::uint8_t value) {
        // With the last byte at 0x1000, next is 0x1001: a byte at 0x1101 leaves a gap of 256 and
        // still joins, one at 0x1102 starts a new segment. Rising addresses keep the unsigned
        // subtraction from wrapping.
        if (!run.empty() && address - next > kJoinGap) {
            elf.add_load(start, std::move(run));
            // A moved-from vector has unspecified contents, so it is emptied before reuse.
            run.clear();
        }
        if (run.empty()) start = address;
        // Pads the gap with zeros so that the byte's index equals address - start; for a new run
        // the size is 0.
        run.resize(address - start, 0);
        run.push_back(value);
        next = address + 1;
    });
    // The loop hands over a run only when a later byte follows, so the last one is added here.
    if (!run.empty()) elf.add_load(start, std::move(run));
}

}  // namespace mr::test
