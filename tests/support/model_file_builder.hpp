#pragma once
// Builds model files (.mfb) for tests: a header, 288-byte bone records with their parents, and per
// bone a geometry packet list (CALL tags, VIF codes, the END tag) placed after the bone records.

#include "tests/support/gif_packet_builder.hpp"
#include "tests/support/vif_stream_builder.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace mr::test {

// A geometry packet list. Positions are counted from the list's start; the list is placed at a
// 16-byte boundary of the file (plus `misalign` bytes when given to ModelFileBuilder::geometry).
class PacketList {
public:
    // A DMA CALL tag at the next 16-byte boundary (NOPs fill up to it); VIF codes may follow in its
    // upper half.
    PacketList& call(std::uint16_t program = 0);
    PacketList& vif(const VifStream& codes);
    PacketList& word(std::uint32_t w);
    // The END tag at the next 16-byte boundary.
    PacketList& end();
    // Any DMA tag (see dma_tag) at the next 16-byte boundary, followed by its data quadwords.
    PacketList& dma(const GifQword& tag, const std::vector<GifQword>& data = {});
    // One microprogram call that draws `tex0s.size()` primitives of v vertices each: the count in
    // quadword 0, positions (V3, WL v), texture coordinates (V2, WL v) and one TEX0 per primitive
    // (V4, WL 1), each primitive's block 2v + 1 quadwords apart, then MSCAL. Vertex j of primitive
    // k has the position (k, j, 1) and the texture coordinates (j, k).
    PacketList& triangles(std::uint32_t v, const std::vector<std::uint64_t>& tex0s);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void align16();
    std::vector<std::uint8_t> bytes_;
};

class ModelFileBuilder {
public:
    explicit ModelFileBuilder(std::uint32_t bones = 1);

    ModelFileBuilder& version(std::uint32_t v);
    // The header's bone-count word, when it should differ from the records.
    ModelFileBuilder& bone_count_word(std::uint32_t n);
    // The parent (-1: a root) as the file writes it (0x10 + 288 x parent), or a raw offset.
    ModelFileBuilder& parent(std::uint32_t bone, std::int32_t parent);
    ModelFileBuilder& parent_offset(std::uint32_t bone, std::uint32_t offset);
    ModelFileBuilder& geometry_offset(std::uint32_t bone, std::uint32_t offset);
    ModelFileBuilder& matrix(std::uint32_t bone, const std::array<float, 16>& m);
    ModelFileBuilder& values(std::uint32_t bone, const std::array<float, 3>& v);
    // Appends the list after the bone records and earlier lists, at a 16-byte boundary plus
    // `misalign` bytes, and points the bone's geometry offset at it.
    ModelFileBuilder& geometry(std::uint32_t bone, const PacketList& list, std::uint32_t misalign = 0);

    // The offset at which the next list would be placed (before misalignment).
    std::uint32_t next_list_offset() const;
    std::vector<std::uint8_t> build() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A TEX0 value with the texture base pointer and the CLUT base pointer set.
std::uint64_t tex0_with(std::uint32_t tbp, std::uint32_t cbp);

}  // namespace mr::test
