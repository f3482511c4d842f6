#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>

#include "tests/support/error_text.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::GsTriangle;
using mr::Vif1Vu1;
using mr::test::error_text;
using mr::test::GifTag;
using mr::test::qw;

// Places quadwords from `address` on, wrapping at the end of data memory.
void place(Vif1Vu1& vu, std::uint32_t address, const std::vector<mr::test::GifQword>& qwords) {
    for (const auto& q : qwords) vu.data[address++ % 1024] = qw(q);
}

std::vector<GsTriangle> kick(Vif1Vu1& vu, std::uint32_t address, int bone = 0) {
    std::vector<GsTriangle> out;
    Vif1Vu1::xgkick(vu, address, bone, out);
    return out;
}

mr::test::GifQword st(float s, float t, float q) {
    return {mr::test::bits(s), mr::test::bits(t), mr::test::bits(q), 0};
}

TEST(Xgkick, PackedTriangleCarriesEachVertexsValues) {
    Vif1Vu1 vu;
    const GifTag tag{.nloop = 3, .regs = {mr::test::kGifSt, mr::test::kGifRgbaq, mr::test::kGifXyzf2}};
    place(
        vu, 40,
        {tag.qword(), st(0.5f, 0.25f, 1.0f), mr::test::gif_rgbaq(10, 20, 30, 0x180),
         mr::test::gif_xyzf(0x8000, 0x8010, 0x123456, 7), st(1.5f, 1.25f, 2.0f),
         mr::test::gif_rgbaq(11, 21, 31, 41), mr::test::gif_xyzf(0x8100, 0x8110, 5, 8), st(2.5f, 2.25f, 3.0f),
         mr::test::gif_rgbaq(12, 22, 32, 42), mr::test::gif_xyzf(0x8200, 0x8210, 6, 255)});
    const auto out = kick(vu, 40 + 1024, 9);
    ASSERT_EQ(out.size(), 1u);
    const GsTriangle& t = out[0];
    EXPECT_EQ(t.tag_low, tag.qword()[0]);
    EXPECT_EQ(t.tag_high, tag.qword()[1]);
    EXPECT_EQ(t.prim, 0u);
    EXPECT_EQ(t.tex0, 0u);
    EXPECT_EQ(t.bone, 9);
    EXPECT_EQ(t.environment, 0xFF);
    EXPECT_EQ(t.v[0].s, 0.5f);
    EXPECT_EQ(t.v[0].t, 0.25f);
    EXPECT_EQ(t.v[0].q, 1.0f);
    EXPECT_EQ(t.v[0].r, 10);
    EXPECT_EQ(t.v[0].a, 0x80) << "the low byte of each word";
    EXPECT_EQ(t.v[0].x, 0x8000);
    EXPECT_EQ(t.v[0].y, 0x8010);
    EXPECT_EQ(t.v[0].z, 0x123456u);
    EXPECT_EQ(t.v[0].f, 7);
    EXPECT_EQ(t.v[1].s, 1.5f);
    EXPECT_EQ(t.v[1].g, 21);
    EXPECT_EQ(t.v[1].x, 0x8100);
    EXPECT_EQ(t.v[2].q, 3.0f);
    EXPECT_EQ(t.v[2].b, 32);
    EXPECT_EQ(t.v[2].f, 255);
    EXPECT_EQ(vu.stats.triangles, 1u);
}

