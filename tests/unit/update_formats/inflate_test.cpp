#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "tests/support/zip_builder.hpp"
#include "tests/unit/update_formats/zlib_copy_streams.hpp"
#include "update/inflate.hpp"

namespace mr::update {
namespace {

using mr::test::BitWriter;
using mr::test::Bytes;

struct Result {
    bool ok;
    std::string out;
};

Result inflate(const Bytes& in, std::uint64_t limit) {
    std::vector<std::uint8_t> out;
    out.reserve(limit);
    InflateState s;
    inflate_init(s, in.data(), in.size(), out, limit);
    const bool ok = inflate_stream(s);
    EXPECT_LE(out.size(), limit);
    return {ok, std::string(out.begin(), out.end())};
}

// Fixed-code pieces, written as RFC 1951 defines the fixed literal/length and distance codes.
void fixed_literal(BitWriter& w, int sym) {
    if (sym < 144)
        w.put_code(0x30 + sym, 8);
    else if (sym < 256)
        w.put_code(0x190 + sym - 144, 9);
    else if (sym < 280)
        w.put_code(sym - 256, 7);
    else
        w.put_code(0xC0 + sym - 280, 8);
}
void fixed_distance(BitWriter& w, int sym) { w.put_code(static_cast<std::uint32_t>(sym), 5); }

Bytes fixed_block(const std::function<void(BitWriter&)>& body, bool final = true) {
    BitWriter w;
    w.put(final ? 1 : 0, 1);
    w.put(1, 2);
    body(w);
    return w.finish();
}

// A dynamic block header that sends every code length as itself (no repeats), with the given
// code-length code, followed by `body`.
Bytes dynamic_block(std::vector<std::uint8_t> lit, std::vector<std::uint8_t> dist,
                    std::vector<std::uint8_t> cl,
                    const std::function<void(BitWriter&, const std::vector<std::uint32_t>&,
                                             const std::vector<std::uint32_t>&)>& body,
                    int hlit_field = -1, int hdist_field = -1) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    cl.resize(19, 0);
    const auto cl_codes = mr::test::canonical_codes(cl);
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    w.put(hlit_field >= 0 ? hlit_field : static_cast<int>(lit.size()) - 257, 5);
    w.put(hdist_field >= 0 ? hdist_field : static_cast<int>(dist.size()) - 1, 5);
    w.put(15, 4);
    for (int i = 0; i < 19; ++i) w.put(cl[order[i]], 3);
    for (const auto l : lit) w.put_code(cl_codes[l], cl[l]);
    for (const auto l : dist) w.put_code(cl_codes[l], cl[l]);
    body(w, mr::test::canonical_codes(lit), mr::test::canonical_codes(dist));
    return w.finish();
}

TEST(InflateTest, StoredBlocks) {
    struct Case {
        const char* what;
        Bytes in;
        bool ok;
        std::string out;
    };
    const Case cases[] = {
        {"empty final block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, true, ""},
        {"three bytes", {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'}, true, "abc"},
        {"trailing bytes ignored", {0x01, 0x01, 0x00, 0xFE, 0xFF, 'z', 0xDE, 0xAD}, true, "z"},
        {"two blocks", {0x00, 0x01, 0x00, 0xFE, 0xFF, 'x', 0x01, 0x01, 0x00, 0xFE, 0xFF, 'y'}, true, "xy"},
        {"bad NLEN", {0x01, 0x03, 0x00, 0xFC, 0xFE, 'a', 'b', 'c'}, false, ""},
        {"NLEN equal to LEN", {0x01, 0x03, 0x00, 0x03, 0x00, 'a', 'b', 'c'}, false, ""},
        {"LEN past the input", {0x01, 0x04, 0x00, 0xFB, 0xFF, 'a', 'b', 'c'}, false, ""},
        {"no room for LEN", {0x01, 0x00, 0x00}, false, ""},
        {"no final block", {0x00, 0x00, 0x00, 0xFF, 0xFF}, false, ""},
        {"empty input", {}, false, ""},
        {"block type 3", {0x07, 0x00}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = inflate(c.in, 100);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(r.out, c.out);
        }
    }
}

TEST(InflateTest, StoredBlockAfterBitsSkipsToTheNextByte) {
    // A fixed block "A" (non-final) followed by a stored final block "BC": the stored header starts
    // on the byte after the fixed block's last bit.
    BitWriter w;
    w.put(0, 1);
    w.put(1, 2);
    fixed_literal(w, 'A');
    fixed_literal(w, 256);
    w.put(1, 1);
    w.put(0, 2);
    w.align_to_byte();
    for (const int b : {0x02, 0x00, 0xFD, 0xFF, int{'B'}, int{'C'}}) w.put_byte(static_cast<std::uint8_t>(b));
    const Result r = inflate(w.finish(), 10);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "ABC");
}

TEST(InflateTest, FixedBlockCopiesAndLimits) {
    // 'a', then length 258 at distance 1: 259 bytes of 'a'.
    const Bytes run = fixed_block([](BitWriter& w) {
        fixed_literal(w, 'a');
        fixed_literal(w, 285);
        fixed_distance(w, 0);
        fixed_literal(w, 256);
    });
    Result r = inflate(run, 259);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, std::string(259, 'a'));
    EXPECT_FALSE(inflate(run, 258).ok);  // one byte over the limit
    r = inflate(run, 1000);              // a shorter result is the caller's business
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out.size(), 259u);

    // Overlapping copy with distance 3: "abc" then length 10 at distance 3.
    const Bytes pattern = fixed_block([](BitWriter& w) {
        for (const char c : std::string("abc")) fixed_literal(w, c);
        fixed_literal(w, 264);  // length 10
        fixed_distance(w, 2);   // distance 3
        fixed_literal(w, 256);
    });
    r = inflate(pattern, 13);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "abcabcabcabca");
}

