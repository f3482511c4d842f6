// Damaged VIF streams (they come from game files): random command words with random data must end
// in a result or a refusal, never anything else, with the caller's floating-point mode back and
// every kicked triangle counted.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <xmmintrin.h>

#include "tests/support/vif_stream_builder.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::Vif1Vu1;

TEST(VifHostileStreams, EndInAResultOrARefusal) {
    std::mt19937 rng(20261214);
    auto word = [&] { return static_cast<std::uint32_t>(rng()); };
    const std::uint64_t end_pair = mr::test::vu_pair("NOP[E]", "NOP");
    const std::uint32_t mode = _mm_getcsr() & mr::eefp::kModeMask;
    int refused = 0;
    std::size_t triangles = 0;
    for (int run = 0; run < 3000; ++run) {
        Vif1Vu1 vu;
        vu.micro.fill(end_pair);
        // Every quadword could be a PACKED GIF tag of triangles with up to 15 loops (and a batch
        // header of up to 15 triangles), so kicks find packets to draw.
        for (auto& q : vu.data)
            q.w = {word() & 0x800F, (word() & 0xF2003FFF) | 0x4000 | 3u << 15, word(), word()};
        Vif1Vu1::ProgramCode programs(rng() % 4);
        for (auto& p : programs) {
            p.resize(8 * (rng() % 6));
            for (auto& b : p) b = static_cast<std::uint8_t>(rng());
        }
        Vif1Vu1::load_programs(vu, programs, std::vector<std::uint32_t>(programs.size(), 0));
        // Mostly well-formed commands with random values, now and then a random word, and
        // sometimes a stream cut short.
        mr::test::VifStream s;
        const int commands = 1 + static_cast<int>(rng() % 12);
        for (int c = 0; c < commands; ++c) {
            switch (rng() % 12) {
                case 10:
                    s.select_program(7).mscal(0);
                    break;  // the native batch program
                case 0: {
                    const std::uint32_t cl = 1 + rng() % 8;
                    s.stcycl(cl, 1 + rng() % cl);
                    break;
                }
                case 1:
                    s.stmask(word());
                    break;
                case 2:
                    s.strow(word(), word(), word(), word());
                    break;
                case 3:
                    s.stcol(word(), word(), word(), word());
                    break;
                case 4:
                    s.stmod(word() & 3);
                    break;
                case 5:
                    rng() % 2 ? s.base(word() & 0x3FF) : s.offset(word() & 0x3FF);
                    break;
                case 6:
                    rng() % 3 ? s.mscal(word() & 0xFFFF) : s.mscnt();
                    break;
                case 7:
                    s.select_program(static_cast<std::uint16_t>(rng() % 9));
                    break;
                case 8: {
                    std::vector<std::uint64_t> pairs(1 + rng() % 8);
                    for (auto& p : pairs) p = std::uint64_t{word()} << 32 | word();
                    s.mpg(word() & 0x7FF, pairs);
                    break;
                }
                case 9: {
                    const std::uint32_t vn = rng() % 4, count = 1 + rng() % 8;
                    std::vector<std::uint32_t> data((vn + 1) * count);
                    for (auto& d : data) d = word();
                    s.unpack(static_cast<mr::test::VifFormat>(vn << 2), word() & 0x3FF, count, data,
                             rng() % 2, rng() % 2);
                    break;
                }
                default:
                    s.word(word());
                    break;
            }
        }
        std::vector<std::uint8_t> stream = s.bytes();
        if (rng() % 8 == 0) stream.resize(stream.size() - rng() % std::min<std::size_t>(stream.size(), 40));
        std::vector<mr::GsTriangle> out;
        try {
            vu.run_vif(stream, 1, out);
        } catch (const std::runtime_error&) {
            ++refused;
        }
        ASSERT_EQ(_mm_getcsr() & mr::eefp::kModeMask, mode) << "run " << run;
        ASSERT_EQ(out.size(), vu.stats.triangles) << "run " << run;
        triangles += out.size();
    }
    // Both endings are reached often.
    EXPECT_GT(refused, 300);
    EXPECT_LT(refused, 2700);
    EXPECT_GT(triangles, 100u);
}

}  // namespace