TEST(Xgkick, StripsAndFans) {
    struct Row {
        std::uint32_t prim;
        std::vector<std::array<int, 3>> triangles;
    };
    for (const Row& row :
         {Row{0x34, {{1, 2, 3}, {2, 3, 4}, {3, 4, 5}}}, Row{0x35, {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}},
          Row{0x33, {{1, 2, 3}}}, Row{0x36, {}}, Row{0x31, {}}}) {
        Vif1Vu1 vu;
        const GifTag tag{.nloop = 5, .pre = true, .prim = row.prim, .regs = {mr::test::kGifXyz2}};
        std::vector<mr::test::GifQword> q = {tag.qword()};
        for (std::uint32_t v = 1; v <= 5; ++v) q.push_back(mr::test::gif_xyz(v, 0, 0x1000000u + v));
        place(vu, 0, q);
        const auto out = kick(vu, 0);
        ASSERT_EQ(out.size(), row.triangles.size()) << std::hex << row.prim;
        for (std::size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[k].prim, row.prim);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(out[k].v[c].x, row.triangles[k][c]) << std::hex << row.prim << " triangle " << k;
                EXPECT_EQ(out[k].v[c].z, 0x1000000u + row.triangles[k][c]) << "XYZ2 keeps all 32 bits";
            }
        }
    }
}

TEST(Xgkick, VerticesThatDrawNothing) {
    // Vertices 1 2 3 (ADC set) | 4 5 6 (XYZF3) | 7 8 9: only the last three draw.
    Vif1Vu1 vu;
    std::vector<mr::test::GifQword> q = {
        GifTag{.nloop = 5, .eop = false, .regs = {mr::test::kGifXyzf2}}.qword()};
    for (std::uint32_t v = 1; v <= 5; ++v) q.push_back(mr::test::gif_xyzf(v, 0, 0, 0, v == 3));
    q.push_back(GifTag{.nloop = 1, .eop = false, .regs = {mr::test::kGifXyzf3}}.qword());
    q.push_back(mr::test::gif_xyzf(6, 0, 0, 0));
    q.push_back(GifTag{.nloop = 3, .regs = {mr::test::kGifXyzf2}}.qword());
    for (std::uint32_t v = 7; v <= 9; ++v) q.push_back(mr::test::gif_xyzf(v, 0, 0, 0));
    place(vu, 0, q);
    const auto out = kick(vu, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].v[0].x, 7);
    EXPECT_EQ(out[0].v[2].x, 9);
}

TEST(Xgkick, RegistersOfTextureAndPrimitive) {
    Vif1Vu1 vu;
    const GifTag tag{.nloop = 1,
                     .regs = {mr::test::kGifAd, mr::test::kGifAd, mr::test::kGifFog, mr::test::kGifTex0_2,
                              mr::test::kGifXyz2, mr::test::kGifXyz2, mr::test::kGifXyz2, mr::test::kGifAd,
                              mr::test::kGifUv}};
    place(vu, 0,
          {tag.qword(),
           mr::test::gif_ad(0xFFFF0035u, 0x00),  // PRIM: fan; the bits above 11 are dropped
           mr::test::gif_ad(0x1122334455667788u, 0x06),
           {0, 0, 0, 0x9A0},
           {0xAABBCCDD, 0x00112233, 0, 0},  // TEX0_2 descriptor
           mr::test::gif_xyz(1, 0, 0),
           mr::test::gif_xyz(2, 0, 0),
           mr::test::gif_xyz(3, 0, 0),
           mr::test::gif_ad(0x99, 0x42),  // another GS register: ignored
           {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}});
    const auto out = kick(vu, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].prim, 0x35u);
    EXPECT_EQ(out[0].tex0, 0x00112233AABBCCDDu);
    EXPECT_EQ(out[0].v[0].f, 0x9A);
}

TEST(Xgkick, RefusesImagePackets) {
    Vif1Vu1 vu;
    place(vu, 0,
          {GifTag{
               .nloop = 1, .eop = false, .regs = {mr::test::kGifXyz2, mr::test::kGifXyz2, mr::test::kGifXyz2}}
               .qword(),
           mr::test::gif_xyz(1, 0, 0), mr::test::gif_xyz(2, 0, 0), mr::test::gif_xyz(3, 0, 0),
           GifTag{.nloop = 1, .flg = 2, .regs = {}}.qword()});
    std::vector<GsTriangle> out;
    EXPECT_EQ(error_text([&] { Vif1Vu1::xgkick(vu, 0, 0, out); }),
              "XGKICK: only PACKED GIF packets are used by model programs");
    EXPECT_EQ(out.size(), 1u) << "triangles of earlier packets stay";
}

