/*
 * Decodes a raw DEFLATE stream from memory into a vector under a size limit. inflate_init sets up
 * the state, then inflate_stream reads block after block and hands each to the stored, fixed or
 * dynamic decoder. The latter two share inflate_codes, which looks symbols up in tables made by
 * huffman_construct and build_table. Input passes through the bit buffer of InflateState, which
 * refill tops up and bits and decode_symbol drain; output passes through an OutputWindow. Failures
 * return false or a negative symbol, and running out of input also sets the state's error, which
 * callers test after a run of reads.
 */
#include "update/inflate.hpp"

#include "common/le_bytes.hpp"

#include <algorithm>
#include <cstring>

namespace mr::update {

namespace {

// Table entry: bits 0-3 bits to consume (the whole code length, or the primary width for a link),
// bits 8-11 sub-table index width, bit 4 link to a sub-table, bit 5 no code matches,
// bits 16-31 symbol or sub-table start.
constexpr std::uint32_t kLink = 1u << 4;
constexpr std::uint32_t kInvalid = 1u << 5;

// Base values and extra-bit counts belong together by index: length symbol 265 is index 8, base 11
// with 1 extra bit, so it means 11 or 12. Distance symbol 4 has base 5 and 1 extra bit, so 5 or 6.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// Codes are counted up with their first bit highest, but the bit buffer holds the first bit
// lowest: 110 of length 3 becomes 011.
inline std::uint32_t reverse_bits(std::uint32_t code, int length) {
    std::uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Fills the lookup table from the canonical counts and symbols. False only if the table would
// overflow, which no complete or single-symbol code can do.
bool build_table(HuffmanCode& h) {
    const int root = h.root_bits;
    const std::uint32_t root_size = 1u << root;
    std::uint32_t* t = h.table;
    std::fill(t, t + root_size, kInvalid);
    std::uint32_t next_free = root_size;
    int remaining[HuffmanCode::kMaxBits + 1];
    for (int i = 0; i <= HuffmanCode::kMaxBits; ++i) remaining[i] = h.count[i];

    std::uint32_t code = 0;
    int index = 0;
    // No real prefix equals this value, so the first long code opens a sub-table. Canonical order
    // keeps codes with the same first root bits together, so comparing with the last prefix is
    // enough.
    std::uint32_t current_prefix = ~0u;
    std::uint32_t sub_base = 0;
    int sub_bits = 0;
    for (int len = 1; len <= HuffmanCode::kMaxBits; ++len, code <<= 1) {
        for (int k = 0; k < h.count[len]; ++k, ++index, ++code) {
            const std::uint32_t entry =
                (static_cast<std::uint32_t>(h.symbol[index]) << 16) | static_cast<std::uint32_t>(len);
            const std::uint32_t rev = reverse_bits(code, len);
            if (len <= root) {
                // A short code fills each slot whose low len bits match it, whatever bits follow.
                // With a 10-bit root, a 3-bit code reversed to 3 goes to 3, 11, 19 and so on up to
                // 1019.
                for (std::uint32_t i = rev; i < root_size; i += 1u << len) t[i] = entry;
            } else {
                const std::uint32_t prefix = rev & (root_size - 1);
                if (prefix != current_prefix) {
                    // Smallest sub-table that holds every remaining code with this prefix.
                    int l = len;
                    sub_bits = len - root;
                    // left counts the slots still unfilled at this width. With root 10, one code
                    // of 11 bits and two of 12 remaining: 2 - 1 leaves 1, then 1 * 2 - 2 leaves 0,
                    // so the sub-table gets 2 index bits and 4 slots.
                    int left = (1 << sub_bits) - remaining[l];
                    while (left > 0 && l < HuffmanCode::kMaxBits) {
                        ++l;
                        ++sub_bits;
                        left = left * 2 - remaining[l];
                    }
                    current_prefix = prefix;
                    sub_base = next_free;
                    next_free += 1u << sub_bits;
                    // Checked before the fill, which would otherwise write past the table.
                    if (next_free > static_cast<std::uint32_t>(HuffmanCode::kTableCapacity)) return false;
                    std::fill(t + sub_base, t + next_free, kInvalid);
                    t[prefix] = (sub_base << 16) | (static_cast<std::uint32_t>(sub_bits) << 8) | kLink |
                                static_cast<std::uint32_t>(root);
                }
                // Indexed by the code's bits beyond the root. The entry still holds the whole
                // length, so decode_symbol drops both parts with one shift.
                for (std::uint32_t i = rev >> root; i < (1u << sub_bits); i += 1u << (len - root))
                    t[sub_base + i] = entry;
            }
            --remaining[len];
        }
    }
    return true;
}

// Decodes one symbol; -1 when no code matches or the input ends inside the code.
inline int decode_symbol(InflateState& s, const HuffmanCode& h) {
    if (s.bit_count < HuffmanCode::kMaxBits) s.refill();
    std::uint32_t e = h.table[s.bit_buffer & ((1u << h.root_bits) - 1)];
    if (e & kLink) {
        const std::uint32_t index =
            static_cast<std::uint32_t>(s.bit_buffer >> h.root_bits) & ((1u << ((e >> 8) & 15)) - 1);
        e = h.table[(e >> 16) + index];
    }
    const int length = static_cast<int>(e & 15);
    // Must come before the symbol is used: an invalid entry has length 0 and symbol 0, so it would
    // pass for a decoded 0 that consumes nothing.
    if (e & kInvalid) return -1;
    // At the end of the input the missing bits read as zero and can match a code that was never
    // fully there.
    if (length > s.bit_count) {
        s.error = 1;
        return -1;
    }
    s.bit_buffer >>= length;
    s.bit_count -= length;
    return static_cast<int>(e >> 16);
}

struct FixedCodes {
    HuffmanCode literal;
    HuffmanCode distance;
};

// The fixed codes, built on first use; the function-local static makes that safe when several
// threads meet their first fixed block at once.
const FixedCodes& inflate_fixed() {
    static const FixedCodes codes = [] {
        FixedCodes c;
        std::uint16_t lengths[288];
        int i = 0;
        for (; i < 144; ++i) lengths[i] = 8;
        for (; i < 256; ++i) lengths[i] = 9;
        for (; i < 280; ++i) lengths[i] = 7;
        for (; i < 288; ++i) lengths[i] = 8;
        c.literal.root_bits = 10;
        // All 288 symbols get a code because the canonical numbering depends on it; inflate_codes
        // rejects 286 and 287. The result is ignored here: 30 distance codes of 5 bits leave 2 of
        // 32 unused, and those slots stay invalid.
        huffman_construct(c.literal, lengths, 288);
        for (i = 0; i < 30; ++i) lengths[i] = 5;
        c.distance.root_bits = 8;
        huffman_construct(c.distance, lengths, 30);
        return c;
    }();
    return codes;
}

// Output written through a raw pointer into the vector, grown towards the limit as needed and cut
// back to the decoded size when the stream ends.
struct OutputWindow {
    std::vector<std::uint8_t>& vec;
    std::uint64_t limit;
    std::uint8_t* data;
    std::uint64_t size;      // bytes decoded
    std::uint64_t capacity;  // bytes the vector holds now

    // Bytes already in the vector count towards the limit and can be reached by match distances.
    OutputWindow(std::vector<std::uint8_t>& v, std::uint64_t lim)
        : vec(v), limit(lim), data(v.data()), size(v.size()), capacity(v.size()) {}
    // Runs on failure too, so the vector then ends with the bytes decoded up to that point.
    ~OutputWindow() { vec.resize(static_cast<std::size_t>(size)); }

    // Room for n more bytes; false when that would pass the limit.
    bool room(std::uint64_t n) {
        if (size + n > limit) return false;
        if (size + n <= capacity) return true;
        // Doubling keeps the number of reallocations low; an empty vector starts at 64 KiB unless
        // the limit is lower.
        std::uint64_t grown = std::max<std::uint64_t>({size + n, capacity * 2, 64 * 1024});
        grown = std::min(grown, limit);
        vec.resize(static_cast<std::size_t>(grown));
        // The resize may have moved the storage, so pointers into it must be taken after room, as
        // inflate_codes does with dst and src.
        data = vec.data();
        capacity = grown;
        return true;
    }
};

// Symbols of one block up to end of block (256).
bool inflate_codes(InflateState& s, OutputWindow& out, const HuffmanCode& literal,
                   const HuffmanCode& distance) {
    for (;;) {
        // A length and distance pair needs at most 15 + 5 + 15 + 13 = 48 bits, so one refill
        // covers it while input lasts.
        if (s.bit_count < 48) s.refill();
        const int symbol = decode_symbol(s, literal);
        if (symbol < 0) return false;
        if (symbol < 256) {
            if (!out.room(1)) return false;
            out.data[out.size++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == 256) return true;
        if (symbol > 285) return false;
        const int li = symbol - 257;
        const std::uint32_t length = kLengthBase[li] + s.bits(kLengthExtra[li]);
        const int dsym = decode_symbol(s, distance);
        if (dsym < 0 || dsym > 29) return false;
        const std::uint32_t dist = kDistBase[dsym] + s.bits(kDistExtra[dsym]);
        if (s.error) return false;
        // A distance beyond the bytes decoded so far would read before the start of the vector.
        if (dist > out.size || !out.room(length)) return false;

        std::uint8_t* dst = out.data + out.size;
        const std::uint8_t* src = dst - dist;
        if (dist >= 8 && out.size + length + 8 <= out.capacity) {
            // Eight bytes at a time: each chunk reads bytes at least 8 back, already written. The
            // few bytes written past the match lie inside the vector and are overwritten later.
            for (std::uint32_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
        } else if (dist == 1) {
            std::memset(dst, *src, length);
        } else {
            // Goes byte by byte because source and target may overlap and the match then repeats
            // itself: distance 3 and length 7 after "abc" append "abcabca". A memcpy of the whole
            // length would be undefined there.
            for (std::uint32_t i = 0; i < length; ++i) dst[i] = src[i];
        }
        out.size += length;
    }
}

bool inflate_stored(InflateState& s, OutputWindow& out) {
    // Drop the rest of the current byte and give back the whole bytes still buffered.
    s.input_pos -= static_cast<std::uint64_t>(s.bit_count / 8);
    s.bit_buffer = 0;
    s.bit_count = 0;
    if (s.input_length - s.input_pos < 4) return false;
    const std::uint8_t* p = s.input + s.input_pos;
    const std::uint32_t len = load_le16(p);
    const std::uint32_t nlen = load_le16(p + 2);
    // The second field must be the complement of the length, so a damaged or misaligned block is
    // caught before anything is copied.
    if (len != (~nlen & 0xFFFF)) return false;
    s.input_pos += 4;
    if (s.input_length - s.input_pos < len) return false;
    if (!out.room(len)) return false;
    if (len > 0) std::memcpy(out.data + out.size, s.input + s.input_pos, len);
    out.size += len;
    s.input_pos += len;
    return true;
}

bool inflate_dynamic(InflateState& s, OutputWindow& out) {
    const int nlen = static_cast<int>(s.bits(5)) + 257;
    const int ndist = static_cast<int>(s.bits(5)) + 1;
    const int ncode = static_cast<int>(s.bits(4)) + 4;
    // The 5-bit fields can announce up to 288 and 32, more than the array below has room for.
    if (s.error || nlen > 286 || ndist > 30) return false;

    std::uint16_t lengths[286 + 30] = {};
    // Lengths not sent stay 0 from the initialiser: with ncode 4 only the symbols 16, 17, 18 and 0
    // get one. The array is reused for the real lengths once this table is built.
    for (int i = 0; i < ncode; ++i) lengths[kCodeLengthOrder[i]] = static_cast<std::uint16_t>(s.bits(3));
    if (s.error) return false;
    HuffmanCode length_code;
    length_code.root_bits = 7;
    if (huffman_construct(length_code, lengths, 19) != 0) return false;

    const int total = nlen + ndist;
    int index = 0;
    while (index < total) {
        int symbol = decode_symbol(s, length_code);
        if (symbol < 0 || s.error) return false;
        if (symbol < 16) {
            lengths[index++] = static_cast<std::uint16_t>(symbol);
            continue;
        }
        std::uint16_t value = 0;
        int repeat;
        if (symbol == 16) {
            // Symbol 16 repeats the previous length, and there is none yet.
            if (index == 0) return false;
            value = lengths[index - 1];
            repeat = 3 + static_cast<int>(s.bits(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(s.bits(3));
        } else {
            repeat = 11 + static_cast<int>(s.bits(7));
        }
        // Literal and distance lengths form one sequence, so a repeat may run from the first into
        // the second but not past the total.
        if (s.error || index + repeat > total) return false;
        while (repeat-- > 0) lengths[index++] = value;
    }
    // Without a code for symbol 256 the block could not end.
    if (lengths[256] == 0) return false;

    HuffmanCode literal;
    literal.root_bits = 10;
    int err = huffman_construct(literal, lengths, nlen);
    // nlen minus count[0] is the number of symbols in use: an incomplete code is accepted only
    // when it has exactly one.
    if (err < 0 || (err > 0 && nlen - literal.count[0] != 1)) return false;
    HuffmanCode distance;
    distance.root_bits = 8;
    err = huffman_construct(distance, lengths + nlen, ndist);
    if (err < 0 || (err > 0 && ndist - distance.count[0] != 1)) return false;
    return inflate_codes(s, out, literal, distance);
}

}  // namespace

void InflateState::refill() {
    // Loads 8 bytes but counts only those that fit whole: at 13 bits, 6 bytes are taken and the
    // count becomes 61. The bits above the count are genuine input, which the next refill combines
    // with identical ones, so they do no harm.
    if (input_length - input_pos >= 8) {
        bit_buffer |= load_le64(input + input_pos) << bit_count;
        input_pos += static_cast<std::uint64_t>((63 - bit_count) >> 3);
        bit_count |= 56;
        return;
    }
    // Near the end an 8-byte load would read past the input.
    while (bit_count <= 56 && input_pos < input_length) {
        bit_buffer |= static_cast<std::uint64_t>(input[input_pos++]) << bit_count;
        bit_count += 8;
    }
}

std::uint32_t InflateState::bits(int n) {
    if (n == 0) return 0;
    if (bit_count < n) {
        refill();
        if (bit_count < n) {
            // The 0 returned here looks like a real value, so callers must test error before they
            // rely on it.
            error = 1;
            return 0;
        }
    }
    const std::uint32_t value = static_cast<std::uint32_t>(bit_buffer & ((std::uint64_t{1} << n) - 1));
    bit_buffer >>= n;
    bit_count -= n;
    return value;
}

// Only the pointers are kept: input and output must outlive the decoding. The output is not
// cleared.
void inflate_init(InflateState& state, const std::uint8_t* input, std::uint64_t input_length,
                  std::vector<std::uint8_t>& output, std::uint64_t output_limit) {
    state = InflateState{};
    state.input = input;
    state.input_length = input_length;
    state.output = &output;
    state.output_limit = output_limit;
}

// root_bits must be set before the call and no length may exceed kMaxBits. Returns 0 for a
// complete code or one without symbols, a positive number when codes are left over, and a negative
// one when there are too many: three codes of length 1 give 2 - 3 = -1.
int huffman_construct(HuffmanCode& code, const std::uint16_t* lengths, int count) {
    for (auto& c : code.count) c = 0;
    for (int s = 0; s < count; ++s) ++code.count[lengths[s]];
    if (code.count[0] == count) {
        std::fill(code.table, code.table + (1u << code.root_bits), kInvalid);
        return 0;
    }
    int left = 1;
    for (int len = 1; len <= HuffmanCode::kMaxBits; ++len) {
        left <<= 1;
        left -= code.count[len];
        if (left < 0) return left;
    }
    std::int16_t offsets[HuffmanCode::kMaxBits + 1];
    // Sorts symbols by length, then by value: for lengths 2, 1, 2 the offsets are 0 and 1, and the
    // order becomes 1, 0, 2.
    offsets[1] = 0;
    for (int len = 1; len < HuffmanCode::kMaxBits; ++len)
        offsets[len + 1] = static_cast<std::int16_t>(offsets[len] + code.count[len]);
    for (int s = 0; s < count; ++s) {
        if (lengths[s] != 0) code.symbol[offsets[lengths[s]]++] = static_cast<std::int16_t>(s);
    }
    if (!build_table(code)) return -1;
    return left;
}

int huffman_decode(InflateState& state, const HuffmanCode& code) { return decode_symbol(state, code); }

// True only after a block marked as last has decoded fully. input_pos may then lie beyond the
// stream's end by the bytes still in the bit buffer.
bool inflate_stream(InflateState& state) {
    OutputWindow out(*state.output, state.output_limit);
    for (;;) {
        const std::uint32_t last = state.bits(1);
        const std::uint32_t type = state.bits(2);
        // Two failed reads would otherwise pass for a stored block that is not the last.
        if (state.error) return false;
        bool ok;
        if (type == 0) {
            ok = inflate_stored(state, out);
        } else if (type == 1) {
            const FixedCodes& fixed = inflate_fixed();
            ok = inflate_codes(state, out, fixed.literal, fixed.distance);
        } else if (type == 2) {
            ok = inflate_dynamic(state, out);
        } else {
            return false;
        }
        if (!ok || state.error) return false;
        if (last) return true;
    }
}

}  // namespace mr::update
