/*
 * Builds model instances, the records in EE memory that tie a model's bones to draw blocks,
 * matrices, positions, tracks and motions. Creation binds a model, allocates the arrays and sorts
 * the bones by depth; cloning allocates new arrays and fills them from an existing instance;
 * set-up refills arrays that already exist, so one of the other two must have come before it. The
 * shared steps are templates over a memory type, one for the front end's boot image and one for a
 * running mission. Binding rewrites the model itself in place and marks it, so that later
 * instances of it do not relocate it again.
 */
#include "game/mission/effects/model_instances.hpp"

#include "game/frontend/game.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/machine/game_file.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/machine/simulation.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace mr {

namespace {

constexpr std::uint8_t kInstanceHeapTag = 129;
constexpr std::uint32_t kDrawCallTag = 0x50000000;  // DMA call, no data quadwords

namespace mi = instance_field;

// The front end's EE RAM.
struct FrontMemory {
    BootImage& boot;
    std::uint32_t r32(std::uint32_t a) const { return boot.read32(a); }
    std::uint16_t r16(std::uint32_t a) const { return boot.read16(a); }
    std::uint8_t r8(std::uint32_t a) const { return boot.read8(a); }
    void w32(std::uint32_t a, std::uint32_t v) const { boot.write32(a, v); }
    void w16(std::uint32_t a, std::uint32_t v) const { boot.write16(a, v); }
    void w8(std::uint32_t a, std::uint32_t v) const { boot.write8(a, v); }
    void wf(std::uint32_t a, float v) const { boot.write_float(a, v); }
    // Used throughout as a byte stride between draw blocks, whatever the constant's name suggests.
    std::uint32_t block_size() const { return boot.read32(stage_ee::kDrawBufferWords); }
    std::uint32_t texture_offset() const { return boot.read32(kEeTextureWordOffset); }
    // Bone records go 8 bytes at a time, draw blocks a word at a time, both ascending.
    void copy_records(std::uint32_t to, std::uint32_t from, std::uint32_t bytes) const {
        for (std::uint32_t o = 0; o < bytes; o += 8) {
            // Both words are read before either is written, so overlapping ranges behave as 8-byte
            // moves.
            const std::uint32_t lo = r32(from + o);
            const std::uint32_t hi = r32(from + o + 4);
            w32(to + o, lo);
            w32(to + o + 4, hi);
        }
    }
    void copy_block(std::uint32_t to, std::uint32_t from, std::uint32_t bytes) const {
        for (std::uint32_t o = 0; o < bytes; o += 4) w32(to + o, r32(from + o));
    }
    // Just leaves a note in the log; no instance is made, and setup returns right after it.
    void first_time_creation() const {
        boot_log_note(boot, "FUN_00159070 mode -1 through instance_setup (use instance_create)");
    }
};

// A running mission's memory: every access through SimMemory, the draw constants from the
// mission's read-only image.
struct MissionMemory {
    SimMemory& mem;
    const EeRam* ram;  // null where only the view is used
    Simulation* sim;
    std::uint32_t r32(std::uint32_t a) const { return mem.read32(a); }
    std::uint16_t r16(std::uint32_t a) const { return mem.read16(a); }
    void w32(std::uint32_t a, std::uint32_t v) const { mem.write32(a, v); }
    void w16(std::uint32_t a, std::uint32_t v) const { mem.write16(a, v); }
    void wf(std::uint32_t a, float v) const { mem.write_float(a, v); }
    // This and texture_offset go through ram, so a MissionMemory built with a null ram may be
    // passed only to templates that call neither.
    std::uint32_t block_size() const { return ram->read32(stage_ee::kDrawBufferWords); }
    std::uint32_t texture_offset() const { return ram->read32(kEeTextureWordOffset); }
    void copy_records(std::uint32_t to, std::uint32_t from, std::uint32_t bytes) const {
        // Addresses are reduced to RAM offsets first, so two addresses that differ only in the
        // bits above the RAM size are still seen to overlap.
        const std::uint64_t t = to & (kEeRamSize - 1);
        const std::uint64_t f = from & (kEeRamSize - 1);
        if (t < f + bytes && f < t + bytes) {
            // Ascending 8-byte moves let later reads see earlier writes. Copying 16 bytes from
            // 0x1000 to 0x1008 first fills 0x1008, then reads it back for 0x1010, so the first 8
            // bytes appear twice.
            for (std::uint32_t o = 0; o < bytes; o += 8) mem.write64(to + o, mem.read64(from + o));
        } else {
            mem.copy_bytes(to, from, bytes);
        }
    }
    void copy_block(std::uint32_t to, std::uint32_t from, std::uint32_t bytes) const {
        mem.copy_bytes(to, from, bytes);
    }
    void first_time_creation() const {
        sim->report_not_ported("FUN_00159070 first-time instance creation (heap)", -1);
    }
};

// The ten slots are spread over four parallel arrays: a bone word, set to all ones here, and one
// float array for each axis.
template <class M>
void reset_rotation_slots(const M& m, std::uint32_t inst) {
    for (std::uint32_t j = 0; j < 10; ++j) {
        m.w32(inst + mi::kSlotBones + 4 * j, 0xFFFFFFFFu);
        m.wf(inst + mi::kSlotX + 4 * j, 0.0f);
        m.wf(inst + mi::kSlotY + 4 * j, 0.0f);
        m.wf(inst + mi::kSlotZ + 4 * j, 0.0f);
    }
}

// Leaves the motion table and its count alone, so callers set those separately.
template <class M>
void clear_motion_state(const M& m, std::uint32_t inst) {
    m.w32(inst + mi::kMotion, 0);
    m.w32(inst + mi::kPendingMotion, 0);
    m.w16(inst + mi::kMotionStatus, 0);
    m.w16(inst + mi::kMotionFlags, 0);
    m.w32(inst + mi::kTrackMaskHigh, 0);
    m.w32(inst + mi::kTrackMaskLow, 0);
}

template <class M>
void clear_angles(const M& m, std::uint32_t inst) {
    for (std::uint32_t k = 0; k < 3; ++k) m.wf(inst + mi::kAngles + 4 * k, 0.0f);
}

// Draw-word array: count blocks, each a copy of the template. The size is counted without
// wrapping: a bone count from a damaged model whose product with the block size passes 4 GiB asks
// the heap for more than it has and is refused, where a wrapped size would be a small block that
// the copies then write far past. The template is read once and copied block by block, unless the
// array overlaps it (then byte by byte in ascending order, as the game copies).
std::uint32_t alloc_draw_words(BootImage& boot, std::uint32_t count, std::uint32_t block) {
    const std::uint64_t bytes = std::uint64_t{count} * block;
    const std::uint32_t a = boot.alloc(static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu)), 16,
                                       kInstanceHeapTag);
    if (bytes == 0) return a;
    const std::uint32_t from = ee_offset(kEeDrawBlockTemplate);
    const std::uint32_t to = ee_offset(a);
    // Besides being disjoint, both ranges must end within RAM; one that runs past the end also
    // takes the byte loop.
    const bool apart = std::uint64_t{to} + bytes <= kEeRamSize && std::uint64_t{from} + block <= kEeRamSize &&
                       (std::uint64_t{to} + bytes <= from || std::uint64_t{from} + block <= to);
    if (!apart) {
        for (std::uint32_t i = 0; i < count; ++i)
            for (std::uint32_t b = 0; b < block; ++b)
                boot.write8(a + i * block + b, boot.read8(kEeDrawBlockTemplate + b));
        return a;
    }
    std::vector<std::uint8_t> words(block);
    for (std::uint32_t b = 0; b < block; ++b) words[b] = boot.read8(kEeDrawBlockTemplate + b);
    for (std::uint32_t i = 0; i < count; ++i) boot.ee().write_bytes(a + i * block, words);
    return a;
}