TEST(Xgkick, ATagAtTheLastQuadwordContinuesAtTheFirst) {
    Vif1Vu1 vu;
    place(vu, 1023,
          {GifTag{.nloop = 3, .regs = {mr::test::kGifXyz2}}.qword(), mr::test::gif_xyz(1, 0, 0),
           mr::test::gif_xyz(2, 0, 0), mr::test::gif_xyz(3, 0, 0)});
    const auto out = kick(vu, 1023);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].v[2].x, 3);
}

// A packet whose data runs over the end of data memory reads on from quadword 0, and gives what
// the same packet gives where it does not wrap.
TEST(Xgkick, APacketThatWrapsGivesWhatAnUnwrappedOneGives) {
    const GifTag tag{.nloop = 2, .regs = {mr::test::kGifSt, mr::test::kGifRgbaq, mr::test::kGifXyzf2,
                                          mr::test::kGifXyzf2, mr::test::kGifXyzf2}};
    const std::vector<mr::test::GifQword> packet = {
        tag.qword(),
        st(0.5f, 0.25f, 1.0f), mr::test::gif_rgbaq(10, 20, 30, 40), mr::test::gif_xyzf(1, 2, 3, 4),
        mr::test::gif_xyzf(5, 6, 7, 8), mr::test::gif_xyzf(9, 10, 11, 12),
        st(1.5f, 1.25f, 2.0f), mr::test::gif_rgbaq(50, 60, 70, 80), mr::test::gif_xyzf(13, 14, 15, 16),
        mr::test::gif_xyzf(17, 18, 19, 20), mr::test::gif_xyzf(21, 22, 23, 24)};
    Vif1Vu1 plain;
    place(plain, 100, packet);
    const auto expected = kick(plain, 100);
    ASSERT_EQ(expected.size(), 2u);
    for (const std::uint32_t at : {1014u, 1018u, 1023u}) {
        Vif1Vu1 vu;
        place(vu, at, packet);
        const auto out = kick(vu, at);
        ASSERT_EQ(out.size(), 2u) << at;
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_EQ(std::memcmp(&out[k].v, &expected[k].v, sizeof out[k].v), 0) << at << " triangle " << k;
        EXPECT_EQ(out[1].v[2].x, 21) << at;
        EXPECT_EQ(out[1].v[0].r, 50) << at;
    }
}

