#pragma once
// Raw deflate (RFC 1951) decoder for release archive members: whole input in memory, output
// appended to a byte vector whose final size is known in advance and never exceeded. Strict: every
// malformed or over-long stream is refused.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mr::update {

// A canonical Huffman code: counts per code length and the symbols in code order, plus the lookup
// table that decoding uses (a primary table indexed by the next `root_bits` input bits, with
// sub-tables for longer codes). Codes that match no symbol decode as an error.
struct HuffmanCode {
    static constexpr int kMaxBits = 15;
    static constexpr int kMaxSymbols = 288;
    // Large enough for every complete code (and single-symbol codes) of up to 288 symbols with a
    // 10-bit primary table; smaller primaries need less.
    static constexpr int kTableCapacity = 1334;

    std::int16_t count[kMaxBits + 1] = {};  // [0]: symbols without a code
    std::int16_t symbol[kMaxSymbols] = {};
    int root_bits = 10;
    std::uint32_t table[kTableCapacity];
};

struct InflateState {
    const std::uint8_t* input = nullptr;
    std::uint64_t input_length = 0;
    std::uint64_t input_pos = 0;
    // Bits read but not yet used, least significant first. Bits above `bit_count` are either zero
    // or the next unread input bits.
    std::uint64_t bit_buffer = 0;
    int bit_count = 0;
    std::vector<std::uint8_t>* output = nullptr;
    std::uint64_t output_limit = 0;
    std::uint8_t error = 0;  // set once a read needed more input than there is

    // Takes n (0..32) bits, least significant first; 0 with `error` set when the input ends.
    std::uint32_t bits(int n);
    // Tops the bit buffer up to at least 56 bits while input remains.
    void refill();
};

void inflate_init(InflateState& state, const std::uint8_t* input, std::uint64_t input_length,
                  std::vector<std::uint8_t>& output, std::uint64_t output_limit);

// Decodes blocks up to and including the final one; bytes after it are ignored. On false the
// output holds what was decoded before the failure.
bool inflate_stream(InflateState& state);

// 0 for a complete code (or no codes at all), negative for an over-subscribed code, positive for
// an incomplete one. The lookup table is built unless the code is over-subscribed.
int huffman_construct(HuffmanCode& code, const std::uint16_t* lengths, int count);

// The next symbol, or -1 when no code of at most 15 bits matches or the input ends.
int huffman_decode(InflateState& state, const HuffmanCode& code);

}  // namespace mr::update
