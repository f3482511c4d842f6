// Image transfers of the 2D layer and the lookup of decoded textures. Both ends stay cheap when the
// game re-sends the same data every frame: a block that already holds what a transfer would write
// is not written, and a texture whose memory did not change is found again without decoding.

#include "game/gfx/gs_2d_layer.hpp"

#include "common/le_bytes.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace mr {

namespace {

// Both multipliers are odd, so multiplying by them modulo 2^64 loses no bits. They spread register
// values and sizes apart before these are combined with XOR in a key.
constexpr std::uint64_t kMulA = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kMulB = 0xC2B2AE3D27D4EB4Full;
// Below this block number, texture_for accepts a texture only when an upload has flagged at least
// one of its blocks, unless draw_points is set.
constexpr std::uint32_t kFrameBufferBlocks = 6720;
// Set in the serial stamp that a partly overwritten block receives in place of a transfer key.
constexpr std::uint64_t kPartialStamp = std::uint64_t{1} << 63;
// Decoded versions kept for one texture key before the oldest one's slot is reused.
constexpr std::size_t kVariants = 4;

struct BlockDims {
    std::uint32_t w, h;
};
// Width and height in pixels of one 256-byte block: 16 x 8 at two bytes, 16 x 16 at one byte, 32 x
// 16 at half a byte and 8 x 8 at four bytes.
BlockDims block_dims(std::uint32_t psm) {
    switch (psm) {
        case 2:
        case 10:
        case 50:
        case 58:
            return {16, 8};
        case kPsmT8:
            return {16, 16};
        case kPsmT4:
            return {32, 16};
        default:
            return {8, 8};
    }
}

// Source pixel i of a packed transfer image.
std::uint32_t source_pixel(const std::vector<std::uint8_t>& data, std::uint32_t psm, std::size_t i) {
    switch (psm) {
        case kPsmCt32:
            return load_le32(data.data() + 4 * i);
        case kPsmCt16:
            return load_le16(data.data() + 2 * i);
        case kPsmT8:
            return data[i];
        default:
            // Two 4-bit pixels share a byte, the low half first: pixel 5 is the high half of byte
            // 2.
            return (data[i >> 1] >> ((i & 1) * 4)) & 0xF;
    }
}

std::uint32_t gs_pixel(const GsMemory& gs, std::uint32_t psm, std::uint32_t bp, std::uint32_t bw,
                       std::uint32_t x, std::uint32_t y) {
    switch (psm) {
        case kPsmCt32:
            return gs.read32(bp, bw, x, y);
        case kPsmCt16:
            return gs.read16(bp, bw, x, y);
        case kPsmT8:
            return gs.read8(bp, bw, x, y);
        default:
            return gs.read4(bp, bw, x, y);
    }
}

void set_gs_pixel(GsMemory& gs, std::uint32_t psm, std::uint32_t bp, std::uint32_t bw, std::uint32_t x,
                  std::uint32_t y, std::uint32_t v) {
    switch (psm) {
        case kPsmCt32:
            gs.write32(bp, bw, x, y, v);
            break;
        case kPsmCt16:
            gs.write16(bp, bw, x, y, v);
            break;
        case kPsmT8:
            gs.write8(bp, bw, x, y, v);
            break;
        default:
            gs.write4(bp, bw, x, y, v);
            break;
    }
}

}  // namespace