// A packet is read loop by loop from its register list, visiting only kicks and drawing-state
// registers; one that wraps at the end of data memory is walked quadword by quadword. Both give
// the same triangles for lists that set ST, RGBAQ and fog before, between and after kicks (so
// that a loop's first kick takes what the loop before left), with XYZ, XYZF, the non-drawing
// forms, NOPs, PRIM, TEX0 and A+D between kicks and vertices whose ADC bit is set, starting as
// triangle lists, strips and fans.
TEST(Xgkick, LoopsReadFromTheRegisterListGiveWhatTheQuadwordWalkGives) {
    using namespace mr::test;
    const std::vector<std::vector<std::uint32_t>> lists = {
        {kGifSt, kGifRgbaq, kGifXyzf2},
        {kGifXyzf2, kGifSt, kGifRgbaq},
        {kGifRgbaq, kGifXyz2, kGifFog, kGifXyz2, kGifSt, kGifXyzf2},
        {kGifNop, kGifSt, kGifRgbaq, kGifXyzf2, kGifXyzf3, kGifNop, kGifXyz3, kGifXyz2},
        {kGifSt, kGifXyzf2, kGifSt, kGifXyzf2, kGifRgbaq, kGifXyz2, kGifFog},
        {kGifPrim, kGifSt, kGifRgbaq, kGifXyzf2, kGifXyzf2, kGifXyzf2, kGifXyzf2},
        {kGifXyzf2, kGifTex0_1, kGifRgbaq, kGifXyzf2, kGifAd, kGifXyz2, kGifPrim, kGifXyzf2},
    };
    for (std::size_t list = 0; list < lists.size(); ++list) {
        for (const std::uint32_t prim : {3u, 4u, 5u}) {
            const GifTag tag{.nloop = 5, .pre = true, .prim = prim, .regs = lists[list]};
            std::vector<GifQword> packet = {tag.qword()};
            for (std::uint32_t n = 0; n < tag.nloop * lists[list].size(); ++n)
                packet.push_back({n * 7 + 1, n * 13 + 2, n * 0x1357 + 3, (n * 0x10 + 0x20) | (n % 5 == 4 ? 0x8000 : 0)});
            Vif1Vu1 plain;
            place(plain, 100, packet);
            const auto expected = kick(plain, 100);
            Vif1Vu1 wrapped;
            place(wrapped, 1020, packet);
            const auto out = kick(wrapped, 1020);
            ASSERT_EQ(out.size(), expected.size()) << "list " << list << " prim " << prim;
            EXPECT_FALSE(out.empty()) << "list " << list << " prim " << prim;
            for (std::size_t k = 0; k < out.size(); ++k)
                EXPECT_EQ(std::memcmp(&out[k], &expected[k], sizeof out[k]), 0)
                    << "list " << list << " prim " << prim << " triangle " << k;
            EXPECT_EQ(plain.stats.triangles, wrapped.stats.triangles);
        }
    }
}

// A chain's packets hand the drawing state on (the queued vertices of a strip, fan or list, the
// kind of primitive, ST, RGBAQ and fog) whichever way each is read: a chain read where no packet
// wraps gives what it gives when its first or its last packet wraps at the end of data memory.
// Rows: packets whose loops only kick XYZF2 (with a PRIM in each loop, or setting no ST or RGBAQ
// of their own) before and after packets of other lists; no vertex has ADC set.
TEST(Xgkick, PacketsOfAChainHandOnTheDrawingState) {
    using namespace mr::test;
    struct Row {
        std::vector<GifTag> packets;       // the last has EOP
        std::vector<std::uint32_t> prims;  // the data of the PRIM registers, in order
        std::size_t triangles;
    };
    const std::vector<Row> rows = {
        // A strip over three packets: ST and RGBAQ set in the first, RGBAQ in the second.
        {{GifTag{.nloop = 4, .eop = false, .pre = true, .prim = 0x4C, .regs = {kGifSt, kGifRgbaq, kGifXyzf2}},
          GifTag{.nloop = 3, .eop = false, .regs = {kGifRgbaq, kGifXyzf2}},
          GifTag{.nloop = 2, .regs = {kGifXyzf2}}},
         {},
         7},
        // A list over three packets, left with one and two vertices queued; the last takes the
        // fog of the middle one's last XYZF2.
        {{GifTag{.nloop = 4,
                 .eop = false,
                 .pre = true,
                 .prim = 0x33,
                 .regs = {kGifXyz2, kGifFog, kGifSt, kGifRgbaq}},
          GifTag{.nloop = 4, .eop = false, .regs = {kGifXyzf2}},
          GifTag{.nloop = 3, .regs = {kGifRgbaq, kGifXyz2}}},
         {},
         3},
        // A strip, a list and a fan from the PRIM of each loop; the fan goes on in the next packets.
        {{GifTag{.nloop = 3,
                 .eop = false,
                 .regs = {kGifPrim, kGifRgbaq, kGifXyzf2, kGifXyzf2, kGifXyzf2, kGifXyzf2}},
          GifTag{.nloop = 3, .eop = false, .regs = {kGifSt, kGifXyzf2}},
          GifTag{.nloop = 2, .regs = {kGifXyz2}}},
         {0x74, 0x1B, 0x5D},
         10},
    };
    for (std::size_t row = 0; row < rows.size(); ++row) {
        std::vector<GifQword> chain;
        std::vector<std::size_t> lengths;
        std::size_t prim = 0;
        for (const GifTag& tag : rows[row].packets) {
            chain.push_back(tag.qword());
            for (std::uint32_t l = 0; l < tag.nloop; ++l)
                for (const std::uint32_t reg : tag.regs) {
                    const auto n = static_cast<std::uint32_t>(chain.size());
                    if (reg == kGifPrim)
                        chain.push_back({rows[row].prims.at(prim++), 0, 0, 0});
                    else
                        chain.push_back(
                            {n * 0x01010101u, n * 0x35u + 7, n * 0x1357u + 3, (n * 0x10u + 0x20) & 0x7FFF});
                }
            lengths.push_back(tag.nloop * tag.regs.size() + 1);
        }
        Vif1Vu1 plain;
        place(plain, 100, chain);
        const auto expected = kick(plain, 100);
        ASSERT_EQ(expected.size(), rows[row].triangles) << "row " << row;
        const auto first_wraps = static_cast<std::uint32_t>(1024 - 2);
        const auto last_wraps = static_cast<std::uint32_t>(1024 - 2 - lengths[0] - lengths[1]);
        for (const std::uint32_t at : {first_wraps, last_wraps}) {
            Vif1Vu1 vu;
            place(vu, at, chain);
            const auto out = kick(vu, at);
            ASSERT_EQ(out.size(), expected.size()) << "row " << row << " at " << at;
            for (std::size_t k = 0; k < out.size(); ++k)
                EXPECT_EQ(std::memcmp(&out[k], &expected[k], sizeof out[k]), 0)
                    << "row " << row << " at " << at << " triangle " << k;
            EXPECT_EQ(vu.stats.triangles, rows[row].triangles);
        }
    }
}

