// The projectile tables and model pools (steps of the console game's stage table builder).
#include "game/machine/game_file.hpp"
#include "game/mission/boot/shot_tables.hpp"

#include "game/machine/world.hpp"
#include "game/mission/boot/type_tables.hpp"
#include "game/mission/effects/model_instances.hpp"

#include <algorithm>
#include <string>

namespace mr {

namespace {

// Fills the BootImage's EE RAM with the per-unit projectile channels and the model instance pools
// for projectiles, effects and chains. The three builders share one pattern: allocate a zeroed
// block, store its address in a fixed global word, create instances from loaded models, then clone
// one of them into every slot. While creating, each builder tracks bone counts, which decide the
// template or the sizes passed to the clones. `shot_tables_alloc` ends by running
// `shot_tables_init`, which finds the tables through those global words, so it can't run before
// they are stored. Unit count, unit array, type tables and stage bundle have to be in place first.
constexpr std::uint8_t kShotTag = 134;
constexpr std::uint8_t kEffectTag = 133;
constexpr std::uint8_t kChainTag = 135;
constexpr std::uint32_t kPoolNameLimit = 256;
constexpr std::uint32_t kEffectKindCount = 38;
constexpr std::uint32_t kEffectSlotCount = 32;
// 32 records of 144 bytes, written as a plain total: a change to the record count or size has to
// be carried over here by hand.
constexpr std::uint32_t kEffectWorkSize = 4608;
constexpr std::uint32_t kChainTemplateCount = 4;
constexpr std::uint32_t kChainSlotCount = 64;
// 64 segments of 144 bytes, one per link slot if `kChainSlotCount` stays at 64.
constexpr std::uint32_t kChainListSize = 9216;
constexpr std::uint32_t kShotUnitSize = 512;
constexpr std::uint32_t kShotUnitWeapon = 0x2E;  // s16 of a UnitRecord

std::uint32_t bones_of(const BootImage& boot, std::uint32_t instance) {
    return boot.read32(instance + kInstanceBoneCount);
}

// A stage bundle member named by a list byte: 0..126 a member, anything else none.
std::uint32_t list_member(const BootImage& boot, std::uint32_t bundle, std::uint32_t byte_address) {
    // Read unsigned, so a negative list byte arrives as 128..255 and gives 0. The value 127 also
    // gives 0, yet it doesn't end the model list, so such a row still gets an instance.
    const std::uint32_t m = boot.read8(byte_address);
    return m <= 126 ? GameFile(boot, bundle).row_member(m, 1) : 0;
}

// A file loaded by the name whose address is in the word, or 0 for a 0 word.
std::uint32_t load_named(BootImage& boot, std::uint32_t name_word) {
    const std::uint32_t name = boot.read32(name_word);
    return name != 0 ? boot.loader.load(boot.read_string(name, kPoolNameLimit)) : 0;
}

void create(BootImage& boot, std::uint32_t instance, std::uint32_t model, std::uint32_t animation,
            std::uint32_t sub_model) {
    instance_create(boot, {instance, model, animation, sub_model, 0, 0});
}

void clone(BootImage& boot, std::uint32_t slot, std::uint32_t source, std::int32_t bones, std::int32_t attached) {
    instance_clone(boot, {slot, source, bones, attached});
}

// Touches only state, owner and links; the other fields keep what they held, which is zero
// straight after allocation.
void channel_reset(BootImage& boot, std::uint32_t record, std::uint32_t unit) {
    boot.write16(record + shot_channel::kState, 0);
    boot.write16(record + shot_channel::kOwner, unit);
    for (std::uint32_t k = 0; k < 3; ++k) boot.write32(record + shot_channel::kLinks + 4 * k, 0xFFFFFFFFu);
}

}  // namespace

void shot_tables_init(BootImage& boot) {
    const std::uint32_t n = boot.read16(world_ee::kUnitCount);
    const std::uint32_t units = boot.read32(world_ee::kUnitArray);
    const std::uint32_t t0 = boot.read32(shot_ee::kTables[0]), t1 = boot.read32(shot_ee::kTables[1]),
                        t2 = boot.read32(shot_ee::kTables[2]);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Records are found by unit index alone: unit 2 starts 736 bytes into each table.
        const std::uint32_t r0 = t0 + i * shot_channel::kSize;
        channel_reset(boot, r0, i);
        // The sign matters: 0xFFFF has to become -1 and skip the unit, not index the type table as
        // 65535. Table 0's record is already reset by then, while the unit's records in tables 1
        // and 2 stay untouched.
        const auto weapon = static_cast<std::int16_t>(boot.read16(units + i * kShotUnitSize + kShotUnitWeapon));
        if (weapon < 0) continue;
        // Two hops: the table word holds the weapon table's address, and the weapon's entry there
        // holds the address of its parameters.
        const std::uint32_t parameters =
            boot.read32(boot.read32(kTypeTables[1].table_word) + static_cast<std::uint32_t>(weapon) * type_entry::kSize +
                        type_entry::kParameters);
        // These two halfwords go to table 0 only. A channel in flight uses the same offsets as
        // `kKind` and `kProjectile`.
        boot.write16(r0 + shot_channel::kWeaponHalfC, boot.read16(parameters + 0xC));
        boot.write16(r0 + shot_channel::kWeaponHalf64, boot.read16(parameters + 0x64));
        channel_reset(boot, t1 + i * shot_channel::kSize, i);
        channel_reset(boot, t2 + i * shot_channel::kSize, i);
    }
}

