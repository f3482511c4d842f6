// The message player's talking and waiting instructions, each run on an instruction placed in EE
// memory: voices and their gates, the speaker panel, the waits and the camera's notes.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"

#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_scene_fixture.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using mr::DrawQueue;
using mr::DrawQueueEntry;
using mr::MsgPlayer;
using mr::test::MsgCode;
using mr::test::MsgScene;
using mr::test::MsgSceneSpec;
namespace msgwa = mr::msgwa;
namespace msgee = mr::msgee;

constexpr std::uint16_t kCross = 0x40;
// Addresses of tables in EE memory, some of them back to back: twenty halfwords at kMouth fill
// 0x342780 up to 0x3427A8, where kPlatePos begins, and its four x, y pairs end where kPlateSprites
// begins. One entry too many in a loop below would land in the next table.
constexpr std::uint32_t kVoiceTypes = 0x3A17E0, kSquadVoices = 0x342658, kSlide = 0x3426B0, kFaceScale = 0x3426D0,
                        kFacePos = 0x342770, kMouth = 0x342780, kPlatePos = 0x3427A8, kPlateSprites = 0x3427B8,
                        kPilotFace = 0x342840, kPilotPlate = 0x342880;

// The tables of the game's data that the talking instructions read: pilot p has voice type p % 9
// and squad voice index p; slide by size s is 100 + s; face scale row r is {y 0.5 + r / 100, x 0.25
// + r / 100}; slot l's face at (300 + l, 310 + l) and plate at (400 + l, 410 + l); mouth frame f
// is sprite offset 1 + f; plate number b is sprite 10 + b; pilot p's face code is p and its
// plate code 4 x (p - 8).
mr::test::FrontEndData talk_data() {
    mr::test::FrontEndData d = MsgSceneSpec::default_data();
    // Pilot numbers run past the nine voice types, so types repeat: pilots 2, 11 and 20 share type
    // 2. For pilots below 8 the unsigned subtraction wraps, and the low 16 bits read back as a
    // negative plate code, such as -20 for pilot 3.
    for (std::uint32_t p = 0; p < 32; ++p) {
        d.put16(kVoiceTypes + 2 * p, p % 9);
        d.put16(kSquadVoices + 2 * p, p);
        d.put16(kPilotFace + 2 * p, p);
        d.put16(kPilotPlate + 2 * p, 4 * (p - 8));
    }
    // Entries from size 16 up fall on the addresses of the first two face scale rows, which start
    // at 0x3426D0. The scale loop therefore comes after this one, so that those rows end up
    // holding scales.
    for (std::uint32_t s = 0; s <= 22; ++s) d.put16(kSlide + 2 * s, 100 + s);
    for (std::uint32_t r = 0; r <= 10; ++r) {
        d.put_float(kFaceScale + 8 * r, 0.5f + static_cast<float>(r) / 100);
        d.put_float(kFaceScale + 8 * r + 4, 0.25f + static_cast<float>(r) / 100);
    }
    for (std::uint32_t l = 0; l < 4; ++l) {
        d.put16(kFacePos + 4 * l, 300 + l).put16(kFacePos + 4 * l + 2, 310 + l);
        d.put16(kPlatePos + 4 * l, 400 + l).put16(kPlatePos + 4 * l + 2, 410 + l);
    }
    for (std::uint32_t f = 0; f < 20; ++f) d.put16(kMouth + 2 * f, 1 + f);
    for (std::uint32_t b = 0; b < 40; ++b) d.put16(kPlateSprites + 2 * b, 10 + b);
    return d;
}

// The radio kind together with the face sets is what lets op_panel draw. The refusal test passes
// another kind to show that the panel instruction then does nothing.
MsgSceneSpec talk_spec(std::uint8_t kind = mr::msgkind::kRadio) {
    MsgSceneSpec spec;
    spec.kind = kind;
    spec.objects = 1;
    spec.face_panels = true;
    spec.data = talk_data();
    return spec;
}

// Voice operands 100 + i for a pilot voice (nine types) or squad voice (nineteen indices).
std::vector<std::uint32_t> voice_instruction(const char* name, std::int32_t voices, std::int32_t gate,
                                             std::int32_t speaker) {
    // The words are the opcode, one word for each voice, the gate and the speaker. Nine voices
    // make 12 words and nineteen make 22, the sizes the instruction table gives, so the counts
    // passed in have to match the opcode.
    MsgCode c;
    c.words({mr::test::msg_opcode(name).number});
    for (std::int32_t i = 0; i < voices; ++i) c.words({static_cast<std::uint32_t>(100 + i)});
    c.words({static_cast<std::uint32_t>(gate), static_cast<std::uint32_t>(speaker)});
    return c;
}

// ---- Voices

