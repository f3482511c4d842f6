// The effect state: readying, taking and refusing objects, the kind dispatch's refusals, handles and
// the Simulation's effect entry points.
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "tests/support/effect_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>

namespace mr {
namespace {

using test::EffectRig;

// Makes, refuses, stops and clears effect objects through the simulation's entry points and
// through EffectSystems, reading refusals back from the hit counters and the per-kind counts. The
// state is created lazily, so a case either asks for it with effects_state() or checks that an
// entry did or did not make it. A handle is a chain: the owner's row names a slot, and the slot
// names an object and its owner. Parameters get through only while the slot still belongs to that
// owner and its object is active. Stopping forgets the handle whether or not the chain still
// holds.
std::uint64_t hits(const Simulation& sim, const std::string& text) {
    const auto it = sim.hit_counters().find(text);
    return it == sim.hit_counters().end() ? 0 : it->second;
}

// Holds the other arguments constant, so the cases vary only the kind and the amount. The result
// is an index into the pool, or -1 when the spawn is refused.
std::int32_t spawn(EffectSystems& fx, std::uint8_t kind, std::uint32_t amount = 1) {
    return fx.spawn_object(1.0f, 0, -1, 0, 0, {}, {}, kind, 0, amount, 0, 0);
}

TEST(EffectState, NoStateUntilAnEntryMakesIt) {
    EffectRig rig;
    EXPECT_TRUE(rig.sim->effect_packets().empty());
    // A zero instance address makes nothing, and must not create the state on the way.
    rig.sim->spawn_effect_at_bone(0, 3, 19, 1.0f, 10, 0);
    EXPECT_EQ(rig.sim->effects, nullptr);
    EXPECT_FALSE(rig.sim->effect_alive(0, 0));
    EXPECT_EQ(rig.sim->model_effect_half(0), -1);
    // Stopping and clearing must tolerate a missing state and must not create one as a side
    // effect.
    rig.sim->stop_effect(0, 0);
    rig.sim->clear_effects();
    EXPECT_EQ(rig.sim->effects, nullptr);
}

TEST(EffectState, ReadyingTakesTheGameSeedAndTheSecondSeedOnlyFromAWholeWordInsideEe) {
    struct Case {
        std::uint32_t p;
        std::uint32_t expected;
    };
    // The second seed is the word at p + 0x58, and 1 is the fallback. EE memory ends at 0x2000000:
    // 0x1FFFFA4 + 0x58 = 0x1FFFFFC is the last whole word, while 0x1FFFFA5 would run over the end
    // and 0x1FFFFF0 starts beyond it. The low pointer 0x0FFFF0 falls back too.
    for (const Case c : {Case{0x1D00000, 0xDEADBEEF}, Case{0x1FFFFF0, 1}, Case{0x1FFFFA4, 0xDEADBEEF},
                         Case{0x1FFFFA5, 1}, Case{0x0FFFF0, 1}}) {
        SCOPED_TRACE(c.p);
        EffectRig rig([&](test::MissionImageBuilder& b) {
            b.put32(fx::ee::kSecondSeedRecord, c.p);
            // Cases that expect the fallback store nothing, since their address may lie outside
            // the image.
            if (c.expected != 1) b.put32(c.p + 0x58, c.expected);
        });
        rig.sim->seed = 0x13572468;
        fx::State& s = rig.sim->effects_state();
        EXPECT_EQ(s.second_seed, c.expected);
        EXPECT_EQ(s.effect_seed, 0x13572468u);
        EXPECT_EQ(s.ready, 1);
        // A later change of the game seed must not restart the effect sequence, so the second call
        // keeps the first seed.
        rig.sim->seed = 5;
        EXPECT_EQ(rig.sim->effects_state().effect_seed, 0x13572468u);  // readied once
    }
}

TEST(EffectState, AFullPoolRefusesWithoutCountingAndTheLowestFreeObjectIsTakenNext) {
    EffectRig rig;
    fx::State& s = rig.sim->effects_state();
    for (auto& o : s.objects) o.active = 1;
    EffectSystems fx(*rig.sim);
    // The search for a free object comes before the check of the kind. With a full pool even the
    // unknown kind 40 therefore leaves both counters at 0.
    EXPECT_EQ(spawn(fx, 40), -1);
    EXPECT_EQ(s.refused_by_kind[40], 0u);
    EXPECT_EQ(hits(*rig.sim, kKindOutOfRangeText), 0u);

    // Two free records show which one is chosen: 37 receives the values and 90 stays untouched.
    s.objects[37].active = 0;
    s.objects[90].active = 0;
    // The fields are stored before the kind is refused, so kind 40 and the capped amount 100
    // remain in a record that is still inactive and free.
    EXPECT_EQ(spawn(fx, 40, 250), -1);  // refused: the free record keeps what was stored
    EXPECT_EQ(s.objects[37].kind, 40);
    EXPECT_EQ(s.objects[37].amount, 100u);
    EXPECT_EQ(s.objects[37].active, 0);
    EXPECT_EQ(s.objects[90].kind, 0);
}

TEST(EffectState, AmountsAboveOneHundredAreStoredAsOneHundred) {
    // 0xFFFFFFFF checks that the cap compares unsigned: read as a signed -1 it would slip below
    // 100.
    for (const std::uint32_t amount : {250u, 0xFFFFFFFFu, 100u, 7u}) {
        EffectRig rig;
        EffectSystems fx(*rig.sim);
        // The system was built before any state existed, so its pointer is set by hand.
        fx.state = &rig.sim->effects_state();
        // Kind 40 is refused, yet its amount can be read from object 0, because the fields are
        // stored first.
        spawn(fx, 40, amount);
        EXPECT_EQ(fx.state->objects[0].amount, amount > 100 ? 100u : amount);
    }
}

TEST(EffectState, KindsTheSystemDoesNotHaveAreCountedByTheirTextAndRefused) {
    struct Case {
        std::uint8_t kind;
        const char* text;
        bool per_kind;
    };
    // Kinds outside the range share one text, while known but unavailable kinds have their own
    // with two hex digits, so 13 reads 0x0D. Kind 70 is counted by its text alone and adds nothing
    // to the per-kind counts.
    for (const Case c : {Case{40, "FUN_001b7720 effect kind out of range", true},
                         Case{70, "FUN_001b7720 effect kind out of range", false},
                         Case{0x14, "FUN_001b7720 effect kind 0x14 (not translated, not drawn)", true},
                         Case{13, "FUN_001b7720 effect kind 0x0D (not translated, not drawn)", true},
                         Case{37, "FUN_001b7720 effect kind 0x25 (not translated, not drawn)", true}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EffectRig rig;
        rig.sim->effects_state();
        EffectSystems fx(*rig.sim);
        EXPECT_EQ(spawn(fx, c.kind), -1);
        // The second spawn shows that refusals add up and that the free record is offered again.
        EXPECT_EQ(spawn(fx, c.kind), -1);
        EXPECT_EQ(hits(*rig.sim, c.text), 2u);
        const auto& refused = fx.state->refused_by_kind;
        // Summing the whole array catches a count that landed under another kind, which looking at
        // one entry would miss.
        std::uint32_t total = 0;
        for (const auto r : refused) total += r;
        EXPECT_EQ(total, c.per_kind ? 2u : 0u);
        if (c.per_kind) {
            EXPECT_EQ(refused[c.kind], 2u);
        }
        EXPECT_EQ(fx.state->objects_made, 0u);
        EXPECT_EQ(fx.state->objects[0].active, 0);
    }
}

TEST(EffectState, EveryKindBelowTheCountIsMadeOrCountedAsNotTranslated) {
    for (int kind = 0; kind < fx::kKindCount; ++kind) {
        SCOPED_TRACE(kind);
        // A new rig per kind starts the counters at 0, so a count of 1 below belongs to this kind.
        EffectRig rig;
        rig.sim->effects_state();
        EffectSystems fx(*rig.sim);
        char text[96];
        std::snprintf(text, sizeof text, "FUN_001b7720 effect kind 0x%02X (not translated, not drawn)", kind);
        const std::int32_t handle = spawn(fx, static_cast<std::uint8_t>(kind));
        // The counter decides which half applies: a counted kind must be refused once, and any
        // other must leave no refusal behind.
        if (hits(*rig.sim, text) == 1) {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(fx.state->refused_by_kind[static_cast<std::size_t>(kind)], 1u);
            continue;
        }
        EXPECT_EQ(fx.state->refused_by_kind[static_cast<std::size_t>(kind)], 0u);
        for (const auto& [counted, n] : rig.sim->hit_counters())
            EXPECT_EQ(counted.find("effect kind"), std::string::npos) << counted;
    }
}

// An impact at a point (kind 21): at the point less the camera origin, turned by the first angle
// about x and then by the second about y.
TEST(EffectState, AnImpactAtAPointStandsThereTurnedByItsTwoAngles) {
    // A quarter turn in radians as a float. Its cosine is not exactly 0, which is why the entries
    // are compared with a tolerance.
    constexpr float kQuarter = 1.57079637f;
    struct Case {
        float a, b;
        std::array<std::pair<int, float>, 4> entries;  // matrix index, value
    };
    // Entries are indexed row * 4 + column. In the last case the reverse product, Ry(b) times
    // Rx(a), would put 1 at index 1, so the expected 0 there fixes the order of the turns.
    const Case cases[] = {
        {0, kQuarter, {{{0, 0}, {2, -1}, {8, 1}, {10, 0}}}},
        {kQuarter, 0, {{{5, 0}, {6, 1}, {9, -1}, {10, 0}}}},
        // Both: Rx(a) times Ry(b), rows (0, 0, -1), (1, 0, 0), (0, -1, 0).
        {kQuarter, kQuarter, {{{2, -1}, {4, 1}, {9, -1}, {1, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EffectRig rig([](test::MissionImageBuilder& b) {
            // The camera origin is (100, 200) in x and z. The point (110, -10, 500) becomes (10,
            // -10, 300), with y unchanged and w taken from kPointW.
            b.put_float(0x3108F0, 100.0f).put_float(0x3108F8, 200.0f).put_float(fx::ee::kPointW, 1.0f);
        });
        rig.sim->spawn_effect_at_point(110, -10, 500, c.a, c.b, 2);
        const fx::EffectObject* made = nullptr;
        for (const fx::EffectObject& o : rig.sim->effects_state().objects)
            if (o.active != 0 && o.kind == 21) made = &o;
        // The search may find nothing, so the test stops here before using the pointer.
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->position, (fx::Vec4{10, -10, 300, 1}));
        EXPECT_EQ(made->parameter_byte, 2);
        EXPECT_EQ(made->parameter_word, 0);
        for (const auto& [k, v] : c.entries) EXPECT_NEAR(made->matrix[static_cast<std::size_t>(k)], v, 1e-5f) << k;
    }
}

// An effect at bone n of a model instance takes that bone's position (16 bytes a bone, from the
// instance's word +0x28) and matrix (64 bytes a bone, from its word +0x24).
TEST(EffectState, AnEffectAtABoneTakesThatBonesPositionAndMatrix) {
    constexpr std::uint32_t kInstance = 0x1E00000, kPositions = 0x1E01000, kMatrices = 0x1E02000;
    EffectRig rig([](test::MissionImageBuilder& b) {
        // The instance holds the addresses of the two arrays, not the arrays themselves.
        b.put32(kInstance + 0x28, kPositions).put32(kInstance + 0x24, kMatrices);
        // Bone n carries n + 1 as its factor, so bone 2 gives (30, 60, 90) and a scale of 3, and a
        // wrong index or stride shows.
        for (std::uint32_t n = 0; n < 4; ++n) {
            const auto f = static_cast<float>(n + 1);
            EffectRig::vector(b, kPositions + 16 * n, {10 * f, 20 * f, 30 * f, 1});
            EffectRig::matrix(b, kMatrices + 64 * n, {f, 0, 0, 0, 0, f, 0, 0, 0, 0, f, 0, 0, 0, 0, 1});
        }
    });
    rig.sim->spawn_effect_at_bone(kInstance, 2, 21, 1.5f, 40, 3);
    const fx::EffectObject& o = rig.sim->effects_state().objects[0];
    ASSERT_EQ(o.active, 1);
    EXPECT_EQ(o.kind, 21);
    EXPECT_EQ(o.position, (fx::Vec4{30, 60, 90, 1}));
    EXPECT_EQ(o.matrix[0], 3.0f);
    EXPECT_EQ(o.matrix[10], 3.0f);
    EXPECT_EQ(o.scale, 1.5f);
    EXPECT_EQ(o.amount, 40u);
    EXPECT_EQ(o.parameter_byte, 3);
    // The bone's values are taken once when the object is made; it does not follow the bone
    // afterwards.
    EXPECT_EQ(o.follow, 0);
}

// An effect at an EE position and matrix (a map object's) is made with them and drawn through the
// view record the call names.
TEST(EffectState, AnEffectAtAMatrixIsDrawnThroughTheCallersViewRecord) {
    // The position is 16 bytes, so the matrix starts directly after it.
    constexpr std::uint32_t kPosition = 0x1E00000, kMatrix = 0x1E00010, kView = 0x1E00100;
    EffectRig rig([](test::MissionImageBuilder& b) {
        EffectRig::vector(b, kPosition, {1, 2, 3, 1});
        EffectRig::matrix(b, kMatrix, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    });
    EffectAtMatrix call;
    call.kind = 21;
    // The call's owner ends up as the object's view record, which selects the matrices used during
    // its update.
    call.owner = kView;
    call.position = kPosition;
    call.matrix = kMatrix;
    call.i = 10;
    call.f = 1.0f;
    const std::int32_t n = spawn_effect_at_matrix(*rig.sim, call);
    // The result is also the pool index, so it must not be negative before it is used below.
    ASSERT_GE(n, 0);
    const fx::EffectObject& o = rig.sim->effects_state().objects[static_cast<std::size_t>(n)];
    EXPECT_EQ(o.view_record, kView);
    EXPECT_EQ(o.position, (fx::Vec4{1, 2, 3, 1}));
    EXPECT_EQ(o.matrix[0], 2.0f);
    EXPECT_EQ(o.matrix[10], 2.0f);
}

// A state whose slot 5 belongs to unit 2 and drives object 3, with unit 2's handle 4 naming it.
struct HandleRig {
    EffectRig rig;
    fx::State& s = rig.sim->effects_state();
    // The slot's owner has to match the unit passed to set_effect_handle, or the handle counts as
    // dead. Its arguments are unit, handle number and slot.
    HandleRig(std::uint8_t kind) {
        s.slots[5].object = 3;
        s.slots[5].owner = 2;
        s.objects[3].active = 1;
        s.objects[3].kind = kind;
        rig.sim->set_effect_handle(2, 4, 5);
    }
};

// Every kind, one case each: the stoppable ones (8, 10, 11, 12, 14, 19, 26, 28, 29, 30, 31, 33, 34,
// 35, 36) are asked to stop, the others end by their own rules.
TEST(EffectHandles, StopAsksOnlyStoppableKindsAndAlwaysForgetsTheHandle) {
    const std::set<int> stoppable = {8, 10, 11, 12, 14, 19, 26, 28, 29, 30, 31, 33, 34, 35, 36};
    // One rig serves the whole loop, so the kind, the request and the handle are set again on each
    // pass; the stop has just cleared the handle.
    HandleRig h(0);
    for (int kind = 0; kind < fx::kKindCount; ++kind) {
        SCOPED_TRACE(kind);
        const int asked = stoppable.count(kind) != 0 ? 1 : 0;
        h.s.objects[3].kind = static_cast<std::uint8_t>(kind);
        h.s.objects[3].stop_request = 0;
        h.rig.sim->set_effect_handle(2, 4, 5);
        EXPECT_TRUE(h.rig.sim->effect_alive(2, 4));
        h.rig.sim->stop_effect(2, 4);
        EXPECT_EQ(h.s.handle_rows[2][4], -1);
        EXPECT_EQ(h.s.objects[3].stop_request, asked) << kind;
        // Stopping leaves only a request behind. The object stays active until its own update ends
        // it, though the handle no longer reaches it.
        EXPECT_EQ(h.s.objects[3].active, 1);
        EXPECT_FALSE(h.rig.sim->effect_alive(2, 4));
    }
}

TEST(EffectHandles, AHandleWhoseSlotWasFreedOrRetakenIsDead) {
    HandleRig freed(8);
    // -1 marks a slot that drives no object.
    freed.s.slots[5].object = -1;
    EXPECT_FALSE(freed.rig.sim->effect_alive(2, 4));
    // A stop through a dead handle still clears the row entry, but object 3 must not receive a
    // request.
    freed.rig.sim->stop_effect(2, 4);
    EXPECT_EQ(freed.s.handle_rows[2][4], -1);
    EXPECT_EQ(freed.s.objects[3].stop_request, 0);

    HandleRig retaken(8);
    // The slot has passed to unit 1 while unit 2 still holds its number. The owner check keeps
    // unit 2 from changing another unit's effect.
    retaken.s.slots[5].owner = 1;
    EXPECT_FALSE(retaken.rig.sim->effect_alive(2, 4));
    retaken.rig.sim->set_effect_params(2, 4, 77, 9);
    EXPECT_EQ(retaken.s.objects[3].parameter_word, 0);
}

TEST(EffectHandles, ParametersGoToTheObjectBehindALiveHandle) {
    HandleRig h(8);
    h.rig.sim->set_effect_params(2, 4, 77, 9);
    EXPECT_EQ(h.s.objects[3].parameter_word, 77);
    EXPECT_EQ(h.s.objects[3].parameter_byte, 9);
    // Handle, slot and owner still agree here, so the inactive object alone makes the call do
    // nothing.
    h.s.objects[3].active = 0;
    h.rig.sim->set_effect_params(2, 4, 5, 5);
    EXPECT_EQ(h.s.objects[3].parameter_word, 77);
}

TEST(EffectHandles, StoringAHandleGrowsTheRowsWithEmptyOnes) {
    EffectRig rig;
    fx::State& s = rig.sim->effects_state();
    s.handle_rows.assign(2, {});
    s.handle_rows[1][7] = 12;
    // Owner 5 needs row 5, so two rows grow to six. Old entries survive, and new ones start at -1,
    // because 0 would name slot 0.
    rig.sim->set_effect_handle(5, 3, 9);
    ASSERT_EQ(s.handle_rows.size(), 6u);
    EXPECT_EQ(s.handle_rows[1][7], 12);
    for (std::size_t row = 2; row <= 5; ++row)
        for (std::size_t n = 0; n < 8; ++n)
            EXPECT_EQ(s.handle_rows[row][n], row == 5 && n == 3 ? 9 : -1) << row << " " << n;
}

TEST(EffectHandles, StoringMakesTheStateAndRefusesOwnersPastTheUnits) {
    EffectRig rig;
    rig.sim->set_effect_handle(6, 0, 1);  // six units: owner 6 has no row
    EXPECT_EQ(rig.sim->effects, nullptr);
    // The owner must be checked before the rows grow, or this value would ask for a huge
    // allocation.
    rig.sim->set_effect_handle(0x7FFFFFF0, 0, 1);
    EXPECT_EQ(rig.sim->effects, nullptr);
    // A row has handles 0 to 7, so 8 is refused, and so is a slot of -1. Neither may create the
    // state.
    rig.sim->set_effect_handle(1, 8, 1);
    rig.sim->set_effect_handle(1, 0, -1);
    EXPECT_EQ(rig.sim->effects, nullptr);
    rig.sim->set_effect_handle(1, 2, 40);
    ASSERT_NE(rig.sim->effects, nullptr);
    // Rows reach only as far as the highest owner stored: owner 1 needs two of them.
    EXPECT_EQ(rig.sim->effects->handle_rows.size(), 2u);
    EXPECT_EQ(rig.sim->effects->handle_rows[1][2], 40);
}

TEST(EffectHandles, StopObjectAsksStoppableActiveObjectsOnly) {
    EffectRig rig;
    fx::State& s = rig.sim->effects_state();
    s.objects[4] = {};
    s.objects[4].active = 1;
    s.objects[4].kind = 19;
    s.objects[5].active = 1;
    s.objects[5].kind = 0;
    s.objects[6].kind = 19;
    // Object 4 is stoppable and active, 5 has a kind that cannot be stopped, and 6 is stoppable
    // but inactive. -1 and 150 try both ends of the index check.
    for (const std::int32_t n : {4, 5, 6, -1, 150}) rig.sim->stop_effect_object(n);
    EXPECT_EQ(s.objects[4].stop_request, 1);
    EXPECT_EQ(s.objects[5].stop_request, 0);
    EXPECT_EQ(s.objects[6].stop_request, 0);
}

TEST(EffectHandles, ModelEffectQueriesGiveTheHalfwordZeroExtendedAndTheWord) {
    EffectRig rig;
    fx::State& s = rig.sim->effects_state();
    s.model_effects[2].model_class = 3;
    s.model_effects[2].timer = -1;
    s.model_effects[2].word = 19;
    // The timer -1 is the halfword 0xFFFF and comes back as 65535, which keeps it distinct from
    // the -1 that means no answer.
    EXPECT_EQ(rig.sim->model_effect_half(2), 65535);
    EXPECT_EQ(rig.sim->model_effect_word(2), 19);
    EXPECT_EQ(rig.sim->model_effect_half(3), -1);
    EXPECT_EQ(rig.sim->model_effect_word(3), -1);
    // Index 31 is the last record, so 32 and -1 are refused rather than read.
    EXPECT_EQ(rig.sim->model_effect_half(32), -1);
    EXPECT_EQ(rig.sim->model_effect_half(-1), -1);
}

TEST(EffectState, ClearingReleasesEveryObjectButKeepsSlotsAndHandles) {
    HandleRig h(8);
    h.s.objects[3].spray = std::make_unique<fx::SprayEmitter>();
    h.s.objects[3].words_a.assign(20, 1);
    h.s.objects[9].active = 1;
    h.s.objects[0].active = 1;
    h.rig.sim->clear_effects();
    EXPECT_EQ(h.s.objects[0].active, 0);
    EXPECT_EQ(h.s.objects[3].active, 0);
    EXPECT_EQ(h.s.objects[3].spray, nullptr);
    EXPECT_TRUE(h.s.objects[3].words_a.empty());
    // The vector is emptied but keeps its storage, so the next effect in this record can fill 20
    // words without allocating.
    EXPECT_GE(h.s.objects[3].words_a.capacity(), 20u);
    EXPECT_EQ(h.s.objects[3].kind, 8);  // other fields stay
    EXPECT_EQ(h.s.objects[9].active, 0);
    // Slot and handle still point at object 3 after the clear; its cleared active flag is what
    // cuts them off.
    EXPECT_EQ(h.s.slots[5].object, 3);
    EXPECT_EQ(h.s.handle_rows[2][4], 5);
}

TEST(EffectState, GeneratorsStepAsTheGameSteps) {
    // The generators need nothing beyond the state itself, so no rig is built.
    fx::State s;
    s.effect_seed = 1;
    // The seed steps 1 * 7 + 5 = 12, and the draw returns the bits above the low 16, here 0.
    EXPECT_EQ(s.draw(), (1u * 7 + 5) >> 16);
    EXPECT_EQ(s.effect_seed, 12u);
    EXPECT_EQ(s.draw_count, 1);
    // The second generator has its own seed, which starts at 1, and its result is masked to 31
    // bits. Here 1103527590 fits below that limit, so the mask changes nothing.
    EXPECT_EQ(s.draw_second(), (1u * 1103515245u + 12345u) & 0x7FFFFFFFu);
}

}  // namespace
}  // namespace mr