// The bone's packet chain: program indices become the program table's words (kinds 1 and 2), an
// end tag becomes ret. A chain found by an offset from its model (`file` set) is rewritten only
// inside the model's file.
void relocate_chain(const FrontMemory& m, std::uint32_t chain, bool write_programs, const GameFile* file) {
    // Called ahead of the writes, so a chain that leads out of the file is caught before the bytes
    // there are changed.
    const auto writes = [&](std::uint32_t at, std::uint32_t bytes) {
        if (file != nullptr) file->check(at, bytes, "model packet chain");
    };
    std::uint32_t q = chain;
    while (true) {
        const std::uint16_t program = m.r16(q);
        // A zero index ends the walk. Since rewriting clears the index, a second walk over the
        // same chain, as when two bones share it, stops at its first quadword.
        if (program == 0) return;
        if (write_programs) {
            writes(q, 8);
            m.w16(q, 0);
            m.w32(q + 4, m.r32(SceneRenderer::kProgramTable + 4 * program));
        }
        q += 16;
        while (true) {
            const std::uint8_t id = m.r8(q + 3);
            if (id == 0x10) {
                // A cnt tag is followed by its data: a count of 3 moves on by 16 + 48 = 64 bytes
                // to the next tag.
                q += 16 + 16 * std::uint32_t{m.r16(q)};
            } else if (id == 0x70) {
                writes(q + 3, 1);
                // The draw blocks reach the chain with a DMA call, so it has to finish with ret to
                // get back to the caller; an end tag would stop the transfer there.
                m.w8(q + 3, 0x60);
                return;
            } else if (id == 0x60) {
                return;
            } else {
                break;  // the next program-index quadword
            }
        }
    }
}

}  // namespace

