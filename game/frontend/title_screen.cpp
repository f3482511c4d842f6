// The title screen: a scrolling background with an animated emblem, a prompt that waits for START,
// the two menus (title_menu.cpp), the movie and LOAD states and the title's two sound streams. One
// call a frame from the top state machine; every word of its state is in EE memory (title.hpp), so
// the next entry after a release builds the whole title again, with a new count of the saves and a
// new reset of the campaign data.
//
// Float work is the EE's: products and sums rounded toward zero, quotients to nearest, durations of
// the game's data turned into frame counts by the saturating conversion.
#include "game/frontend/file_members.hpp"
#include "game/audio/ee_sound.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/save_files.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/title.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "game/machine/ee_float.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace mr {

namespace {

using namespace titleee;

// The campaign data that each title resets.
// The initial save header (bit 0 of its first byte: the initial copy is valid) and save data.
constexpr std::uint32_t kInitialHeader = kEeInitialSaveHeader;
constexpr std::uint32_t kInitialData = kEeInitialSaveData;
constexpr std::uint32_t kDeploymentAreaSize = 12396;
constexpr std::uint32_t kNewMarksSize = 9 * 30;

constexpr std::uint8_t kLayer = 1;

std::uint32_t handle_of(EeView ee, std::int32_t i) { return ee.read32(kHandles + 4 * static_cast<std::uint32_t>(i)); }

// One second in frames as a fade takes it.
std::int32_t second_for_fade(EeView ee) { return static_cast<std::uint16_t>(ee.read32(kEeSecondFrames)); }

// trunc(N x seconds), saturating as the EE's conversion does.
std::int32_t frames_of(float second, float seconds) { return f2i_sat(eefp::mulss(second, seconds)); }

// A PacketBuffer of the title's GS state: its A+D pairs behind the 32 bytes of tags, sealed.
std::uint32_t state_packet(BootImage& boot, std::uint32_t bytes, std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> regs) {
    // The write position first skips the 32 bytes of tags, so `bytes` has to cover those plus 16
    // for each pair: three pairs need 32 + 48 = 80, within the 96 that title_build asks for.
    // Sealing comes last, once the pairs are in.
    const std::uint32_t p = packet_alloc(boot, bytes);
    boot.write32(p + kPacketWrite, boot.read32(p + kPacketWrite) + 32);
    for (const auto& [reg, data] : regs) packet_add_reg(boot, p, reg, data);
    packet_buffer_seal(boot, p, 1);
    return p;
}

// The values come from the caller, not from memory, so they must have been read before either word
// is written. A value read too early would overwrite a newer one.
void swap_words(EeView ee, std::uint32_t a, std::uint32_t b, std::uint32_t a_value, std::uint32_t b_value) {
    ee.write32(a, b_value);
    ee.write32(b, a_value);
}

}  // namespace

// Converts the full signed word, while second_for_fade keeps just its low 16 bits.
float FrontEnd::second_frames() const {
    return eefp::cvtsi2ss(static_cast<std::int32_t>(ee.read32(kEeSecondFrames)));
}

// Returns 0 while the title runs and the stored result in the frame of state 9, after the release.
// The top machine takes 1 as a return to the attract movie, 3 as a new game and 4 as a continued
// one. States 0 and 9 return without drawing; the running states break out of the switch and reach
// title_draw, so a state change shows in the same frame.
std::int32_t FrontEnd::title_screen() const {
    const std::int16_t state = s16(ee, kState);
    switch (state) {
        case 0: {
            title_build();
            Game& game = require_game("title screen");
            game.add_message("title: screen built (" + std::to_string(s16(ee, kMainCount)) + " menu items, " +
                             std::to_string(s16(ee, kSaveCount)) + " saves)");
            // A card that did not come from an intact system file says so, and from which copy.
            if (!game.card_notice().empty()) game.add_message("title: " + game.card_notice());
            return 0;
        }
        case 1:
            // START starts the opening fade again with a length of 1 in place of a second, which
            // cuts the wait short. The state still changes through the idle test below.
            if ((pad_buttons() & kStart) != 0) fade_from_black(1, 1);
            if (fade_idle()) set16(ee, kState, 2);
            break;
        case 2:
            title_press_start();
            break;
        case 3:
            title_menu(TitleMenu{kMainCount, kMainFirst, 1, 4});
            break;
        case 4:
            title_second_menu(TitleMenu{kMovieCount, kMovieFirst, 0, 10});
            break;
        case 5:  // no transition leads here
            break;
        case 6:
            title_movie();
            break;
        case 7:
            title_load();
            break;
        case 8:
            // Whoever enters state 8 has to have begun the closing fade and ended the stream. The
            // objects may be freed only once both are over, because title_draw still queues them
            // until then.
            if (fade_idle() && stream_status(s16(ee, kStream)) == 0) set16(ee, kState, 9);
            break;
        case 9:
            // The release sets the state to 0 but leaves the result word alone, so the result can
            // be read after it.
            title_release();
            return s16(ee, kResult);
        default:
            return 0;
    }
    title_draw();
    return 0;
}

