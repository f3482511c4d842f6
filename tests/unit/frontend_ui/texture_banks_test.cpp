#include "game/frontend/texture_banks.hpp"

#include "game/frontend/file_members.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/texture_bank.hpp"
#include "game/machine/game_file_error.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/heap_walk.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/texture_bank_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using mr::BootImage;
using mr::test::ad_pair;
using mr::test::dma_tag;
using mr::test::error_text;
using mr::test::FrontEndMachine;
using mr::test::gif_tag;
using mr::test::TibRecord;
using mr::test::TibTransfer;

constexpr std::uint32_t kChain = 0x00600000;
constexpr std::uint32_t kOut = 0x00680000;
const std::string kZeroRows = "texture bank: a transfer with zero rows";

// One transfer of an upload chain, read back from its 128 bytes.
struct Transfer {
    std::uint32_t data, dbp, dbw, psm, dsax, dsay, width, rows, qwc;
};
Transfer read_transfer(const BootImage& b, std::uint32_t at) {
    const std::uint64_t blt = ad_pair(b, at + 32).data, pos = ad_pair(b, at + 48).data,
                        reg = ad_pair(b, at + 64).data;
    return {dma_tag(b, at + 112).addr,
            static_cast<std::uint32_t>(blt >> 32 & 0x3FFF),
            static_cast<std::uint32_t>(blt >> 48 & 0x3F),
            static_cast<std::uint32_t>(blt >> 56 & 0x3F),
            static_cast<std::uint32_t>(pos >> 32 & 0x7FF),
            static_cast<std::uint32_t>(pos >> 48 & 0x7FF),
            static_cast<std::uint32_t>(reg & 0xFFF),
            static_cast<std::uint32_t>(reg >> 32 & 0xFFF),
            dma_tag(b, at + 112).qwc};
}

// Writes a transfer block header (without its data) at the address.
void put_block(BootImage& b, std::uint32_t at, std::uint16_t format, std::uint16_t dbp, std::uint16_t dsax,
               std::uint16_t dsay, std::uint16_t width, std::uint16_t height, std::uint32_t size) {
    b.write16(at, format);
    b.write16(at + 2, dbp);
    b.write16(at + 4, dsax);
    b.write16(at + 6, dsay);
    b.write16(at + 8, width);
    b.write16(at + 10, height);
    b.write32(at + 12, size);
}

// A PSMT8 picture of w x h with a 16 x 16 PSMCT32 CLUT.
TibRecord t8_record(std::uint16_t image_dbp, std::uint16_t clut_dbp, std::uint16_t w, std::uint16_t h) {
    TibRecord r;
    r.psm = 0x13;
    r.clut = mr::test::tib_transfer(0, clut_dbp, 16, 16, 1024, 3);
    r.clut->dsax = 0;
    r.clut->dsay = 0;
    r.image = mr::test::tib_transfer(2, image_dbp, w, h, std::size_t(w) * h, 1);
    return r;
}

// A 64 x 32 PSMT8 picture with its CLUT, then an 8 x 8 PSMCT32 picture at (8, 16) without one.
std::vector<TibRecord> picture_and_plain() {
    TibRecord plain;
    plain.psm = 0;
    plain.image = mr::test::tib_transfer(1, 0x40, 8, 8, 256);
    plain.image->dsax = 8;
    plain.image->dsay = 16;
    return {t8_record(0x300, 0x20, 64, 32), plain};
}

std::vector<std::uint32_t> place(BootImage& b, std::uint32_t at, const std::vector<TibRecord>& records) {
    std::vector<std::uint32_t> offsets;
    const auto bytes = mr::test::build_texture_bank(records, &offsets);
    mr::test::put_bytes(b, at, bytes);
    for (auto& o : offsets) o += at;
    return offsets;
}