// Ties an instance to a model and allocates its arrays for model kinds 1 and 2. The model's own
// words are relocated on its first binding alone. A nonzero matrix address replaces the matrix of
// the bones that have no parent.
void instance_bind_model(BootImage& boot, std::uint32_t inst, std::uint32_t model, std::uint32_t matrix) {
    const FrontMemory m{boot};
    // The model is rewritten in place by its own counts and offsets: its header, bone records (or
    // chain offsets) and the chains they locate must lie inside the model's file, checked before
    // anything is written or allocated.
    const GameFile file(boot, model);
    file.check(model, 16, "model header");
    {
        const std::uint32_t kind = m.r32(model) & 0x7FFFFFFFu;
        // Held in 64 bits so that a huge count times the record size cannot wrap to a small number
        // and pass the check.
        const std::uint64_t bones = m.r32(model + 4);
        if (kind == 1 || kind == 2) file.check(model + 16, bones * kBoneRecordSize, "model bone records");
        if (kind == 3) file.check(model + 16, bones * 4, "model chain offsets");
    }
    const std::uint32_t word0 = m.r32(model);
    m.w32(inst + mi::kModel, model);
    const std::uint32_t kind = word0 & 0x7FFFFFFFu;
    // The instance stores the model's kind less one: 1, 2 and 3 become 0, 1 and 2. For any other
    // value the instance's kind word stays as it was.
    if (kind >= 1 && kind <= 3) m.w32(inst + mi::kKind, kind - 1);
    m.w32(inst + mi::kTracks, 0);
    m.w32(inst + mi::kMotionTable, 0);
    // Marks the model as bound. word0 keeps the value from before, which the test further down
    // relies on.
    m.w32(model, word0 | 0x80000000u);
    m.w32(inst + kInstanceAttached, 0);
    const std::uint32_t count = m.r32(model + 4);
    m.w32(inst + kInstanceBoneCount, count);
    m.w32(inst + kInstanceBones, model + 16);
    const std::uint32_t kind_word = m.r32(inst + mi::kKind);
    const std::uint32_t block = m.block_size();
    // Kinds 0 and 1 have bone records and get the five arrays; kind 2 has just a list of chain
    // offsets and needs none of them.
    if (kind_word < 2) {
        m.w32(inst + mi::kDraw0, alloc_draw_words(boot, count, block));
        m.w32(inst + mi::kDraw1, alloc_draw_words(boot, count, block));
        m.w32(inst + mi::kMatrices, boot.alloc(count * 64, 16, kInstanceHeapTag));
        m.w32(inst + mi::kPositions, boot.alloc(count * 16, 16, kInstanceHeapTag));
        m.w32(inst + mi::kOrder, boot.alloc(count * 4, 16, kInstanceHeapTag));
    }
    // A model already marked has had its offsets turned into addresses. Adding the base a second
    // time would point them at the wrong place.
    if ((word0 & 0x80000000u) != 0 || count == 0) return;
    const bool fixed_parents = (m.r32(model + 8) & 1) != 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t chain = 0;
        // A chain word of a model of kind 1 is an EE address as it stands; the others are offsets
        // from the model.
        bool relocated = false;
        if (kind_word < 2) {
            const std::uint32_t bone = model + 16 + i * kBoneRecordSize;
            // A zero first word means the bone has no parent; its matrix sits 64 bytes into the
            // record.
            if (matrix != 0 && m.r32(bone) == 0)
                for (std::uint32_t k = 0; k < 16; ++k) m.w32(bone + 64 + 4 * k, m.r32(matrix + 4 * k));
            chain = m.r32(bone + 4);
            if (kind_word == 1) {
                const std::uint32_t parent = m.r32(bone);
                // Parents are stored as offsets from the model, with 0 kept as the mark of a root.
                // With the model at 0x200000, a parent of 0x10 becomes 0x200010, the first bone
                // record.
                if (parent != 0 && !fixed_parents) m.w32(bone, parent + model);
                // A bone with nothing to draw keeps the template's words in its blocks, as no call
                // is written for it.
                if (chain == 0) continue;
                chain += model;
                m.w32(bone + 4, chain);
                relocated = true;
            }
            // Both draw blocks of the bone get a DMA call to its chain, the tag 32 bytes before
            // the block's end and the address 4 bytes after the tag. With blocks of 0x100 bytes
            // those are offsets 0xE0 and 0xE4.
            for (const std::uint32_t array : {mi::kDraw0, mi::kDraw1}) {
                const std::uint32_t b = m.r32(inst + array) + i * block;
                m.w32(b + block - 32, kDrawCallTag);
                m.w32(b + block - 28, chain & 0x7FFFFFFFu);
            }
        } else if (kind_word == 2) {
            // Here the model holds a bare list of chain offsets, and each is replaced by the
            // address it stands for.
            chain = m.r32(model + 16 + 4 * i) + model;
            m.w32(model + 16 + 4 * i, chain);
            relocated = true;
        } else {
            continue;
        }
        // Kind 0 keeps its program words and has just its end tag changed; its chain address is
        // absolute, so no file bounds are passed.
        relocate_chain(m, chain, kind_word == 1 || kind_word == 2, relocated ? &file : nullptr);
    }
}