// Expects state 0 and moves it on to 1 itself. It writes the words that the later states share, so
// a title that is entered again starts with no cursor, substate or pulse left over from the last
// one.
void FrontEnd::title_build() const {
    BootImage& b = *boot;
    ee.write32(kPacketA, state_packet(b, 96,
                                      {{gsreg::kTest1, 0x3000D}, {gsreg::kZBuf1, zbuf1_masked(b)}, {gsreg::kTex1_1, 0x60}}));
    ee.write32(kPacketB, state_packet(b, 64, {{gsreg::kTex1_1, 0}}));

    const std::uint32_t pack = b.load_asset(b.read_string(kPackName, 256));
    ee.write32(kPackWord, pack);
    for (std::int32_t i = 0; i < kObjects; ++i) {
        const std::uint32_t row = kObjectRows + kObjectRowSize * static_cast<std::uint32_t>(i);
        const auto block = static_cast<std::uint32_t>(s16(ee, row + 4));
        // Every object gets its own copy of its bank chain, which is why the whole pack can be
        // freed after the loop.
        const std::uint32_t handle = bank_handle_new(b, pack_bank_chain_copy(b, pack, block), 0);
        ee.write8(handle + 8, 1);  // the copy goes with the handle
        ee.write32(kHandles + 4 * static_cast<std::uint32_t>(i), handle);
        const std::uint32_t s = sprite_from_bank(b, ee.read32(handle));
        ee.write32(kSprites + 4 * static_cast<std::uint32_t>(i), s);
        sprite_centre_from_size(s);
        // Rows hold whole pixels and the sprite holds sixteenths: a row value of 100 is stored as
        // 1600. The product goes into 16 bits, so a row value has to stay within -2048 to 2047.
        set16(ee, s + kSpriteX, s16(ee, row + 6) * 16);
        set16(ee, s + kSpriteY, s16(ee, row + 8) * 16);
        // The row's flags are added to those that the sprite already has from its bank.
        ee.write16(s + kSpriteFlags, ee.read16(s + kSpriteFlags) | ee.read16(row + 10));
        if (ee.read8(row + 12) == 0) show(ee, s, false);
    }
    b.heap.free(pack);
    ee.write32(kPackWord, 0);

    const std::uint32_t background = sprite(ee, kBackground);
    {
        EeFpuScope fpu;
        const float width = eefp::cvtsi2ss(static_cast<std::int32_t>(ee.read32(kScreenWidth)));
        // Stretches the background from 512 pixels to the screen's width; a width of 640 gives a
        // scale of 1.25.
        ee.write_float(background + kSpriteScaleX, eefp::mulss(width, 1.0f / 512.0f));
    }
    ee.write_float(background + kSpriteScaleY, 1.0f);

    fades_reset();
    fade_from_black(second_for_fade(ee), 1);

    // The pictures that a cleared campaign shows in place of others.
    const std::uint32_t h30 = handle_of(ee, 30), h1 = handle_of(ee, 1), h29 = handle_of(ee, 29),
                        h20 = handle_of(ee, 20), s29 = sprite(ee, 29), s20 = sprite(ee, 20);

    // The state goes from 0 to 1, so the next call waits for the fade and does not build a second
    // set of objects.
    set16(ee, kState, s16(ee, kState) + 1);
    set16(ee, kDrawFlag, 1);
    // Result 1 is the default and is what an idle title returns; a path that ends otherwise has to
    // store its own result before state 8.
    set16(ee, kResult, 1);
    set16(ee, kSaveCount, 0);
    set16(ee, kPulseValue, 0);
    set16(ee, kCancelled, 0);
    set16(ee, kCursor, 0);
    set16(ee, kSubState, 0);
    ee.write_float(kEmblemPhase, 0.0f);

    const std::int32_t saves =
        CardSystemFile::slots_in_use(ee.span(CardSystemFile::kAddress, CardSystemFile::kSize));
    set16(ee, kSaveCount, saves);
    const bool cleared = (ee.read32(kEeCampaignBlock) & kCampaignCleared) != 0;
    // The third main menu item exists only when a slot is in use. title_press_start tests the same
    // count to choose the first cursor position.
    set16(ee, kMainCount, saves != 0 ? 3 : 2);
    // The option lengthens the movie menu as a cleared campaign does, but the exchange of pictures
    // below depends on the campaign flag alone.
    set16(ee, kMovieCount, cleared || require_game("title screen").options().randomizer.cheat_unlock ? 4 : 2);
    if (cleared) {
        // Slots 1 and 30 exchange their handles but not their sprites, so sprite 1 is queued
        // behind the packets of handle 30. Slots 20 and 29 exchange both, so there each sprite
        // stays with its handle. The tables still hold the same set of addresses, and
        // title_release frees each one once.
        swap_words(ee, kHandles + 4 * 1, kHandles + 4 * 30, h1, h30);
        swap_words(ee, kHandles + 4 * 20, kHandles + 4 * 29, h20, h29);
        swap_words(ee, kSprites + 4 * 20, kSprites + 4 * 29, s20, s29);
    }

    campaign_data_reset();

    set16(ee, kStreamStopped, 0);
    set16(ee, kStream, kOpeningStream);
    stream_start(kOpeningStream, 0);
}