// Digest of the bytes in image_data. A cheap probe selects candidates and a full comparison
// confirms one, so a probe collision costs time but cannot return the digest of other data.
std::uint64_t Gs2dLayer::upload_digest() {
    // At most this many transfers, of at most this many bytes in all, are remembered; when one
    // more would not fit, the memory starts over.
    constexpr std::size_t kDigestEntries = 8192;
    constexpr std::size_t kDigestBytes = std::size_t{16} << 20;
    // Where to look: the size and up to 48 bytes from the start, the middle and the end. Only
    // equal bytes give a remembered digest back.
    const std::size_t n = image_data.size();
    // Adding one keeps the starting value non-zero for an empty image.
    std::uint64_t probe = (n + 1) * kMulA;
    for (const std::size_t at : {std::size_t{0}, n / 2, n < 16 ? std::size_t{0} : n - 16}) {
        // The samples may overlap but never pass the end: 100 bytes are sampled at 0, 50 and 84,
        // while 10 bytes give 10 from the start, 5 from the middle and the first 10 again.
        const std::size_t len = std::min<std::size_t>(16, n - at);
        probe = fnv1a_64(image_data.data() + at, len, probe);
    }
    const auto [first, last] = upload_digests_.equal_range(probe);
    for (auto it = first; it != last; ++it)
        if (it->second.bytes == image_data) return it->second.digest;
    const std::uint64_t digest = fnv1a_64(image_data.data(), n, kFnv1aBasis);
    // Images above 2 MiB are hashed in full each time, so that one of them cannot take more than
    // an eighth of the byte budget.
    if (n > kDigestBytes / 8) return digest;
    if (upload_digests_.size() == kDigestEntries || upload_digest_bytes_ + n > kDigestBytes) {
        upload_digests_.clear();
        upload_digest_bytes_ = 0;
    }
    upload_digests_.emplace(probe, UploadDigest{image_data, digest});
    upload_digest_bytes_ += n;
    return digest;
}