namespace {

// Zero detaches the tracks and leaves the remaining fields untouched. Otherwise two words in each
// bone record are cleared too, so the instance's bone pointer and count must be set beforehand.
template <class M>
void bind_tracks(const M& m, std::uint32_t inst, std::uint32_t tracks) {
    m.w32(inst + mi::kTracks, tracks);
    if (tracks == 0) return;
    m.w32(inst + mi::kTrackHeader, m.r32(tracks));
    const std::uint32_t bones = m.r32(inst + kInstanceBones);
    const std::int32_t count = static_cast<std::int32_t>(m.r32(inst + kInstanceBoneCount));
    for (std::int32_t i = 0; i < count; ++i) {
        m.w32(bones + i * kBoneRecordSize + 144, 0);
        m.w32(bones + i * kBoneRecordSize + 148, 0);
    }
    m.w32(inst + mi::kTracksBusy, 0);
    m.wf(inst + mi::kSpeed, 1.0f);
}

// Links the bones of an attached instance to those of its host. A count of 0 or less takes all the
// attached bones. Both instances need their bone pointers and counts in place.
template <class M>
void attach(const M& m, std::uint32_t host, std::uint32_t attached, std::int32_t count) {
    m.w32(host + kInstanceAttached, attached);
    if (count <= 0) count = static_cast<std::int32_t>(m.r32(attached + kInstanceBoneCount));
    const std::uint32_t host_bones = m.r32(host + kInstanceBones);
    const std::int32_t host_count = static_cast<std::int32_t>(m.r32(host + kInstanceBoneCount));
    // Old links are cleared on all host bones first; otherwise a bone the new attachment does not
    // name would still point at the previous one.
    for (std::int32_t h = 0; h < host_count; ++h) {
        m.w32(host_bones + h * kBoneRecordSize + 20, 0);
        m.w32(host_bones + h * kBoneRecordSize + 16, 0);
    }
    const std::uint32_t bones = m.r32(attached + kInstanceBones);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t bone = bones + i * kBoneRecordSize;
        // The first word of an attached bone is used as an index into the host's records, so it
        // must not have been turned into an address: 2 selects the third host bone. If two
        // attached bones name the same host bone, the later one wins.
        const std::uint32_t h = host_bones + m.r32(bone) * kBoneRecordSize;
        m.w32(h + 20, static_cast<std::uint32_t>(i));
        m.w32(h + 16, bone);
    }
}