// Leaves a pattern in stack memory that a later call's locals may reuse.
[[gnu::noinline]] void dirty_the_stack() {
    volatile std::uint8_t junk[4096];
    for (auto& b : junk) b = 0xA5;
}

// Triangles are compared as bytes (a parallel render against a serial one): whatever the stack
// held before, the padding of every emitted triangle and vertex is zero.
TEST(Xgkick, PaddingOfEmittedTrianglesIsZero) {
    Vif1Vu1 vu;
    const GifTag tag{.nloop = 3, .regs = {mr::test::kGifSt, mr::test::kGifRgbaq, mr::test::kGifXyzf2}};
    place(vu, 0,
          {tag.qword(), st(0.5f, 0.25f, 1.0f), mr::test::gif_rgbaq(10, 20, 30, 40),
           mr::test::gif_xyzf(1, 2, 3, 4), st(1.5f, 1.25f, 2.0f), mr::test::gif_rgbaq(11, 21, 31, 41),
           mr::test::gif_xyzf(5, 6, 7, 8), st(2.5f, 2.25f, 3.0f), mr::test::gif_rgbaq(12, 22, 32, 42),
           mr::test::gif_xyzf(9, 10, 11, 12)});
    dirty_the_stack();
    std::vector<GsTriangle> out(1);
    std::memset(static_cast<void*>(out.data()), 0x5A, sizeof(GsTriangle));
    out.clear();
    Vif1Vu1::xgkick(vu, 0, 3, out);
    ASSERT_EQ(out.size(), 1u);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
    for (std::size_t k = offsetof(GsTriangle, environment) + 1; k < sizeof(GsTriangle); ++k)
        EXPECT_EQ(bytes[k], 0) << "triangle byte " << k;
    for (std::size_t v = 0; v < 3; ++v)
        for (std::size_t k = offsetof(mr::GsVertex, f) + 1; k < sizeof(mr::GsVertex); ++k)
            EXPECT_EQ(bytes[offsetof(GsTriangle, v) + v * sizeof(mr::GsVertex) + k], 0) << "vertex " << v << " byte " << k;
}