TEST(MsgVoice, TheScrollGateHoldsTheVoiceUntilTheTextHasScrolled) {
    // Follows one voice through its states: 1 while its gate holds it, 2 once the stream is
    // requested, 4 when it has ended. The same instruction is run again each time, as its progress
    // lives in the scene's work area.
    MsgScene s(talk_spec());
    const std::uint32_t op = s.place(MsgCode().op("voice", {3, 1}));
    s.set16(msgwa::kScrollState, 1);
    s.player().op_voice(op);
    EXPECT_EQ(s.s16(msgwa::kVoiceState), 1);
    EXPECT_EQ(s.stream_requests(), 0u);
    s.set16(msgwa::kScrollState, 4);
    s.player().op_voice(op);
    EXPECT_EQ(s.stream_requests(), 1u);
    // The stream entry is the voice operand plus 4, so voice 3 asks for entry 7.
    EXPECT_EQ(s.s16(msgwa::kVoiceEntry), 7);
    EXPECT_EQ(s.game().fe_stream_status(7), 1);  // queued
    EXPECT_EQ(s.s16(msgwa::kVoiceState), 2);
    s.player().op_voice(op);  // playing: not requested again
    EXPECT_EQ(s.stream_requests(), 1u);
    // Both steps are needed before the voice counts as ended: the channel has to report the end
    // and the entry has to be gone from the queue, where the earlier request put it.
    s.stream_channel(7, 0x100);  // the stream has ended
    mr::EeView ee = s.boot().ee();
    mr::stream_queue_setup(ee);  // and no longer queued
    s.player().op_voice(op);
    EXPECT_EQ(s.s16(msgwa::kVoiceState), 4);
}

// Voice 200 maps to entry 204. A status of -1 keeps the voice in state 1, so each further call
// counts another request, and two calls give two. With no stream at all a single request is
// counted and the voice goes straight to state 4, so a missing stream cannot hold up the scene.
TEST(MsgVoice, AnUnknownStatusRepeatsTheRequestAndNoStreamFinishesTheVoice) {
    MsgScene s(talk_spec());
    // Entries 160 and up are past the sound directory: the request is counted but nothing queued.
    const std::uint32_t op = s.place(MsgCode().op("voice", {200, 0}));
    s.stream_channel(204, 0x600);  // a status the stream reports as -1
    s.player().op_voice(op);
    EXPECT_EQ(s.s16(msgwa::kVoiceState), 1);
    s.player().op_voice(op);
    EXPECT_EQ(s.s16(msgwa::kVoiceState), 1);
    EXPECT_EQ(s.stream_requests(), 2u);

    MsgScene t(talk_spec());
    t.player().op_voice(t.place(MsgCode().op("voice", {201, 0})));
    EXPECT_EQ(t.s16(msgwa::kVoiceState), 4);
    EXPECT_EQ(t.stream_requests(), 1u);
}

TEST(MsgVoice, APanelGateWaitsForItsPanelToOpen) {
    MsgScene s(talk_spec());
    const std::uint32_t op = s.place(MsgCode().op("voice", {3, 3}));  // panel slot 1
    // The hold starts at a nonzero value so that the check below can see the waiting voice clear
    // it.
    s.set16(msgwa::kPanelHold, 5);
    // Panel states are halfwords indexed by slot, so offset 2 is slot 1. State 1 is a panel still
    // opening and state 2 an open one; only the second lets the voice through.
    s.set16(msgwa::kPanelState + 2, 1);
    s.player().op_voice(op);
    EXPECT_EQ(s.s16(msgwa::kVoiceState), 1);
    EXPECT_EQ(s.s16(msgwa::kPanelHold), 0);
    EXPECT_EQ(s.stream_requests(), 0u);
    s.set16(msgwa::kPanelState + 2, 2);
    s.player().op_voice(op);
    EXPECT_EQ(s.stream_requests(), 1u);
    EXPECT_EQ(s.s16(msgwa::kVoiceState), 2);
}

// One speaker lookup and its outcome. Speakers -1 to -3 name sortie slots 0 to 2 and -4 the
// current slot; the other values used here match no speaker and leave the voice state at 0.
struct PilotVoiceCase {
    const char* what;
    const char* op;
    std::int32_t speaker;
    std::array<std::uint8_t, 3> pilots;
    std::array<bool, 3> present;
    std::int16_t current_slot;
    // This is the operand word plus 4: pilot 3 picks word 103, which becomes entry 107.
    std::int32_t entry;  // the stream entry requested, -1 none
    std::int16_t voice_state, result;
};
// GoogleTest finds this overload by argument lookup and prints the case's text in place of the raw
// bytes of the struct.
void PrintTo(const PilotVoiceCase& c, std::ostream* os) { *os << c.what; }
class MsgPilotVoice : public ::testing::TestWithParam<PilotVoiceCase> {};