TEST(TextureBanks, ImagesAreCutIntoEvenRowsOfAtMost0x7FFF0Bytes) {
    struct Case {
        const char* name;
        std::uint32_t psm;
        std::uint16_t width, height;
        std::uint32_t size;
        std::vector<std::uint32_t> rows;  // of the transfers written
        std::string error;
    };
    const Case cases[] = {
        {"256 x 256 PSMT8 in one transfer", 0x13, 256, 256, 65536, {256}, ""},
        {"1024 x 512 PSMCT32 in five", 0x00, 1024, 512, 2u << 20, {126, 126, 126, 126, 8}, ""},
        {"4000 x 1000 PSMT4 in four", 0x14, 4000, 1000, 2000000, {262, 262, 262, 214}, ""},
        {"an image without data in one", 0x13, 64, 64, 0, {64}, ""},
        {"height 15 ends on a zero-row transfer", 0x13, 16, 15, 240, {14, 0}, kZeroRows},
        {"width 0 with little data", 0x13, 0, 8, 64, {8, 0}, kZeroRows},
        {"width 0 with much data", 0x00, 0, 8, 0x80000, {0}, kZeroRows},
        {"a format of no size", 0x07, 64, 64, 4096, {64, 0}, kZeroRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontEndMachine m;
        BootImage& b = *m.boot;
        // The high bits of width and height (log2 of the texture size) are not part of them.
        put_block(b, kChain, 0xC4, 0x3FFF, 3, 5, 0x7000 | c.width, 0xA000 | c.height, c.size);
        const std::uint32_t n = static_cast<std::uint32_t>(c.rows.size());
        std::uint32_t end = 0;
        const std::string text = error_text<std::runtime_error>(
            [&] { end = mr::image_upload_packets(b, kOut, kChain, 0x1180, c.psm); });
        EXPECT_EQ(text, c.error.empty() ? "<no error>" : c.error);
        EXPECT_EQ(error_text<std::runtime_error>(
                      [&] { EXPECT_EQ(mr::image_upload_size(b, kChain, c.psm), 128 * n); }),
                  c.error.empty() ? "<no error>" : c.error);
        if (c.error.empty()) {
            EXPECT_EQ(end, kOut + 128 * n);
        }
        const float bpp = mr::psm_bytes_per_pixel(c.psm);
        std::uint32_t y = 5, data = kChain + 16;
        for (std::uint32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const Transfer t = read_transfer(b, kOut + 128 * i);
            EXPECT_EQ(t.rows, c.rows[i]);
            EXPECT_EQ(t.width, c.width);
            EXPECT_EQ(t.dsay, y);
            EXPECT_EQ(t.dsax, 3u);
            EXPECT_EQ(t.data, data);
            EXPECT_EQ(t.dbp, 0x1180u);
            EXPECT_EQ(t.dbw, 4u);
            EXPECT_EQ(t.psm, c.psm & 0x3F);
            y += c.rows[i];
            data += static_cast<std::uint32_t>(c.rows[i] * c.width * bpp);
        }
    }
}

// Each CLUT goes to the GS as its block says: in its own pixel format (a 32-bit or a 16-bit
// palette) and at its own place (DSAX, DSAY). Run by the 2D layer, the chain leaves GS memory as
// the bank parser's upload does.
TEST(TextureBanks, UploadChainHoldsEachCLUTAndImageThenTheFlush) {
    struct Case {
        const char* name;
        std::uint16_t psm, dsax, dsay;  // of the first bank's CLUT
    };
    const Case cases[] = {{"a 32-bit CLUT at (0, 0)", 0, 0, 0}, {"a 16-bit CLUT at (8, 2)", 2, 8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mr::test::FrontEndGame m;
        BootImage& b = m.boot();
        std::vector<TibRecord> records = picture_and_plain();
        const std::uint32_t clut_bytes = c.psm == 0 ? 1024 : 512;
        records[0].clut = mr::test::tib_transfer(c.psm, 0x20, 16, 16, clut_bytes, 3);
        records[0].clut->dsax = c.dsax;
        records[0].clut->dsay = c.dsay;
        const auto at = place(b, kChain, records);

        const std::uint32_t base = 0x1000;
        ASSERT_EQ(mr::bank_upload_size(b, kChain), 3u * 128 + 64);
        std::vector<std::uint8_t> sentinel(64, 0x5A);
        mr::test::put_bytes(b, kOut + 448, sentinel);
        EXPECT_EQ(mr::bank_build_upload(b, kOut, kChain, base, 448), kOut + 448);

        const std::uint32_t clut0 = at[0] + 16, image0 = clut0 + 16 + clut_bytes;
        const Transfer want[] = {
            {clut0 + 16, base + 0x20, 16, c.psm, c.dsax, c.dsay, 16, 16, clut_bytes / 16},
            {image0 + 16, base + 0x300, 2, 0x13, 0, 0, 64, 32, 128},
            {at[1] + 32, base + 0x40, 1, 0, 8, 16, 8, 8, 16},
        };
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const Transfer t = read_transfer(b, kOut + 128 * i);
            EXPECT_EQ(t.data, want[i].data);
            EXPECT_EQ(t.dbp, want[i].dbp);
            EXPECT_EQ(t.dbw, want[i].dbw);
            EXPECT_EQ(t.psm, want[i].psm);
            EXPECT_EQ(t.dsax, want[i].dsax);
            EXPECT_EQ(t.dsay, want[i].dsay);
            EXPECT_EQ(t.width, want[i].width);
            EXPECT_EQ(t.rows, want[i].rows);
            EXPECT_EQ(t.qwc, want[i].qwc);
        }
        EXPECT_EQ(ad_pair(b, kOut + 384 + 32).reg, 0x3Fu);
        EXPECT_EQ(dma_tag(b, kOut + 384 + 48).id, 0x60u);
        EXPECT_EQ(mr::test::ee_bytes(b, kOut + 448, 64), sentinel);

        m.fe().draw_queue_add(kOut, 2, 1, 0x8000);
        mr::Gs2dLayer layer{mr::GsMemory{}};
        layer.build_frame(*m.game);
        mr::GsMemory gs;
        mr::TextureBank(mr::test::build_texture_bank(records)).upload(gs, base, base);
        EXPECT_TRUE(std::equal(gs.bytes().begin(), gs.bytes().end(), layer.gs.bytes().begin()));
    }
}

// A chain ends before its first bank without the magic: size and build agree on the banks before
// it and the flush, and nothing is written past the sized block.
TEST(TextureBanks, SizeAndBuildAgreeOnABadLaterBank) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    TibRecord bad = t8_record(0, 0, 16, 16);
    bad.magic = 0x1234;
    place(b, kChain, {t8_record(0x300, 0x20, 64, 32), t8_record(0x400, 0x28, 32, 32), bad});
    const std::uint32_t size = mr::bank_upload_size(b, kChain);
    EXPECT_EQ(size, 4u * 128 + 64);
    std::vector<std::uint8_t> sentinel(256, 0x5A);
    mr::test::put_bytes(b, kOut + size, sentinel);
    EXPECT_EQ(mr::bank_build_upload(b, kOut, kChain, 0, size), kOut + size);
    EXPECT_EQ(ad_pair(b, kOut + size - 32).reg, 0x3Fu);  // the flush closes the chain
    EXPECT_EQ(mr::test::ee_bytes(b, kOut + size, 256), sentinel);

    // Without the magic in the first bank there is no chain: size 0, nothing written.
    std::vector<std::uint8_t> first(512, 0x5A);
    mr::test::put_bytes(b, kOut, first);
    b.write16(kChain + 2, 0xBEC2);
    EXPECT_EQ(mr::bank_upload_size(b, kChain), 0u);
    EXPECT_EQ(mr::bank_build_upload(b, kOut, kChain, 0, 0), 0u);
    EXPECT_EQ(mr::test::ee_bytes(b, kOut, 512), first);
}