// Writes the same texture and palette into both draw arrays for each bone, so both arrays must be
// in place.
template <class M>
void set_texture_words(const M& m, std::uint32_t inst, std::uint32_t texture, std::uint32_t palette) {
    const std::uint32_t block = m.block_size();
    const std::uint32_t offset = m.texture_offset();
    const std::int32_t count = static_cast<std::int32_t>(m.r32(inst + kInstanceBoneCount));
    for (std::int32_t i = 0; i < count; ++i)
        for (const std::uint32_t array : {mi::kDraw0, mi::kDraw1}) {
            const std::uint32_t b = m.r32(inst + array) + i * block + offset;
            // The texture keeps its low 14 bits and the palette moves up by 5: 0x4005 becomes 5,
            // and palette 3 becomes 96.
            m.w32(b + 4, texture & 0x3FFF);
            m.w32(b + 8, palette << 5);
        }
}

// Copies count bone records, moving each nonzero parent word by the distance between the records
// unless the source's model keeps its parents.
template <class M>
void copy_bones(const M& m, std::uint32_t target, std::uint32_t source, std::uint32_t count) {
    const std::uint32_t to = m.r32(target + kInstanceBones);
    const std::uint32_t from = m.r32(source + kInstanceBones);
    const bool fixed_parents = (m.r32(m.r32(source + mi::kModel) + 8) & 1) != 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t t = to + i * kBoneRecordSize;
        const std::uint32_t s = from + i * kBoneRecordSize;
        m.copy_records(t, s, kBoneRecordSize);
        const std::uint32_t parent = m.r32(t);
        // t - s is the same for all bones, so a parent keeps its relative place. With records
        // moved from 0x1000 to 0x5000, a parent at 0x1000 becomes 0x5000. A target below the
        // source works too, as unsigned arithmetic wraps.
        if (parent != 0 && !fixed_parents) m.w32(t, parent + t - s);
    }
}

template <class M>
void copy_words(const M& m, std::uint32_t to, std::uint32_t from, std::uint32_t bytes) {
    for (std::uint32_t o = 0; o < bytes; o += 4) m.w32(to + o, m.r32(from + o));
}

// The common tail of clone and set-up: shared order, the extra words, texture words, tracks and
// motions, the motion state reset.
template <class M>
void take_template_state(const M& m, std::uint32_t inst, std::uint32_t source, std::uint32_t texture,
                         std::uint32_t palette) {
    // The address is shared, not the contents: the instance reads the source's order array, which
    // must therefore outlive it.
    m.w32(inst + mi::kOrder, m.r32(source + mi::kOrder));
    copy_words(m, inst + mi::kWords, source + mi::kWords, 32);
    set_texture_words(m, inst, texture, palette);
    bind_tracks(m, inst, m.r32(source + mi::kTracks));
    m.w32(inst + mi::kMotionCount, m.r32(source + mi::kMotionCount));
    m.w32(inst + mi::kMotionTable, m.r32(source + mi::kMotionTable));
    // Needed even after bind_tracks, which returns before setting the speed when the source has no
    // tracks.
    m.wf(inst + mi::kSpeed, 1.0f);
    clear_motion_state(m, inst);
    reset_rotation_slots(m, inst);
}

