// The track interpreter: every bone has two channels, each running a program of track records out
// of the instance's track block and writing the bone's local rotation rows and translation.

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/effects/animation.hpp"
#include "game/mission/effects/model_instances.hpp"

#include <stdexcept>
#include <string>

namespace mr {

namespace {

using namespace instance_field;
using namespace bone_field;
// Bones with this bit are only counted by animate_sub_objects; seeding and stepping treat them
// like the others.
constexpr std::uint32_t kBoneFlagSubObject = 0x40000000;

// Bound on the steps one channel may take in a pass of run_tracks, so a program that never yields
// ends in an exception instead of a hang.
constexpr int kChannelStepLimit = 100000;
// Bound on the rewinds within one run_tracks call. A set whose channels hold nothing but opcode 9
// asks for a loop without ever being busy and would rewind for ever; the 1001st rewind throws.
constexpr int kRestartLimit = 1000;

// What a step tells the loop in run_tracks: kContinue takes the channel's next step in the same
// call, kEnd leaves the channel until the next pass, kAbort gives up the whole call, later bones
// included.
enum class Step { kContinue, kEnd, kAbort };

// One channel of one bone. Its fields lie in the bone record as pairs of words, so c4 (0 or 4)
// added to a field offset picks the channel's own word.
struct Channel {
    SimMemory& mem;
    std::uint32_t bone;
    std::uint32_t c4;  // 4 x channel
    std::uint32_t f(std::uint32_t field) const { return bone + field + c4; }
    // The next record begins at the given address.
    void next(std::uint32_t record) const {
        // The opcode is cached beside the address, and state 0 makes the new record latch its
        // duration on its first step. The timer is left alone on purpose: time the finished record
        // did not use carries into the next one.
        mem.write32(f(kOpcode), mem.read32(record));
        mem.write32(f(kCurrent), record);
        mem.write32(f(kState), 0);
    }
};

// The 3 x 3 rotation rows 0..2 of a local matrix, row by row.
void read_rows(SimMemory& mem, std::uint32_t bone, float rows[9]) {
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t k = 0; k < 3; ++k) rows[3 * r + k] = mem.read_float(bone + kLocal + 16 * r + 4 * k);
}

// A 3 x 3 matrix as 4 x 4, zeros beside it and 1 in the corner.
void widen(const float m[9], float out[16]) {
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) out[4 * r + k] = (r < 3 && k < 3) ? m[3 * r + k] : (r == 3 && k == 3 ? 1.0f : 0.0f);
}

}  // namespace

// Points the channels of the listed bones at the programs of one track set, which run_tracks then
// steps. The word at block + 4 + 4 * set is the set's offset from the block; there lie two lists,
// one per channel, each a count followed by its entries. set must be an index the block holds.
// Bones not listed keep their channels as they were.
void Animator::animate_sub_objects(std::uint32_t inst, std::int32_t set, std::uint64_t mask) {
    const std::uint32_t block = mem_.read32(inst + kTracks);
    if (block == 0) return;
    const bool packed = (mem_.read32(inst + kTrackHeader) & 0x80000000u) != 0;
    const std::int32_t count = static_cast<std::int32_t>(mem_.read32(inst + kInstanceBoneCount));
    const std::uint32_t bones = mem_.read32(inst + kInstanceBones);
    const float speed = mem_.read_float(inst + kSpeed);
    std::uint32_t p = block + mem_.read32(block + 4 + 4 * static_cast<std::uint32_t>(set));
    for (std::uint32_t c4 = 0; c4 <= 4; c4 += 4) {
        const std::uint32_t n = mem_.read32(p);
        p += 4;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::int32_t b = 0;
            std::uint32_t offset = 0;
            // Both entry forms give a bone and a program offset from the block start. The packed
            // word 0x05000120 means bone 5, offset 0x120; its top byte is signed, so 0xFF there is
            // bone -1 and is skipped below.
            if (packed) {
                const std::uint32_t e = mem_.read32(p);
                b = static_cast<std::int8_t>(e >> 24);
                offset = e & 0xFFFFFFu;
                p += 4;
            } else {
                b = static_cast<std::int32_t>(mem_.read32(p));
                offset = mem_.read32(p + 4);
                p += 8;
            }
            // A set mask bit keeps the bone's running program. The mask has 64 bits, so bone 64
            // shares the bit of bone 0. p has already moved past the entry, so skipping cannot
            // misalign the list.
            if (b < 0 || b >= count || ((mask >> (static_cast<std::uint32_t>(b) % 64)) & 1) != 0) continue;
            const Channel ch{mem_, bones + static_cast<std::uint32_t>(b) * kBoneRecordSize, c4};
            mem_.write32(ch.f(kState), 0);
            mem_.write32(ch.f(kOpcode), mem_.read32(block + offset));
            // The timer starts one frame's advance in, not at zero. kStart below remembers the
            // program's first record for the rewind in run_tracks.
            mem_.write_float(ch.f(kTimer), speed * delta_float_);
            mem_.write32(ch.f(kCurrent), block + offset);
            mem_.write32(ch.f(kStart), block + offset);
        }
    }
    for (std::int32_t b = 0; b < count; ++b)
        if (mem_.read32(bones + static_cast<std::uint32_t>(b) * kBoneRecordSize + kBoneFlags) & kBoneFlagSubObject)
            hooks_->count("FUN_00157840 bone sub-object animation");
}