void shot_tables_alloc(BootImage& boot) {
    const std::uint32_t n = boot.read16(world_ee::kUnitCount);
    for (const std::uint32_t word : shot_ee::kTables) boot.write32(word, boot.alloc_zeroed(n * shot_channel::kSize, 16, kShotTag));

    // Counts entries up to the first byte with its top bit set: 5, 9, 255 gives 2. The three lists
    // lie 16 bytes apart, so a list has room for 15 entries and its end byte.
    std::uint32_t m = 0;
    while (static_cast<std::int8_t>(boot.read8(shot_ee::kModelList + m)) >= 0) ++m;
    boot.write32(shot_ee::kModelCount, m);
    const std::uint32_t models = boot.alloc_zeroed(m * kModelInstanceSize, 16, kShotTag);
    boot.write32(shot_ee::kModels, models);
    for (std::size_t t = 0; t < 3; ++t)
        boot.write32(shot_ee::kSlots[t], boot.alloc_zeroed(shot_ee::kSlotCounts[t] * kModelInstanceSize, 16, kShotTag));

    const std::uint32_t bundle = boot.read32(shot_ee::kStageBundle);
    std::uint32_t chosen = models;
    // Starts below any real count, so a first model with 0 bones is still chosen.
    std::int32_t most = -1;
    for (std::uint32_t i = 0; i < m; ++i) {
        const std::uint32_t instance = models + i * kModelInstanceSize;
        // The three lists run in parallel: row i names the model, animation and sub-model of one
        // instance.
        create(boot, instance, list_member(boot, bundle, shot_ee::kModelList + i),
               list_member(boot, bundle, shot_ee::kAnimationList + i), list_member(boot, bundle, shot_ee::kSubModelList + i));
        const auto bones = static_cast<std::int32_t>(bones_of(boot, instance));
        // Strictly greater, so the earliest of equals stays: counts 3, 7, 7 choose the second
        // instance.
        if (bones > most) {
            most = bones;
            chosen = instance;
        }
    }

    for (std::size_t t = 0; t < 3; ++t) {
        const std::uint32_t slots = boot.read32(shot_ee::kSlots[t]);
        for (std::uint32_t s = 0; s < shot_ee::kSlotCounts[t]; ++s) {
            const std::uint32_t slot = slots + s * kModelInstanceSize;
            clone(boot, slot, chosen, t == 0 ? 4 : 0, 0);
            // Only -1 means free, so an owner of 0 would make the slot look taken.
            boot.write32(slot + kInstanceOwner, 0xFFFFFFFFu);
            boot.write32(slot + kInstanceWord316, 0);
        }
    }
    shot_tables_init(boot);
}