// The build writes only into the room it is given: an upload that would pass its end (a chain
// lying in its own packets' block reads back what they wrote, and can ask for more than was sized)
// is refused before the packet that would cross it, and nothing past the room changes.
TEST(TextureBanks, BuildStaysInsideItsRoom) {
    const std::uint32_t size = 4u * 128 + 64;  // two CLUTs, two image transfers, the flush
    const struct {
        std::uint32_t room;
        bool refused;
    } rows[] = {{size, false}, {size + 100, false}, {size - 1, true}, {size - 64, true}, {300, true}, {0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.room);
        FrontEndMachine m;
        BootImage& b = *m.boot;
        place(b, kChain, {t8_record(0x300, 0x20, 64, 32), t8_record(0x400, 0x28, 32, 32)});
        ASSERT_EQ(mr::bank_upload_size(b, kChain), size);
        const std::vector<std::uint8_t> sentinel(1024, 0x5A);
        mr::test::put_bytes(b, kOut, sentinel);
        if (row.refused) {
            EXPECT_EQ(error_text<std::runtime_error>([&] { mr::bank_build_upload(b, kOut, kChain, 0, row.room); }),
                      "texture bank at 0x00600000: its upload outgrows the " + std::to_string(row.room) +
                          " bytes made for it");
            EXPECT_EQ(mr::test::ee_bytes(b, kOut + row.room, 1024 - row.room),
                      std::vector<std::uint8_t>(1024 - row.room, 0x5A));
        } else {
            EXPECT_EQ(mr::bank_build_upload(b, kOut, kChain, 0, row.room), kOut + size);
            EXPECT_EQ(mr::test::ee_bytes(b, kOut + size, 1024 - size), std::vector<std::uint8_t>(1024 - size, 0x5A));
        }
    }
}

