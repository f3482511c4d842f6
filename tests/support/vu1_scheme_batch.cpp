/*
 * Builds input batches for the lit model programs from a scheme row, so that record layout, output
 * tag and PRIM word all follow the same offsets and flags. scheme_batch joins the pieces: the tag
 * counts the primitives, and record k lands at first_record + k * record.
 */
#include "tests/support/vu1_scheme_batch.hpp"

namespace mr::test {

std::vector<Vif1Vu1::Qword> scheme_record(const vu::VertexScheme& s, const SchemePrimitive& prim) {
    std::vector<Vif1Vu1::Qword> r(s.record, quad_bits(0xDEAD0000, 0xDEAD0001, 0xDEAD0002, 0xDEAD0003));
    for (std::uint32_t k = 0; k < s.vertices; ++k) r[k] = quad(prim.p[k]);
    r[1].w[3] = prim.flag;
    const std::uint32_t normals = s.normal_per_vertex ? s.vertices : 1;
    for (std::uint32_t k = 0; k < normals; ++k) r[s.normal + k] = quad(prim.normal[k]);
    const std::uint32_t colours = s.colour_per_vertex ? s.vertices : 1;
    for (std::uint32_t k = 0; k < colours; ++k) r[s.colour + k] = quad(prim.colour[k]);
    if (s.textured) {
        // Written after the colours, so it wins if vi05 falls on a colour slot.
        r[s.vi05] = quad_bits(0x11, 0x22, 0x33, 0x44);
        for (std::uint32_t k = 0; k < s.vertices; ++k)
            r[s.st + k] = quad({0.25f * static_cast<float>(k), 0.5f, 1.0f, 0});
    }
    return r;
}

GifTag scheme_tag(const vu::VertexScheme& s, std::uint32_t count) {
    GifTag tag;
    tag.nloop = count;
    tag.pre = true;
    // Primitive type plus gouraud and fog bits: 0x2B for triangles, 0x2C for strips; texturing
    // adds 0x10.
    tag.prim = (s.vertices == 4 ? 4u : 3u) | 0x08 | 0x20;
    if (s.textured) tag.prim |= 0x10;
    if (s.vertices == 4) tag.regs.push_back(kGifPrim);
    if (s.textured) tag.regs.push_back(kGifNop);
    // The order must match the program's output slots. A textured quad is the longest, 2 + 4 * 3 =
    // 14 registers, within the tag's limit of 16.
    for (std::uint32_t k = 0; k < s.vertices; ++k) {
        if (s.textured) tag.regs.push_back(kGifSt);
        tag.regs.push_back(kGifRgbaq);
        tag.regs.push_back(kGifXyzf2);
    }
    return tag;
}

std::uint16_t scheme_prim_word(const vu::VertexScheme& s) { return s.textured ? 0x3C : 0x2C; }

ModelBatch scheme_batch(const vu::VertexScheme& s, std::uint32_t top,
                        const std::vector<SchemePrimitive>& prims) {
    ModelBatch b(top, scheme_tag(s, static_cast<std::uint32_t>(prims.size())));
    if (s.vertices == 4) b.header(scheme_prim_word(s));
    for (std::size_t k = 0; k < prims.size(); ++k)
        b.record(s.first_record + s.record * static_cast<std::uint32_t>(k), scheme_record(s, prims[k]));
    return b;
}

}  // namespace mr::test