// Steps both channels of each bone by one frame. The busy words are cleared before the speed test,
// so an instance at speed 0 reads as not busy while its channels stay where they are.
void Animator::run_tracks(std::uint32_t inst) {
    if (mem_.read32(inst + kTracks) == 0) return;
    mem_.write32(inst + kBusyHigh, 0);
    mem_.write32(inst + kBusyLow, 0);
    mem_.write32(inst + kTracksBusy, 0);
    const float speed = mem_.read_float(inst + kSpeed);
    if (speed == 0.0f) return;
    const std::int32_t count = static_cast<std::int32_t>(mem_.read32(inst + kInstanceBoneCount));
    const std::uint32_t bones = mem_.read32(inst + kInstanceBones);
    const float advance = speed * delta_float_;
    bool loop_mark = false;
    int restarts = 0;

    // One step of a channel; kAbort ends the whole call.
    const auto step = [&](const Channel& ch, std::uint32_t busy_word, std::uint32_t busy_bit) -> Step {
        // Opcode 0 ends a program without moving on, so a finished channel comes back here on each
        // later call and stays idle. Opcode 9 ends it too, but asks for the rewind below.
        const std::uint32_t op = mem_.read32(ch.f(kOpcode));
        const std::uint32_t rec = mem_.read32(ch.f(kCurrent));
        if (op == 0) return Step::kEnd;
        if (op == 9) {
            loop_mark = true;
            return Step::kEnd;
        }
        // Busy means that a channel worked on a record in this call, even one it completed: opcode
        // 4 followed by 0 still marks the bone for this frame.
        if (op == 2 || (op >= 4 && op <= 8)) {
            mem_.write32(inst + kTracksBusy, 1);
            mem_.write32(inst + busy_word, mem_.read32(inst + busy_word) | busy_bit);
        }
        const auto timer = [&] { return mem_.read_float(ch.f(kTimer)); };
        const auto set_timer = [&](float t) { mem_.write_float(ch.f(kTimer), t); };
        switch (op) {
        // Wait, 8 bytes. With duration 10 and timer 12 the ratio exceeds 1, so the next record
        // starts at once with timer 2. Below 1 the timer gains the frame's advance and the channel
        // yields. At exactly 10 with advance 1 it does both: the timer becomes 11, then 1, and the
        // next record waits for the next call.
        case 2: {
            const std::uint32_t state = mem_.read32(ch.f(kState));
            if (state == 0) {
                mem_.write32(ch.f(kDuration), mem_.read32(rec + 4));
                mem_.write32(ch.f(kState), 1);
            } else if (state != 1) {
                hooks_->report("animation track wait in state > 1 (original loops forever)");
                return Step::kAbort;
            }
            const float duration = static_cast<float>(static_cast<std::int32_t>(mem_.read32(ch.f(kDuration))));
            const float r = ee_div_safe(timer(), duration);
            Step result = Step::kContinue;
            if (!(r > 1.0f)) {
                set_timer(advance + timer());
                result = Step::kEnd;
                if (r < 1.0f) return result;
            }
            if (r >= 1.0f) {
                set_timer(timer() - duration);
                ch.next(rec + 8);
            }
            return result;
        }
        // Sets the rotation at once and takes no time. The record's rows are packed 12 bytes
        // apart, the local matrix's are 16 apart, so the fourth word of each row is left
        // untouched.
        case 4: {
            for (std::uint32_t r = 0; r < 3; ++r)
                for (std::uint32_t k = 0; k < 3; ++k)
                    mem_.write32(ch.bone + kLocal + 16 * r + 4 * k, mem_.read32(rec + 4 + 12 * r + 4 * k));
            ch.next(rec + 40);
            return Step::kContinue;
        }
        case 5: {
            for (std::uint32_t k = 0; k < 3; ++k) mem_.write32(ch.bone + kTranslation + 4 * k, mem_.read32(rec + 4 + 4 * k));
            ch.next(rec + 16);
            return Step::kContinue;
        }
        // Blend over time of the rotation rows (6) or the translation (7). The pose found on the
        // first step is saved, because the target is overwritten on each frame and could not serve
        // as the starting point.
        case 6:
        case 7: {
            const bool rotation = op == 6;
            const std::uint32_t rows = rotation ? 3 : 1;
            const std::uint32_t row_stride = rotation ? 16 : 0;
            const std::uint32_t target = rotation ? kLocal : kTranslation;
            const std::uint32_t saved = rotation ? kSavedRotation : kSavedTranslation;
            const std::uint32_t state = mem_.read32(ch.f(kState));
            if (state == 0) {
                mem_.write32(ch.f(kDuration), mem_.read32(rec + 4));
                for (std::uint32_t r = 0; r < rows; ++r)
                    for (std::uint32_t k = 0; k < 3; ++k)
                        mem_.write32(ch.bone + saved + 12 * r + 4 * k, mem_.read32(ch.bone + target + row_stride * r + 4 * k));
                mem_.write32(ch.f(kState), 1);
            } else if (state != 1) {
                hooks_->report("animation track lerp in state > 1 (original loops forever)");
                return Step::kAbort;
            }
            const float duration = static_cast<float>(static_cast<std::int32_t>(mem_.read32(ch.f(kDuration))));
            float r = ee_div_safe(timer(), duration);
            Step result = Step::kContinue;
            // The ratio comes from the timer before this frame's advance. Past the end it is
            // clamped to 1, so the pose lands on the record's values and not beyond them; the
            // excess time goes to the next record.
            if (r > 1.0f) {
                r = 1.0f;
            } else {
                set_timer(advance + timer());
                result = Step::kEnd;
            }
            // With duration 8 and timer 2, r is 0.25: three quarters of the saved value plus one
            // quarter of the record's.
            const float keep = 1.0f - r;
            for (std::uint32_t row = 0; row < rows; ++row) {
                for (std::uint32_t k = 0; k < 3; ++k) {
                    const float to = mem_.read_float(rec + 8 + 12 * row + 4 * k) * r;
                    const float from = mem_.read_float(ch.bone + saved + 12 * row + 4 * k) * keep;
                    mem_.write_float(ch.bone + target + row_stride * row + 4 * k, from + to);
                }
                hooks_->count("bone row w from an uninitialised stack word (asm 0x0015e024)");
            }
            if (r >= 1.0f) {
                set_timer(timer() - duration);
                ch.next(rec + (rotation ? 44 : 20));
            }
            return result;
        }
        // Repeated rotation: kDuration holds the steps still to do, one for each whole unit of the
        // timer. The saved rows stay fixed while kStepRotation, starting as the identity, gathers
        // the product of the steps.
        case 8: {
            const std::uint32_t state = mem_.read32(ch.f(kState));
            float saved[9];
            if (state == 0) {
                mem_.write32(ch.f(kDuration), mem_.read32(rec + 4));
                mem_.write32(ch.f(kState), 1);
                read_rows(mem_, ch.bone, saved);
                for (std::uint32_t k = 0; k < 9; ++k) {
                    mem_.write_float(ch.bone + kSavedRotation + 4 * k, saved[k]);
                    mem_.write_float(ch.bone + kStepRotation + 4 * k, (k % 4 == 0) ? 1.0f : 0.0f);
                }
            } else if (state != 1) {
                hooks_->report("animation track rotation step in state > 1 (original loops forever)");
                return Step::kAbort;
            }
            float step_m[9];
            for (std::uint32_t k = 0; k < 9; ++k) step_m[k] = mem_.read_float(rec + 8 + 4 * k);
            float step4[16];
            widen(step_m, step4);
            std::int32_t steps = static_cast<std::int32_t>(mem_.read32(ch.f(kDuration)));
            // With 5 steps left and timer 2.5, two steps run, leaving 3 steps and timer 0.5, to
            // which the frame's advance is then added. The count is written back each time because
            // the next call resumes from it.
            while (timer() >= 1.0f && steps > 0) {
                float acc[9], saved_now[9], acc4[16], saved4[16], product[16], local[16];
                for (std::uint32_t k = 0; k < 9; ++k) {
                    acc[k] = mem_.read_float(ch.bone + kStepRotation + 4 * k);
                    saved_now[k] = mem_.read_float(ch.bone + kSavedRotation + 4 * k);
                }
                widen(acc, acc4);
                mat4_mul(product, acc4, step4);
                widen(saved_now, saved4);
                mat4_mul(local, saved4, product);
                // All 16 words are written, so the local matrix's fourth row becomes 0, 0, 0, 1
                // here, unlike opcodes 4 and 6.
                for (std::uint32_t k = 0; k < 16; ++k) mem_.write_float(ch.bone + kLocal + 4 * k, local[k]);
                for (std::uint32_t r = 0; r < 3; ++r)
                    for (std::uint32_t k = 0; k < 3; ++k)
                        mem_.write_float(ch.bone + kStepRotation + 12 * r + 4 * k, product[4 * r + k]);
                --steps;
                mem_.write32(ch.f(kDuration), static_cast<std::uint32_t>(steps));
                set_timer(timer() - 1.0f);
            }
            if (steps <= 0) {
                ch.next(rec + 44);
                return Step::kContinue;
            }
            set_timer(advance + timer());
            return Step::kEnd;
        }
        default:
            hooks_->report("animation track opcode " + std::to_string(op) + " (original loops forever)");
            return Step::kAbort;
        }
    };

    while (true) {
        for (std::int32_t j = 0; j < count; ++j) {
            // Bone 40 sets bit 8 of the high word; bones from 64 on share its bit 31.
            const std::uint32_t busy_word = j < 32 ? kBusyLow : kBusyHigh;
            const std::uint32_t busy_bit = 1u << (j < 32 ? j : (j < 64 ? j - 32 : 31));
            const std::uint32_t bone = bones + static_cast<std::uint32_t>(j) * kBoneRecordSize;
            for (std::uint32_t c4 = 0; c4 <= 4; c4 += 4) {
                const Channel ch{mem_, bone, c4};
                for (int taken = 0;; ++taken) {
                    if (taken > kChannelStepLimit) throw std::runtime_error("animation track does not yield");
                    const Step s = step(ch, busy_word, busy_bit);
                    if (s == Step::kAbort) return;
                    if (s == Step::kEnd) break;
                }
            }
        }
        // The rewind needs an opcode 9 and a pass in which no channel was busy, so a short program
        // waits for the longest one. It then takes the channels of all bones back to kStart, those
        // that ended with opcode 0 too.
        if (!loop_mark || mem_.read32(inst + kTracksBusy) != 0) return;
        for (std::int32_t j = 0; j < count; ++j) {
            const std::uint32_t bone = bones + static_cast<std::uint32_t>(j) * kBoneRecordSize;
            for (std::uint32_t c4 = 0; c4 <= 4; c4 += 4) {
                const std::uint32_t start = mem_.read32(bone + kStart + c4);
                mem_.write32(bone + kCurrent + c4, start);
                mem_.write32(bone + kOpcode + c4, mem_.read32(start));
            }
            mem_.write32(bone + kState, 1);
        }
        // Cleared so that the test above judges the new pass alone. The timers are not reset, so
        // leftover time counts towards the restarted programs.
        mem_.write32(inst + kTracksBusy, 0);
        if (++restarts > kRestartLimit) throw std::runtime_error("animation tracks loop without progress");
    }
}

}  // namespace mr
