/*
 * Runs the 2D draw queue's add, remove and clear operations through a table of cases and compares
 * the raw EE memory afterwards. A case gives the arrays, capacities and counts of the three
 * layers, the calls to make, and the expected counts, slots, context selector and draw order of
 * layer 1. One parameterised test writes the setup, makes the calls and checks the result byte by
 * byte. Entry memory starts as a sentinel pattern, so a slot left alone, a cleared one and a
 * filled one can be told apart.
 */
#include "game/frontend/front_end.hpp"

#include "tests/support/front_end_machine.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <span>
#include <string>
#include <functional>
#include <ostream>
#include <vector>

namespace {

using mr::DrawQueue;
using mr::DrawQueueEntry;
using mr::FrontEnd;
using mr::test::FrontEndMachine;

// Occurs in no expected entry and differs from a cleared byte, so a stray write cannot pass for
// untouched memory.
constexpr std::uint8_t kSentinel = 0xEE;
constexpr int kSlots = 6;  // slots of each array compared: more than any capacity below

// What one 8-byte slot of a layer's array holds after the operation.
struct Slot {
    enum What { untouched, zero, entry } what = untouched;
    std::uint32_t address = 0;
    std::uint16_t priority = 0;
    std::uint8_t kind = 0;
};
constexpr Slot S{};            // still the sentinel bytes
constexpr Slot Z{Slot::zero};  // cleared
// The order is address, priority, kind, unlike draw_queue_add, which takes address, kind, layer,
// priority. So add(B, 2, 1, 40) is expected as E(B, 40, 2) in layer 1.
constexpr Slot E(std::uint32_t a, std::uint16_t p, std::uint8_t k) { return {Slot::entry, a, p, k}; }
using Layer = std::array<Slot, kSlots>;
constexpr Layer kUntouched = {S, S, S, S, S, S};

constexpr std::uint32_t A = 0x00500000, B = 0x00500100, C = 0x00500200;

struct QueueCase {
    const char* name;
    std::array<bool, 3> has_array;
    std::array<std::int16_t, 3> capacity;
    std::array<std::int16_t, 3> count_before;  // entries before: sentinel bytes
    std::function<void(const FrontEnd&)> act;
    std::array<std::int16_t, 3> count_after;
    std::array<Layer, 3> slots;
    // The test sets the selector to 1 before the calls, so 1 here means they left it alone and 0
    // means clear reset it.
    std::uint8_t selector_after;
    std::vector<std::uint32_t> layer1_drawn;  // addresses, in the 2D layer's order
};

// The clear cases use counts that differ from the capacities to show which one bounds the loop:
// capacities 4, 2, 3 with counts 3, 2, 1 must give 4, 2, 3 zeroed slots. The sentinels beyond them
// must survive.
const std::vector<QueueCase>& queue_cases() {
    static const std::vector<QueueCase> cases = {
        {"add appends at the count",
         {true, true, true},
         {4, 4, 4},
         {0, 0, 0},
         [](const FrontEnd& fe) {
             // A is stored first but drawn last: storage follows the order of the calls, while
             // drawing goes from low priority to high, so B at 40 precedes A at 0x8000.
             fe.draw_queue_add(A, 1, 1, 0x8000);
             fe.draw_queue_add(B, 2, 1, 40);
         },
         {0, 2, 0},
         {kUntouched, Layer{E(A, 0x8000, 1), E(B, 40, 2), S, S, S, S}, kUntouched},
         1,
         {B, A}},
        {"a full layer drops the entry and reports nothing",
         {true, true, true},
         {4, 2, 4},
         {0, 2, 0},
         [](const FrontEnd& fe) { fe.draw_queue_add(C, 1, 1, 0x8000); },
         {0, 2, 0},
         {kUntouched, kUntouched, kUntouched},
         1,
         {}},
        {"a count above the capacity drops the entry",
         {true, true, true},
         {4, 2, 4},
         {0, 3, 0},
         [](const FrontEnd& fe) { fe.draw_queue_add(C, 1, 1, 0x8000); },
         {0, 3, 0},
         {kUntouched, kUntouched, kUntouched},
         1,
         {}},
        {"a layer without an array drops the entry",
         {false, true, true},
         {4, 4, 4},
         {0, 0, 0},
         [](const FrontEnd& fe) { fe.draw_queue_add(C, 2, 0, 0x8000); },
         {0, 0, 0},
         {kUntouched, kUntouched, kUntouched},
         1,
         {}},
        {"clear zeroes each array up to its capacity and every count",
         {true, true, true},
         {4, 2, 3},
         {3, 2, 1},
         [](const FrontEnd& fe) { fe.draw_queue_clear(); },
         {0, 0, 0},
         {Layer{Z, Z, Z, Z, S, S}, Layer{Z, Z, S, S, S, S}, Layer{Z, Z, Z, S, S, S}},
         0,
         {}},
        {"clear of a layer without an array sets its count only",
         {false, true, true},
         {4, 4, 4},
         {3, 0, 0},
         [](const FrontEnd& fe) { fe.draw_queue_clear(); },
         {0, 0, 0},
         {kUntouched, Layer{Z, Z, Z, Z, S, S}, Layer{Z, Z, Z, Z, S, S}},
         0,
         {}},
        {"clear of a layer of capacity 0 writes no entry",
         {true, true, true},
         {0, 4, 4},
         {2, 0, 0},
         [](const FrontEnd& fe) { fe.draw_queue_clear(); },
         {0, 0, 0},
         {kUntouched, Layer{Z, Z, Z, Z, S, S}, Layer{Z, Z, Z, Z, S, S}},
         0,
         {}},
        {"remove blanks every entry of the address and keeps the counts",
         {true, true, true},
         {4, 4, 4},
         {0, 0, 0},
         [](const FrontEnd& fe) {
             // A is queued twice on layer 1 and once on layer 2, so remove must search past the
             // first match and past one layer. It zeroes address and kind but keeps the priority:
             // the third slot becomes E(0, 50, 0). The draw order then skips entries whose address
             // is 0.
             fe.draw_queue_add(A, 1, 1, 0x8000);
             fe.draw_queue_add(B, 2, 1, 0x8000);
             fe.draw_queue_add(A, 2, 1, 50);
             fe.draw_queue_add(A, 1, 2, 70);
             fe.draw_queue_remove(A);
         },
         {0, 3, 1},
         {kUntouched, Layer{E(0, 0x8000, 0), E(B, 0x8000, 2), E(0, 50, 0), S, S, S},
          Layer{E(0, 70, 0), S, S, S, S, S}},
         1,
         {B}},
        {"a blanked entry still takes its place of the capacity",
         {true, true, true},
         {4, 2, 4},
         {0, 0, 0},
         [](const FrontEnd& fe) {
             // A and B fill the capacity of 2. Removing A leaves the count at 2, so C is dropped
             // although slot 0 is blank; slots are not reused before a clear.
             fe.draw_queue_add(A, 1, 1, 0x8000);
             fe.draw_queue_add(B, 1, 1, 0x8000);
             fe.draw_queue_remove(A);
             fe.draw_queue_add(C, 1, 1, 0x8000);
         },
         {0, 2, 0},
         {kUntouched, Layer{E(0, 0x8000, 0), E(B, 0x8000, 1), S, S, S, S}, kUntouched},
         1,
         {B}},
        {"removing an address that is not queued changes nothing",
         {true, true, true},
         {4, 4, 4},
         {0, 0, 0},
         [](const FrontEnd& fe) {
             fe.draw_queue_add(A, 1, 1, 0x8000);
             fe.draw_queue_remove(C);
         },
         {0, 1, 0},
         {kUntouched, Layer{E(A, 0x8000, 1), S, S, S, S, S}, kUntouched},
         1,
         {A}},
        {"equal priorities draw in queue order, 0x7FFF before 0x8000",
         {true, true, true},
         {4, 4, 4},
         {0, 0, 0},
         [](const FrontEnd& fe) {
             // C is added last but drawn first. The priorities must compare as unsigned, since
             // 0x8000 read as a signed 16-bit value would be -32768 and sort before 0x7FFF. A and
             // B tie and keep the order in which they were added.
             fe.draw_queue_add(A, 1, 1, 0x8000);
             fe.draw_queue_add(B, 2, 1, 0x8000);
             fe.draw_queue_add(C, 1, 1, 0x7FFF);
         },
         {0, 3, 0},
         {kUntouched, Layer{E(A, 0x8000, 1), E(B, 0x8000, 2), E(C, 0x7FFF, 1), S, S, S}, kUntouched},
         1,
         {C, A, B}},
        {"add_default queues a packet chain on layer 1 at 0x8000",
         {true, true, true},
         {4, 4, 4},
         {0, 0, 0},
         [](const FrontEnd& fe) { fe.draw_queue_add_default(B); },
         {0, 1, 0},
         {kUntouched, Layer{E(B, 0x8000, 2), S, S, S, S, S}, kUntouched},
         1,
         {B}},
    };
    return cases;
}

// gtest finds this overload by argument type and uses it to print the parameter.
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

class DrawQueueCases : public ::testing::TestWithParam<QueueCase> {};

TEST_P(DrawQueueCases, LeaveTheLayersAsExpected) {
    const QueueCase& c = GetParam();
    FrontEndMachine m;
    mr::BootImage& boot = *m.boot;
    // Entry memory and EE 0..15 (where a layer without an array would point) hold sentinel bytes.
    boot.write8(mr::kDrawContextSelector, 1);
    // 48 bytes: six slots of 8 bytes, which is past the largest capacity of 4, so writes beyond a
    // layer's end are seen too.
    std::vector<std::uint8_t> sentinel(kSlots * 8, kSentinel);
    mr::test::put_bytes(boot, 0, std::span(sentinel).first(16));
    for (int q = 0; q < 3; ++q) {
        const std::uint32_t array = mr::test::FrontEndData::kLayerArrays[q];
        boot.write32(mr::kDrawQueueArrays + 4 * q, c.has_array[q] ? array : 0);
        boot.write16(mr::kDrawQueueCapacities + 2 * q, static_cast<std::uint16_t>(c.capacity[q]));
        boot.write16(mr::kDrawQueueCounts + 2 * q, static_cast<std::uint16_t>(c.count_before[q]));
        // Filled even when the layer's pointer is 0, because the slot checks below read this fixed
        // address whether or not the layer has an array.
        mr::test::put_bytes(boot, array, sentinel);
    }

    c.act(m.fe());

    for (int q = 0; q < 3; ++q) {
        SCOPED_TRACE(q);
        EXPECT_EQ(static_cast<std::int16_t>(boot.read16(mr::kDrawQueueCounts + 2 * q)), c.count_after[q]);
        const std::uint32_t array = mr::test::FrontEndData::kLayerArrays[q];
        for (int i = 0; i < kSlots; ++i) {
            SCOPED_TRACE(i);
            const Slot& s = c.slots[q][i];
            const std::vector<std::uint8_t> got = mr::test::ee_bytes(boot, array + 8 * i, 8);
            if (s.what == Slot::untouched) {
                EXPECT_EQ(got, std::vector<std::uint8_t>(8, kSentinel));
            } else if (s.what == Slot::zero) {
                EXPECT_EQ(got, std::vector<std::uint8_t>(8, 0));
            } else {
                // Entry layout: address at +0, 16-bit priority at +4, kind at +6. The byte at +7
                // must be written as 0, since the sentinel would otherwise still be there.
                EXPECT_EQ(boot.read32(array + 8 * i), s.address);
                EXPECT_EQ(boot.read16(array + 8 * i + 4), s.priority);
                EXPECT_EQ(boot.read8(array + 8 * i + 6), s.kind);
                EXPECT_EQ(boot.read8(array + 8 * i + 7), 0);
            }
        }
    }
    // A queue that ignored a null array pointer would write its entry or its zeroes here.
    EXPECT_EQ(mr::test::ee_bytes(boot, 0, 16), std::vector<std::uint8_t>(16, kSentinel));
    EXPECT_EQ(boot.read8(mr::kDrawContextSelector), c.selector_after);
    std::vector<std::uint32_t> drawn;
    for (const DrawQueueEntry& e : DrawQueue::draw_order(boot, 1)) drawn.push_back(e.address);
    EXPECT_EQ(drawn, c.layer1_drawn);
}

INSTANTIATE_TEST_SUITE_P(FrontEnd, DrawQueueCases, ::testing::ValuesIn(queue_cases()),
                         [](const ::testing::TestParamInfo<QueueCase>& info) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // so other characters become underscores. Two case names that differ
                             // only in punctuation would collide and be rejected.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(DrawQueue, AddressesAreTakenModulo32MiB) {
    FrontEndMachine m;
    mr::BootImage& boot = *m.boot;
    const std::uint32_t array = mr::test::FrontEndData::kLayerArrays[1];
    boot.write32(mr::kDrawQueueArrays + 4, 0x20000000 | array);  // an uncached alias of the array
    m.fe().draw_queue_add(A, 1, 1, 0x8000);
    // Reading through the plain address shows that the entry written through the alias landed in
    // the same memory.
    EXPECT_EQ(boot.read32(array), A);
    EXPECT_EQ(boot.read16(mr::kDrawQueueCounts + 2), 1);
}

}  // namespace