// Writes the pending image into GS memory block by block, flags the blocks as uploaded and empties
// the image buffer. The two checks throw before anything is written.
void Gs2dLayer::upload_image() {
    const auto dbp = static_cast<std::uint32_t>((regs.bitbltbuf >> 32) & 0x3FFF);
    const auto dbw = static_cast<std::uint32_t>((regs.bitbltbuf >> 48) & 0x3F);
    const auto dpsm = static_cast<std::uint32_t>((regs.bitbltbuf >> 56) & 0x3F);
    const auto dsax = static_cast<std::uint32_t>((regs.trxpos >> 32) & 0x7FF);
    const auto dsay = static_cast<std::uint32_t>((regs.trxpos >> 48) & 0x7FF);
    const auto rrw = static_cast<std::uint32_t>(regs.trxreg & 0xFFF);
    const auto rrh = static_cast<std::uint32_t>((regs.trxreg >> 32) & 0xFFF);
    if (dpsm != kPsmCt32 && dpsm != kPsmCt16 && dpsm != kPsmT8 && dpsm != kPsmT4)
        throw std::runtime_error("GS upload: unsupported PSM");
    if (image_data.size() < image_expected)
        throw std::runtime_error("GS upload: data shorter than the rectangle");

    // The key covers destination, rectangle and content, so equal pixels sent elsewhere get a
    // different key. Skipping a block by its stamp is valid only while anything else that writes
    // the block also changes the stamp.
    const std::uint64_t key = ((regs.bitbltbuf * kMulA) ^ (regs.trxpos * kMulB) ^ regs.trxreg ^
                               upload_digest()) |
                              1u;
    const BlockDims bs = block_dims(dpsm);
    auto& stamps = block_stamps->stamp;
    bool written = false;
    const std::span<const std::uint8_t> data(image_data);
    // Starts at the block boundary at or before the rectangle: with dsay 10 and blocks 8 high, the
    // first row is 8. Blocks on the border are therefore visited too.
    for (std::uint32_t by = dsay / bs.h * bs.h; by < dsay + rrh; by += bs.h) {
        for (std::uint32_t bx = dsax / bs.w * bs.w; bx < dsax + rrw; bx += bs.w) {
            const std::uint32_t n = GsMemory::block_address(dbp, dbw, dpsm, bx, by);
            const bool stamped = n < GsMemory::kBlockCount;
            const bool whole = bx >= dsax && by >= dsay && bx + bs.w <= dsax + rrw && by + bs.h <= dsay + rrh;
            if (whole) {
                if (stamped && stamps[n] == key) continue;
                // The offset is the source index of the block's top left pixel and rrw is the
                // source pitch: in a 64-wide image placed at 0, 0, the block at 8, 8 starts at
                // pixel 520.
                gs.write_block(n, dpsm, data, std::size_t{rrw} * (by - dsay) + (bx - dsax), rrw);
                if (stamped) stamps[n] = key;
                written = true;
                continue;
            }
            const std::uint32_t x0 = std::max(bx, dsax), x1 = std::min(bx + bs.w, dsax + rrw);
            const std::uint32_t y0 = std::max(by, dsay), y1 = std::min(by + bs.h, dsay + rrh);
            // A stamp speaks for a whole block, so a partly covered one is compared pixel by
            // pixel. If nothing differs, its stamp stays and can still match a later whole
            // transfer.
            bool differs = false;
            for (std::uint32_t y = y0; y < y1 && !differs; ++y)
                for (std::uint32_t x = x0; x < x1 && !differs; ++x)
                    differs = gs_pixel(gs, dpsm, dbp, dbw, x, y) !=
                              source_pixel(image_data, dpsm, std::size_t{rrw} * (y - dsay) + (x - dsax));
            if (!differs) continue;
            for (std::uint32_t y = y0; y < y1; ++y)
                for (std::uint32_t x = x0; x < x1; ++x)
                    set_gs_pixel(gs, dpsm, dbp, dbw, x, y,
                                 source_pixel(image_data, dpsm, std::size_t{rrw} * (y - dsay) + (x - dsax)));
            // The block is now a mixture, so its former key must go; otherwise repeating the
            // earlier transfer would be skipped and leave the new pixels in place.
            if (stamped) stamps[n] = ++stamp_serial | kPartialStamp;
            written = true;
        }
    }
    // Any write may change any texture, so all direct lookups are dropped. texture_variants
    // survives, which lets texture_for find earlier content again by its hash.
    if (written)
        texture_index.clear();
    else
        ++stats.unchanged_uploads;

    // Flags are set even when no block was written. First comes a linear run from the base, 96
    // blocks for 16384 expected bytes, then the blocks that the rectangle really addresses.
    auto& up = uploaded_blocks->flag;
    const std::uint64_t run = std::max<std::uint64_t>(image_expected / 256, 1) + 32;
    for (std::uint64_t k = 0; k < run; ++k)
        if (dbp + k < GsMemory::kBlockCount) up[dbp + k] = 1;
    for (std::uint32_t by = dsay / bs.h * bs.h; by < dsay + rrh; by += bs.h)
        for (std::uint32_t bx = dsax / bs.w * bs.w; bx < dsax + rrw; bx += bs.w) {
            const std::uint32_t n = GsMemory::block_address(dbp, dbw, dpsm, bx, by);
            if (n < GsMemory::kBlockCount) up[n] = 1;
        }
    ++stats.uploads;
    image_data.clear();
    image_expected = 0;
}