// Copies that overlap what they produce (distance 1, 2 and 3 below their lengths), copies beside
// them (distances 4 to 9, from a length below the distance to one several times it), at the end of
// the output and in a dynamic block, as zlib writes them: the release archives are made by zlib,
// whose matches the tests' own encoder does not choose alike. Each stream is unpacked into an
// output of exactly its size and into one with room to spare, where longer copies are taken whole.
TEST(InflateTest, ZlibStreamsWithShortDistanceCopies) {
    for (const mr::test::ZlibCopyStream& c : mr::test::zlib_copy_streams()) {
        for (const std::uint64_t spare : {std::uint64_t{0}, std::uint64_t{4096}}) {
            SCOPED_TRACE(std::string(c.what) + ", copies " + c.copies + ", spare " + std::to_string(spare));
            const Result r = inflate(c.stream, c.data.size() + spare);
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.out, c.data);
        }
        EXPECT_FALSE(inflate(c.stream, c.data.size() - 1).ok) << c.what;
    }
}

TEST(InflateTest, FixedBlockFailures) {
    struct Case {
        const char* what;
        std::function<void(BitWriter&)> body;
    };
    const Case cases[] = {
        {"distance before the output",
         [](BitWriter& w) {
             fixed_literal(w, 'a');
             fixed_literal(w, 257);
             fixed_distance(w, 1);
             fixed_literal(w, 256);
         }},
        {"copy with empty output",
         [](BitWriter& w) {
             fixed_literal(w, 257);
             fixed_distance(w, 0);
             fixed_literal(w, 256);
         }},
        {"length symbol 286",
         [](BitWriter& w) {
             fixed_literal(w, 'a');
             fixed_literal(w, 286);
             fixed_distance(w, 0);
             fixed_literal(w, 256);
         }},
        {"length symbol 287",
         [](BitWriter& w) {
             fixed_literal(w, 'a');
             fixed_literal(w, 287);
             fixed_distance(w, 0);
             fixed_literal(w, 256);
         }},
        {"distance symbol 30",
         [](BitWriter& w) {
             fixed_literal(w, 'a');
             fixed_literal(w, 257);
             fixed_distance(w, 30);
             fixed_literal(w, 256);
         }},
        {"distance symbol 31",
         [](BitWriter& w) {
             fixed_literal(w, 'a');
             fixed_literal(w, 257);
             fixed_distance(w, 31);
             fixed_literal(w, 256);
         }},
        {"no end of block", [](BitWriter& w) { fixed_literal(w, 'a'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(inflate(fixed_block(c.body), 1000).ok);
    }
}

using Codes = std::vector<std::uint32_t>;

TEST(InflateTest, DynamicBlockCodeRules) {
    // Literal/length code: 'a' (2 bits), end of block (1 bit), length 3 (2 bits): complete.
    std::vector<std::uint8_t> lit(258, 0);
    lit['a'] = 2;
    lit[256] = 1;
    lit[257] = 2;
    const std::vector<std::uint8_t> cl = {1, 2, 2};  // code lengths 0, 1, 2 as a complete code
    auto body = [](BitWriter& w, const Codes& lc, const Codes& dc) {
        w.put_code(lc['a'], 2);
        w.put_code(lc[257], 2);
        w.put_code(dc[0], 1);
        w.put_code(lc[256], 1);
    };

    // A single distance code of length 1 is incomplete but allowed.
    Result r = inflate(dynamic_block(lit, {1}, cl, body), 100);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "aaaa");

    // Two distance codes of length 2 and nothing else: incomplete with more than one symbol.
    EXPECT_FALSE(inflate(dynamic_block(lit, {2, 2}, cl, body), 100).ok);
    // The same for the literal/length code: one more literal of length 2 leaves it incomplete.
    {
        std::vector<std::uint8_t> incomplete = lit;
        incomplete[257] = 0;
        incomplete['b'] = 0;
        incomplete['a'] = 2;
        incomplete[256] = 2;
        EXPECT_FALSE(inflate(dynamic_block(incomplete, {1}, cl, body), 100).ok);
    }
    // Over-subscribed literal/length code: three codes of length 1.
    {
        std::vector<std::uint8_t> over = lit;
        over['a'] = 1;
        over[257] = 1;
        EXPECT_FALSE(inflate(dynamic_block(over, {1}, cl, body), 100).ok);
    }
    // Over-subscribed distance code.
    EXPECT_FALSE(inflate(dynamic_block(lit, {1, 1, 1}, cl, body), 100).ok);
    // No code for end of block.
    {
        std::vector<std::uint8_t> no_end = lit;
        no_end[256] = 0;
        no_end['b'] = 1;
        const Result refused = inflate(dynamic_block(no_end, {1}, cl, body), 100);
        EXPECT_FALSE(refused.ok);
        // Refused at its header: not one symbol of the block is decoded (decoding it would give
        // "aaaa" before the input runs out).
        EXPECT_EQ(refused.out, "");
    }
    // Incomplete code-length code (only lengths 0 and 1 have codes, of lengths 1 and 2).
    EXPECT_FALSE(inflate(dynamic_block(lit, {1}, {1, 2, 0}, body), 100).ok);
    // Over-subscribed code-length code.
    EXPECT_FALSE(inflate(dynamic_block(lit, {1}, {1, 1, 1}, body), 100).ok);
    // HLIT above 286 and HDIST above 30.
    EXPECT_FALSE(inflate(dynamic_block(lit, {1}, cl, body, 30, -1), 100).ok);
    EXPECT_FALSE(inflate(dynamic_block(lit, {1}, cl, body, -1, 30), 100).ok);

    // A literal/length code with end of block alone (one code) and no distance codes at all.
    std::vector<std::uint8_t> only_end(257, 0);
    only_end[256] = 1;
    r = inflate(dynamic_block(only_end, {0}, cl,
                              [](BitWriter& w, const Codes& lc, const Codes&) { w.put_code(lc[256], 1); }),
                100);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "");
}

// Dynamic header whose code lengths are sent as the given code-length symbols with extra bits.
Bytes dynamic_header_with(const std::vector<std::pair<int, int>>& symbols, int hlit_field, int hdist_field) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // Code-length code: 1, 16, 17, 18 each of length 2 (complete).
    std::vector<std::uint8_t> cl(19, 0);
    cl[1] = cl[16] = cl[17] = cl[18] = 2;
    const auto codes = mr::test::canonical_codes(cl);
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    w.put(static_cast<std::uint32_t>(hlit_field), 5);
    w.put(static_cast<std::uint32_t>(hdist_field), 5);
    w.put(15, 4);
    for (int i = 0; i < 19; ++i) w.put(cl[order[i]], 3);
    for (const auto& [sym, extra] : symbols) {
        w.put_code(codes[sym], 2);
        if (sym == 16) w.put(extra, 2);
        if (sym == 17) w.put(extra, 3);
        if (sym == 18) w.put(extra, 7);
    }
    w.put(0, 1);  // end of block, when the lengths give symbol 256 the one 1-bit code
    return w.finish();
}

