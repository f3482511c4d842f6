/*
 * Assembles little-endian model bytes in two growing buffers. PacketList appends DMA tags, VIF
 * codes and raw words in call order, so the order of calls is the order of the packet stream.
 * ModelFileBuilder sizes its header and bone records once, overwrites their fields in place, and
 * appends finished lists behind them. Because geometry copies a list's bytes, the list has to be
 * complete by then; later additions to it don't reach the file.
 */
#include "tests/support/model_file_builder.hpp"

#include "tests/support/le_bytes.hpp"

#include <algorithm>
#include <bit>

namespace mr::test {

namespace {
constexpr std::uint32_t kRecord = 288;
constexpr std::uint32_t kHeader = 0x10;
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
}  // namespace

// Fills four bytes at a time, so the loop ends only if the list is a whole number of words long.
void PacketList::align16() {
    while (bytes_.size() % 16) append_le32(bytes_, 0);  // VIF NOP
}

// Writes just half of the 16-byte tag, which leaves the upper eight bytes for the codes appended
// next. The program number sits in the low 16 bits, where a DMA tag keeps its quadword count.
PacketList& PacketList::call(std::uint16_t program) {
    align16();
    append_le32(bytes_, 0x50000000u | program);
    append_le32(bytes_, 0);
    return *this;
}

PacketList& PacketList::vif(const VifStream& codes) {
    bytes_.insert(bytes_.end(), codes.bytes().begin(), codes.bytes().end());
    return *this;
}

PacketList& PacketList::word(std::uint32_t w) {
    append_le32(bytes_, w);
    return *this;
}

PacketList& PacketList::end() {
    align16();
    for (std::uint32_t w : {0x70000000u, 0u, 0u, 0u}) append_le32(bytes_, w);
    return *this;
}

PacketList& PacketList::dma(const GifQword& tag, const std::vector<GifQword>& data) {
    align16();
    for (std::uint32_t w : tag) append_le32(bytes_, w);
    for (const GifQword& q : data)
        for (std::uint32_t w : q) append_le32(bytes_, w);
    return *this;
}

PacketList& PacketList::triangles(std::uint32_t v, const std::vector<std::uint64_t>& tex0s) {
    const std::uint32_t prims = static_cast<std::uint32_t>(tex0s.size());
    // With v = 3 the stride is 7: primitive 0 has positions in quadwords 1 to 3, texture
    // coordinates in 4 to 6 and TEX0 in 7, and primitive 1 starts at 8.
    const std::uint32_t stride = 2 * v + 1;
    std::vector<std::uint32_t> positions, st, tex;
    for (std::uint32_t k = 0; k < prims; ++k) {
        for (std::uint32_t j = 0; j < v; ++j) {
            positions.insert(positions.end(), {bits(float(k)), bits(float(j)), bits(1.0f)});
            st.insert(st.end(), {bits(float(j)), bits(float(k))});
        }
        tex.insert(tex.end(),
                   {static_cast<std::uint32_t>(tex0s[k]), static_cast<std::uint32_t>(tex0s[k] >> 32), 0, 0});
    }
    // Each block of primitives in UNPACKs of at most 256 elements, every one starting at its first
    // primitive's quadword.
    auto unpack_blocks = [&](VifStream& out, VifFormat format, std::uint32_t address, std::uint32_t per_prim,
                             std::uint32_t words_per_element, const std::vector<std::uint32_t>& words) {
        // UNPACK's count field has eight bits, with 0 meaning 256. Only whole primitives go into
        // one UNPACK, as the write cycle restarts with each. For v = 3 that is 85 primitives (255
        // elements), so 100 primitives need a second UNPACK of 15, starting 595 quadwords further
        // on. per_prim must be 1 to 256, or the step is undefined or zero.
        const std::uint32_t prims_per_unpack = 256 / per_prim;
        for (std::uint32_t k = 0; k < prims; k += prims_per_unpack) {
            const std::uint32_t n = std::min(prims_per_unpack, prims - k);
            const auto first = words.begin() + std::ptrdiff_t(k) * per_prim * words_per_element;
            out.unpack(
                format, address + stride * k, n * per_prim,
                std::vector<std::uint32_t>(first, first + std::ptrdiff_t(n) * per_prim * words_per_element));
        }
    };
    VifStream s;
    s.stcycl(1, 1).unpack(VifFormat::s32, 0, 1, {prims});
    // Writes v quadwords, then skips the other v + 1 of the primitive's block, which later UNPACKs
    // fill.
    s.stcycl(stride, v);
    unpack_blocks(s, VifFormat::v3_32, 1, v, 3, positions);
    unpack_blocks(s, VifFormat::v2_32, 1 + v, v, 2, st);
    s.stcycl(stride, 1);
    unpack_blocks(s, VifFormat::v4_32, 1 + 2 * v, 1, 4, tex);
    s.mscal(0);
    return vif(s);
}

ModelFileBuilder::ModelFileBuilder(std::uint32_t bones) : bytes_(kHeader + std::size_t{kRecord} * bones, 0) {
    put_le32(bytes_, 0, 2);
    put_le32(bytes_, 4, bones);
}

ModelFileBuilder& ModelFileBuilder::version(std::uint32_t v) {
    put_le32(bytes_, 0, v);
    return *this;
}

// Adds or removes no records; bone indices still refer to those the constructor made.
ModelFileBuilder& ModelFileBuilder::bone_count_word(std::uint32_t n) {
    put_le32(bytes_, 4, n);
    return *this;
}

ModelFileBuilder& ModelFileBuilder::parent(std::uint32_t bone, std::int32_t parent) {
    // Offset 0 can mark a root because the first record starts at 0x10. Parent 2 gives 16 + 576 =
    // 592.
    return parent_offset(bone, parent < 0 ? 0 : kHeader + kRecord * static_cast<std::uint32_t>(parent));
}

ModelFileBuilder& ModelFileBuilder::parent_offset(std::uint32_t bone, std::uint32_t offset) {
    put_le32(bytes_, kHeader + kRecord * bone, offset);
    return *this;
}

ModelFileBuilder& ModelFileBuilder::geometry_offset(std::uint32_t bone, std::uint32_t offset) {
    put_le32(bytes_, kHeader + kRecord * bone + 4, offset);
    return *this;
}

ModelFileBuilder& ModelFileBuilder::matrix(std::uint32_t bone, const std::array<float, 16>& m) {
    for (std::uint32_t k = 0; k < 16; ++k)
        put_le32(bytes_, kHeader + kRecord * bone + 64 + 4 * k, bits(m[k]));
    return *this;
}

ModelFileBuilder& ModelFileBuilder::values(std::uint32_t bone, const std::array<float, 3>& v) {
    for (std::uint32_t k = 0; k < 3; ++k)
        put_le32(bytes_, kHeader + kRecord * bone + 128 + 4 * k, bits(v[k]));
    return *this;
}

std::uint32_t ModelFileBuilder::next_list_offset() const {
    return static_cast<std::uint32_t>((bytes_.size() + 15) & ~std::size_t{15});
}

ModelFileBuilder& ModelFileBuilder::geometry(std::uint32_t bone, const PacketList& list,
                                             std::uint32_t misalign) {
    // The target is never below the current size, so the resize only adds zero padding. With one
    // bone the records end at 304, and a misalign of 4 puts the list at 308.
    const std::uint32_t at = next_list_offset() + misalign;
    bytes_.resize(at, 0);
    bytes_.insert(bytes_.end(), list.bytes().begin(), list.bytes().end());
    return geometry_offset(bone, at);
}

std::uint64_t tex0_with(std::uint32_t tbp, std::uint32_t cbp) {
    // The CLUT base is widened before the shift, since moving a 32-bit value by 37 is undefined.
    return (tbp & 0x3FFFu) | (std::uint64_t{cbp & 0x3FFFu} << 37);
}

}  // namespace mr::test
