// The HUD sprite set-up (a step of the console game's stage table builder).
#include "game/mission/boot/hud_sprites.hpp"

#include "game/frontend/gs_packets.hpp"
#include "game/frontend/sprites.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/boot/stage_lists.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/units/lock_on.hpp"

namespace mr {

namespace {

// Fills 64 sprite slots from the stage bundle and sets the packets and words the HUD starts from.
// Three parallel tables share one slot index: load() fills a slot's bank, upload and sprite words
// from a bundle member, while copy() builds another sprite from an already loaded slot's bank.
// Loads therefore have to precede the copies that name them. The table addresses go into fixed EE
// words, and the layout comes from the screen size words, which must be set beforehand.
constexpr std::uint8_t kHudTag = 138;
constexpr std::uint32_t kHudBlockSize = 208;
constexpr std::uint32_t kHudGsPacketSize = 368;

struct Tables {
    std::uint32_t bundle, banks, uploads, sprites;
};

void load(BootImage& boot, const Tables& t, std::uint32_t slot, std::uint32_t member, bool centre) {
    bank_slot_load(boot, t.bundle, t.banks, t.uploads, t.sprites, slot, member);
    if (centre) sprite_centre_setup(boot, t.sprites, slot);
}

// Only the sprite word: a new Sprite of the source slot's bank.
void copy(BootImage& boot, const Tables& t, std::uint32_t slot, std::uint32_t source, bool centre) {
    // The source must be a slot filled by load(), since a copied slot's own bank word is not
    // written. The sprite is built from the bank, so centring or alpha set on the source's sprite
    // does not carry over.
    boot.write32(t.sprites + 4 * slot, sprite_from_bank(boot, boot.read32(t.banks + 4 * source)));
    if (centre) sprite_centre_setup(boot, t.sprites, slot);
}

}  // namespace

void hud_sprites_setup(BootImage& boot) {
    Tables t{boot.read32(shot_ee::kStageBundle), 0, 0, 0};
    t.banks = boot.alloc(4 * kHudSlots, 16, kHudTag);
    boot.write32(kEeHudBankTable, t.banks);
    t.uploads = boot.alloc(4 * kHudSlots, 16, kHudTag);
    boot.write32(kEeHudUploadTable, t.uploads);
    t.sprites = boot.alloc(4 * kHudSlots, 16, kHudTag);
    boot.write32(kEeHudSpriteTable, t.sprites);
    for (std::uint32_t i = 0; i < 5; ++i) boot.write32(hud_ee::kBlocks + 4 * i, boot.alloc_top(kHudBlockSize, 16, kHudTag));

    // The alpha test in 0x3000D passes only alpha above 0, so a sprite with zero alpha draws
    // nothing. Bit 32 of the ZBUF value masks depth writes; the format is widened to 64 bits
    // before its shift to bit 24.
    boot.write32(kEeHudGsState,
                 boot_state_packet(boot, kHudGsPacketSize,
                                   {{gsreg::kTex1_1, 0},
                                    {gsreg::kAlpha1, 0x44},
                                    {gsreg::kClamp1, 0},
                                    {gsreg::kFba1, 1},
                                    {gsreg::kTest1, 0x3000D},
                                    {gsreg::kZBuf1, static_cast<std::uint64_t>(boot.read32(kZBufferFormat)) << 24 |
                                                        0x10000008Cull}}));

    const std::uint32_t first[] = {11, 49, 48, 12};
    for (std::uint32_t i = 0; i < 4; ++i) load(boot, t, i, first[i], true);
    for (std::uint32_t i = 4; i <= 6; ++i) copy(boot, t, i, 3, true);
    load(boot, t, 28, 1, true);
    load(boot, t, 29, 2, true);
    // Even slots repeat 28 and odd slots 29: n = 1 gives 30 and 31, n = 17 gives 62 and 63, the
    // last of the tables.
    for (std::uint32_t n = 1; n <= 17; ++n) {
        copy(boot, t, 28 + 2 * n, 28, true);
        copy(boot, t, 29 + 2 * n, 29, true);
    }
    const std::uint32_t marks[] = {13, 14, 44, 46, 45};
    for (std::uint32_t i = 0; i < 5; ++i) load(boot, t, 7 + i, marks[i], true);
    for (std::uint32_t i = 12; i <= 17; ++i) copy(boot, t, i, 11, false);
    // Runs after the copies because each of these slots has its own Sprite; they start out
    // invisible.
    for (std::uint32_t i = 11; i <= 17; ++i) boot.write8(boot.read32(t.sprites + 4 * i) + kSpriteAlpha, 0);
    const std::uint32_t plain[] = {3, 0, 15};
    for (std::uint32_t i = 0; i < 3; ++i) load(boot, t, 18 + i, plain[i], false);
    copy(boot, t, 21, 20, false);
    const std::uint32_t rest[] = {4, 5, 6, 7, 9, 10};
    for (std::uint32_t i = 0; i < 6; ++i) load(boot, t, 22 + i, rest[i], false);

    for (std::uint32_t i = 0; i < 5; ++i) {
        boot.write32(hud_ee::kPacketBuffers + 4 * i, packet_alloc(boot, hud_ee::kPacketSizes[i]));
        boot.write32(hud_ee::kPacketMarks + 4 * i, 0xFFFFFFFFu);
    }

    const auto s = static_cast<std::int32_t>(boot.read32(kScreenLines));
    const auto u = static_cast<std::int32_t>(boot.read32(kScreenMarginY));
    const auto r = static_cast<std::int32_t>(boot.read32(kScreenWidth));
    boot.write32(hud_ee::kLayoutRowStep, static_cast<std::uint32_t>((s - 2 * u) / 12));
    boot.write32(hud_ee::kLayoutCentreX, static_cast<std::uint32_t>(r / 2));
    boot.write32(hud_ee::kLayoutConstant, 24);
    // Signed integer division truncates: S = 448 and U = 32 give a row step of 384 / 12 = 32 and a
    // top of 224 - 76 = 148.
    boot.write32(hud_ee::kLayoutTop, static_cast<std::uint32_t>(s / 2 - (s - 2 * u) / 5));

    boot.write16(0x3A94B8, 10);
    boot.write16(lock_ee::kChosen, 0xFFFF);
    boot.write16(sim_ee::kUnitLockState[1], 0xFFFF);
    boot.write_float(lock_ee::kCloseDistance, 30.0f);
    // These are 16-bit writes, so the two bytes after each address keep their value.
    for (const std::uint32_t word : {0x3A94C0u, sim_ee::kUnitLockState[0], 0x3A892Cu, 0x3A8924u, 0x3A94BCu,
                                     0x3A8928u, 0x3A94C4u, flow_ee::kBannerStep, flow_ee::kBannerKind})
        boot.write16(word, 0);
}

}  // namespace mr