// Every emitted triangle, against one decoded field by field from its quadwords: long lists,
// strips and fans of random words (hostile high bits in RGBAQ, Z and fog words; XYZ kicks taking
// the fog register, XYZF kicks their own), more triangles than are built at a time, appended
// after what the output held; compared as bytes, padding included.
TEST(Xgkick, TrianglesEqualTheirFieldByFieldDecoding) {
    using namespace mr::test;
    std::mt19937 random(0x5EED);
    auto word = [&] { return static_cast<std::uint32_t>(random()); };
    for (const bool xyzf : {true, false}) {
        for (const std::uint32_t prim : {3u, 4u, 5u}) {
            const std::vector<std::uint32_t> regs =
                xyzf ? std::vector<std::uint32_t>{kGifSt, kGifRgbaq, kGifXyzf2}
                     : std::vector<std::uint32_t>{kGifSt, kGifFog, kGifRgbaq, kGifXyz2};
            const GifTag tag{.nloop = 101, .pre = true, .prim = prim | 0x7F0, .regs = regs};
            std::vector<GifQword> packet = {tag.qword()};
            for (std::uint32_t n = 0; n < tag.nloop * regs.size(); ++n)
                packet.push_back({word(), word(), word(), word() & ~0x8000u});
            Vif1Vu1 vu;
            place(vu, 7, packet);
            // The vertex of loop `l`, as the GS takes it.
            auto vertex = [&](std::size_t l) {
                auto reg = [&](std::uint32_t code) {
                    for (std::size_t r = 0; r < regs.size(); ++r)
                        if (regs[r] == code) return packet[1 + l * regs.size() + r];
                    return GifQword{};
                };
                const GifQword s = reg(kGifSt), c = reg(kGifRgbaq), p = reg(xyzf ? kGifXyzf2 : kGifXyz2);
                mr::GsVertex v;
                std::memcpy(&v.s, &s[0], 4);
                std::memcpy(&v.t, &s[1], 4);
                std::memcpy(&v.q, &s[2], 4);
                v.r = static_cast<std::uint8_t>(c[0]);
                v.g = static_cast<std::uint8_t>(c[1]);
                v.b = static_cast<std::uint8_t>(c[2]);
                v.a = static_cast<std::uint8_t>(c[3]);
                v.x = static_cast<std::uint16_t>(p[0]);
                v.y = static_cast<std::uint16_t>(p[1]);
                v.z = xyzf ? (p[2] >> 4) & 0xFFFFFF : p[2];
                v.f = static_cast<std::uint8_t>((xyzf ? p[3] : reg(kGifFog)[3]) >> 4);
                return v;
            };
            const std::size_t count = prim == 3 ? tag.nloop / 3 : tag.nloop - 2;
            std::vector<GsTriangle> expected(count + 1);  // value-initialised: padding zero
            expected[0].bone = 77;
            for (std::size_t k = 0; k < count; ++k) {
                GsTriangle& t = expected[k + 1];
                t.tag_low = tag.qword()[0];
                t.tag_high = tag.qword()[1];
                t.prim = prim | 0x7F0;
                t.bone = -2;
                const std::array<std::size_t, 3> at = prim == 3   ? std::array<std::size_t, 3>{3 * k, 3 * k + 1, 3 * k + 2}
                                                      : prim == 4 ? std::array<std::size_t, 3>{k, k + 1, k + 2}
                                                                  : std::array<std::size_t, 3>{0, k + 1, k + 2};
                for (int c = 0; c < 3; ++c) t.v[c] = vertex(at[c]);
            }
            std::vector<GsTriangle> out(1);
            out[0].bone = 77;
            Vif1Vu1::xgkick(vu, 7, -2, out);
            ASSERT_EQ(out.size(), expected.size()) << "prim " << prim << " xyzf " << xyzf;
            for (std::size_t k = 0; k < out.size(); ++k)
                ASSERT_EQ(std::memcmp(&out[k], &expected[k], sizeof(GsTriangle)), 0)
                    << "prim " << prim << " xyzf " << xyzf << " triangle " << k;
            EXPECT_EQ(vu.stats.triangles, count);
        }
    }
}

