// The sound data files: PS-ADPCM decoding, the effect bank and table, stream headers and the sound
// directory with its entry reads.
#include "game/audio/ps_adpcm.hpp"
#include "game/audio/sound_bank.hpp"
#include "game/audio/sound_directory.hpp"
#include "game/machine/host_paths.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/sound_data_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace mr::audio {
namespace {

using test::adpcm_block;
using test::adpcm_constant_blocks;

// Read as signed four-bit values: 8 is -8, 15 is -1, 12 is -4 and 14 is -2, so both extremes come
// first. The long run of 4s holds a steady input, which drives filters 1 to 4 up to the 16-bit
// limit at shift 0 and lets them settle at the larger shifts.
constexpr std::array<std::uint8_t, 28> kNibbles = {7, 8, 1, 15, 0, 3, 9, 12, 4, 4, 4, 4, 4, 4,
                                                   4, 4, 4, 4,  4, 4, 4, 4,  4, 4, 4, 4, 2, 14};

// A sample is the nibble times 4096 shifted right by the shift, plus a prediction from the last
// two outputs in 64ths, rounded to nearest. Filter 1 weighs the last sample by 60/64: 1000 gives
// 937.5, nibble 7 at shift 9 gives 56, and the sum 993.5 becomes 994.
struct GoldenBlock {
    int filter;
    int shift;
    // Outputs are clamped to 16 bits and the clamped value goes into the history. In filter 1,
    // shift 0, sample 7 is -20990 * 60/64 - 16384, about -36062, stored as -32768; sample 8 is
    // then -30720 + 16384 = -14336. A history kept unclamped would change every sample that
    // follows.
    std::array<std::int16_t, 28> samples;  // from the history (1000, -2000)
};

// Worked out by hand from the decoder's rule, independently of this code base.
const GoldenBlock kGolden[] = {
    {0, 0, {28672, -32768, 4096,  -4096, 0,     12288, -28672, -16384, 16384, 16384,
            16384, 16384,  16384, 16384, 16384, 16384, 16384,  16384,  16384, 16384,
            16384, 16384,  16384, 16384, 16384, 16384, 8192,   -8192}},
    {0, 9, {56, -64, 8,  -8, 0,  24, -56, -32, 32, 32, 32, 32, 32, 32,
            32, 32,  32, 32, 32, 32, 32,  32,  32, 32, 32, 32, 16, -16}},
    {0, 12, {7, -8, 1, -1, 0, 3, -7, -4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, -2}},
    {1, 0, {29610, -5009, -600,  -4658, -4367, 8194,  -20990, -32768, -14336, 2944,
            19144, 32767, 32767, 32767, 32767, 32767, 32767,  32767,  32767,  32767,
            32767, 32767, 32767, 32767, 32767, 32767, 32767,  22527}},
    {1, 9, {994, 868, 822, 763, 715, 694, 595, 526, 525, 524, 523, 522, 521, 520,
            520, 520, 520, 520, 520, 520, 520, 520, 520, 520, 520, 520, 504, 457}},
    {1, 12, {945, 878, 824, 772, 724, 682, 632, 589, 556, 525, 496, 469, 444, 420,
             398, 377, 357, 339, 322, 306, 291, 277, 264, 252, 240, 229, 217, 201}},
    {2, 0, {32094, 24088, 21303, 14611, 8945,  16490, -6309, -32768, -32768, -15872,
            14488, 32767, 32767, 32767, 32767, 32767, 32767, 32767,  32767,  32767,
            32767, 32767, 32767, 32767, 32767, 32767, 32767, 24063}},
    {2, 9, {3478, 5373, 6837, 7912, 8662, 9160, 9366, 9355, 9232, 9020, 8739, 8406, 8036, 7642,
            7234, 6821, 6411, 6010, 5622, 5251, 4900, 4570, 4262, 3977, 3715, 3476, 3244, 2989}},
    {2, 12, {3429, 5341, 6812, 7900, 8661, 9147, 9392, 9440, 9336, 9110, 8788, 8393, 7945, 7461,
             6955, 6439, 5923, 5415, 4922, 4449, 3999, 3575, 3179, 2812, 2474, 2165, 1882, 1621}},
    {3, 0, {31922, 15253, 19,    -17175, -26316, -13249, -26344, -32768, -11153, 27466,
            32767, 32767, 32767, 32767,  32767,  32767,  32767,  32767,  32767,  32767,
            32767, 32767, 32767, 32767,  32767,  32767,  30207,  9903}},
    {3, 9, {3306, 4139, 3505,  1802,  -253, -1912, -2766, -2624, -1609, -177, 1144, 1936, 2013, 1451,
            524,  -413, -1051, -1222, -936, -351,  299,   791,   986,   862,  505,  65,   -318, -559}},
    {3, 12, {3257, 4120, 3511,  1835,  -207, -1891, -2725, -2552, -1562, -195, 1048, 1776, 1823, 1269,
             381,  -503, -1094, -1239, -953, -391,  224,   683,   857,   729,  384,  -34,  -380, -555}},
    {4, 0, {32453, 28158, 27348, 21638, 15609, 21757, -1831, -32768, -32768, -15360,
            17824, 32767, 32767, 32767, 32767, 32767, 32767, 32767,  32767,  32767,
            32767, 32767, 32767, 32767, 32767, 32767, 32767, 23551}},
    {4, 9, {3837, 6313, 8445, 10172, 11473, 12358, 12746, 12679, 12252, 11501, 10470, 9208,  7769,  6209,
            4584, 2949, 1356, -148,  -1521, -2729, -3744, -4547, -5126, -5477, -5603, -5514, -5242, -4839}},
    {4, 12, {3788, 6275, 8411, 10150, 11463, 12339, 12768, 12767, 12371, 11617, 10551, 9226,  7700,  6033,
             4286, 2518, 786,  -858,  -2368, -3706, -4841, -5750, -6418, -6840, -7018, -6962, -6690, -6228}},
};

// Covers the five filters at shifts 0, 9 and 12. The history is deliberately not zero, so that a
// wrong coefficient or swapped s1 and s2 shows in the very first samples.
TEST(PsAdpcm, EveryFilterAndShiftDecodesToTheGoldenSamples) {
    for (const GoldenBlock& g : kGolden) {
        SCOPED_TRACE("filter " + std::to_string(g.filter) + " shift " + std::to_string(g.shift));
        // The block's first byte holds the filter in its high half and the shift in its low half.
        // The second is the flag byte, which the decoder does not act on but hands back as its
        // result.
        const auto block = adpcm_block(static_cast<std::uint8_t>(g.filter << 4 | g.shift), 0x06, kNibbles);
        std::array<std::int16_t, 28> out{};
        AdpcmHistory history{1000, -2000};
        EXPECT_EQ(decode_ps_adpcm(block.data(), out.data(), history), 0x06);
        EXPECT_EQ(out, g.samples);
        // The history is updated in place so that the next block can continue from it: s1 is the
        // newest sample and s2 the one before. Swapping them would break the sound at every block
        // boundary.
        EXPECT_EQ(history.s1, g.samples[27]);
        EXPECT_EQ(history.s2, g.samples[26]);
    }
}

// 0x5D asks for filter 5 and shift 13, both one past the last valid value, and must decode exactly
// as 0x09 does. Each call needs its own history, because decoding overwrites it.
TEST(PsAdpcm, OutOfRangeFilterAndShiftFallBackToFilter0Shift9) {
    std::array<std::int16_t, 28> got{}, want{};
    AdpcmHistory h1{1000, -2000}, h2{1000, -2000};
    decode_ps_adpcm(adpcm_block(0x5D, 0, kNibbles).data(), got.data(), h1);
    decode_ps_adpcm(adpcm_block(0x09, 0, kNibbles).data(), want.data(), h2);
    EXPECT_EQ(got, want);
    // Nibble 7 gives 28672, and 28672 >> 9 is 56. Comparing with a plain number keeps the test
    // from passing when both blocks are decoded wrongly in the same way.
    EXPECT_EQ(got[0], 56);  // filter 0: the history plays no part
}

// ---- the effect bank ----

using test::IecsBankBuilder;

// Sets only the data and the rate; the other fields keep the builder's defaults, and tests that
// need another key, volume or BD offset change them before add_sample.
IecsBankBuilder::Sample sample_of(std::vector<std::uint8_t> adpcm, std::uint16_t rate = 48000) {
    IecsBankBuilder::Sample s;
    s.adpcm = std::move(adpcm);
    s.rate = rate;
    return s;
}

// Starts from a header that is valid with one split and one sample, then damages one thing per
// case, so that each error text can be tied to a single cause.
TEST(SoundBank, RefusesDamagedHeaders) {
    IecsBankBuilder b;
    b.add_split({0, 127, 127, 0, b.add_sample(sample_of(adpcm_constant_blocks(1, 1, 12, 1)))});
    const std::vector<std::uint8_t> good = b.hd();
    // Works on a copy, so damage does not pile up from case to case. The offsets used below are
    // the tags at 0 and 20 and the four chunk offsets at 36, 40, 44 and 48.
    auto with = [&](std::size_t at, std::uint32_t value) {
        auto hd = good;
        test::put_le32(hd, at, value);
        return hd;
    };
    // The word at 36 is the program chunk's offset and the word 16 bytes into that chunk is the
    // offset of its item 0. 0xFFFFFFFF there marks the item as absent, although the chunk itself
    // is present.
    auto program_item_absent = good;
    test::put_le32(program_item_absent, test::get_le32(good, 36) + 16, 0xFFFFFFFF);
    // A chunk offset of zero means the chunk is missing. An offset that is set but points past the
    // file gets beyond that check and is caught only when program 0 is looked up, hence the
    // different error for 0x7FFFFFF0.
    const struct {
        const char* what;
        std::vector<std::uint8_t> hd;
        const char* error;
    } cases[] = {
        {"79 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 79),
         "morvex00.hd: not an IECS HD file"},
        {"no version tag", with(0, 0x12345678), "morvex00.hd: not an IECS HD file"},
        {"no header tag", with(20, 0), "morvex00.hd: not an IECS HD file"},
        {"no program chunk", with(36, 0), "morvex00.hd: a chunk is missing"},
        {"no sample-set chunk", with(40, 0), "morvex00.hd: a chunk is missing"},
        {"no sample chunk", with(44, 0), "morvex00.hd: a chunk is missing"},
        {"no VAG chunk", with(48, 0), "morvex00.hd: a chunk is missing"},
        {"program 0 absent", program_item_absent, "morvex00.hd: no program 0"},
        {"program chunk beyond the file", with(36, 0x7FFFFFF0), "morvex00.hd: no program 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SoundBank bank;
        std::string error;
        // A usable effect table is passed in on purpose: a refused header must leave the effects
        // empty too, not just the splits.
        EXPECT_FALSE(bank.parse(c.hd, b.bd(), test::effect_table({{}}), error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(bank.splits().empty());
        EXPECT_TRUE(bank.effects().empty());
    }
}

// In a block's flag byte 1 is the end, 2 is repeat and 4 is the loop start, so 3 is an end that
// repeats. The block with the end flag is still decoded, and a loop start survives an end only if
// repeat is set with it.
TEST(SoundBank, LoopFlagsDecideWhereASampleLoopsAndEnds) {
    // Blocks of a sample: the value in each block's samples tells the blocks apart.
    auto blocks = [](std::vector<std::uint8_t> flags) {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            std::array<std::uint8_t, 28> n;
            // Header byte 0x0C is filter 0 with shift 12, where a nibble decodes to its own value,
            // so block i yields 28 samples of i + 1. This holds for up to seven blocks, since
            // nibble 8 would read as -8.
            n.fill(static_cast<std::uint8_t>(i + 1));
            const auto blk = adpcm_block(0x0C, flags[i], n);
            out.insert(out.end(), blk.begin(), blk.end());
        }
        return out;
    };
    // Loop starts are counted in samples, not blocks. With flags 0, 4, 0, 3, 0 the loop starts at
    // block 1, which is sample 28, and the end in block 3 leaves 4 * 28 = 112 samples; the fifth
    // block is not decoded.
    const struct {
        const char* what;
        std::vector<std::uint8_t> flags;
        std::size_t samples;
        int loop_start;
    } cases[] = {
        {"end and repeat keep the loop", {0, 4, 0, 3, 0}, 4 * 28, 28},
        {"end without repeat drops an earlier loop start", {0, 4, 0, 1, 0}, 4 * 28, -1},
        {"only the first loop start counts", {4, 4, 3, 0}, 3 * 28, 0},
        {"a one-shot sample", {0, 1, 0}, 2 * 28, -1},
        {"no end flag runs to the end of the BD data", {0, 4, 0, 0}, 4 * 28, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IecsBankBuilder b;
        b.add_split({0, 127, 127, 0, b.add_sample(sample_of(blocks(c.flags)))});
        SoundBank bank;
        std::string error;
        // An empty effect table is not an error: parse succeeds and the bank has splits without
        // effects.
        ASSERT_TRUE(bank.parse(b.hd(), b.bd(), {}, error));
        const SoundSplit& s = bank.splits().at(0);
        ASSERT_EQ(s.pcm.size(), c.samples);
        EXPECT_EQ(s.loop_start, c.loop_start);
        // The last sample names the block it came from: 112 / 28 = 4, the value of the fourth
        // block. A length that was right but taken from the wrong blocks would fail here.
        EXPECT_EQ(s.pcm.back(), static_cast<std::int16_t>(c.samples / 28));
    }
}

// A sample has no stored length that would stop it: decoding starts at its BD offset and goes on
// until an end flag or the end of the data.
TEST(SoundBank, ASampleWithoutEndFlagRunsOnIntoTheNextSampleAndStopsAtTheLastWholeBlock) {
    IecsBankBuilder b;
    // Flag 0 leaves these two blocks without an end, so decoding carries on into the three blocks
    // of value 2 that follow in the BD data.
    auto first = adpcm_constant_blocks(2, 1, 12, 0);
    b.add_split({0, 63, 127, 0, b.add_sample(sample_of(first))});
    b.add_split({64, 127, 127, 0, b.add_sample(sample_of(adpcm_constant_blocks(3, 2, 12, 1)))});
    auto bd = b.bd();
    bd.resize(bd.size() + 15, 0x11);  // part of a block: never decoded
    SoundBank bank;
    std::string error;
    ASSERT_TRUE(bank.parse(b.hd(), bd, {}, error));
    ASSERT_EQ(bank.splits()[0].pcm.size(), 5u * 28);
    // Sample 56 is the first one after the two own blocks, and its value 2 shows that the data
    // comes from the neighbour. The second split still starts at its own offset and keeps just its
    // three blocks.
    EXPECT_EQ(bank.splits()[0].pcm[2 * 28], 2);
    EXPECT_EQ(bank.splits()[1].pcm.size(), 3u * 28);
}

// The volumes 90 to 94 number the five splits, so the checks can tell which record a result came
// from. The last two cover the same keys to show which one a lookup prefers.
TEST(SoundBank, SplitsKeepTheirKeysAndPitchAndThoseWithoutSamplesNeverPlay) {
    IecsBankBuilder b;
    IecsBankBuilder::Sample pitched = sample_of(adpcm_constant_blocks(1, 3, 12, 1), 22050);
    pitched.base_key = 60;
    pitched.sample_volume = 100;
    const int good = b.add_sample(pitched);
    IecsBankBuilder::Sample outside = sample_of(adpcm_constant_blocks(1, 1, 12, 1));
    // Moves the sample's start far past the small BD file built here. The split must be kept
    // without data rather than make the whole bank fail.
    outside.bd_offset = 0x100000;
    const int far = b.add_sample(outside);
    const int silent_rate = b.add_sample(sample_of(adpcm_constant_blocks(1, 1, 12, 1), 0));
    b.add_split({10, 20, 90, 0, -1})              // no sample set
        .add_split({10, 20, 91, 0, far})          // data outside the BD file
        .add_split({10, 20, 92, 0, silent_rate})  // rate 0
        .add_split({15, 30, 93, -3, good})
        .add_split({15, 30, 94, 0, good});
    SoundBank bank;
    std::string error;
    ASSERT_TRUE(bank.parse(b.hd(), b.bd(), {}, error));
    // Splits that cannot play stay in the list with their keys and volume, so a split's index
    // still matches its place in the file.
    ASSERT_EQ(bank.splits().size(), 5u);
    for (int i = 0; i < 3; ++i) {
        const SoundSplit& s = bank.splits()[static_cast<std::size_t>(i)];
        EXPECT_FALSE(s.has_data);
        EXPECT_TRUE(s.pcm.empty());
        EXPECT_EQ(s.key_low, 10);
        EXPECT_EQ(s.key_high, 20);
        EXPECT_EQ(s.volume, 90 + i);
        EXPECT_EQ(s.loop_start, -1);
    }
    // Without a sample set there is nothing to read these from, so the sample volume falls back to
    // the full 127 and the rate to 0.
    EXPECT_EQ(bank.splits()[0].sample_volume, 127);
    EXPECT_EQ(bank.splits()[0].rate, 0u);
    const SoundSplit& s = bank.splits()[3];
    EXPECT_TRUE(s.has_data);
    EXPECT_EQ(s.rate, 22050u);
    EXPECT_EQ(s.sample_volume, 100);
    // The split's own shift of -3, less the sample's base key 60, plus the split's low key 15,
    // gives -48 semitones.
    EXPECT_EQ(s.semitones, -3 - 60 + 15);
    ASSERT_FALSE(s.pcm.empty());
    EXPECT_EQ(s.pcm[0], 3);

    // The lookup passes over splits without data instead of returning one the caller could not
    // play, so callers must expect null even for a key that some split covers.
    EXPECT_EQ(bank.find_split(12), nullptr);  // only splits without data hold key 12
    // Splits 3 and 4 both hold keys 15 to 30 and the first in file order wins. Both ends of the
    // range are inclusive, which is why 15 and 30 are found and 31 is not.
    EXPECT_EQ(bank.find_split(15), &bank.splits()[3]);
    EXPECT_EQ(bank.find_split(30), &bank.splits()[3]);
    EXPECT_EQ(bank.find_split(31), nullptr);
}

// The number of effects is limited by the bytes that are there as well as by the count word, so a
// cut table loses its tail and keeps its whole records.
TEST(SoundBank, EffectTableTakesOnlyWholeRecords) {
    std::vector<test::EffectFields> fields;
    for (int i = 0; i < 10; ++i)
        fields.push_back({static_cast<std::uint8_t>(40 + i), i == 2 ? 1u : 0u, -5 * i, 100 + i, i});
    auto table = test::effect_table(fields);
    // The count word still says 10. Trusting it would read one byte past the end of the table.
    table.resize(table.size() - 1);  // the 10th record lacks its last byte
    IecsBankBuilder b;
    b.add_split({0, 127, 127, 0, b.add_sample(sample_of(adpcm_constant_blocks(1, 1, 12, 1)))});
    SoundBank bank;
    std::string error;
    ASSERT_TRUE(bank.parse(b.hd(), b.bd(), table, error));
    ASSERT_EQ(bank.effects().size(), 9u);
    // Record 8 is the last whole one. Its fields follow from the loop above: note 40 + 8, volume
    // -5 * 8, which must keep its sign, distance 100 + 8 and priority 8.
    const EffectRecord* e = bank.effect(8);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->note, 48);
    EXPECT_EQ(e->volume, -40);
    EXPECT_EQ(e->max_distance, 108);
    EXPECT_EQ(e->priority, 8);
    EXPECT_EQ(bank.effect(2)->loop, 1u);
    EXPECT_EQ(bank.effect(9), nullptr);
    // Indexes are checked at both ends, so a negative index gives null just as one past the last
    // record does.
    EXPECT_EQ(bank.effect(-1), nullptr);

    // A table too short for its count word has no effects.
    ASSERT_TRUE(bank.parse(b.hd(), b.bd(), std::vector<std::uint8_t>{10, 0, 0}, error));
    EXPECT_TRUE(bank.effects().empty());
}

// A chunk holds its highest item index at +12 and a table of item offsets from +16. The offsets
// count from the chunk's start, while chunk_item returns a position in the whole file.
TEST(SoundBank, ChunkItemsOutsideTheTableOrTheFileAreNone) {
    IecsBankBuilder b;
    b.add_split({0, 127, 127, 0, b.add_sample(sample_of(adpcm_constant_blocks(1, 1, 12, 1)))});
    const auto hd = b.hd();
    const std::uint64_t programs = test::get_le32(hd, 36);
    EXPECT_EQ(SoundBank::chunk_item(hd, programs, 0), programs + test::get_le32(hd, programs + 16));
    EXPECT_EQ(SoundBank::chunk_item(hd, programs, 1), std::nullopt);  // above the highest index
    // Offset 0 stands for a chunk that is not there, so it must not be read as a chunk at the
    // start of the file.
    EXPECT_EQ(SoundBank::chunk_item(hd, 0, 0), std::nullopt);
    // From size - 15 the 16 bytes before the item table do not fit: they would end one byte past
    // the file, so even the highest index cannot be read.
    EXPECT_EQ(SoundBank::chunk_item(hd, hd.size() - 15, 0), std::nullopt);
    // A highest index that reaches past the file's end.
    auto big = hd;
    test::put_le32(big, programs + 12, 0xFFFFFFFF);
    // The raised limit lets the index through, so the file's size has to refuse it. The table
    // position is 0x3FFFFFFF * 4 + 16 = 0x10000000C past the chunk, which would wrap to 12 in 32
    // bits and look valid.
    EXPECT_EQ(SoundBank::chunk_item(big, programs, 0x3FFFFFFF), std::nullopt);
}

// ---- stream headers ----

TEST(StreamHeader, AcceptsOnlyPsAdpcmWithOneOrTwoChannels) {
    const std::vector<std::uint8_t> body(100, 0);
    const auto good = test::stream_entry(44100, 2, 0x800, body);
    // Edits one header word of the stereo entry: format at 8, rate at 12, channels at 16, body
    // size at 36, and the two tags at 0 and 32.
    auto edited = [&](std::size_t at, std::uint32_t value) {
        auto e = good;
        test::put_le32(e, at, value);
        return e;
    };
    // The body size is the smaller of the header's value and the bytes present: 5000 gives 100, 60
    // gives 60. A bad channel count or rate is refused after the size is worked out, so those
    // cases still expect 100; the others are refused earlier and leave 0.
    const struct {
        const char* what;
        std::vector<std::uint8_t> entry;
        bool ok;
        std::uint64_t size;
    } cases[] = {
        {"stereo", good, true, 100},
        {"mono", edited(16, 1), true, 100},
        {"body size beyond the entry", edited(36, 5000), true, 100},
        {"body size below the entry", edited(36, 60), true, 60},
        {"three channels", edited(16, 3), false, 100},
        {"rate 0", edited(12, 0), false, 100},
        {"format 17", edited(8, 17), false, 0},
        {"no SShd", edited(0, 0x64685354), false, 0},
        {"no SSbd", edited(32, 0), false, 0},
        {"2047 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 2047), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamHeader h;
        std::uint64_t offset = 0, size = 0;
        EXPECT_EQ(parse_stream_header(c.entry, h, offset, size), c.ok);
        EXPECT_EQ(size, c.size);
        // A size of 0 marks the cases refused before the outputs are set; there the header fields
        // and the offset carry no result to check.
        if (c.size != 0) {
            EXPECT_EQ(offset, 2048u);
            EXPECT_EQ(h.interleave, 0x800u);
        }
    }
}

// ---- the sound directory ----

std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t seed) {
    // The seed sets the first byte, so entries built with different seeds differ from the start:
    // seed 1 gives 1, 8, 15 and seed 2 gives 2, 9, 16.
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

// Every field of the first entry has a value of its own, so two fields read from each other's
// place cannot go unnoticed. The two names differ as well, because each comes from a different
// table.
TEST(SoundDirectory, JoinsRecordIOfBothTables) {
    test::TempDir dir("sounddir");
    test::SoundEntryFields a{
        "morvex00_hd", "record:" + std::string(36, 'x') + "!", 3, 2, 22050, 2, 4000, 7, 8, 9};
    // The huge start sector must come back as an unsigned value. Building the directory does not
    // check it against the archive; that matters only when the entry is read.
    test::SoundEntryFields b{"exactly12chr", "b", 0xFFFFFFF0, 0, 48000, 1, 17, 1, 2, 3};
    test::SoundArchiveBuilder archive;
    archive.add_raw(a).add_raw(b);
    archive.write(dir);
    SoundDirectory d(dir.path());
    ASSERT_EQ(d.size(), 2u);
    const SoundDirectoryEntry& e = d.entry(0);
    EXPECT_EQ(e.name, "morvex00_hd");
    EXPECT_EQ(e.record_name, a.record_name);
    EXPECT_EQ(e.start_sector, 3u);
    EXPECT_EQ(e.sector_count, 2u);
    EXPECT_EQ(e.rate, 22050u);
    EXPECT_EQ(e.channels, 2u);
    EXPECT_EQ(e.byte_size, 4000u);
    EXPECT_EQ(e.priority, 7u);
    EXPECT_EQ(e.wait, 8u);
    EXPECT_EQ(e.kind, 9u);
    EXPECT_EQ(d.entry(1).name, "exactly12chr");  // twelve bytes, no terminator
    EXPECT_EQ(d.entry(1).start_sector, 0xFFFFFFF0u);
    EXPECT_EQ(d.archive_path(), dir / "SX_SOUND.BIN");
}

// Names are compared over their full length: neither a prefix nor a trailing space matches. Of two
// equal names the lower index is returned, so the second "twin" can be reached by index but not by
// name.
TEST(SoundDirectory, FindsTheFirstOfEqualNamesAndOnlyExactNames) {
    test::TempDir dir("sounddir");
    test::SoundArchiveBuilder archive;
    archive.add("first", bytes_of(10, 1)).add("twin", bytes_of(20, 2)).add("twin", bytes_of(30, 3));
    archive.write(dir);
    SoundDirectory d(dir.path());
    EXPECT_EQ(d.find("first"), 0);
    EXPECT_EQ(d.find("twin"), 1);
    EXPECT_EQ(d.find("twi"), -1);
    EXPECT_EQ(d.find("twin "), -1);
    EXPECT_EQ(d.find(""), -1);
}

TEST(SoundDirectory, ReadsAnEntryBySectorsOrBytesAndStopsAtTheArchiveEnd) {
    test::TempDir dir("sounddir");
    test::SoundArchiveBuilder archive;
    const auto one = bytes_of(3000, 1);
    const auto two = bytes_of(100, 2);
    // The false stores a sector count of 0, which makes the reader use byte_size instead.
    archive.add("sectors", one).add("bytes", two, false);
    // Taken after the two real entries are added, since the raw entries below are placed relative
    // to the archive's end.
    const std::uint32_t end_sector = static_cast<std::uint32_t>(archive.archive().size() / 2048);
    archive.add_raw({"tail", "tail", end_sector - 1, 4, 0, 0, 0});         // three sectors too many
    archive.add_raw({"beyond", "beyond", end_sector + 10, 0, 0, 0, 500});  // starts past the end
    // The byte offset 0xFFFFFFFF * 2048 needs 64 bits, and the size must be cut to what the
    // archive holds before a buffer of that length is made.
    archive.add_raw({"huge", "huge", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0});    // 8 TiB asked for
    archive.add_raw({"empty", "empty", 0, 0, 0, 0, 0});
    archive.write(dir);
    SoundDirectory d(dir.path());

    auto sectors = d.read_entry(0);
    ASSERT_EQ(sectors.size(), 4096u);  // whole sectors, though byte_size is 3000
    EXPECT_EQ(std::vector<std::uint8_t>(sectors.begin(), sectors.begin() + 3000), one);
    EXPECT_EQ(d.read_entry(1), two);  // sector count 0: byte_size bytes
    const auto& all = archive.archive();
    // A read that runs over the end is no failure: four sectors are asked for and the one that
    // exists is returned. The caller has to look at the size of the result.
    EXPECT_EQ(d.read_entry(2), std::vector<std::uint8_t>(all.end() - 2048, all.end()));
    EXPECT_TRUE(d.read_entry(3).empty());
    EXPECT_TRUE(d.read_entry(4).empty());
    EXPECT_TRUE(d.read_entry(5).empty());
    // Six entries were added, so 6 is the first index past the end. A bad index throws, whereas a
    // valid entry with nothing to read gives an empty vector.
    EXPECT_THROW(d.read_entry(6), std::out_of_range);
    EXPECT_THROW(d.read_entry(-1), std::out_of_range);
}

TEST(SoundDirectory, ReadingWithoutTheArchiveNamesIt) {
    test::TempDir dir("sounddir");
    test::SoundArchiveBuilder archive;
    archive.add("x", bytes_of(10, 1));
    // The false leaves the archive file out. The directory can still be built from its two tables,
    // and the missing file is reported at the first read.
    archive.write(dir, false);
    SoundDirectory d(dir.path());
    EXPECT_EQ(test::error_text<std::runtime_error>([&] { d.read_entry(0); }),
              "missing " + path_text(dir / "SX_SOUND.BIN"));
}

// The constructor has to check both tables against the count in VCINFO00.IK before it reads any
// record. Each case breaks one of the two files and leaves the other usable.
TEST(SoundDirectory, RefusesMissingOrShortTables) {
    test::SoundArchiveBuilder archive;
    archive.add("a", bytes_of(10, 1)).add("b", bytes_of(10, 2));
    // Writes a chosen count in front of the same two records. With 24 bytes a record, 0xAAAAAAAB *
    // 24 wraps to 8 in 32 bits, so a 32-bit check would want 12 bytes and accept this 52-byte
    // file.
    auto vcinfo_count = [&](std::uint32_t n) { return test::vcinfo_file(archive.entries(), n); };
    const struct {
        const char* what;
        bool boot;
        std::optional<std::vector<std::uint8_t>> vcinfo;
        // Two records of 64 bytes from 0x16B100 need 128 bytes; the last case leaves 64 + 63 =
        // 127, one byte too few.
        std::optional<std::size_t> boot_size;
        std::string error;  // "<boot>" and "<vcinfo>" stand for the missing file's path
    } cases[] = {
        {"no boot executable", false, test::vcinfo_file(archive.entries()), std::nullopt, "<boot>"},
        {"no VCINFO00.IK", true, std::nullopt, std::nullopt, "<vcinfo>"},
        {"VCINFO00.IK of 3 bytes", true, std::vector<std::uint8_t>{2, 0, 0}, std::nullopt,
         "VCINFO00.IK too short"},
        {"count beyond VCINFO00.IK", true, vcinfo_count(3), std::nullopt,
         "sound tables shorter than their count"},
        {"count whose size wraps in 32 bits", true, vcinfo_count(0xAAAAAAAB), std::nullopt,
         "sound tables shorter than their count"},
        {"count beyond the sound records", true, test::vcinfo_file(archive.entries()), 0x16B100 + 64 + 63,
         "sound tables shorter than their count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir("sounddir");
        if (c.boot) {
            test::BootElfBuilder boot;
            test::add_sound_records(boot, archive.entries());
            // The cut comes after the records are added, so that it removes the end of the last
            // record.
            if (c.boot_size) boot.truncate(*c.boot_size);
            boot.write(dir);
        }
        if (c.vcinfo) dir.write("VCINFO00.IK", *c.vcinfo);
        std::string want = c.error;
        // The directory is made anew for each case, so the full path is known only here and not in
        // the table above.
        if (want == "<boot>") want = "missing " + path_text(dir / "SLUS_907.41");
        if (want == "<vcinfo>") want = "missing " + path_text(dir / "VCINFO00.IK");
        EXPECT_EQ(test::error_text<std::runtime_error>([&] { SoundDirectory d(dir.path()); }), want);
    }
}

TEST(SoundDirectory, ACountOfZeroGivesAnEmptyDirectory) {
    test::TempDir dir("sounddir");
    // Writing one byte at 0x16B0FF makes the file exactly 0x16B100 bytes long, ending where the
    // first record would begin. An empty table at the very end of the file must be accepted.
    test::BootElfBuilder().patch(0x16B0FF, {0}).write(dir);  // just long enough for zero records
    dir.write("VCINFO00.IK", test::vcinfo_file({}));
    SoundDirectory d(dir.path());
    EXPECT_EQ(d.size(), 0u);
    EXPECT_EQ(d.find("a"), -1);
}

}  // namespace
}  // namespace mr::audio