TEST_P(MsgPilotVoice, SpeakerAndVoice) {
    const PilotVoiceCase& c = GetParam();
    MsgScene s(talk_spec());
    for (std::int32_t k = 0; k < 3; ++k) s.sortie(k, c.pilots[k], c.present[k]);
    s.boot().write16(msgee::kCurrentSlot, static_cast<std::uint16_t>(c.current_slot));
    // The speaking pilot is kept in step with the current slot, so both places describe the same
    // pilot for the cases with speaker -4.
    s.set8(msgwa::kSpeakerPilot, c.pilots[static_cast<std::size_t>(c.current_slot)]);
    // The comparison goes through string_view because the op is a plain character pointer, and
    // comparing two of those would compare addresses.
    const bool squad = std::string_view(c.op) == "voice_squad";
    const std::uint32_t op = s.place(voice_instruction(c.op, squad ? 19 : 9, 0, c.speaker));
    MsgPlayer p = s.player();
    if (squad) {
        p.op_voice_squad(op);
    } else {
        p.op_voice_pilot(op);
    }
    EXPECT_EQ(s.s16(msgwa::kVoiceState), c.voice_state);
    EXPECT_EQ(s.s16(msgwa::kResult), c.result);
    EXPECT_EQ(s.stream_requests(), c.entry < 0 ? 0u : 1u);
    // When nothing is requested the entry field has no expected value, so it is left unchecked.
    if (c.entry >= 0) {
        EXPECT_EQ(s.s16(msgwa::kVoiceEntry), c.entry);
    }
}

// Pilot 20 as the current speaker has type 20 % 9 = 2, word 102 and entry 106, while pilot 10
// named by its slot gets no pilot voice and finishes at once with state 4. An absent pilot also
// finishes the voice, but only an absent current slot sets result 4, which ends the step.
INSTANTIATE_TEST_SUITE_P(
    Cases, MsgPilotVoice,
    ::testing::Values(
        // Pilot voice: pilot p has type p % 9, whose word is 100 + type.
        PilotVoiceCase{"slot 0 pilot 3", "voice_pilot", -1, {3, 4, 5}, {true, true, true}, 0, 107, 2, 0},
        PilotVoiceCase{"slot 1 pilot 10", "voice_pilot", -2, {3, 10, 5}, {true, true, true}, 0, -1, 4, 0},
        PilotVoiceCase{"slot 2 absent", "voice_pilot", -3, {3, 4, 5}, {true, true, false}, 0, -1, 4, 0},
        PilotVoiceCase{"slot 0 absent", "voice_pilot", -1, {3, 4, 5}, {false, true, true}, 0, -1, 4, 0},
        PilotVoiceCase{"current slot 2", "voice_pilot", -4, {3, 4, 5}, {true, true, true}, 2, 109, 2, 0},
        PilotVoiceCase{"current slot absent ends the step", "voice_pilot", -4, {3, 4, 5}, {true, false, true},
                       1, -1, 4, 4},
        PilotVoiceCase{"current pilot 20 of type 2", "voice_pilot", -4, {20, 4, 5}, {true, true, true}, 0, 106,
                       2, 0},
        PilotVoiceCase{"unknown speaker", "voice_pilot", -5, {3, 4, 5}, {true, true, true}, 0, -1, 0, 0},
        // Squad voice: pilot p has index p, whose word is 100 + p; indices above 18 have none.
        PilotVoiceCase{"squad slot 1 pilot 10", "voice_squad", -2, {3, 10, 5}, {true, true, true}, 0, 114, 2, 0},
        PilotVoiceCase{"squad slot 1 absent", "voice_squad", -2, {3, 10, 5}, {true, false, true}, 0, -1, 4, 0},
        PilotVoiceCase{"squad pilot 19 has no voice", "voice_squad", -1, {19, 10, 5}, {true, true, true}, 0, -1,
                       4, 0},
        PilotVoiceCase{"squad current slot absent", "voice_squad", -4, {3, 10, 5}, {false, true, true}, 0, -1, 4,
                       4},
        PilotVoiceCase{"squad unknown speaker", "voice_squad", 0, {3, 10, 5}, {true, true, true}, 0, -1, 0, 0}));

// ---- The speaker panel

std::vector<DrawQueueEntry> queued(const MsgScene& s) { return DrawQueue::read_layer(s.boot(), 1); }
// The address, the kind and the priority must all match, so a sprite queued at another priority
// counts as not drawn. Plates are looked for at 0x80C8 and the other panel sprites at the default.
bool has_sprite(const MsgScene& s, std::uint32_t record, std::uint16_t priority = 0x8000) {
    const auto q = queued(s);
    return std::any_of(q.begin(), q.end(), [&](const DrawQueueEntry& e) {
        return e.kind == mr::kDrawSprite && e.address == record && e.priority == priority;
    });
}

