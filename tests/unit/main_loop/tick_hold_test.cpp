// The list of mission ticks to hold at, as MR_HOLD_MISSION_TICKS gives it.
#include "game/host/tick_hold.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mr {
namespace {

// Each text goes through parse_hold_ticks and the whole optional is compared, so one bad
// character, empty field or number out of range rejects the entire list instead of giving back the
// good numbers before it. Order and repeats are forgiven: "860,360,420,360" gives 360, 420, 860.
TEST(HoldTicksText, NumbersSeparatedByCommasAscendingOnceEachElseNothing) {
    using Ticks = std::optional<std::vector<std::uint32_t>>;
    const struct {
        const char* text;
        Ticks ticks;
    } cases[] = {
        {"360,420", std::vector<std::uint32_t>{360, 420}},
        {"860,360,420,360", std::vector<std::uint32_t>{360, 420, 860}},
        {"0", std::vector<std::uint32_t>{0}},
        {"007", std::vector<std::uint32_t>{7}},
        {"2147483646", std::vector<std::uint32_t>{2147483646}},
        {"2147483647", std::nullopt},  // past the last tick a count can reach
        {"99999999999", std::nullopt},
        {"", std::nullopt},
        {"360,", std::nullopt},
        {",360", std::nullopt},
        {"360,,420", std::nullopt},
        {"360, 420", std::nullopt},
        {" 360", std::nullopt},
        {"+5", std::nullopt},
        {"-1", std::nullopt},
        {"3a", std::nullopt},
        {"360;420", std::nullopt},
    };
    // The text is printed in quotes so that a failure on the empty or space-led case stays
    // readable.
    for (const auto& c : cases) EXPECT_EQ(parse_hold_ticks(c.text), c.ticks) << '"' << c.text << '"';
}

}  // namespace
}  // namespace mr
