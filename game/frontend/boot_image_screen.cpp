// The boot image screen: one full-screen picture between the logos and the attract movie. Its
// whole state lives in EE words, so each call is one frame over the BootImage's EE RAM: build the
// picture, fade it in from black on fade channel 1, hold it for its time (or until cross), fade it
// out, let its stream play out, release everything.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/pad_work_area.hpp"

#include <stdexcept>
#include <string>

namespace mr {

namespace {

// Boot image table of the boot executable: 24-byte rows, row n for picture n.
constexpr std::uint32_t kImageTable = 0x305828;
constexpr std::uint32_t kImageRowSize = 24;
constexpr std::uint32_t kRowName = 0;          // u32 EE address of the texture bank's archive name
constexpr std::uint32_t kRowHoldSeconds = 4;   // f32
constexpr std::uint32_t kRowWaitForCross = 8;  // 8 bytes copied to kWaitForCross
constexpr std::uint32_t kRowStream = 16;       // 8 bytes copied to kStreamEntry

// Screen words.
constexpr std::uint32_t kState = 0x3A8328;          // s64, read as its low s32
constexpr std::uint32_t kWaitForCross = 0x3A8330;   // u32: not 0 holds until cross
constexpr std::uint32_t kStreamEntry = 0x3A8338;    // s32: sound-directory entry, -1 none
constexpr std::uint32_t kHoldCounter = 0x3A9340;    // s32
constexpr std::uint32_t kAfterFadeWait = 0x3A9338;  // s32
constexpr std::uint32_t kPacketWord = 0x3A9348;     // PacketBuffer of the GS state
constexpr std::uint32_t kHandleWord = 0x3A934C;     // BankHandle of the picture
constexpr std::uint32_t kSpriteWord = 0x3A9350;     // Sprite of the picture

constexpr std::uint32_t kFade1Frames = kEeFadeFrames + 2;  // fade channel 1
constexpr std::uint32_t kFade1Level = kEeFadeLevel + 4;

enum : std::int32_t { kBuild = 0, kFadeIn, kHold, kFadeOut, kWait, kRelease };

std::int32_t state_of(EeView ee) { return static_cast<std::int32_t>(ee.read32(kState)); }

// The state is an s64 in EE: the value and its sign extension.
void set_state(EeView ee, std::int32_t state) {
    ee.write32(kState, static_cast<std::uint32_t>(state));
    ee.write32(kState + 4, state < 0 ? 0xFFFFFFFFu : 0u);
}

void copy8(EeView ee, std::uint32_t to, std::uint32_t from) {
    ee.write32(to, ee.read32(from));
    ee.write32(to + 4, ee.read32(from + 4));
}

void build(const FrontEnd& fe, std::int32_t n) {
    BootImage& boot = *fe.boot;
    EeView ee = fe.ee;
    Game& game = fe.require_game("boot image screen");
    const std::uint32_t row = kImageTable + kImageRowSize * static_cast<std::uint32_t>(n);
    const auto second = static_cast<std::int32_t>(ee.read32(kEeSecondFrames));

    const std::uint32_t packet = packet_alloc(boot, 80);
    ee.write32(kPacketWord, packet);
    ee.write32(packet + kPacketWrite, ee.read32(packet + kPacketWrite) + 32);
    packet_add_reg(boot, packet, gsreg::kTest1, gsreg::kAlphaTestOn);
    packet_add_reg(boot, packet, gsreg::kZBuf1, zbuf1_masked(boot));
    packet_buffer_seal(boot, packet, 1);

    const std::string name = boot.read_string(ee.read32(row + kRowName), 256);
    const std::uint32_t handle = bank_handle_load(boot, name, 0);
    ee.write32(kHandleWord, handle);

    const std::uint32_t sprite = sprite_from_bank(boot, ee.read32(handle));
    ee.write32(kSpriteWord, sprite);
    fe.sprite_centre_from_size(sprite);
    const auto width = static_cast<std::int32_t>(ee.read32(kScreenWidth));
    const auto height = static_cast<std::int32_t>(ee.read32(kScreenLines));
    ee.write16(sprite + 20, static_cast<std::uint32_t>(width / 2 * 16));
    ee.write16(sprite + 22, static_cast<std::uint32_t>(height / 2 * 16));
    ee.write16(sprite + 18, ee.read16(sprite + 18) | spriteflag::kAlphaBlend);

    fe.fades_reset();
    fe.fade_from_black(static_cast<std::uint16_t>(second), 1);

    {
        // A hold time from the disc that is out of range or not a number saturates as the EE's
        // conversion does.
        EeFpuScope fpu;
        const float hold = eefp::mulss(eefp::cvtsi2ss(second), ee.read_float(row + kRowHoldSeconds));
        ee.write32(kHoldCounter, static_cast<std::uint32_t>(f2i_sat(hold)));
    }
    copy8(ee, kStreamEntry, row + kRowStream);
    copy8(ee, kWaitForCross, row + kRowWaitForCross);
    set_state(ee, kFadeIn);

    const auto stream = static_cast<std::int32_t>(ee.read32(kStreamEntry));
    if (stream == -1) {
        ee.write32(kAfterFadeWait, 0);
    } else {
        game.fe_stream(stream, 1, true);
        ee.write32(kAfterFadeWait, static_cast<std::uint32_t>(second));
    }
    game.add_message("boot: image screen " + name + " (FUN_00126668(" + std::to_string(n) + "))");
}

// START skip, stream stop and drawing of the fade-in, hold and fade-out frames.
void frame_tail(const FrontEnd& fe) {
    EeView ee = fe.ee;
    std::int32_t state = state_of(ee);
    if (state != kFadeOut && (ee.read16(kPadPressed) & pad_button::kStart) != 0) {
        fe.fade_to_black(1, 1);
        state = kRelease;
        set_state(ee, state);
    }
    if (static_cast<std::int32_t>(ee.read32(kStreamEntry)) != -1) {
        if (state == kFadeOut) fe.require_game("boot image screen").fe_stream_stop_all(1);
        if (state == kRelease) fe.require_game("boot image screen").fe_stream_stop_all(0);
    }
    fe.draw_queue_add(ee.read32(ee.read32(kPacketWord)), kDrawPackets, 1, kDrawPriorityNormal);
    fe.draw_queue_add(ee.read32(ee.read32(kHandleWord) + 4), kDrawPackets, 1, kDrawPriorityNormal);
    fe.draw_queue_add(ee.read32(kSpriteWord), kDrawSprite, 1, kDrawPriorityNormal);
}

void release(const FrontEnd& fe) {
    BootImage& boot = *fe.boot;
    EeView ee = fe.ee;
    if (const std::uint32_t sprite = ee.read32(kSpriteWord); sprite != 0) {
        fe.draw_queue_remove(sprite);
        boot.heap.free(sprite);
    }
    bank_handle_free(boot, ee.read32(kHandleWord));
    if (const std::uint32_t packet = ee.read32(kPacketWord); packet != 0) {
        fe.draw_queue_remove(ee.read32(packet + kPacketStart));
        boot.heap.free(packet);
    }
    ee.write32(kSpriteWord, 0);
    ee.write32(kHandleWord, 0);
    ee.write32(kPacketWord, 0);
    set_state(ee, kBuild);
}

}  // namespace

void FrontEnd::sprite_centre_from_size(std::uint32_t sprite) const {
    ee.write16(sprite + 28, (ee.read16(sprite + 8) * 8u) & 0xFFF0u);
    ee.write16(sprite + 30, (ee.read16(sprite + 10) * 8u) & 0xFFF0u);
}

bool FrontEnd::boot_image_screen(std::int32_t n) const {
    const auto second = static_cast<std::int32_t>(ee.read32(kEeSecondFrames));
    switch (state_of(ee)) {
        case kBuild:
            build(*this, n);
            return false;
        case kFadeIn:
            if (ee.read16(kFade1Frames) == 0 && ee.read_float(kFade1Level) == 0.0f) set_state(ee, kHold);
            break;
        case kHold: {
            bool ends = false;
            if (ee.read32(kWaitForCross) != 0) {
                ends = (ee.read16(kPadPressed) & pad_button::kCross) != 0;
            } else {
                const auto left = static_cast<std::int32_t>(ee.read32(kHoldCounter) - 1u);
                ee.write32(kHoldCounter, static_cast<std::uint32_t>(left));
                ends = left < 0;
            }
            if (ends) {
                fade_to_black(static_cast<std::uint16_t>(second), 1);
                set_state(ee, kFadeOut);
            }
            break;
        }
        case kFadeOut:
            // A level that is not a number counts as not 0.
            if (ee.read16(kFade1Frames) == 0 && !(ee.read_float(kFade1Level) == 0.0f)) set_state(ee, kWait);
            break;
        case kWait: {
            const std::uint32_t wait = ee.read32(kAfterFadeWait);
            const auto d = static_cast<std::int32_t>(wait);
            ee.write32(kAfterFadeWait, wait - 1u);
            if (d < 0) set_state(ee, kRelease);
            return false;
        }
        case kRelease:
            release(*this);
            return true;
        default:
            return false;
    }
    frame_tail(*this);
    return false;
}

}  // namespace mr