// Set-up of an instance whose arrays exist from a template, on either memory.
template <class M>
void setup(const M& m, const InstanceSetup& call) {
    // This flag asks for an instance to be created, which is only reported here; nothing is
    // written to the instance.
    if (call.flags & 0x8000) {
        m.first_time_creation();
        return;
    }
    const std::uint32_t inst = call.instance;
    const std::uint32_t source = call.source;
    // The count comes from the template and nothing is allocated, so the instance's arrays must
    // already have room for that many bones.
    const std::uint32_t count = m.r32(source + kInstanceBoneCount);
    m.w32(inst + kInstanceBoneCount, count);
    copy_bones(m, inst, source, count);
    const std::uint32_t block = m.block_size();
    // One call copies one of the two draw arrays, so filling both takes a call with bit 0 clear
    // and another with it set.
    const std::uint32_t array = (call.flags & 1) != 0 ? mi::kDraw1 : mi::kDraw0;
    for (std::uint32_t k = 0; k < count; ++k)
        m.copy_block(m.r32(inst + array) + k * block, m.r32(source + array) + k * block, block);
    take_template_state(m, inst, source, call.a, call.b);
    const std::uint32_t attached = m.r32(source + kInstanceAttached);
    if (static_cast<std::int32_t>(attached) > 0) {
        // Drops the top bit that the else branch below may have set on an earlier set-up, which
        // brings back the address of the instance's own attached record.
        const std::uint32_t target = m.r32(inst + kInstanceAttached) & 0x7FFFFFFFu;
        m.w32(inst + kInstanceAttached, target);
        if (target != 0) {
            // The attached record is refilled before linking, because attach reads the bone words
            // this copies. It gets the same flags, and thus the same draw array, but zero for both
            // texture words.
            setup(m, {target, attached, 0, 0, call.flags});
            attach(m, inst, target, 0);
        }
    } else {
        // Hides the attached record without losing it: 0x345600 becomes 0x80345600, which a signed
        // test for above 0 rejects and a later set-up can restore.
        m.w32(inst + kInstanceAttached, m.r32(inst + kInstanceAttached) | 0x80000000u);
    }
    // The mark shares the word with the kind, so from here on a plain comparison with 0, 1 or 2
    // fails unless the bit is masked off.
    m.w32(inst + mi::kKind, m.r32(inst + mi::kKind) | 0x40000000u);
}

}  // namespace

void instance_bind_tracks(BootImage& boot, std::uint32_t inst, std::uint32_t tracks) {
    bind_tracks(FrontMemory{boot}, inst, tracks);
}

// The table must be a real address, as its first word is read at once; one more than that word is
// the motion count, so 7 gives 8. The track busy words are reset only when tracks are bound.
void instance_bind_motions(BootImage& boot, std::uint32_t inst, std::uint32_t table) {
    const FrontMemory m{boot};
    clear_motion_state(m, inst);
    m.w32(inst + mi::kMotionCount, m.r32(table) + 1);
    m.w32(inst + mi::kMotionTable, table);
    m.wf(inst + mi::kSpeed, 1.0f);
    if (m.r32(inst + mi::kTracks) != 0) {
        m.w32(inst + mi::kBusyHigh, 0);
        m.w32(inst + mi::kBusyLow, 0);
        m.w32(inst + mi::kTracksBusy, 0);
    }
}

void instance_attach(BootImage& boot, std::uint32_t host, std::uint32_t attached, std::int32_t count) {
    attach(FrontMemory{boot}, host, attached, count);
}

void instance_set_texture_words(BootImage& boot, std::uint32_t inst, std::uint32_t texture, std::uint32_t palette) {
    set_texture_words(FrontMemory{boot}, inst, texture, palette);
}

void instance_setup_model(BootImage& boot, const InstanceSetup& call) { setup(FrontMemory{boot}, call); }

void instance_setup(UnitSystems& u, const InstanceSetup& call) { setup(MissionMemory{u.mem, u.ram, u.sim}, call); }