// The header and save data are replaced only if the initial copy is valid, but the deployment
// area, roster and markers are reset either way. The copies go by 4-byte words, so both sizes have
// to be multiples of 4 or the last word would run past the end.
void FrontEnd::campaign_data_reset() const {
    if ((ee.read8(kInitialHeader) & 1) != 0) {
        for (std::uint32_t k = 0; k < kSaveHeaderSize; k += 4)
            ee.write32(kEeSaveHeader + k, ee.read32(kInitialHeader + k));
        for (std::uint32_t k = 0; k < kSlotPayloadSize; k += 4)
            ee.write32(kEeSaveData + k, ee.read32(kInitialData + k));
        // This bit has to be set after the copy, which would overwrite it.
        ee.write8(kEeSaveHeader, ee.read8(kEeSaveHeader) | 0x2);
        // Takes bit 20 of the option word as 0 or 1: a word of 0x00100000 gives 1.
        ee.write8(ee_sound::kVibrationEnable, (ee.read32(ee_sound::kOptionWord) >> 20) & 1);
    }
    ee.fill(scene_ee::kDeploymentFlags, kDeploymentAreaSize, 0);
    build_pilot_roster();
    ee.fill(kEeNewMarkers, kNewMarksSize, 0);
}

// A clear draw flag stops more than the drawing: the scroll, the emblem and the change to the
// second stream all stand still, as title_load needs while its own screen is up.
void FrontEnd::title_draw() const {
    if (s16(ee, kDrawFlag) == 0) return;
    // Status 0 alone can't tell a stream that ran out from one that was stopped, so the stopped
    // flag has to be clear too. Once the stream word names the following stream the test fails, so
    // the change happens once for each start of the opening stream.
    if (s16(ee, kStream) == kOpeningStream && stream_status(kOpeningStream) == 0 &&
        s16(ee, kStreamStopped) == 0) {
        set16(ee, kStream, kFollowingStream);
        stream_start(kFollowingStream, 1);
    }

    // The background's texture window moves by a quarter texel a frame and wraps.
    const std::uint32_t background = sprite(ee, kBackground);
    // Sizes are in texels and coordinates in sixteenths, hence the factor 16, and a step of 4 is a
    // quarter texel. The test for zero below protects the two remainders.
    const std::uint32_t w = std::uint32_t{ee.read16(background + 8)} * 16;
    const std::uint32_t h = std::uint32_t{ee.read16(background + 10)} * 16;
    if (w != 0 && h != 0) {
        // With a width of 512 texels w is 8192, and a u0 of 8188 moves on to 8192 and wraps to 0.
        // Only u moves; v is merely kept in range.
        const std::uint32_t u0 = (ee.read16(background + kSpriteU0) + 4u) % w;
        const std::uint32_t v0 = ee.read16(background + kSpriteV0) % h;
        ee.write16(background + kSpriteU0, u0);
        ee.write16(background + kSpriteV0, v0);
        // The right edge stays a full width from the left one and so may lie beyond the texture's
        // size; the picture has to repeat there.
        ee.write16(background + kSpriteU1, u0 + w);
        ee.write16(background + kSpriteV1, v0 + h);
    }
    draw_queue_add(ee.read32(ee.read32(kPacketA)), kDrawPackets, kLayer, kDrawPriorityNormal);
    draw_queue_add(ee.read32(handle_of(ee, kBackground) + 4), kDrawPackets, kLayer, kDrawPriorityNormal);
    draw_queue_add(background, kDrawSprite, kLayer, kDrawPriorityNormal);

    // The emblem: each of its twelve frames for four title frames.
    std::int32_t before = 0, after = 0;
    {
        EeFpuScope fpu;
        float phase = ee.read_float(kEmblemPhase);
        before = f2i_sat(phase);
        phase = ee_add(phase, 0.25f);
        // From 11.75 the phase reaches 12.0 and wraps to 0.0, so `before` is 11 and `after` is 0:
        // the last picture is hidden and the first shown. The result has to stay below 12, as it
        // indexes the emblem's sprites.
        if (phase >= 12.0f) {
            phase = ee_sub(phase, 12.0f);
        } else if (phase < 0.0f) {
            phase = ee_add(phase, 12.0f);
        }
        after = f2i_sat(phase);
        ee.write_float(kEmblemPhase, phase);
    }
    // Visibility changes only when the whole part of the phase does. At phase 0 nothing here shows
    // the first picture, so its visibility on a new title comes from its object row.
    if (before != after) {
        show(ee, sprite(ee, kEmblemFirst + before), false);
        show(ee, sprite(ee, kEmblemFirst + after), true);
    }

    draw_queue_add(ee.read32(ee.read32(kPacketB)), kDrawPackets, kLayer, kDrawPriorityNormal);
    // Starts at 1 because the background is already queued, ahead of packet B.
    for (std::int32_t i = 1; i < kObjects; ++i) {
        draw_queue_add(ee.read32(handle_of(ee, i) + 4), kDrawPackets, kLayer, kDrawPriorityNormal);
        draw_queue_add(sprite(ee, i), kDrawSprite, kLayer, kDrawPriorityNormal);
    }
}