TEST(InflateTest, DynamicRepeatRules) {
    // 257 + 1 lengths: 256 zeros, then end of block and distance 0 with length 1. Decodes.
    EXPECT_TRUE(inflate(dynamic_header_with({{18, 127}, {18, 107}, {1, 0}, {1, 0}}, 0, 0), 100).ok);
    // The same lengths, but starting with a repeat of the previous length when there is none.
    EXPECT_FALSE(inflate(dynamic_header_with({{16, 0}, {18, 127}, {18, 104}, {1, 0}, {1, 0}}, 0, 0), 100).ok);
    // Zero runs that pass the 258 lengths.
    EXPECT_FALSE(inflate(dynamic_header_with({{18, 127}, {18, 107}, {17, 0}}, 0, 0), 100).ok);
    // A repeat of 16 that passes the end.
    EXPECT_FALSE(inflate(dynamic_header_with({{18, 127}, {18, 107}, {1, 0}, {16, 0}}, 0, 0), 100).ok);
}

std::string zipf_text(std::size_t size, unsigned seed) {
    // Skewed symbols over the whole byte range, so dynamic codes reach long code lengths.
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(size);
    std::geometric_distribution<int> geo(0.08);
    std::uniform_int_distribution<int> coin(0, 99);
    while (s.size() < size) {
        if (coin(rng) < 15 && s.size() > 300) {
            const std::size_t back = 1 + rng() % std::min<std::size_t>(s.size() - 1, 30000);
            const std::size_t len = 3 + rng() % 300;
            for (std::size_t i = 0; i < len && s.size() < size; ++i) s.push_back(s[s.size() - back]);
        } else {
            s.push_back(static_cast<char>(geo(rng) % 256));
        }
    }
    return s;
}