void instance_attach(UnitSystems& u, std::uint32_t host, std::uint32_t attached) {
    attach(MissionMemory{u.mem, u.ram, u.sim}, host, attached, 0);
}

void instance_set_texture_words(UnitSystems& u, std::uint32_t inst, std::uint32_t texture, std::uint32_t palette) {
    set_texture_words(MissionMemory{u.mem, u.ram, u.sim}, inst, texture, palette);
}

// The null ram and sim are acceptable because bind_tracks uses nothing but plain reads and writes
// through mem.
void instance_bind_tracks(SimMemory& mem, std::uint32_t inst, std::uint32_t tracks) {
    bind_tracks(MissionMemory{mem, nullptr, nullptr}, inst, tracks);
}

// Binding comes first, since the track, attachment and ordering steps below read the bone pointer
// and count it stores.
void instance_create_model(BootImage& boot, const InstanceCreate& call) {
    const FrontMemory m{boot};
    const std::uint32_t inst = call.instance;
    // A matrix whose last word, at offset 60, is zero is ignored, and the root bones keep the
    // model's own matrix.
    const std::uint32_t matrix = (call.matrix != 0 && m.r32(call.matrix + 60) != 0) ? call.matrix : 0;
    instance_bind_model(boot, inst, call.model, matrix);
    clear_angles(m, inst);
    reset_rotation_slots(m, inst);
    for (std::uint32_t k = 0; k < 4; ++k) {
        m.w32(inst + mi::kWords + 4 * k, 0xFFFFFFFFu);
        m.wf(inst + mi::kFloats + 4 * k, 1.0f);
    }
    if (call.animation != 0) instance_bind_tracks(boot, inst, call.animation);
    if (call.sub_model != 0) {
        // The attached record is bound to its model and linked to the host, but gets no angles,
        // rotation slots or bone order here.
        const std::uint32_t attached = boot.alloc(kModelInstanceSize, 16, kInstanceHeapTag);
        m.w32(inst + kInstanceAttached, attached);
        instance_bind_model(boot, attached, call.sub_model, 0);
        instance_attach(boot, inst, attached, 0);
    } else {
        m.w32(inst + kInstanceAttached, 0);
    }
    if (call.program != 0) instance_bind_motions(boot, inst, call.program);
    // Kind 2 has no bone records and no order array, so there is nothing to sort.
    if (m.r32(inst + mi::kKind) > 1) return;
    // Bone order: a counting sort of the bones by depth, on two temporary arrays from the top.
    const std::uint32_t count = m.r32(inst + kInstanceBoneCount);
    const std::uint32_t bones = m.r32(inst + kInstanceBones);
    const std::uint32_t depth = boot.alloc_top_zeroed(count * 4, 4, kInstanceHeapTag);
    const std::uint32_t bucket = boot.alloc_top_zeroed(count * 4, 4, kInstanceHeapTag);
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t d = 0;
        for (std::uint32_t parent = m.r32(bones + k * kBoneRecordSize); parent != 0; parent = m.r32(parent)) {
            // With count bones the deepest possible depth is count - 1, so reaching count means
            // the parents form a loop. The limit also keeps d inside the bucket array.
            if (++d >= count) throw std::runtime_error("model bone chain does not terminate");
        }
        m.w32(depth + 4 * k, d);
        m.w32(bucket + 4 * d, m.r32(bucket + 4 * d) + 1);
    }
    // Running totals turn the number of bones at each depth into the position just past the last
    // of them.
    for (std::uint32_t d = 1; d < count; ++d) m.w32(bucket + 4 * d, m.r32(bucket + 4 * d) + m.r32(bucket + 4 * (d - 1)));
    const std::uint32_t order = m.r32(inst + mi::kOrder);
    // Going from the last bone down keeps bones of equal depth in their original order. Depths 0,
    // 1, 2, 1 give totals 1, 3, 4 and the order 0, 1, 3, 2, so a parent comes before its children.
    for (std::uint32_t k = count; k-- > 0;) {
        const std::uint32_t slot = bucket + 4 * m.r32(depth + 4 * k);
        const std::uint32_t at = m.r32(slot) - 1;
        m.w32(slot, at);
        m.w32(order + 4 * at, k);
    }
    boot.heap.free(bucket);
    boot.heap.free(depth);
}