void FrontEnd::title_press_start() const {
    const std::uint32_t prompt = sprite(ee, kPrompt);
    EeFpuScope fpu;
    const float n = second_frames();
    float x = ee.read_float(kPromptScaleX), y = ee.read_float(kPromptScaleY);
    std::int16_t sub = s16(ee, kSubState);
    // The local copy of the substate changes too, so the first zoom step happens in this same
    // frame.
    if (sub == 0) {
        show(ee, prompt, true);
        sub = 1;
        set16(ee, kSubState, 1);
        set16(ee, kPulseDelta, 4);
        x = 5.0f;
        y = 0.0f;
        set16(ee, kPulseValue, 0);
        // 25 seconds, or 1500 frames at 60 a second. The count runs only in substate 2, so the
        // zoom does not use it up.
        set16(ee, kIdleCountdown, frames_of(n, 25.0f));
        set16(ee, kStepCounter, frames_of(n, duration(ee, 0)));
    }
    switch (sub) {
        case 1: {  // zoom in
            const bool done = count_down(ee);
            // Width shrinks from 5 to 1 while height grows from 0 to 1, both over f frames; with f
            // = 30 x loses 4/30 a frame. The step comes from duration 1 but the counter from
            // duration 0, so the limits at the end of the method keep the scales in range if the
            // two differ.
            const float f = eefp::mulss(n, duration(ee, 1));
            y = ee_add(y, ee_div(1.0f, f));
            x = ee_sub(x, ee_div(4.0f, f));
            if (done) set16(ee, kSubState, 2);
            break;
        }
        case 2:  // wait for START or cross
            if ((pad_buttons() & (kStart | kCross)) != 0) {
                set16(ee, kPulseValue, 0);
                // A step of 255 makes the pulse alternate 255, 0, 255, 0 from this frame on, which
                // is the blink.
                set16(ee, kPulseDelta, 255);
                set16(ee, kStepCounter, frames_of(n, 0.5f));
                sound_play(kSoundDecide);
                set16(ee, kSubState, 3);
            } else {
                const std::int32_t idle = s16(ee, kIdleCountdown) - 1;
                set16(ee, kIdleCountdown, idle);
                if (idle < 1) {
                    set16(ee, kSubState, 6);
                    // The fade and the stop begin here, a frame before substate 6 enters state 8,
                    // which waits for both.
                    title_fade_out();
                }
            }
            break;
        case 3:  // blink
            if (count_down(ee)) {
                set16(ee, kSubState, 4);
                set16(ee, kStepCounter, frames_of(n, duration(ee, 2)));
            }
            break;
        case 4: {  // zoom out
            const bool done = count_down(ee);
            const float f = eefp::mulss(n, duration(ee, 3));
            y = ee_sub(y, ee_div(1.0f, f));
            x = ee_add(x, ee_div(4.0f, f));
            if (done) set16(ee, kSubState, 5);
            break;
        }
        case 5:
            show(ee, prompt, false);
            set16(ee, kState, s16(ee, kState) + 1);
            set16(ee, kSubState, 0);
            set16(ee, kCursor, s16(ee, kSaveCount) != 0 ? 1 : 0);
            break;
        case 6:  // idle: the title ends with result 1
            show(ee, prompt, false);
            set16(ee, kSubState, 0);
            set16(ee, kState, 8);
            break;
        default:
            break;
    }
    title_pulse_step(kPulseValue, kPulseDelta);
    // The pulse stays within 0 to 255, so the low byte is the whole value.
    ee.write8(prompt + kSpriteAlpha, ee.read16(kPulseValue) & 0xFF);
    // The scales are limited before they are stored, so a rounding error or an extra step does not
    // carry into the next frame.
    x = std::min(std::max(x, 1.0f), 5.0f);
    y = std::min(std::max(y, 0.0f), 1.0f);
    ee.write_float(kPromptScaleX, x);
    ee.write_float(kPromptScaleY, y);
    ee.write_float(prompt + kSpriteScaleX, x);
    ee.write_float(prompt + kSpriteScaleY, y);
}

