/*
 * Lays out animation data in the caller's mission image and encodes the track words and motion
 * bytes that go into it. Storage comes from a bump allocator that takes nothing back, so rebinding
 * an instance leaves its old block in place. instance_at has to fill a record before bone or
 * draw_words is used on it, because those read the bone array pointer or the bone count back from
 * the record. Track and motion data is first built as a vector with offsets from its own start,
 * then copied into the image and bound to the record.
 */
#include "tests/support/animation_builder.hpp"

#include <bit>
#include <stdexcept>

namespace mr::test {

namespace {

std::uint32_t float_word(float f) { return std::bit_cast<std::uint32_t>(f); }

// Appends the nine floats as raw bits, so a rotation record is 10 words long and a timed one 11.
TrackWords with_rows(TrackWords words, const Rows& m) {
    for (const float f : m) words.push_back(float_word(f));
    return words;
}

}  // namespace

namespace track {
TrackWords end() { return {0}; }
TrackWords wait(std::int32_t duration) { return {2, static_cast<std::uint32_t>(duration)}; }
TrackWords rotation(const Rows& m) { return with_rows({4}, m); }
TrackWords translation(float x, float y, float z) { return {5, float_word(x), float_word(y), float_word(z)}; }
TrackWords lerp_rotation(std::int32_t duration, const Rows& m) {
    return with_rows({6, static_cast<std::uint32_t>(duration)}, m);
}
TrackWords lerp_translation(std::int32_t duration, float x, float y, float z) {
    return {7, static_cast<std::uint32_t>(duration), float_word(x), float_word(y), float_word(z)};
}
TrackWords step_rotation(std::int32_t steps, const Rows& m) {
    return with_rows({8, static_cast<std::uint32_t>(steps)}, m);
}
TrackWords loop() { return {9}; }
TrackWords raw(std::initializer_list<std::uint32_t> words) { return words; }
// Joins the records as they are and adds no terminator: the caller ends the list with end() or
// loop().
TrackWords program(std::initializer_list<TrackWords> records) {
    TrackWords all;
    for (const TrackWords& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}
}  // namespace track

// The first address is the base itself, so the base must be 16-byte aligned. A size of 0 does not
// advance an aligned next_, so the next call returns the same address.
std::uint32_t AnimationBuilder::alloc(std::uint32_t bytes) {
    const std::uint32_t a = next_;
    if (bytes > 0x2000000u - a) throw std::runtime_error("animation builder: EE RAM full");
    // Whole words are cleared, so a size of 10 clears 12 bytes; the excess stays inside the
    // rounding of next_ to 16.
    for (std::uint32_t i = 0; i < bytes; i += 4) image_.put32(a + i, 0);
    next_ = (a + bytes + 15) & ~15u;
    return a;
}

std::uint32_t AnimationBuilder::bone(std::uint32_t inst, int b) const {
    return image_.get32(inst + 32) + 288 * static_cast<std::uint32_t>(b);
}

std::uint32_t AnimationBuilder::instance(const std::vector<int>& parents) {
    const std::uint32_t inst = alloc(328);
    instance_at(inst, parents);
    return inst;
}

// Writes only the fields it sets and clears nothing else in the record, so a reused record keeps
// its other words. The arrays are new at every call.
void AnimationBuilder::instance_at(std::uint32_t inst, const std::vector<int>& parents) {
    const auto count = static_cast<std::uint32_t>(parents.size());
    const std::uint32_t bones = alloc(288 * count);
    const std::uint32_t model = alloc(16);
    image_.put32(model, 1).put32(model + 4, count);
    image_.put32(inst + 24, count).put32(inst + 32, bones).put32(inst + 48, model);
    image_.put32(inst + 36, alloc(64 * count)).put32(inst + 40, alloc(16 * count));
    image_.put_float(inst + 80, 1.0f);
    for (std::uint32_t c = 0; c < 10; ++c) image_.put32(inst + 120 + 4 * c, 0xFFFFFFFFu);
    // A bone's depth is its number of ancestors. Parents {1, -1, 0} give depths 1, 0, 2 and so the
    // order 1, 0, 2, with parents ahead of their children.
    std::vector<std::uint32_t> depth(count, 0);
    for (std::uint32_t b = 0; b < count; ++b) {
        const std::uint32_t record = bones + 288 * b;
        // A root's parent word stays 0 from alloc.
        if (parents[b] >= 0) image_.put32(record, bones + 288 * static_cast<std::uint32_t>(parents[b]));
        // A step of 20 bytes is one 16-byte row plus one float, which walks the diagonal at +64,
        // +84, +104 and +124.
        for (int k = 0; k < 4; ++k) image_.put_float(record + 64 + 20 * static_cast<std::uint32_t>(k), 1.0f);
        // The depth limit ends the walk when the parents form a cycle; such a bone stops at count
        // + 1, which the ordering loop below still reaches, so it is listed last.
        for (int p = parents[b]; p >= 0 && depth[b] <= count; p = parents[static_cast<std::size_t>(p)]) ++depth[b];
    }
    const std::uint32_t order = alloc(4 * count);
    image_.put32(inst + 44, order);
    std::uint32_t at = 0;
    for (std::uint32_t d = 0; d <= count + 1; ++d)
        for (std::uint32_t b = 0; b < count; ++b)
            if (depth[b] == d) image_.put32(order + 4 * at++, b);
}

// The instance record lies inside the entry, which must already exist; only its arrays are
// allocated here.
std::uint32_t AnimationBuilder::type_template(std::uint32_t entry, const std::vector<int>& parents,
                                             std::uint32_t block, std::uint32_t fill) {
    const std::uint32_t inst = entry + 20;
    instance_at(inst, parents);
    draw_words(inst, block, fill);
    return inst;
}

void AnimationBuilder::slot_instances(int k, std::uint32_t bones, std::uint32_t block) {
    for (std::uint32_t n = 0; n < 18; ++n) {
        const std::uint32_t inst = image_.unit_model_table(k) + 328 * n;
        const std::uint32_t owner = image_.get32(inst + 312);
        instance_at(inst, std::vector<int>(bones, -1));
        draw_words(inst, block, 0);
        image_.put32(inst + 312, owner);
    }
}

// The index runs on across the bones and restarts for the second array. With 512-byte blocks and a
// fill of 0x01000000, bone 1 starts with 0x01000080.
void AnimationBuilder::draw_words(std::uint32_t inst, std::uint32_t block, std::uint32_t fill) {
    const std::uint32_t count = image_.get32(inst + 24);
    for (const std::uint32_t field : {56u, 60u}) {
        const std::uint32_t a = alloc(block * count);
        image_.put32(inst + field, a);
        for (std::uint32_t i = 0; i < block * count; i += 4) image_.put32(a + i, fill + i / 4);
    }
}

// One unpacked set with a single entry for bone 3 in channel0 gives 0, 8, 1, 3, 24, 0 and then the
// program at byte 24. Packed, the entry shrinks to the one word 0x03000014, as the program then
// starts at byte 20.
TrackWords track_block(const std::vector<TrackSet>& sets, bool packed) {
    TrackWords words(1 + sets.size(), 0);
    words[0] = packed ? 0x80000000u : 0;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        words[1 + k] = static_cast<std::uint32_t>(4 * words.size());
        // Program offsets are unknown until both channels' entries are written, so the words to
        // complete are noted by index, which stays valid when the vector reallocates.
        std::vector<std::size_t> fixups;
        std::vector<const TrackWords*> programs;
        for (const auto* channel : {&sets[k].channel0, &sets[k].channel1}) {
            words.push_back(static_cast<std::uint32_t>(channel->size()));
            for (const TrackEntry& e : *channel) {
                if (packed) {
                    words.push_back(static_cast<std::uint32_t>(e.bone) << 24);
                } else {
                    words.push_back(static_cast<std::uint32_t>(e.bone));
                    words.push_back(0);
                }
                fixups.push_back(words.size() - 1);
                programs.push_back(&e.program);
            }
        }
        for (std::size_t i = 0; i < programs.size(); ++i) {
            // The offset is merged with OR: an unpacked entry has a zero word waiting, a packed
            // one already holds the bone in its top byte. Packed offsets must therefore stay below
            // 0x1000000.
            words[fixups[i]] |= static_cast<std::uint32_t>(4 * words.size());
            words.insert(words.end(), programs[i]->begin(), programs[i]->end());
        }
    }
    return words;
}

// Scripts {5, 6} and {7} give the count 2 and the offsets 12 and 18: the first script takes four
// bytes plus its closing halfword. The table ends at byte 22.
std::vector<std::uint8_t> motion_table(const std::vector<std::vector<std::uint16_t>>& scripts) {
    std::vector<std::uint8_t> bytes;
    // Stores little-endian and grows the buffer with zeros when the write passes its end.
    const auto put = [&](std::size_t at, std::uint32_t v, int width) {
        if (bytes.size() < at + static_cast<std::size_t>(width)) bytes.resize(at + static_cast<std::size_t>(width), 0);
        for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, static_cast<std::uint32_t>(scripts.size()), 4);
    std::size_t at = 4 * (scripts.size() + 1);
    for (std::size_t k = 0; k < scripts.size(); ++k) {
        put(4 * (k + 1), static_cast<std::uint32_t>(at), 4);
        for (const std::uint16_t h : scripts[k]) {
            put(at, h, 2);
            at += 2;
        }
        put(at, 0, 2);  // a closing halfword, so scripts never run into each other
        at += 2;
    }
    return bytes;
}

std::uint32_t AnimationBuilder::tracks(std::uint32_t inst, const std::vector<TrackSet>& sets, bool packed) {
    const TrackWords words = track_block(sets, packed);
    const std::uint32_t block = alloc(static_cast<std::uint32_t>(4 * words.size()));
    for (std::size_t i = 0; i < words.size(); ++i) image_.put32(block + 4 * static_cast<std::uint32_t>(i), words[i]);
    image_.put32(inst + 68, block).put32(inst + 76, words[0]);
    return block;
}

std::uint32_t AnimationBuilder::motions(std::uint32_t inst, const std::vector<std::vector<std::uint16_t>>& scripts) {
    const std::vector<std::uint8_t> bytes = motion_table(scripts);
    const std::uint32_t table = alloc(static_cast<std::uint32_t>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) image_.put8(table + static_cast<std::uint32_t>(i), bytes[i]);
    // Only the latest table's addresses are kept, so script() stops answering for a table bound
    // earlier, even to another instance.
    scripts_.clear();
    for (std::uint32_t k = 1; k <= scripts.size(); ++k) scripts_.push_back(table + image_.get32(table + 4 * k));
    image_.put32(inst + 92, static_cast<std::uint32_t>(scripts.size()) + 1).put32(inst + 96, table);
    return table;
}

// Rows lie 16 bytes apart, and the fourth float of each is left as it was; m[5] goes to +24.
void AnimationBuilder::put_rows(std::uint32_t address, const Rows& m) {
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t k = 0; k < 3; ++k) image_.put_float(address + 16 * r + 4 * k, m[3 * r + k]);
}

}  // namespace mr::test
