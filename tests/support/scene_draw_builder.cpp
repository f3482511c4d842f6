/*
 * Makes the three parts a small VU1 draw needs: the microprogram, the bone data it reads, and the
 * DMA chain that calls and starts it. kick_bone() and kick_program_code() share one quadword
 * layout (matrix at 0..3, packet at kIn) and must change together. The chain comes either as
 * packet lists in a model file or as tags in EE memory, where put_batch_chain() puts an unpack
 * ahead of put_kick_chain()'s tags.
 */
#include "tests/support/scene_draw_builder.hpp"

#include "tests/support/model_file_builder.hpp"
#include "tests/support/vu1_assembler.hpp"

#include <algorithm>
#include <bit>

namespace mr::test {

namespace {
// VU1 data quadwords of the bone's packet: in, then as kicked.
constexpr std::uint32_t kIn = 4;    // TEX0 tag, TEX0, vertex tag, three positions
// Starts right after the input's last quadword, 9, so the program never overwrites its input and
// each repeat reads the same positions.
constexpr std::uint32_t kOut = 10;  // the same with the positions as XYZ2
constexpr std::uint32_t kVifMscal = 0x14000000;
}  // namespace

std::vector<std::uint8_t> kick_program_code(std::uint32_t repeats) {
    VuAssembler a;
    a.pair("NOP", "IADDIU vi2, vi0, " + std::to_string(repeats));
    a.label("again");
    for (std::uint32_t q = 0; q < 3; ++q) {
        a.pair("NOP", "LQ.xyzw vf20, " + std::to_string(kIn + q) + "(vi0)");
        a.pair("NOP", "SQ.xyzw vf20, " + std::to_string(kOut + q) + "(vi0)");
    }
    // Each position becomes vf1 * x + vf2 * y + vf3 * z + vf4, as vf0w is the constant 1; the
    // input's own w is not used. FTOI4 then multiplies by 16 and truncates: x = 2048.5 gives
    // 32776. The resulting w of 16 leaves the ADC bit (bit 15 of that word) clear, so the vertices
    // draw.
    for (std::uint32_t k = 0; k < 3; ++k) {
        a.pair("NOP", "LQ.xyzw vf21, " + std::to_string(kIn + 3 + k) + "(vi0)");
        a.pair("MULAx.xyzw ACC, vf1, vf21x", "NOP");
        a.pair("MADDAy.xyzw ACC, vf2, vf21y", "NOP");
        a.pair("MADDAz.xyzw ACC, vf3, vf21z", "NOP");
        a.pair("MADDw.xyzw vf22, vf4, vf0w", "NOP");
        a.pair("FTOI4.xyzw vf22, vf22", "NOP");
        a.pair("NOP", "SQ.xyzw vf22, " + std::to_string(kOut + 3 + k) + "(vi0)");
    }
    a.pair("NOP", "IADDIU vi1, vi0, " + std::to_string(kOut));
    a.pair("NOP", "XGKICK vi1");
    a.pair("NOP", "IADDI vi2, vi2, -1");
    a.pair("NOP", "IBNE vi2, vi0, again");
    // The pair after a branch still runs, and so does the one after the E bit; NOPs fill both.
    a.pair("NOP", "NOP");
    a.pair("NOP[E]", "NOP");
    a.pair("NOP", "NOP");
    return a.bytes();
}

void load_kick_program(Vif1Vu1& vu, std::uint32_t index, std::vector<std::uint32_t> addresses,
                       std::uint32_t repeats) {
    Vif1Vu1::ProgramCode programs(index + 1);
    programs[index] = kick_program_code(repeats);
    // Keeps one address per program: a short list is padded with 0, a longer one cut.
    addresses.resize(programs.size(), 0);
    Vif1Vu1::load_programs(vu, std::move(programs), std::move(addresses));
}

BoneDraw kick_bone(std::int32_t bone, const KickTriangle& t, std::array<std::uint32_t, 4> extra) {
    BoneDraw b;
    b.bone = bone;
    b.extra = extra;
    const auto put = [&](std::uint32_t q, const GifQword& words) {
        std::copy(words.begin(), words.end(), b.data.begin() + 4 * q);
    };
    const auto f = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    // VF1..VF4 as the columns of x' = x + dx, y' = y + dy, z' = z.
    put(0, {f(1), 0, 0, 0});
    put(1, {0, f(1), 0, 0});
    put(2, {0, 0, f(1), 0});
    put(3, {f(t.dx), f(t.dy), 0, f(1)});
    // EOP is off here so that the same kick goes on to the vertex tag behind TEX0.
    put(kIn, GifTag{.nloop = 1, .eop = false, .regs = {kGifTex0_1}}.qword());
    put(kIn + 1, {static_cast<std::uint32_t>(t.tex0), static_cast<std::uint32_t>(t.tex0 >> 32), 0, 0});
    // Primitive 3 is a triangle and 0x10 its texture bit, so an untextured one gets 3 and a
    // textured one 0x13.
    const std::uint32_t prim = 3 | (t.tex0 ? 0x10u : 0u);
    put(kIn + 2, GifTag{.nloop = 3, .pre = true, .prim = prim, .regs = {kGifXyz2}}.qword());
    for (std::uint32_t k = 0; k < 3; ++k) put(kIn + 3 + k, {f(t.xy[k][0]), f(t.xy[k][1]), f(t.z), 0});
    return b;
}

std::vector<std::uint8_t> kick_model_file(std::uint32_t bones, std::uint16_t program,
                                          const std::vector<std::uint32_t>& without_list) {
    ModelFileBuilder file(bones);
    for (std::uint32_t b = 0; b < bones; ++b) {
        if (std::find(without_list.begin(), without_list.end(), b) != without_list.end()) continue;
        PacketList list;
        // The program number travels in the CALL tag's count field with address 0, whereas
        // put_kick_chain() gives a real address and a count of 0.
        list.dma(dma_tag(kDmaCall, program, 0)).dma(dma_tag(kDmaEnd, 0, 0, kVifMscal, 0));
        file.geometry(b, list);
    }
    return file.build();
}

void put_kick_chain(EeImageSource& ee, std::uint32_t address, std::uint32_t program_address) {
    ee.put_qwords(address, {dma_tag(kDmaCall, 0, program_address), dma_tag(kDmaEnd, 0, 0, kVifMscal, 0)});
}

ModelDraw chain_draw(std::uint32_t k, std::vector<BoneDraw> bones, std::uint32_t chain) {
    ModelDraw d;
    for (std::uint32_t b = 0; b < bones.size(); ++b) {
        d.chains.push_back(chain);
        // One entry per bone in each array: record 5's bone 3 gets (5 + 3) % 7 = 1, while its sort
        // value, 65, is the same for all bones of the record.
        d.environment.push_back(static_cast<std::uint8_t>((k + b) % 7));
        d.values.push_back(static_cast<std::int32_t>(k * 13 % 4000));
    }
    d.bones = std::move(bones);
    return d;
}

void put_batch_chain(EeImageSource& ee, std::uint32_t address, std::uint32_t program_address,
                     const std::vector<GifQword>& batch) {
    const auto n = static_cast<std::uint32_t>(batch.size());
    constexpr std::uint32_t kUnpackV4At32Tops = 0x6C008000;  // UNPACK V4-32 to TOPS + 0
    // UNPACK sits in the tag's last word because its data must follow at once. NUM has 8 bits, so
    // 256 quadwords are written as 0, which the VIF reads as 256.
    address = ee.put_qwords(address, {dma_tag(kDmaCnt, n, 0, 0, kUnpackV4At32Tops | (n & 0xFF) << 16)});
    address = ee.put_qwords(address, batch);
    put_kick_chain(ee, address, program_address);
}

}  // namespace mr::test
