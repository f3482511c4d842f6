// The object init (FUN_001b7588).
#include "game/mission/boot/object_init.hpp"

#include "game/frontend/game.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/gfx/ee_draw_state.hpp"

#include <cmath>

namespace mr {

namespace {

constexpr std::uint32_t kChainNameLimit = 256;

// Fields of the GS TEX0 register.
struct Tex0 {
    // Each field is held right-aligned and unshifted; one that is never set stays 0, as tfx does
    // in both users.
    std::uint64_t tbp0 = 0, tbw = 0, psm = 0, tw = 0, th = 0, tcc = 0, tfx = 0;
    std::uint64_t cbp = 0, cpsm = 0, csm = 0, csa = 0, cld = 0;
    std::uint64_t value() const {
        // The fields are joined without masking, so callers must trim each to its width first: a
        // tw above 15 would spill out of bits 26 to 29 into th.
        return tbp0 | tbw << 14 | psm << 20 | tw << 26 | th << 30 | tcc << 34 | tfx << 35 | cbp << 37 |
               cpsm << 51 | csm << 55 | csa << 56 | cld << 61;
    }
};

// ceil(log2 v) as the game computes it, in double precision; 0 for v not above 0.
std::uint64_t screen_log2_ceiling(std::int32_t v) {
    // The logarithm of zero or a negative number has no finite value to convert to an integer,
    // hence the early 0.
    if (v <= 0) return 0;
    // A value of 640 has a logarithm of about 9.3 and gives 10, so the texture size of 1024 covers
    // it.
    return static_cast<std::uint64_t>(std::ceil(std::log(static_cast<double>(v)) / std::log(2.0)));
}

}  // namespace

void object_init(BootImage& boot) {
    boot.write32(object_ee::kResults, boot.alloc_zeroed(kMissionResultsSize, 16, 160));
    boot_log_note(boot,
                  "FUN_001b7588: the 0x26 object init callbacks (PTR_FUN_0039ffc0, mode 0) are not "
                  "translated; only FUN_001ac638 / FUN_001ae638 / FUN_001af428 compute static tables "
                  "(0x1EE0BB0.., 0x1ED8A00.., 0x1EE0C20..)");
    boot.write32(object_ee::kRecordTable,
                 load_texture_record_table(boot, boot.read_string(object_ee::kChainName, kChainNameLimit)));

    const auto w = static_cast<std::int32_t>(boot.read32(kScreenWidth));
    const auto h = static_cast<std::int32_t>(boot.read32(kScreenLines));
    Tex0 frame;
    // TEX0 counts buffer width in units of 64 pixels: 640 gives 10.
    frame.tbw = static_cast<std::uint64_t>(w / 64) & 0x3F;
    frame.psm = boot.read32(object_ee::kFramePsm) & 0x3F;
    frame.tw = screen_log2_ceiling(w) & 0xF;
    frame.th = screen_log2_ceiling(h) & 0xF;
    frame.tcc = 1;
    boot.ee().write<std::uint64_t>(object_ee::kFrameTex0, frame.value());
}

std::uint32_t load_texture_record_table(BootImage& boot, const std::string& name) {
    const std::uint32_t file = boot.loader.load(name);
    bank_chain_in_file(boot, GameFile(boot, file), file);
    const auto count = static_cast<std::uint32_t>(bank_chain_count(boot, file));
    // The loop writes only the first 12 bytes of a record, so the last four are zero because this
    // allocation is.
    const std::uint32_t table = boot.alloc_zeroed(16 * count, 16, 189);
    std::uint32_t bank = file;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Both offsets count from the start of the current bank, not of the file.
        const std::uint32_t clut = bank + boot.read32(bank + 4);
        const std::uint32_t image = bank + boot.read32(bank + 8);
        // This word packs both sizes with their logarithms: 0x70808100 gives tw 8 and th 7 here,
        // and width 256 and height 128 from the masked halves below.
        const std::uint32_t dims = boot.read32(image + 8);
        const std::uint32_t clut_word = boot.read32(clut);
        Tex0 t;
        t.tbp0 = boot.read16(image + 2) & 0x3FFF;
        t.tbw = boot.read16(image) & 0x3F;
        t.psm = boot.read16(bank) & 0x3F;
        t.tw = dims >> 12 & 0xF;
        t.th = dims >> 28;
        t.tcc = 1;
        t.cbp = boot.read16(clut + 2) & 0x3FFF;
        t.cpsm = clut_word & 0xF;
        t.csm = clut_word >> 8 & 1;
        t.csa = t.csm == 0 ? 1 : 0;
        t.cld = 1;
        const std::uint32_t record = table + 16 * i;
        boot.ee().write<std::uint64_t>(record, t.value());
        boot.write16(record + 8, boot.read16(image + 8) & 0xFFF);
        boot.write16(record + 10, boot.read16(image + 10) & 0xFFF);
        // The step to the next bank is relative to this one; the value reached after the last bank
        // is not used.
        bank += boot.read32(bank + 12);
    }
    // The upload reads the file, so it has to come before the free; the table is its own
    // allocation and outlives it.
    bank_upload(boot, file, 0);
    boot.heap.free(file);
    return table;
}

}  // namespace mr