TEST(TextureBanks, ChainsThatLoopAreRefused) {
    using Walk = std::function<void(BootImage&)>;
    const struct {
        const char* name;
        Walk walk;
    } walks[] = {
        {"count", [](BootImage& b) { mr::bank_chain_count(b, kChain); }},
        {"size", [](BootImage& b) { mr::bank_upload_size(b, kChain); }},
        {"build", [](BootImage& b) { mr::bank_build_upload(b, kOut, kChain, 0, 0x10000); }},
        {"rebase", [](BootImage& b) { mr::bank_rebase(b, kChain, 1, 1, 1); }},
        {"upload", [](BootImage& b) { mr::bank_upload(b, kChain, 0); }},
    };
    // Back to the first bank; to the second bank itself through the EE address's 25 bits (an
    // offset of 0x50000000 lands on the same byte).
    for (const bool wrap : {false, true}) {
        for (const auto& w : walks) {
            SCOPED_TRACE(testing::Message() << w.name << (wrap ? ", wrapping" : ""));
            FrontEndMachine m;
            BootImage& b = *m.boot;
            TibRecord a, c;
            a.psm = c.psm = 0x13;
            const auto at = place(b, kChain, {a, c});
            b.write32(at[1] + 12, wrap ? 0x50000000u : kChain - at[1]);
            EXPECT_EQ(error_text<std::runtime_error>([&] { w.walk(b); }),
                      "texture bank chain at 0x00600000 does not end");
        }
    }
}

TEST(TextureBanks, ALoopIsRefusedOnceTheWalkHasComeRound) {
    // Three banks, the last leading back to the first. A walk that went on until EE RAM's room for
    // banks is used up (2 million steps) would move each bank's image hundreds of thousands of
    // blocks on; refused once the walk has come round, each bank is moved at most three times.
    FrontEndMachine m;
    BootImage& b = *m.boot;
    const auto at = place(b, kChain, {t8_record(0x100, 0x20, 16, 16), t8_record(0x200, 0x28, 16, 16),
                                      t8_record(0x300, 0x30, 16, 16)});
    b.write32(at[2] + 12, kChain - at[2]);
    const auto image_dbp = [&](std::uint32_t bank) {
        return static_cast<std::int32_t>(b.read16(bank + b.read32(bank + 8) + 2) & 0x3FFFu);
    };
    EXPECT_EQ(error_text<std::runtime_error>([&] { mr::bank_rebase(b, kChain, 1, 1, 0); }),
              "texture bank chain at 0x00600000 does not end");
    for (std::size_t k = 0; k < 3; ++k) {
        const std::int32_t moved = image_dbp(at[k]) - 0x100 * static_cast<std::int32_t>(k + 1);
        EXPECT_GE(moved, 1) << k;
        EXPECT_LE(moved, 3) << k;
    }
}

TEST(TextureBanks, ChainWalks) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    const auto one = place(b, kChain, {t8_record(0, 0, 16, 16)});
    EXPECT_EQ(mr::bank_chain_count(b, kChain), 1);
    EXPECT_EQ(mr::bank_chain_nth(b, kChain, 0), kChain);
    EXPECT_EQ(mr::bank_chain_nth(b, kChain, -2), kChain);
    TibRecord bad = t8_record(0, 0, 16, 16);
    bad.magic = 0;
    const auto three = place(b, kOut, {t8_record(0, 0, 16, 16), bad, t8_record(0, 0, 8, 8)});
    EXPECT_EQ(mr::bank_chain_count(b, kOut), 3);  // the count does not look at the magic
    EXPECT_EQ(mr::bank_chain_nth(b, kOut, 2), three[2]);
    EXPECT_EQ(mr::bank_chain_nth(b, kOut, 1), three[1]);
}