// Makes an independent copy of an instance with its own bones, draw blocks, matrices and
// positions; the order array, tracks and motion table stay shared with the source. A source with
// an attached instance has that cloned as well.
void instance_clone_model(BootImage& boot, const InstanceClone& call) {
    const FrontMemory m{boot};
    const std::uint32_t inst = call.destination;
    const std::uint32_t source = call.source;
    m.w32(inst + mi::kKind, m.r32(source + mi::kKind));
    clear_angles(m, inst);
    const std::uint32_t source_count = m.r32(source + kInstanceBoneCount);
    // A capacity of 0 means as many bones as the source has.
    const std::uint32_t count = call.bone_capacity == 0 ? source_count : static_cast<std::uint32_t>(call.bone_capacity);
    m.w32(inst + mi::kBoneCount2, count);
    m.w32(inst + kInstanceBoneCount, count);
    const std::uint32_t block = m.block_size();
    // The arrays must be allocated before copy_bones and the texture step, which find them through
    // these pointers.
    m.w32(inst + kInstanceBones, boot.alloc(count * kBoneRecordSize, 16, kInstanceHeapTag));
    m.w32(inst + mi::kDraw0, boot.alloc(count * block, 16, kInstanceHeapTag));
    m.w32(inst + mi::kDraw1, boot.alloc(count * block, 16, kInstanceHeapTag));
    m.w32(inst + mi::kMatrices, boot.alloc(count * 64, 16, kInstanceHeapTag));
    m.w32(inst + mi::kPositions, boot.alloc(count * 16, 16, kInstanceHeapTag));
    copy_bones(m, inst, source, count);
    // Blocks beyond the source's last bone repeat that bone's block: 3 source bones and a capacity
    // of 5 copy blocks 0, 1, 2, 2, 2.
    const std::uint32_t last = static_cast<std::int32_t>(source_count) > 0 ? source_count - 1 : 0;
    for (const std::uint32_t array : {mi::kDraw0, mi::kDraw1})
        for (std::uint32_t k = 0; k < count; ++k)
            m.copy_block(m.r32(inst + array) + k * block, m.r32(source + array) + std::min(k, last) * block, block);
    take_template_state(m, inst, source, call.texture, call.palette);
    const std::uint32_t attached = m.r32(source + kInstanceAttached);
    if (static_cast<std::int32_t>(attached) > 0) {
        const std::uint32_t copy = boot.alloc(kModelInstanceSize, 16, kInstanceHeapTag);
        m.w32(inst + kInstanceAttached, copy);
        const std::int32_t attached_count = static_cast<std::int32_t>(m.r32(attached + kInstanceBoneCount));
        if (call.attached_capacity != 0) {
            instance_clone_model(boot, {copy, attached, call.attached_capacity, 0});
            // The source's own count is passed, so the extra bones that the larger capacity adds
            // are not linked to the host.
            instance_attach(boot, inst, copy, attached_count);
        } else {
            instance_clone_model(boot, {copy, attached, attached_count, 0});
            instance_attach(boot, inst, copy, 0);
        }
    } else {
        m.w32(inst + kInstanceAttached, 0);
    }
    m.w32(inst + mi::kKind, m.r32(inst + mi::kKind) | 0x40000000u);
}

namespace {

InstanceRoutines model_routines() {
    InstanceRoutines r;
    r.create = instance_create_model;
    r.clone = instance_clone_model;
    return r;
}

}  // namespace

// Returns the one table by reference, built on the first call, so a caller can put other routines
// in it. The recursive calls inside instance_clone_model name that function directly and do not go
// through the table.
InstanceRoutines& instance_routines() {
    static InstanceRoutines routines = model_routines();
    return routines;
}

void instance_create(BootImage& boot, const InstanceCreate& call) { instance_routines().create(boot, call); }

void instance_clone(BootImage& boot, const InstanceClone& call) { instance_routines().clone(boot, call); }

}  // namespace mr
