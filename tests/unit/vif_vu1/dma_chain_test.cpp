// DMA packet lists flattened into VIF1 streams: model-file bones, EE chains, and the drawing of a
// model-file model bone by bone.
#include <gtest/gtest.h>

#include "game/gfx/model_file.hpp"
#include "game/gfx/vif1_vu1.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/gif_packet_builder.hpp"
#include "tests/support/model_file_builder.hpp"
#include "tests/support/scene_draw_builder.hpp"

#include <cstring>
#include <string>

namespace mr {
namespace {

using test::dma_tag;
using test::error_text;
using test::GifQword;
using test::PacketList;

// The stream as 32-bit words.
std::vector<std::uint32_t> words(const std::vector<std::uint8_t>& stream) {
    // The division drops a rest of one to three bytes, and the copy below takes whole words only.
    std::vector<std::uint32_t> w(stream.size() / 4);
    std::memcpy(w.data(), stream.data(), w.size() * 4);
    return w;
}

std::vector<std::uint32_t> flat_model(const PacketList& list, std::size_t offset = 0) {
    return words(Vif1Vu1::flatten_model_packets(list.bytes(), offset));
}

// In a model file the count of a CALL is a program number, not an amount of data. CALL 3 therefore
// becomes the select word 0x7F000003, placed before the CALL's own two VIF codes, and the list
// goes on with the next tag.
TEST(ModelPackets, CntCallEndFlattenToTheirVifCodesDataAndTheProgramSelect) {
    PacketList list;
    list.dma(dma_tag(test::kDmaCnt, 2, 0, 0x11, 0x12), {{1, 2, 3, 4}, {5, 6, 7, 8}})
        .dma(dma_tag(test::kDmaCall, 3, 0, 0x21, 0x22))
        .dma(dma_tag(test::kDmaEnd, 0, 0, 0x31, 0x32));
    const std::vector<std::uint32_t> want = {0x11, 0x12, 1,          2,    3,    4,    5,   6,
                                             7,    8,    0x7F000003, 0x21, 0x22, 0x31, 0x32};
    EXPECT_EQ(flat_model(list), want);
}

TEST(ModelPackets, EndCarriesItsDataAndStopsTheList) {
    PacketList list;
    // The CNT behind the END must not appear: its 0x41 would show up in the result if reading went
    // on.
    list.dma(dma_tag(test::kDmaEnd, 1, 0, 0x31, 0x32), {{9, 9, 9, 9}})
        .dma(dma_tag(test::kDmaCnt, 0, 0, 0x41, 0));
    EXPECT_EQ(flat_model(list), (std::vector<std::uint32_t>{0x31, 0x32, 9, 9, 9, 9}));
}

TEST(ModelPackets, RefusalsNameWhatIsWrong) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t offset;
        std::string message;
    };
    const auto bytes_of = [](const PacketList& l) { return l.bytes(); };
    // The CNT in front takes 16 bytes, so the message has to give 0x10 as the offset of the REF.
    PacketList ref;
    ref.dma(dma_tag(test::kDmaCnt, 0, 0)).dma(dma_tag(test::kDmaRef, 0, 0x1000));
    PacketList cut_data;
    // The tag announces two quadwords and only one follows.
    cut_data.dma(dma_tag(test::kDmaCnt, 2, 0), {{1, 2, 3, 4}});
    PacketList cut_tag;
    // Twelve bytes: the tag word can be read, but the second VIF code is missing.
    cut_tag.word(0x10000000).word(0).word(0);
    PacketList cut_call;
    // The same for a CALL, which has its own path because of the program select: eight bytes, so
    // both VIF codes are missing.
    cut_call.word(0x50000001).word(0);
    PacketList ends_early;
    // The tag itself is whole, but the file ends where the next one should start. That gives
    // another message than a packet cut in the middle, and so does a start offset of 64 in this
    // file of 16 bytes.
    ends_early.dma(dma_tag(test::kDmaCnt, 0, 0));
    const Case cases[] = {
        {"REF", bytes_of(ref), 0, "DMA: tag 30000000 at file offset 0x10 not used by model files"},
        {"NEXT at an offset", bytes_of(PacketList().dma(dma_tag(test::kDmaNext, 0, 0))), 0,
         "DMA: tag 20000000 at file offset 0x0 not used by model files"},
        {"data cut short", bytes_of(cut_data), 0, "DMA: packet runs past the end of the file"},
        {"tag cut short", bytes_of(cut_tag), 0, "DMA: packet runs past the end of the file"},
        {"CALL cut short", bytes_of(cut_call), 0, "DMA: packet runs past the end of the file"},
        {"no tag word left", bytes_of(ends_early), 0, "VIF stream runs past the end of the file"},
        {"offset past the file", bytes_of(ends_early), 64, "VIF stream runs past the end of the file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_text([&] { Vif1Vu1::flatten_model_packets(c.bytes, c.offset); }), c.message)
            << c.name;
}

TEST(ModelPackets, AListOfCallsWithoutAnEndStopsAfter100000Tags) {
    std::vector<std::uint8_t> file(16 * 100000, 0);
    // Byte 3 is the top byte of the little-endian tag word, which becomes 0x50000000. A CALL in a
    // model file does not jump, so the reader walks through all the tags one after the other.
    for (std::size_t k = 0; k < 100000; ++k) file[16 * k + 3] = 0x50;  // CALL program 0
    EXPECT_EQ(error_text([&] { Vif1Vu1::flatten_model_packets(file, 0); }),
              "DMA: packet list without an END");
    // With one tag fewer the file runs out before the limit is reached, so the other message
    // comes. The two checks together pin the limit to exactly 100,000 tags.
    file.resize(16 * 99999);
    EXPECT_EQ(error_text([&] { Vif1Vu1::flatten_model_packets(file, 0); }),
              "VIF stream runs past the end of the file");
}

// An EE image with a context whose programs 0..2 lie at known addresses.
struct EeChain : ::testing::Test {
    static constexpr std::uint32_t kChain = 0x200000;
    static constexpr std::uint32_t kSub = 0x210000;
    static constexpr std::uint32_t kData = 0x220000;
    test::EeImageSource ee;
    Vif1Vu1 vu;
    // The last entry works out to 0x300100, the address of entry 1, so that address is registered
    // twice and 0x300200 only once, as entry 2.
    EeChain() { vu.program_addresses = {0x300000, 0x300100, 0x300200, 0x300200 - 0x100}; }

    std::span<const std::uint8_t> view() const { return {ee.view().data(), kEeRamSize}; }
    // Flattens from the given address with the fixture's programs and returns the stream as words;
    // a refusal comes out as an exception, which error() turns into its text.
    std::vector<std::uint32_t> flat(std::uint32_t start = kChain) {
        std::vector<std::uint8_t> out;
        Vif1Vu1::flatten_ee_chain(vu, view(), start, out);
        return words(out);
    }
    std::string error(std::uint32_t start = kChain) {
        return error_text([&] { flat(start); });
    }
};

TEST_F(EeChain, CallOfARegisteredProgramSelectsItAndGoesOnBehindItsData) {
    // The last registered index with that address wins: index 2 (index 3 names another address).
    ee.put_qwords(kChain, {dma_tag(test::kDmaCall, 1, 0x300200, 0x11, 0x12),
                           {1, 2, 3, 4},
                           dma_tag(test::kDmaEnd, 0, 0, 0x21, 0x22)});
    // Here the select word follows the CALL's data, unlike in a model file, where the CALL has
    // none. The chain then goes on at the END behind the data and does not jump to 0x300200, where
    // no tags lie.
    EXPECT_EQ(flat(), (std::vector<std::uint32_t>{0x11, 0x12, 1, 2, 3, 4, 0x7F000002, 0x21, 0x22}));
}

// The first VIF code of each tag is a serial number, 1 to 7. The main chain has 1, 3, 4 and 5, the
// called one 2 and 6, and the tag that NEXT leads to has 7.
TEST_F(EeChain, EveryTagKindMovesAsTheDmaControllerWould) {
    ee.put_qwords(kData, {{0xD0, 0xD1, 0xD2, 0xD3}, {0xE0, 0xE1, 0xE2, 0xE3}});
    // CALL of an unregistered address walks the called chain and returns behind the CALL's data.
    ee.put_qwords(kChain, {dma_tag(test::kDmaCall, 1, kSub, 1, 0),
                           {0xC0, 0xC1, 0xC2, 0xC3},
                           dma_tag(test::kDmaRef, 1, kData, 3, 0),
                           dma_tag(test::kDmaRefs, 1, kData + 16, 4, 0),
                           dma_tag(test::kDmaNext, 0, kChain + 0x100, 5, 0)});
    // CNT sends the data behind it and RET goes back to the REF in the main chain. An END here
    // would stop everything.
    ee.put_qwords(
        kSub,
        {dma_tag(test::kDmaCnt, 1, 0, 2, 0), {0xA0, 0xA1, 0xA2, 0xA3}, dma_tag(test::kDmaRet, 0, 0, 6, 0)});
    // REFE sends its block and ends the chain. The low four bits of its address are ignored, so
    // kData | 0xF reads from the start of kData.
    ee.put_qwords(kChain + 0x100, {dma_tag(test::kDmaRefe, 1, kData | 0xF, 7, 0)});
    // The numbers come out as 1, 2, 6, 3, 4, 5, 7: the called chain lies between the CALL's data
    // and the REF. REF and REFS both take their data from elsewhere and go on with the tag right
    // behind them.
    EXPECT_EQ(flat(),
              (std::vector<std::uint32_t>{1, 0, 0xC0, 0xC1, 0xC2, 0xC3, 2, 0, 0xA0, 0xA1, 0xA2, 0xA3, 6, 0,
                                          3, 0, 0xD0, 0xD1, 0xD2, 0xD3, 4, 0, 0xE0, 0xE1, 0xE2, 0xE3, 5, 0,
                                          7, 0, 0xD0, 0xD1, 0xD2, 0xD3}));
}

TEST_F(EeChain, RetWithAnEmptyStackEndsTheChain) {
    ee.put_qwords(kChain,
                  {dma_tag(test::kDmaRet, 1, 0, 8, 9), {1, 1, 1, 1}, dma_tag(test::kDmaCnt, 0, 0, 5, 5)});
    // The RET still sends its own codes and its quadword before it ends the chain; the CNT behind
    // it is not reached.
    EXPECT_EQ(flat(), (std::vector<std::uint32_t>{8, 9, 1, 1, 1, 1}));
}

TEST_F(EeChain, ThirdNestedCallIsRefused) {
    // Each CALL leads to the next, and none of the addresses is a registered program, so each
    // needs a place on the return stack. There are two places, and the third CALL finds none.
    ee.put_qwords(kChain, {dma_tag(test::kDmaCall, 0, kSub)});
    ee.put_qwords(kSub, {dma_tag(test::kDmaCall, 0, kSub + 0x100)});
    ee.put_qwords(kSub + 0x100, {dma_tag(test::kDmaCall, 0, kSub + 0x200)});
    ee.put_qwords(kSub + 0x200, {dma_tag(test::kDmaEnd, 0, 0)});
    EXPECT_EQ(error(), "DMA: CALL nested too deep");
    ee.put_qwords(kSub + 0x100, {dma_tag(test::kDmaEnd, 0, 0, 0x77, 0)});  // two deep is fine
    // The END stops the whole chain even two calls deep, with no return to the callers. The four
    // zeros are the VIF codes of the two CALLs.
    EXPECT_EQ(flat(), (std::vector<std::uint32_t>{0, 0, 0, 0, 0x77, 0}));
}

TEST_F(EeChain, ALoopEndsAfter100000Tags) {
    // The two tags point at each other and send no data, so only the count of tags can stop the
    // walk.
    ee.put_qwords(kChain, {dma_tag(test::kDmaNext, 0, kChain + 16), dma_tag(test::kDmaNext, 0, kChain)});
    EXPECT_EQ(error(), "DMA: chain without an END");
}

TEST_F(EeChain, ALoopOfLargeTagsStopsAtTheSizeOfEeMemory) {
    // Each tag sends 1 MiB: without a bound 100,000 of them would make a 100 GB stream.
    ee.put_qwords(kChain, {dma_tag(test::kDmaRef, 0xFFFF, kData, 0, 0), dma_tag(test::kDmaNext, 0, kChain)});
    std::vector<std::uint8_t> out;
    // The size limit gives the same message as the tag limit; the check on the size of the stream
    // is what tells that the walk stopped early.
    EXPECT_EQ(error_text([&] { Vif1Vu1::flatten_ee_chain(vu, view(), kChain, out); }),
              "DMA: chain without an END");
    EXPECT_LE(out.size(), Vif1Vu1::kMaxFlatStream);
}

TEST_F(EeChain, AddressesWrapAt32MiBAndBlocksMustLieInsideTheView) {
    ee.put_qwords(kChain, {dma_tag(test::kDmaEnd, 0, 0, 0x42, 0x43)});
    // 0x2000000 is 32 MiB, so this address falls back onto kChain; the top bit in the next check
    // is dropped in the same way.
    EXPECT_EQ(flat(kChain + 0x2000000), (std::vector<std::uint32_t>{0x42, 0x43}));
    EXPECT_EQ(flat(kChain | 0x80000000u), (std::vector<std::uint32_t>{0x42, 0x43}));

    // A REF whose data would run past the top of memory.
    ee.put_qwords(kChain, {dma_tag(test::kDmaRef, 2, 0x1FFFFF0)});
    EXPECT_EQ(error(), "DMA: transfer outside EE memory");

    // Filled beforehand to show that the output is cleared even when the very first tag cannot be
    // read.
    std::vector<std::uint8_t> out{1, 2, 3};
    EXPECT_EQ(error_text([&] { Vif1Vu1::flatten_ee_chain(vu, {}, kChain, out); }),
              "VIF stream runs past the end of the file");
    EXPECT_TRUE(out.empty());
    // A short view: the tag fits, its VIF codes do not.
    EXPECT_EQ(error_text([&] { Vif1Vu1::flatten_ee_chain(vu, view().first(kChain + 8), kChain, out); }),
              "DMA: transfer outside EE memory");
}

TEST(LoadBone, FillsDataMemoryRegistersAndUnpackState) {
    Vif1Vu1 vu;
    // The unpack state is set to other values than those expected at the end, so the test sees
    // that loading a bone resets it.
    vu.wl = 1;
    vu.cl = 2;
    vu.mode = 2;
    BoneDraw bone;
    // Each word holds its own index plus 100, so a value tells where it came from: word 2 of
    // quadword 3 is 100 + 4 * 3 + 2 = 114.
    for (std::uint32_t k = 0; k < 64; ++k) bone.data[k] = 100 + k;
    bone.extra = {7, 8, 9, 10};
    Vif1Vu1::load_bone(vu, bone);
    for (std::size_t q = 0; q < 16; ++q)
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(vu.data[q].w[k], 100 + 4 * q + k);
    // The bone's 64 words fill quadwords 0 to 15; the one behind them must stay untouched.
    EXPECT_EQ(vu.data[16], Vif1Vu1::Qword{});
    // Registers 1 to 12 take quadwords 0 to 11, one lower than their own number. Register 13 stays
    // zero although quadword 12 has data, and register 19 takes quadword 14.
    for (std::size_t r = 1; r <= 12; ++r) EXPECT_EQ(vu.vf[r], vu.data[r - 1]) << r;
    EXPECT_EQ(vu.vf[13], Vif1Vu1::Qword{});
    EXPECT_EQ(vu.vf[19], vu.data[14]);
    EXPECT_EQ(vu.row, (std::array<std::uint32_t, 4>{7, 8, 9, 10}));
    EXPECT_EQ(vu.wl, 4u);
    EXPECT_EQ(vu.cl, 4u);
    EXPECT_EQ(vu.mode, 0u);
}

// A right-angled triangle, 10 wide and 10 high, whose first corner is at (x, 100).
test::KickTriangle triangle_at(float x) {
    test::KickTriangle t;
    t.xy = {{{x, 100}, {x + 10, 100}, {x, 110}}};
    return t;
}

TEST(DrawModel, EachBoneRunsItsListWithItsOwnMatrix) {
    const ModelFile model(test::kick_model_file(4, 0, {2}));
    Vif1Vu1 vu;
    test::load_kick_program(vu, 0);
    test::KickTriangle moved = triangle_at(2048);
    moved.dx = 5;
    // The bones are deliberately not in the order of their numbers: the triangles come out in the
    // order of this list, and a bone without packets is skipped without an error.
    const std::vector<BoneDraw> bones = {test::kick_bone(3, triangle_at(2048)),
                                         test::kick_bone(2, triangle_at(2100)), test::kick_bone(0, moved)};
    std::vector<GsTriangle> out;
    draw_model_vu1(vu, model, bones, out);
    ASSERT_EQ(out.size(), 2u);  // bone 2 has no packet list
    EXPECT_EQ(out[0].bone, 3);
    // Output positions are in sixteenths of a pixel, so 2048 becomes 32768.
    EXPECT_EQ(out[0].v[0].x, 2048 * 16);
    EXPECT_EQ(out[0].v[1].x, 2058 * 16);
    EXPECT_EQ(out[0].v[2].y, 110 * 16);
    EXPECT_EQ(out[1].bone, 0);
    // The shift of 5 belongs to this bone alone: 2048 + 5 = 2053, while the first triangle, from
    // the same corner, stayed at 2048.
    EXPECT_EQ(out[1].v[0].x, 2053 * 16);
}

TEST(DrawModel, ABoneOutsideTheModelStopsAfterTheBonesBeforeIt) {
    const ModelFile model(test::kick_model_file(4));
    Vif1Vu1 vu;
    test::load_kick_program(vu, 0);
    // The model has bones 0 to 3: 4 is the first number past the end, and -1 must not turn into a
    // large index.
    for (const std::int32_t bad : {9, 4, -1}) {
        std::vector<GsTriangle> out;
        const std::vector<BoneDraw> bones = {test::kick_bone(1, triangle_at(2048)),
                                             test::kick_bone(bad, triangle_at(2048)),
                                             test::kick_bone(2, triangle_at(2048))};
        EXPECT_EQ(error_text([&] { draw_model_vu1(vu, model, bones, out); }),
                  "draw_model_vu1: bone out of range");
        // The triangle of bone 1 is kept and bone 2 is never reached, so a caller that catches the
        // error holds a partly drawn model.
        EXPECT_EQ(out.size(), 1u) << bad;
    }
}

TEST(RunEeChain, RunsTheFlattenedChainAndNothingOfAFailingOne) {
    test::EeImageSource ee;
    Vif1Vu1 vu;
    test::load_kick_program(vu, 1, {0x300000, 0x300100});
    test::put_kick_chain(ee, 0x200000, 0x300100);
    const std::span<const std::uint8_t> view{ee.view().data(), kEeRamSize};
    // The bone's data is loaded by the caller beforehand. The chain run gets only the number 7,
    // which the triangle carries in its bone field.
    Vif1Vu1::load_bone(vu, test::kick_bone(7, triangle_at(2048)));
    std::vector<GsTriangle> out;
    Vif1Vu1::run_ee_chain(vu, view, 0x200000, 7, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bone, 7);
    // The chain calls 0x300100, which is registered as program 1, so the CALL was turned into a
    // select of that program.
    EXPECT_EQ(vu.current_program, 1);

    // A chain whose END is missing draws nothing, though its MSCAL came first.
    ee.put_qwords(0x200010,
                  {dma_tag(test::kDmaCnt, 0, 0, 0x14000000, 0), dma_tag(test::kDmaRef, 0, 0x1FFFFF0)});
    // The REF put before this one also names the last quadword, but with a count of 0, and passes.
    // This one asks for 16 quadwords from there and fails.
    ee.put_qwords(0x200030, {dma_tag(test::kDmaRef, 0x10, 0x1FFFFF0)});
    EXPECT_EQ(error_text([&] { Vif1Vu1::run_ee_chain(vu, view, 0x200000, 7, out); }),
              "DMA: transfer outside EE memory");
    // The one triangle is from the first run. The whole chain is flattened before any of it is
    // executed, so an error late in the chain leaves the output as it was.
    EXPECT_EQ(out.size(), 1u);
}

}  // namespace
}  // namespace mr