TEST(TextureBanks, UploadPutsTheTexelsWhereTheParserPutsThem) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    const std::vector<TibRecord> records = picture_and_plain();
    place(b, kChain, records);
    const std::uint32_t in_use = mr::test::heap_in_use(b);

    mr::bank_upload(b, kChain, 0x800);
    mr::GsMemory want;
    mr::TextureBank(mr::test::build_texture_bank(records)).upload(want, 0x800, 0x800);
    EXPECT_TRUE(b.gs_memory.bytes().size() == want.bytes().size() &&
                std::equal(want.bytes().begin(), want.bytes().end(), b.gs_memory.bytes().begin()));
    EXPECT_EQ(b.gs_upload_count, 1);
    EXPECT_EQ(mr::test::heap_in_use(b), in_use);  // the temporary packets are freed

    mr::bank_upload(b, kChain, 0x800);
    EXPECT_EQ(b.gs_upload_count, 2);  // one count per call
}

TEST(TextureBanks, UploadOfANonBankNamesTheAddress) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    const std::uint32_t in_use = mr::test::heap_in_use(b);
    EXPECT_EQ(error_text<std::runtime_error>([&] { mr::bank_upload(b, 0x20612340, 0); }),
              "bank_upload: not a texture bank at 0x20612340");
    EXPECT_EQ(mr::test::heap_in_use(b), in_use + 1);  // the empty temporary block was allocated first
    EXPECT_EQ(b.gs_upload_count, 0);

    // The parser's own errors pass through: the next bank lies inside the first one's CLUT data.
    TibRecord r = t8_record(0, 0, 16, 16);
    r.next_field = 32;
    place(b, kChain, {r});
    EXPECT_EQ(error_text<std::runtime_error>([&] { mr::bank_upload(b, kChain, 0); }),
              "texture bank: record without the 0xBEC3 magic");

    // Banks that claim more bytes than EE memory holds are refused as an access past the image.
    r.next_field.reset();
    place(b, kChain, {r});
    b.write32(kChain + 16 + 12, 0xFFFFFF00);  // the CLUT's data size
    EXPECT_THROW(mr::bank_upload(b, kChain, 0), std::out_of_range);
}

