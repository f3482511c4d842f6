// The texture banks the game keeps in EE memory, found by a scan of the image for their records.
#include "game/gfx/texture_bank.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/gs_memory.hpp"

#include "common/le_bytes.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace mr {

namespace {

constexpr std::uint32_t kScanFirst = 0x100000;
constexpr std::uint32_t kScanLast = 0x1FFFFF0;
constexpr std::uint32_t kOffsetLimit = 0x100000;  // a record's three offsets stay below it
constexpr std::uint32_t kCopyLimit = 256 * 1024;  // bytes of a bank taken from its record on

bool image_psm(std::uint32_t psm) {
    return psm == kPsmCt32 || psm == kPsmCt16 || psm == kPsmT8 || psm == kPsmT4;
}

bool plausible(const TextureBankRecord& r) {
    if (r.clut.rrw > 16 || r.clut.rrh > 16) return false;
    if (r.clut.rrw != 0 && r.clut.psm != kPsmCt32 && r.clut.psm != kPsmCt16) return false;
    if (r.image.rrw > 1024 || r.image.rrh > 1024) return false;
    if (r.image.rrw != 0 && (r.image.dbw < 1 || r.image.dbw > 32 || !image_psm(r.image.psm))) return false;
    return true;
}

}  // namespace

std::int32_t EeRam::upload_texture_banks(const EeRam& image, const std::set<std::uint32_t>& clut_blocks,
                                         GsMemory& target) {
    const std::uint8_t* ee = image.data();
    std::int32_t count = 0;
    std::vector<std::uint8_t> copy;
    for (std::uint32_t p = kScanFirst; p <= kScanLast; p += 16) {
        const std::uint8_t* rec = ee + p;
        if (load_le16(rec + 2) != kBankMagic || !image_psm(rec[0] & 0x3Fu)) continue;
        if (load_le32(rec + 4) >= kOffsetLimit || load_le32(rec + 8) >= kOffsetLimit ||
            load_le32(rec + 12) >= kOffsetLimit)
            continue;
        const std::uint32_t c = load_le32(rec + 4);
        if (c == 0 || std::uint64_t{p} + c + 4 > kEeRamSize) continue;
        if (clut_blocks.count(load_le16(ee + p + c + 2) & 0x3FFFu) == 0) continue;

        copy.assign(rec, rec + std::min<std::uint32_t>(kEeRamSize - p, kCopyLimit));
        std::fill(copy.begin() + 12, copy.begin() + 16, std::uint8_t{0});  // this record alone
        try {
            const TextureBank bank(copy);
            bool clut_wanted = false;
            bool all_plausible = true;
            for (const TextureBankRecord& r : bank.records()) {
                clut_wanted = clut_wanted || clut_blocks.count(r.clut.dbp) != 0;
                all_plausible = all_plausible && plausible(r);
            }
            if (!clut_wanted || !all_plausible) continue;
            // A bank whose transfer cannot be written is skipped like one that does not parse.
            bank.upload(target, 0, 0);
            ++count;
        } catch (const std::runtime_error&) {}
    }
    return count;
}

}  // namespace mr