// The operands are slot, speaker, command, talking, three colour values and mirror. Each call adds
// 2 to the size up to 22, so call 11 reaches full size and call 12 is the first to find it full
// and set state 2.
TEST(MsgPanel, OpensToFullSizeInElevenFramesWithItsPlateOnlyThen) {
    MsgScene s(talk_spec());
    // Slot 1, face 8 (plate code 8: plate number 2, sprite 12), talking, mirrored.
    const std::uint32_t op = s.place(MsgCode().op("panel", {1, 8, 0, 1, 200, 100, 50, 1}));
    // Sprite sets lie 48 bytes apart from the start of the faces: the panel's parts first, then
    // faces A, then faces B.
    const std::uint32_t parts = s.faces, faces_a = s.faces + 48;
    const std::uint32_t plate = s.sprite(parts, 12);
    for (std::int32_t frame = 1; frame <= 12; ++frame) {
        // The queue is emptied before each call; otherwise a sprite drawn on an earlier frame
        // would still be found and the checks for absent sprites would fail or mean nothing.
        s.fe().draw_queue_clear();
        s.player().op_panel(op);
        const std::int32_t size = std::min(2 * frame, 22);
        EXPECT_EQ(s.s16(msgwa::kPanelSize + 2), size) << frame;
        EXPECT_EQ(s.s16(msgwa::kPanelState + 2), frame <= 11 ? 1 : 2) << frame;
        EXPECT_EQ(has_sprite(s, plate, 0x80C8), size == 22) << frame;
        // The face appears from size 12, which is the sixth call, well before the plate, which
        // waits for 22.
        EXPECT_EQ(has_sprite(s, s.sprite(faces_a, 8)), size > 11) << frame;
        EXPECT_TRUE(has_sprite(s, s.sprite(parts, 9))) << frame;
        if (size < 12) {
            // The frame slides in: its layout row (109, 218) plus the slide of its size.
            EXPECT_EQ(s.boot().read16(s.sprite(parts, 9) + 20), (109 + 100 + size) * 16) << frame;
        }
    }
    EXPECT_EQ(s.sounds(), std::vector<std::uint32_t>{25});  // once, at size 4
    EXPECT_EQ(s.boot().read16(plate + 20), 401 * 16);
    EXPECT_EQ(s.boot().read16(plate + 22), 411 * 16);
    const std::uint32_t face = s.sprite(faces_a, 8);
    EXPECT_EQ(s.boot().read16(face + 20), 301 * 16);
    EXPECT_FLOAT_EQ(s.boot().read_float(face + 40), 0.35f);  // row 10: x from the second float
    EXPECT_FLOAT_EQ(s.boot().read_float(face + 44), 0.6f);
    // Bit 0x100 at offset 18 of the record carries the mirror operand.
    EXPECT_NE(s.boot().read16(face + 18) & 0x100, 0);
    // The colour is packed with the first operand in the lowest byte: 0xC8 is 200, 0x64 is 100 and
    // 0x32 is 50. The top byte, 128, is not taken from the operands.
    EXPECT_EQ(s.boot().read32(s.sprite(parts, 9) + 52), 0x803264C8u);  // (200, 100, 50, 128)
}

TEST(MsgPanel, TheMouthMovesWhileTheVoicePlays) {
    MsgScene s(talk_spec());
    const std::uint32_t op = s.place(MsgCode().op("panel", {0, 5, 0, 1, 0, 0, 0, 0}));
    s.set16(msgwa::kVoiceState, 2);
    // Mouth time advances by the frame step, not by one a call, so the step of 2 decides on which
    // call the mouth changes.
    s.frame_step(2);
    std::vector<std::int16_t> frames;
    for (int f = 0; f < 7; ++f) {
        s.player().op_panel(op);
        frames.push_back(s.s16(msgwa::kMouthFrame));
    }
    // Time 2, 4, ..., 10, then 12 > 10 advances the frame.
    EXPECT_EQ(frames, (std::vector<std::int16_t>{0, 0, 0, 0, 0, 1, 1}));
    // The mouth sprite is the face plus the offset for the mouth frame: face 5 and frame 1, whose
    // offset is 2, give sprite 7. After seven calls the panel is at size 14, large enough for its
    // face to be drawn.
    EXPECT_TRUE(has_sprite(s, s.sprite(s.faces + 48, 5 + 1 + 1)));
    // The last of the twenty mouth frames with its time at the limit: one more step makes 12, and
    // the frame wraps to 0 and does not read past the table.
    s.set16(msgwa::kMouthFrame, 19);
    s.set16(msgwa::kMouthTime, 10);
    s.player().op_panel(op);
    EXPECT_EQ(s.s16(msgwa::kMouthFrame), 0);
}