TEST(TextureBanks, ClutMoveAndCopy) {
    struct Case {
        std::int32_t position, entry;
        std::vector<std::uint32_t> order;  // which old entry each place holds
    };
    const Case cases[] = {
        {1, 5, {0, 5, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {3, 1, {0, 1, 2, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {-3, 20, {15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {7, 7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        FrontEndMachine m;
        BootImage& b = *m.boot;
        place(b, kChain, {t8_record(0, 0, 16, 16)});
        const std::uint32_t clut = kChain + 16 + 16;
        for (std::uint32_t i = 0; i < 16; ++i) b.write32(clut + 4 * i, 0xC0DE0000 + i);
        b.write32(clut + 64, 0x12345678);
        m.fe().bank_clut_move(kChain, c.position, c.entry);
        for (std::uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(b.read32(clut + 4 * i), 0xC0DE0000 + c.order[i]) << i;
        EXPECT_EQ(b.read32(clut + 64), 0x12345678u);  // entry 16 is not the CLUT's

        m.fe().bank_clut_copy(kChain, kOut);
        EXPECT_EQ(mr::test::ee_bytes(b, kOut, 64), mr::test::ee_bytes(b, clut, 64));
    }
}

TEST(TextureBanks, RebaseMovesDestinationsWithin14Bits) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    TibRecord plain;
    plain.psm = 0;
    plain.image = mr::test::tib_transfer(1, 0x20, 8, 8, 256);
    TibRecord bad = t8_record(0x30, 0x31, 16, 16);
    bad.magic = 0;
    const auto at = place(b, kChain, {t8_record(0x8000 | 0x3FF0, 0x4000 | 0x100, 16, 16), plain, bad});
    const std::uint32_t clut0 = at[0] + 16, image0 = clut0 + 16 + 1024, image1 = at[1] + 16;

    mr::bank_rebase(b, kChain, 2, 0x10, 0x8);
    EXPECT_EQ(b.read16(image0 + 2), 0x8000 | 0x0010);  // 0x3FF0 + 0x20 keeps 14 bits, bit 15 stays
    EXPECT_EQ(b.read16(clut0 + 2), 0x4000 | 0x110);
    EXPECT_EQ(b.read16(image1 + 2), 0x40);
    EXPECT_EQ(b.read16(at[1] + 2), 0xBEC3);     // a bank without CLUT keeps its own header
    EXPECT_EQ(b.read16(at[2] + 16 + 2), 0x31);  // the bank without the magic ends the chain
    EXPECT_EQ(b.read16(at[2] + 16 + 16 + 1024 + 2), 0x30);

    mr::bank_rebase(b, kChain, 1, -0x50, 0);
    EXPECT_EQ(b.read16(image0 + 2), 0x8000 | 0x3FC0);
    EXPECT_EQ(b.read16(clut0 + 2), 0x4000 | 0x110);
}

TEST(TextureBanks, HandlesOwnTheirUploadChainAndLoadedFiles) {
    TibRecord r = t8_record(0x100, 0x10, 32, 32);
    const auto file = mr::test::build_texture_bank({r});
    mr::test::CdaArchiveBuilder archive;
    archive.add("usr/ovo/dat/ui.tib", file);
    FrontEndMachine m(mr::test::FrontEndData(), archive);
    BootImage& b = *m.boot;
    place(b, kChain, {r});

    const auto image = b.ee_ram;
    mr::bank_handle_free(b, 0);
    EXPECT_TRUE(b.ee_ram == image);
    const std::uint32_t in_use = mr::test::heap_in_use(b);
    const std::uint32_t h = mr::bank_handle_new(b, kChain, 0x2000);
    EXPECT_EQ(mr::test::heap_tag(b, h), 11);
    EXPECT_EQ(b.read32(h), kChain);
    EXPECT_EQ(b.read8(h + 8), 0);
    const std::uint32_t up = b.read32(h + 4);
    EXPECT_EQ(mr::test::heap_tag(b, up), 11);
    EXPECT_EQ(mr::test::heap_size(b, up), 320u);
    mr::bank_build_upload(b, kOut, kChain, 0x2000, 320);
    EXPECT_EQ(mr::test::ee_bytes(b, up, 320), mr::test::ee_bytes(b, kOut, 320));

    const auto fe = m.fe();
    fe.draw_queue_add(up, 2, 1, 0x8000);
    const auto chain_bytes = mr::test::ee_bytes(b, kChain, static_cast<std::uint32_t>(file.size()));
    mr::bank_handle_free(b, h);
    EXPECT_EQ(b.read32(mr::test::FrontEndData::kLayerArrays[1]), 0u);  // off the draw queue
    EXPECT_EQ(mr::test::heap_in_use(b), in_use);
    EXPECT_EQ(mr::test::ee_bytes(b, kChain, static_cast<std::uint32_t>(file.size())), chain_bytes);

    const std::uint32_t loaded = mr::bank_handle_load(b, "usr/ovo/dat/ui.tib", 0x2000);
    EXPECT_EQ(b.read8(loaded + 8), 1);
    const std::uint32_t bank = b.read32(loaded);
    EXPECT_EQ(mr::test::heap_tag(b, bank), 3);
    EXPECT_EQ(mr::test::ee_bytes(b, bank, static_cast<std::uint32_t>(file.size())), file);
    EXPECT_EQ(read_transfer(b, b.read32(loaded + 4) + 128).data, bank + 16 + 16 + 1024 + 16);
    mr::bank_handle_free(b, loaded);
    EXPECT_EQ(mr::test::heap_in_use(b), in_use);  // the file went with the handle
}

// A bank file of the archive whose banks send the palette routines or the GS transfers past the
// file: the palette cycling of the screens rewrites 64 bytes at a bank + 16 + its CLUT offset, and
// the upload chain's transfers are read by the 2D layer every time they are queued, so either would
// reach the heap blocks after the file. The file is refused when it is taken as a chain (and its
// upload built), or when it is uploaded at once, with the file named; the heap still walks.
TEST(TextureBanks, AFileHoldsItsPalettesAndTheBytesItsTransfersRead) {
    const std::string kName = "usr/ovo/dat/damaged.tib";
    const auto plain = [](std::uint16_t psm, std::uint16_t w, std::uint16_t h, std::size_t bytes) {
        TibRecord r;
        r.psm = psm;
        r.image = mr::test::tib_transfer(1, 0, w, h, bytes);
        return r;
    };
    const auto clut_only = [](std::uint16_t w, std::uint16_t h, std::size_t bytes) {
        TibRecord r;
        r.psm = 0x14;
        r.clut = mr::test::tib_transfer(0, 0, w, h, bytes);
        return r;
    };
    struct Case {
        const char* what;
        std::vector<TibRecord> records;
        std::function<void(std::vector<std::uint8_t>&)> damage;  // over the built file
        bool at_once;         // uploaded at once (bank_upload) rather than taken as a chain
        std::string refusal;  // how the text begins; empty: accepted
    };
    const Case cases[] = {
        // A bank without the magic has no palette the palette routines turn (bank_has_clut).
        {"a bank without the magic whose CLUT offset points before the file",
         {plain(0, 8, 8, 256), plain(0, 8, 8, 256)},
         [](std::vector<std::uint8_t>& f) {
             mr::test::put_le16(f, 288 + 2, 0);
             mr::test::put_le32(f, 288 + 4, 0xFFF00000u);
         },
         false, ""},
        {"a CLUT block that is the file's last 16 bytes, of data size 0", {clut_only(8, 2, 0)}, {}, false,
         "texture bank palette at offset 32 (64 bytes)"},
        {"the last bank without a CLUT, 32 bytes of pixels after its header", {plain(0x14, 8, 8, 32)}, {}, false, ""},
        {"a 16-bit CLUT of 32 bytes at the file's end: the 64 bytes turned run past it", {clut_only(8, 2, 32)}, {},
         false, "texture bank palette at offset 32 (64 bytes)"},
        {"the last bank without a CLUT, 48 bytes of pixels after its header", {plain(0, 6, 2, 48)}, {}, false, ""},
        {"a CLUT of 64 bytes at the file's end", {clut_only(8, 2, 64)}, {}, false, ""},
        {"an image whose rows run past its data and the file", {plain(0, 8, 64, 256)}, {}, false,
         "texture transfer rows at offset 32 (2048 bytes)"},
        {"a CLUT whose width and height run past the file", {clut_only(16, 16, 64)}, {}, false,
         "texture transfer rows at offset 32 (1024 bytes)"},
        {"a CLUT whose data size runs past the file, uploaded at once", {clut_only(8, 2, 64)},
         [](std::vector<std::uint8_t>& f) { mr::test::put_le32(f, 16 + 12, 4096); }, true,
         "texture bank chain at offset 0 (4128 bytes)"},
        {"a whole bank uploaded at once", {plain(0, 8, 8, 256)}, {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> file = mr::test::build_texture_bank(c.records);
        if (c.damage) c.damage(file);
        mr::test::CdaArchiveBuilder archive;
        archive.add(kName, file);
        FrontEndMachine m(mr::test::FrontEndData(), archive);
        BootImage& b = *m.boot;
        const std::uint32_t loaded = b.load_asset(kName);
        const std::string text = error_text<mr::GameFileError>([&] {
            if (c.at_once) {
                mr::bank_upload(b, loaded, 0);
            } else {
                mr::bank_handle_free(b, mr::bank_handle_new(b, mr::file_as_bank_chain(b, loaded), 0));
            }
        });
        if (c.refusal.empty()) {
            EXPECT_EQ(text, "<no error>");
        } else {
            EXPECT_EQ(text.rfind(c.refusal, 0), 0u) << text;
            EXPECT_NE(text.find(" lies outside " + mr::archive_file_label(kName)), std::string::npos) << text;
        }
        EXPECT_EQ(mr::test::heap_walk_fault(b), "");
    }
}

}  // namespace