void effect_models_setup(BootImage& boot) {
    const std::uint32_t kinds = boot.alloc_zeroed(kEffectKindCount * kModelInstanceSize, 16, kEffectTag);
    boot.write32(shot_ee::kEffectKinds, kinds);
    std::int32_t e = 0, a = 0;
    std::uint32_t t = 0;
    for (std::uint32_t k = 0; k < kEffectKindCount; ++k) {
        // An unnamed kind leaves its instance zeroed instead of closing the gap, so kind k is
        // found at index k.
        if (boot.read32(shot_ee::kEffectModelNames + 4 * k) == 0) continue;
        const std::uint32_t model = load_named(boot, shot_ee::kEffectModelNames + 4 * k);
        const std::uint32_t animation = load_named(boot, shot_ee::kEffectAnimationNames + 4 * k);
        const std::uint32_t sub_model = load_named(boot, shot_ee::kEffectSubModelNames + 4 * k);
        const std::uint32_t instance = kinds + k * kModelInstanceSize;
        create(boot, instance, model, animation, sub_model);
        e = std::max(e, static_cast<std::int32_t>(bones_of(boot, instance)));
        // The attached instance has bones of its own, so its maximum is kept apart from the main
        // one.
        const std::uint32_t attached = boot.read32(instance + kInstanceAttached);
        if (attached != 0) {
            a = std::max(a, static_cast<std::int32_t>(bones_of(boot, attached)));
            // Takes the last kind with an attached instance, not the largest. If kinds 3 and 9
            // have one, 9 is the template, while `e` and `a` may come from other kinds; with none,
            // it stays kind 0.
            t = k;
        }
    }
    const std::uint32_t slots = boot.alloc_zeroed(kEffectSlotCount * kModelInstanceSize, 16, kEffectTag);
    boot.write32(shot_ee::kEffectSlots, slots);
    for (std::uint32_t s = 0; s < kEffectSlotCount; ++s)
        clone(boot, slots + s * kModelInstanceSize, kinds + t * kModelInstanceSize, e, a);
    boot.write32(shot_ee::kEffectWork, boot.alloc_zeroed(kEffectWorkSize, 16, kEffectTag));
}

void chain_models_setup(BootImage& boot) {
    const std::uint32_t templates = boot.alloc_zeroed(kChainTemplateCount * kModelInstanceSize, 16, kChainTag);
    boot.write32(shot_ee::kChainTemplates, templates);
    std::int32_t e = 0;
    std::uint32_t t = 0;
    for (std::uint32_t k = 0; k < kChainTemplateCount; ++k) {
        if (boot.read32(shot_ee::kChainModelNames + 4 * k) == 0) continue;
        const std::uint32_t model = load_named(boot, shot_ee::kChainModelNames + 4 * k);
        const std::uint32_t sub_model = load_named(boot, shot_ee::kChainSubModelNames + 4 * k);
        const std::uint32_t instance = templates + k * kModelInstanceSize;
        // Chain models have no animation table, hence the 0.
        create(boot, instance, model, 0, sub_model);
        // The last named template is the clone source, while `e` is the maximum over all of them:
        // bone counts 6 then 2 clone the second with a count of 6.
        t = k;
        e = std::max(e, static_cast<std::int32_t>(bones_of(boot, instance)));
    }
    const std::uint32_t slots = boot.alloc_zeroed(kChainSlotCount * kModelInstanceSize, 16, kChainTag);
    boot.write32(shot_ee::kChainSlots, slots);
    for (std::uint32_t s = 0; s < kChainSlotCount; ++s)
        clone(boot, slots + s * kModelInstanceSize, templates + t * kModelInstanceSize, e, 0);
    boot.write32(shot_ee::kChainList, boot.alloc_zeroed(kChainListSize, 16, kChainTag));
}

}  // namespace mr