// A refused packet after many triangles: all triangles of the packets before it stay and count.
TEST(Xgkick, ARefusalKeepsEveryTriangleBeforeIt) {
    Vif1Vu1 vu;
    std::vector<mr::test::GifQword> q = {
        GifTag{.nloop = 120, .eop = false, .pre = true, .prim = 4, .regs = {mr::test::kGifXyz2}}.qword()};
    for (std::uint32_t v = 0; v < 120; ++v) q.push_back(mr::test::gif_xyz(v, 0, 0));
    q.push_back(GifTag{.nloop = 1, .flg = 2, .regs = {}}.qword());
    place(vu, 0, q);
    std::vector<GsTriangle> out;
    EXPECT_EQ(error_text([&] { Vif1Vu1::xgkick(vu, 0, 0, out); }),
              "XGKICK: only PACKED GIF packets are used by model programs");
    ASSERT_EQ(out.size(), 118u);
    EXPECT_EQ(vu.stats.triangles, 118u);
    EXPECT_EQ(out.back().v[2].x, 119);
}

TEST(Xgkick, ReadsAtMostSixtyFourPackets) {
    // Packets without EOP of one vertex each: 64 vertices make 21 triangles; the 65th packet, which
    // would be refused, is not read.
    Vif1Vu1 vu;
    for (std::uint32_t p = 0; p < 64; ++p)
        place(vu, 2 * p,
              {GifTag{.nloop = 1, .eop = false, .regs = {mr::test::kGifXyz2}}.qword(),
               mr::test::gif_xyz(p, 0, 0)});
    place(vu, 128, {GifTag{.nloop = 1, .flg = 2, .regs = {}}.qword()});
    const auto out = kick(vu, 0);
    ASSERT_EQ(out.size(), 21u);
    EXPECT_EQ(out.back().v[2].x, 62);
}

// Damaged tags would read the 1,024-quadword memory over and over: a kick reads it once at most.
TEST(Xgkick, RefusesPacketsLargerThanDataMemory) {
    struct Row {
        std::uint32_t nloop, nreg;
        bool refused;
    };
    for (const Row r : {Row{0x7FFF, 16, true}, Row{1024, 1, true}, Row{1023, 1, false}, Row{341, 3, false}}) {
        Vif1Vu1 vu;
        for (auto& q : vu.data) q.w = {0, 0, 0, 0};
        const GifTag tag{.nloop = r.nloop, .regs = std::vector<std::uint32_t>(r.nreg, mr::test::kGifXyz2)};
        place(vu, 0, {tag.qword()});
        std::vector<GsTriangle> out;
        const std::string e = error_text([&] { Vif1Vu1::xgkick(vu, 0, 0, out); });
        if (r.refused) {
            EXPECT_EQ(e, "XGKICK: packet runs past VU1 data memory") << r.nloop << " x " << r.nreg;
            EXPECT_TRUE(out.empty());
        } else {
            EXPECT_EQ(e, "<no error>") << r.nloop << " x " << r.nreg;
        }
    }
    // A chain whose packets fill the memory exactly, followed by one more tag.
    Vif1Vu1 vu;
    place(vu, 0, {GifTag{.nloop = 1022, .eop = false, .regs = {mr::test::kGifNop}}.qword()});
    place(vu, 1023, {GifTag{.nloop = 0, .eop = false, .regs = {mr::test::kGifNop}}.qword()});
    std::vector<GsTriangle> out;
    EXPECT_EQ(error_text([&] { Vif1Vu1::xgkick(vu, 0, 0, out); }),
              "XGKICK: packet runs past VU1 data memory");
}

}  // namespace