// Returns an index into textures, or -2 when the texture is refused. The lookup goes from the key
// alone, to a hash of the memory, to decoding; refusals are stored like hits, until a writing
// upload clears them.
std::int32_t Gs2dLayer::texture_for(std::uint64_t tex0) {
    auto psm = static_cast<std::uint32_t>((tex0 >> 20) & 0x3F);
    // Done before the key is built, so that lookups differing only in these palette offset bits
    // share one entry.
    if (draw_points && psm == kPsmT4 && (tex0 >> 61) != 0) tex0 &= ~(std::uint64_t{0x1F} << 56);
    const auto tbp = static_cast<std::uint32_t>(tex0 & 0x3FFF);
    const auto tbw = static_cast<std::uint32_t>((tex0 >> 14) & 0x3F);
    const auto tw = static_cast<std::uint32_t>((tex0 >> 26) & 0xF);
    const auto th = static_cast<std::uint32_t>((tex0 >> 30) & 0xF);
    const std::uint32_t full_w = 1u << tw, full_h = 1u << th;
    // A zero extent means the full size. A smaller one limits which blocks are hashed, and it is
    // part of the key because the hash depends on it.
    const std::uint32_t used_w =
        texture_extent[0] != 0 && texture_extent[0] < full_w ? texture_extent[0] : full_w;
    const std::uint32_t used_h =
        texture_extent[1] != 0 && texture_extent[1] < full_h ? texture_extent[1] : full_h;
    const std::uint64_t key = (used_w * kMulA) ^ (used_h * kMulB) ^ (tex0 & ~(std::uint64_t{7} << 61));
    if (auto it = texture_index.find(key); it != texture_index.end()) return it->second;

    // Decoding refuses anything above 1024 texels a side: answer at once instead of walking up to
    // 32,768 squared blocks first.
    if (tw > 10 || th > 10) {
        texture_index[key] = -2;
        return -2;
    }

    const BlockDims bs = block_dims(psm);
    // One flagged block anywhere in the full size is enough to accept the texture.
    if (!draw_points && tbp < kFrameBufferBlocks) {
        bool uploaded = false;
        for (std::uint32_t y = 0; y < full_h && !uploaded; y += bs.h)
            for (std::uint32_t x = 0; x < full_w && !uploaded; x += bs.w) {
                const std::uint32_t n = GsMemory::block_address(tbp, tbw, psm, x, y);
                uploaded = n < kFrameBufferBlocks && uploaded_blocks->flag[n] != 0;
            }
        if (!uploaded) {
            texture_index[key] = -2;
            return -2;
        }
    }

    std::uint64_t h = kMulA;
    const std::uint8_t* mem = gs.data();
    for (std::uint32_t y = 0; y < used_h; y += bs.h)
        for (std::uint32_t x = 0; x < used_w; x += bs.w) {
            // The remainder wraps addresses beyond the last block back to the start of memory.
            const std::uint32_t n = GsMemory::block_address(tbp, tbw, psm, x, y) % GsMemory::kBlockCount;
            for (std::uint32_t k = 0; k < 32; ++k) {
                std::uint64_t w;
                std::memcpy(&w, mem + std::size_t{n} * 256 + k * 8, 8);
                h = (h ^ w) * kFnv1aPrime;
            }
        }
    // Indexed textures also depend on their palette: the same indices with new colours must give a
    // different hash, or the old colours would be returned.
    if (psm == kPsmT4 || psm == kPsmT8) {
        const auto cbp = static_cast<std::uint32_t>((tex0 >> 37) & 0x3FFF);
        const auto cpsm = static_cast<std::uint32_t>((tex0 >> 51) & 0xF);
        const auto csa = static_cast<std::uint32_t>((tex0 >> 56) & 0x1F);
        const bool sixteen = cpsm == kPsmCt16 || cpsm == kPsmCt16S;
        const unsigned entries = psm == kPsmT4 ? 16 : 256;
        for (unsigned i = 0; i < entries; ++i) {
            std::uint32_t x, y;
            clut_entry_position(i, entries, csa, x, y);
            const std::uint64_t w = sixteen ? gs.read16(cbp, 1, x, y) : gs.read32(cbp, 1, x, y);
            h = (h ^ w) * kFnv1aPrime;
        }
    }

    // Content that alternates, such as a palette switching between two states, is decoded once per
    // state and then found here by hash.
    auto& list = texture_variants[key];
    for (const TextureVariant& v : list)
        if (v.hash == h) {
            texture_index[key] = v.index;
            return v.index;
        }

    DecodedTexture t;
    try {
        decode_tex0(t, gs, tex0);
    } catch (const std::exception&) {
        texture_index[key] = -2;
        return -2;
    }
    t.content_key = texture_content_key(t);
    std::int32_t index;
    if (list.size() < kVariants) {
        textures.push_back(std::move(t));
        index = static_cast<std::int32_t>(textures.size() - 1);
    } else {
        // The list is in decoding order and a hit does not move an entry, so the front is the
        // oldest decode. Reusing its slot limits textures to four entries per key.
        index = list.front().index;
        list.erase(list.begin());
        textures[static_cast<std::size_t>(index)] = std::move(t);
    }
    list.push_back({index, h});
    texture_index[key] = index;
    return index;
}

}  // namespace mr