// The caller has to set the movie number and the return state beforehand, and to have begun the
// fade out. Substate 0 holds the request back until the screen and the stream are both finished.
void FrontEnd::title_movie() const {
    switch (s16(ee, kSubState)) {
        case 0:
            if (fade_idle() && stream_status(s16(ee, kStream)) == 0) set16(ee, kSubState, 1);
            break;
        case 1:
            require_game("title screen").movie_request(s16(ee, kMovie));
            set16(ee, kSubState, 3);
            break;
        case 3:
            // With the flag still set, title_draw would never follow the opening stream with the
            // next one.
            set16(ee, kStreamStopped, 0);
            set16(ee, kStream, kOpeningStream);
            stream_start(kOpeningStream, 0);
            fade_from_black(second_for_fade(ee), 1);
            set16(ee, kSubState, 4);
            break;
        case 4:
            if (fade_idle()) set16(ee, kSubState, 5);
            break;
        case 5:
            set16(ee, kSubState, 0);
            set16(ee, kState, s16(ee, kReturnState));
            break;
        default:
            break;
    }
}

// load_screen answers 0 while it is open, 1 when the game is to continue from a save, and another
// value when it was cancelled. A cancel restarts the stream and the fade and returns to the main
// menu.
void FrontEnd::title_load() const {
    switch (s16(ee, kSubState)) {
        case 0:
            if (!fade_idle() || stream_status(s16(ee, kStream)) != 0) return;
            set16(ee, kSubState, 1);
            set16(ee, kDrawFlag, 0);
            fades_reset();
            break;
        case 1: {
            const std::int32_t r = FrontEnd::over(*boot, game).load_screen();
            if (r == 0) return;
            if (r == 1) {
                fade_to_black(1, 1);
                set16(ee, kSubState, 99);
                // The top machine turns 4 into a continued campaign. The draw flag stays 0 on this
                // path, so the title is not drawn again before its release; the next build sets
                // the flag and clears substate 99.
                set16(ee, kResult, 4);
            } else {
                require_game("title screen").add_message("title: LOAD cancelled");
                set16(ee, kSubState, 2);
            }
            break;
        }
        case 2:
            set16(ee, kStreamStopped, 0);
            set16(ee, kStream, kOpeningStream);
            stream_start(kOpeningStream, 0);
            title_fade_in();
            set16(ee, kDrawFlag, 1);
            set16(ee, kSubState, 3);
            break;
        case 3:
            if (fade_idle()) set16(ee, kSubState, 4);
            break;
        case 4:
            set16(ee, kState, 3);
            set16(ee, kSubState, 0);
            set16(ee, kCursor, 1);  // the main menu reopens on LOAD
            break;
        case 99:
            set16(ee, kState, 8);
            break;
        default:
            break;
    }
}