// A negative speaker is looked up through the sortie and its pilot tables, while a number of 0 or
// more names the face directly. The plate sprite is 10 plus the plate number, so plate 4 is sprite
// 14, and speaker 130, which has no plate of its own, shows sprite 10.
TEST(MsgPanel, PilotFacesAndPlateCodes) {
    struct Case {
        std::int32_t speaker;
        std::uint8_t pilot;
        std::uint32_t set;  // 1 faces A, 2 faces B
        std::int32_t face, plate_sprite;
    };
    // Pilot 12 (9..20, not 16): faces B, face 48, plate code 16 (plate 4). Pilot 16: faces A, face
    // 64, plate code 32 (plate 8). Pilot 25: faces A, face and plate code (25 - 21) x 4 = 16.
    // Speaker 130: faces B, face 6, plate code 130 (no plate). Speaker 124: faces B, face 0, plate 9.
    for (const Case c : {Case{-1, 12, 2, 48, 14}, Case{-1, 16, 1, 64, 18}, Case{-1, 25, 1, 16, 14},
                         Case{130, 0, 2, 6, 10}, Case{124, 0, 2, 0, 19}}) {
        MsgScene s(talk_spec());
        s.sortie(0, c.pilot, true);
        // Starting at 20, one call reaches 22, the only size at which face and plate are both
        // drawn.
        s.set16(msgwa::kPanelSize, 20);  // opens fully in this frame
        s.player().op_panel(s.place(MsgCode().op("panel", {0, c.speaker, 0, 0, 0, 0, 0, 0})));
        const std::uint32_t set = s.faces + 48 * c.set;
        EXPECT_TRUE(has_sprite(s, s.sprite(set, c.face))) << c.speaker << " " << int{c.pilot};
        EXPECT_TRUE(has_sprite(s, s.sprite(s.faces, c.plate_sprite), 0x80C8)) << c.speaker << " " << int{c.pilot};
    }
}

TEST(MsgPanel, ClosingCommandsAndRefusals) {
    MsgScene s(talk_spec());
    // Wait mode -2 closes an open panel once the voice is done: 22 down to 0, then closed.
    s.set16(msgwa::kWaitMode, -2);
    s.set16(msgwa::kPanelState, 2);
    s.set16(msgwa::kPanelSize, 22);
    const std::uint32_t op = s.place(MsgCode().op("panel", {0, 5, 0, 0, 0, 0, 0, 0}));
    // Eleven calls of 2 take the size from 22 to 0 but leave the panel in state 3, closing. It
    // takes one more call, which finds the size at 0, to reach state 4, closed, and wait mode -4
    // accepts only panels that are closed or were never opened.
    for (int f = 0; f < 11; ++f) s.player().op_panel(op);
    EXPECT_EQ(s.s16(msgwa::kPanelSize), 0);
    EXPECT_EQ(s.s16(msgwa::kPanelState), 3);
    s.player().op_panel(op);
    EXPECT_EQ(s.s16(msgwa::kPanelState), 4);
    EXPECT_EQ(s.sounds(), std::vector<std::uint32_t>{25});

    // Another negative wait mode closes on cross, with the decide sound and the page sound muted.
    MsgScene c(talk_spec());
    c.set16(msgwa::kWaitMode, -1);
    c.set16(msgwa::kPanelState, 2);
    c.set16(msgwa::kPanelSize, 22);
    c.pad(kCross, kCross);
    c.player().op_panel(op);
    EXPECT_EQ(c.s16(msgwa::kPanelState), 3);
    // The press starts the closing and takes the first step of 2 within the same call.
    EXPECT_EQ(c.s16(msgwa::kPanelSize), 20);
    EXPECT_EQ(c.sounds(), std::vector<std::uint32_t>{87});
    EXPECT_EQ(c.boot().read8(msgee::kPageSoundMuted), 1);

    // Command 2 shows the panel at once and holds the wait for decide while it talks.
    MsgScene h(talk_spec());
    h.player().op_panel(h.place(MsgCode().op("panel", {2, 5, 2, 1, 0, 0, 0, 0})));
    // The state stays 0 although the panel is at full size, because command 2 skips the opening.
    // Slot 2's halfwords are at offset 4.
    EXPECT_EQ(h.s16(msgwa::kPanelState + 4), 0);
    EXPECT_EQ(h.s16(msgwa::kPanelSize + 4), 22);
    EXPECT_EQ(h.s16(msgwa::kPanelHold), 1);

    // A negative slot sets the hold to -1; a slot past 3, a scene of another kind, or no face sets:
    // nothing.
    MsgScene n(talk_spec());
    // Operands left out are filled with zeros up to the size of the instruction, so only slot and
    // speaker need to be given.
    n.player().op_panel(n.place(MsgCode().op("panel", {-1, 5})));
    EXPECT_EQ(n.s16(msgwa::kPanelHold), -1);
    n.player().op_panel(n.place(MsgCode().op("panel", {4, 5})));
    EXPECT_EQ(n.s16(msgwa::kPanelHold), -1);
    // There are four panel states of two bytes, with the sizes right behind them, so a write to
    // state slot 4 would show up as the size of slot 0.
    EXPECT_EQ(n.s16(msgwa::kPanelSize), 0);  // slot 4's state would be here
    EXPECT_TRUE(queued(n).empty());
    MsgScene k(talk_spec(mr::msgkind::kBriefing));
    k.player().op_panel(k.place(MsgCode().op("panel", {0, 5})));
    EXPECT_EQ(k.s16(msgwa::kPanelSize), 0);
    EXPECT_TRUE(queued(k).empty());

    // The current slot without its pilot ends the step.
    MsgScene a(talk_spec());
    // The pilot is marked absent while speaker -4 asks for the current slot. Result 4 ends the
    // step, and the panel's size shows that it never began to open.
    a.sortie(0, 3, false);
    a.player().op_panel(a.place(MsgCode().op("panel", {0, -4})));
    EXPECT_EQ(a.s16(msgwa::kResult), 4);
    EXPECT_EQ(a.s16(msgwa::kPanelSize), 0);
}