TEST(InflateTest, RoundTripsOfEveryBlockKind) {
    std::mt19937 rng(7);
    std::string random(70000, '\0');
    for (auto& c : random) c = static_cast<char>(rng());
    const std::string inputs[] = {
        "", "a", std::string(100000, 'x'), random, zipf_text(300000, 1), zipf_text(5000, 2)};
    for (const auto& data : inputs) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE("size " + std::to_string(data.size()) + " kind " + std::to_string(kind));
            const Bytes packed = kind == 0   ? mr::test::deflate_stored(data)
                                 : kind == 1 ? mr::test::deflate_fixed(data, 20000)
                                 : kind == 2 ? mr::test::deflate_dynamic(data)
                                             : mr::test::deflate_dynamic(data, 3000);
            Result r = inflate(packed, data.size());
            ASSERT_TRUE(r.ok);
            EXPECT_TRUE(r.out == data);
            if (!data.empty()) {
                EXPECT_FALSE(inflate(packed, data.size() - 1).ok);
            }
        }
    }
}

TEST(InflateTest, EveryTruncationFails) {
    const std::string data = zipf_text(20000, 3);
    for (const Bytes& packed : {mr::test::deflate_dynamic(data, 4000), mr::test::deflate_fixed(data, 4000)}) {
        for (std::size_t cut = 0; cut < packed.size(); ++cut) {
            const Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
            ASSERT_FALSE(inflate(part, data.size()).ok) << "cut at " << cut;
        }
    }
}

TEST(InflateTest, FixedCodesBuiltOnceUnderConcurrentFirstUse) {
    const std::string data = zipf_text(50000, 4);
    const Bytes packed = mr::test::deflate_fixed(data);
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::uint8_t> out;
            out.reserve(data.size());
            InflateState s;
            inflate_init(s, packed.data(), packed.size(), out, data.size());
            ok[t] = inflate_stream(s) && std::string(out.begin(), out.end()) == data;
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_TRUE(ok[t]) << t;
}

TEST(InflateTest, HuffmanConstructVerdicts) {
    struct Case {
        std::vector<std::uint16_t> lengths;
        int sign;  // -1 over-subscribed, 0 complete, 1 incomplete
    };
    const Case cases[] = {
        {{1, 1}, 0},    {{1, 2, 2}, 0},
        {{0, 0, 0}, 0}, {{1}, 1},
        {{2, 2}, 1},    {{1, 1, 1}, -1},
        {{15, 15}, 1},  {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}, 0},
    };
    for (const auto& c : cases) {
        HuffmanCode code;
        const int r = huffman_construct(code, c.lengths.data(), static_cast<int>(c.lengths.size()));
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

}  // namespace
}  // namespace mr::update

namespace mr::update {
namespace {

TEST(InflateTest, LookupTablesHoldEveryCompleteCode) {
    // Heavily skewed frequencies give complete codes up to 15 bits with many long codes, the
    // case that needs the most sub-table space.
    std::mt19937 rng(11);
    int reaching_15_bits = 0;
    for (int round = 0; round < 400; ++round) {
        const int n = round % 2 ? 288 : 286;
        std::vector<std::uint32_t> freqs(n);
        const double skew = 1.0 + (round % 7) * 0.5;
        for (int s = 0; s < n; ++s) {
            freqs[s] = static_cast<std::uint32_t>(1 + 1e6 / std::pow(1.0 + (rng() % n), skew) *
                                                          (rng() % 3 == 0 ? 0.001 : 1.0));
        }
        const auto lengths8 = mr::test::huffman_lengths(freqs, 15);
        const std::vector<std::uint16_t> lengths(lengths8.begin(), lengths8.end());
        reaching_15_bits += *std::max_element(lengths.begin(), lengths.end()) == 15;
        HuffmanCode code;
        code.root_bits = 10;
        ASSERT_EQ(huffman_construct(code, lengths.data(), n), 0) << "round " << round;
    }
    EXPECT_GT(reaching_15_bits, 100);
}

}  // namespace
}  // namespace mr::update