void FrontEnd::title_release() const {
    for (std::int32_t i = 0; i < kObjects; ++i) {
        const std::uint32_t s = sprite(ee, i);
        if (s != 0) {
            // The sprite leaves the draw queue before its memory is freed, or the queue would keep
            // an address that is no longer valid.
            draw_queue_remove(s);
            boot->heap.free(s);
        }
        bank_handle_free(*boot, handle_of(ee, i));
        ee.write32(kHandles + 4 * static_cast<std::uint32_t>(i), 0);
        ee.write32(kSprites + 4 * static_cast<std::uint32_t>(i), 0);
    }
    for (const std::uint32_t word : {kPacketA, kPacketB}) {
        const std::uint32_t packet = ee.read32(word);
        if (packet == 0) continue;
        // The key is the packet's first word, the same address that title_draw queued, so it has
        // to be read before the packet is freed.
        draw_queue_remove(ee.read32(packet));
        boot->heap.free(packet);
        ee.write32(word, 0);
    }
    // State 0 makes the next call of title_screen build everything again.
    set16(ee, kState, 0);
}

void FrontEnd::title_fade_in() const { fade_from_black(second_for_fade(ee), 1); }

// The flag has to be set in the same call as the stop: title_draw runs later in this frame and
// would otherwise take the silent opening stream as finished and start the next one.
void FrontEnd::title_fade_out() const {
    fade_to_black(second_for_fade(ee), 1);
    stream_stop_all();
    set16(ee, kStreamStopped, 1);
}

// Reflects the value at both ends and turns the step round. With a step of 4, 252 goes to 256 and
// is stored as 510 - 256 = 254 with step -4; later 2 goes to -2 and is stored as 2 with step 4. A
// start within 0 to 255 and a step of at most 255 either way keep the value in that range.
void FrontEnd::title_pulse_step(std::uint32_t value_word, std::uint32_t delta_word) const {
    std::int16_t value = s16(ee, value_word);
    std::int16_t delta = s16(ee, delta_word);
    value = static_cast<std::int16_t>(value + delta);
    if (delta >= 1 && value >= 256) {
        value = static_cast<std::int16_t>(510 - value);
        delta = static_cast<std::int16_t>(-delta);
    } else if (delta < 0 && value < 0) {
        value = static_cast<std::int16_t>(-value);
        delta = static_cast<std::int16_t>(-delta);
    }
    set16(ee, value_word, value);
    set16(ee, delta_word, delta);
}

}  // namespace mr