TEST(MsgPanelMend, AFaceOrMouthPastItsSetIsNotDrawn) {
    MsgScene s(talk_spec());
    const std::uint32_t faces_a = s.faces + 48;
    // The set holds the address of its sprite records at offset 28, and each record is 56 bytes,
    // so this is the first byte after the last face.
    const std::uint32_t end = s.boot().read32(faces_a + 28) + 56 * MsgScene::kFaceSprites;
    // A copy of the next 40 records' worth of memory. Sprites 100 and 101 would be the 11th and
    // 12th of these, so preparing either of them for drawing would change the bytes compared
    // below.
    const auto after_before = mr::test::ee_bytes(s.boot(), end, 56 * 40);
    s.set16(msgwa::kPanelSize, 20);
    // Face 100 of faces A (90 sprites), its mouth 101: neither is drawn; the frame, its parts
    // and the plate are.
    s.player().op_panel(s.place(MsgCode().op("panel", {0, 100, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(mr::test::ee_bytes(s.boot(), end, 56 * 40), after_before);
    EXPECT_FALSE(has_sprite(s, s.sprite(faces_a, 100)));
    EXPECT_FALSE(has_sprite(s, s.sprite(faces_a, 101)));
    EXPECT_TRUE(has_sprite(s, s.sprite(s.faces, 0)));
    EXPECT_TRUE(has_sprite(s, s.sprite(s.faces, 8)));
    EXPECT_TRUE(has_sprite(s, s.sprite(s.faces, 26), 0x80C8));  // code 100: plate 16
}

// Plate codes go in steps of 4, and several codes may share a plate, as 28, 48, 52 and 56 share
// plate 7. Codes 128, 132 and 176 each give code / 4 - 11. A code that is negative, past 176 or
// not a multiple of 4 gives plate 0, which is also the plate of code 0.
TEST(MsgPanel, PlateNumbers) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0},   {4, 1},    {8, 2},   {12, 3},  {16, 4},  {20, 5},   {24, 6},   {28, 7},   {48, 7},
        {52, 7},  {56, 7},   {32, 8},  {36, 9},  {40, 9},  {44, 9},   {124, 9},  {60, 11},  {64, 11},
        {68, 11}, {72, 12},  {76, 12}, {80, 13}, {84, 14}, {88, 14},  {92, 15},  {96, 15},  {100, 16},
        {104, 17}, {108, 18}, {112, 18}, {116, 19}, {120, 19}, {128, 21}, {132, 22}, {176, 33}, {180, 0},
        {5, 0},   {-4, 0},   {130, 0},
    };
    for (const auto& [code, plate] : cases) EXPECT_EQ(MsgPlayer::plate_number(code), plate) << code;
}

// ---- Waits

struct WaitCase {
    const char* what;
    // A negative mode names a condition to wait for, and a positive one is a time to be passed.
    std::int16_t mode;
    std::int16_t voice = 0;
    std::array<std::int16_t, 4> panels = {0, 0, 0, 0};
    // With mode -4, a hold of 1 or -1 makes the step wait for cross even when no panel is open;
    // with 0 it can end by itself.
    std::int16_t hold = 0;
    std::uint16_t pressed = 0;
    std::uint8_t preset = 0;
    std::int16_t choice = 0;
    // These bits are joined with the preset squad into one flags word. Bit 0x100 marks an active
    // panel, which keeps mode -2 from ending the step.
    std::uint32_t flags = 0;
    std::int16_t scroll = 0;
    std::int16_t wait_time = 0;
    // Expected
    std::int16_t result = 0;
    bool marker = false;
    std::vector<std::uint32_t> sounds = {};
    std::array<std::int16_t, 4> panels_after = {0, 0, 0, 0};
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.what; }
class MsgWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(MsgWait, ResultByWaitMode) {
    const WaitCase& c = GetParam();
    MsgSceneSpec spec = talk_spec();
    spec.preset_squad = c.preset;
    MsgScene s(spec);
    s.set16(msgwa::kWaitMode, c.mode);
    s.set16(msgwa::kVoiceState, c.voice);
    for (std::uint32_t l = 0; l < 4; ++l) s.set16(msgwa::kPanelState + 2 * l, c.panels[l]);
    s.set16(msgwa::kPanelHold, c.hold);
    s.set16(msgwa::kChoice, c.choice);
    s.set16(msgwa::kScrollState, c.scroll);
    s.set16(msgwa::kWaitTime, c.wait_time);
    // No wait mode gives 9, so a 9 afterwards shows that op_wait left the result alone, which is
    // different from its writing 0.
    s.set16(msgwa::kResult, 9);
    // This replaces the whole flags word, including the preset squad the scene was built with, so
    // the preset is written again in the low bits.
    s.boot().write32(s.area + msgwa::kFlags, c.preset | c.flags);
    s.pad(c.pressed, c.pressed);
    s.player().op_wait(s.place(MsgCode().op("wait", {70, 80})));
    EXPECT_EQ(s.s16(msgwa::kResult), c.result);
    ASSERT_EQ(s.markers.size(), c.marker ? 1u : 0u);
    if (c.marker) {
        // The last two values are the operands of the wait instruction, the place where the marker
        // is shown.
        EXPECT_EQ(s.markers[0], (std::array<std::int32_t, 3>{0, 70, 80}));
    }
    EXPECT_EQ(s.sounds(), c.sounds);
    // Checked in every case, because a timed wait may change the panels' states as well as the
    // result.
    for (std::uint32_t l = 0; l < 4; ++l) EXPECT_EQ(s.s16(msgwa::kPanelState + 2 * l), c.panels_after[l]) << l;
}

// Starts from the outcome in which op_wait changes nothing: result 9, no marker, no sound and all
// panels at 0. Each case then states only what differs.
WaitCase wait_case(const char* what, std::int16_t mode) {
    WaitCase c;
    c.what = what;
    c.mode = mode;
    c.result = 9;
    return c;
}
// The case is taken by value and the edited copy returned, so a case can be written as one
// expression in the list below.
template <class F>
WaitCase with(WaitCase c, F f) {
    f(c);
    return c;
}

// With mode 120 a time of 120 still waits and 121 has passed. Panels that are opening or open are
// then set to 3 and the result stays 0; once each panel is at 0 or 4, the result is 3. Modes -6 to
// -8 end with result 5 for a preset squad: -6 at once, -7 on cross, and -8 on cross only after the
// voice is done.
INSTANTIATE_TEST_SUITE_P(
    Cases, MsgWait,
    ::testing::Values(
        with(wait_case("-1 while the voice plays", -1), [](WaitCase& c) { c.voice = 2; c.result = 0; }),
        with(wait_case("-1 while the text scrolls", -1), [](WaitCase& c) { c.scroll = 1; c.result = 0; }),
        with(wait_case("-1 after the voice", -1), [](WaitCase& c) { c.voice = 4; c.result = 1; c.marker = true; }),
        with(wait_case("-2 voice done", -2), [](WaitCase& c) { c.voice = 4; c.result = 2; }),
        with(wait_case("-2 voice done, panel active", -2), [](WaitCase& c) { c.voice = 4; c.flags = 0x100; }),
        with(wait_case("-2 voice playing", -2), [](WaitCase& c) { c.voice = 2; c.result = 0; }),
        with(wait_case("-3 with a choice", -3), [](WaitCase& c) { c.choice = 2; c.result = 3; }),
        with(wait_case("-3 without", -3), [](WaitCase& c) { c.result = 0; }),
        with(wait_case("-4 panels closed", -4), [](WaitCase& c) { c.panels = {4, 0, 4, 0}; c.panels_after = c.panels; c.result = 4; c.marker = true; }),
        with(wait_case("-4 a panel open", -4), [](WaitCase& c) { c.panels = {2, 0, 4, 0}; c.panels_after = c.panels; c.result = 0; c.marker = true; }),
        with(wait_case("-4 a panel opening", -4), [](WaitCase& c) { c.panels = {1, 0, 0, 0}; c.panels_after = c.panels; c.result = 0; }),
        with(wait_case("-4 voice playing", -4), [](WaitCase& c) { c.voice = 2; c.result = 0; }),
        with(wait_case("-4 held for decide", -4), [](WaitCase& c) { c.hold = 1; c.result = 0; c.marker = true; }),
        with(wait_case("-4 held, decide", -4), [](WaitCase& c) { c.hold = 1; c.pressed = kCross; c.result = 4; c.marker = true; c.sounds = {87}; }),
        with(wait_case("-4 hold -1, decide", -4), [](WaitCase& c) { c.hold = -1; c.pressed = kCross; c.result = 4; c.marker = true; c.sounds = {87}; }),
        with(wait_case("-5 camera not done", -5), [](WaitCase&) {}),
        with(wait_case("-6 preset squad", -6), [](WaitCase& c) { c.preset = 1; c.result = 5; }),
        with(wait_case("-7 preset squad", -7), [](WaitCase& c) { c.preset = 1; c.marker = true; }),
        with(wait_case("-7 preset squad, decide", -7), [](WaitCase& c) { c.preset = 1; c.pressed = kCross; c.result = 5; c.marker = true; c.sounds = {87}; }),
        with(wait_case("-8 voice playing", -8), [](WaitCase& c) { c.preset = 1; c.voice = 2; c.pressed = kCross; }),
        with(wait_case("-8 voice done, decide", -8), [](WaitCase& c) { c.preset = 1; c.voice = 4; c.pressed = kCross; c.result = 5; c.marker = true; c.sounds = {87}; }),
        with(wait_case("120 before its time", 120), [](WaitCase& c) { c.wait_time = 120; c.panels = {2, 0, 0, 0}; c.panels_after = c.panels; c.result = 0; }),
        with(wait_case("120 closes the open panel first", 120), [](WaitCase& c) { c.wait_time = 121; c.panels = {2, 0, 1, 4}; c.panels_after = {3, 0, 3, 4}; c.result = 0; }),
        with(wait_case("120 after the panels closed", 120), [](WaitCase& c) { c.wait_time = 121; c.panels = {4, 0, 0, 4}; c.panels_after = c.panels; c.result = 3; }),
        with(wait_case("120 while the voice plays", 120), [](WaitCase& c) { c.wait_time = 121; c.voice = 2; })));

// ---- The camera

TEST(MsgCamera, LeavesItsNotesOnceAndEndsTheStepForAGroup) {
    MsgScene s(talk_spec());
    const std::uint32_t op = s.place(MsgCode().op("camera", {5}));
    s.player().op_camera(op);
    // Flag 0x200 records that a camera move was started. The move counts as done only when the
    // blend reaches 1.
    EXPECT_NE(s.boot().read32(s.area + msgwa::kFlags) & 0x200, 0u);
    EXPECT_FALSE(s.player().camera_done());
    s.boot().write_float(msgee::kCameraBlend, 1.0f);
    EXPECT_TRUE(s.player().camera_done());
    // Clearing the flag makes the second call start the move anew, so the check below shows that a
    // repeated note is kept just once.
    s.boot().write32(s.area + msgwa::kFlags, 0);
    s.player().op_camera(op);
    const std::vector<std::string> expected = {"FUN_00160d38 camera focus in a front-end message (no mission)",
                                               "FUN_00160e38 camera cut in a front-end message (no mission)"};
    EXPECT_EQ(s.game().notes(), expected);
    EXPECT_EQ(s.s16(msgwa::kResult), 0);

    // The unit of the current entry from the radio scene's table: 2, a group.
    MsgScene g(talk_spec());
    // The radio scene pointer is aimed at this scene's own area, so that the unit lookup for
    // operand -4 reads the table filled in here. Units are halfwords indexed by entry, which puts
    // entry 3 at offset 6.
    g.boot().write32(msgee::kRadioScene, g.area);
    g.set16(msgwa::kCurrent, 3);
    g.set16(msgwa::kCameraUnit + 6, 2);
    g.player().op_camera(g.place(MsgCode().op("camera", {-4})));
    EXPECT_EQ(g.s16(msgwa::kResult), 4);
    EXPECT_EQ(g.game().notes(),
              std::vector<std::string>{"FUN_00198e28 group target in a front-end message (no mission)"});
    // A group starts no camera move, so the flag stays clear and the step is ended through the
    // result.
    EXPECT_EQ(g.boot().read32(g.area + msgwa::kFlags) & 0x200, 0u);

    // With the preset squad the camera is done and the instruction does nothing.
    MsgSceneSpec preset = talk_spec();
    preset.preset_squad = 1;
    MsgScene p(preset);
    p.player().op_camera(p.place(MsgCode().op("camera", {1})));
    // Here the camera is done though no blend was written, so a wait on the camera cannot hang
    // with a preset squad.
    EXPECT_TRUE(p.player().camera_done());
    EXPECT_TRUE(p.game().notes().empty());
    EXPECT_EQ(p.s16(msgwa::kResult), 0);
}

}  // namespace
