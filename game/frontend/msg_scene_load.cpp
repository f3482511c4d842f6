// Loading a message scene into a new MsgWorkArea: the script, the message objects' banks, the
// text field, the 3D scene object, the list widget, the GS packets and the defaults of every entry.
#include "game/frontend/file_members.hpp"
#include "game/frontend/msg_scene.hpp"

#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_script.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/machine/ee_format.hpp"
#include "game/machine/game_file.hpp"

#include <algorithm>
#include <array>

namespace mr {

namespace {

// Passed with the heap allocations made directly in this file, apart from the list widget's, which
// passes 216.
constexpr std::uint8_t kSceneTag = 192;
// Read limit for the strings taken from EE memory: templates, the directory and the layout file's
// name.
constexpr std::uint32_t kStringMax = 256;
constexpr std::uint32_t kNumberMax = 31;  // the conversion's own 32-byte buffer

// File-name templates of the boot executable's data, by scene kind 0..5. Kind 2 has a template A
// (the first campaign cycle, and missions without a later-cycle variant) and a template B.
constexpr std::array<std::uint32_t, 6> kScriptTemplate = {0x3A1400, 0x3A1418, 0x3A1448, 0x3A1460, 0x3A1478,
                                                          0x3A1490};
constexpr std::uint32_t kBriefingScriptB = 0x3A1430;
constexpr std::array<std::uint32_t, 6> kTextTemplate = {0x3A1630, 0x3A1648, 0x3A1678, 0x3A1690, 0x3A16A8,
                                                        0x3A16C0};
constexpr std::uint32_t kBriefingTextB = 0x3A1660;
constexpr std::uint32_t kRadioBank = 0x3A14A8;
constexpr std::uint32_t kSituationBank = 0x3A14C0;
constexpr std::uint32_t kBriefingBankA = kMsgBriefingBankA;
constexpr std::uint32_t kBriefingBankB = 0x3A14D8;
constexpr std::uint32_t kOtherBank = 0x3A1538;
constexpr std::uint32_t kRadioFacesA = 0x3A1550;
constexpr std::uint32_t kBriefingSecondA = 0x3A1598;
constexpr std::uint32_t kBriefingSecondB = 0x3A1580;
constexpr std::uint32_t kRadioPanelParts = 0x3A15C8;
constexpr std::uint32_t kSceneThirdBank = 0x3A15E0;
constexpr std::uint32_t kRadioFacesB = 0x3A15F8;
constexpr std::uint32_t kFaceLayoutName = 0x3A1610;  // EE string: the layout file's name as it is

// Indexed by the situation number itself, so number 1 reads 0x34263A and number 12 reads 0x342650;
// the halfword at the base address is not used.
constexpr std::uint32_t kSituationNumbers = 0x342638;  // s16 per situation number 1..12

// The preset squad: pilots 0, 1, 2 in sortie slots 0, 1, 2, all present, current slot 0.
constexpr std::uint32_t kPresetSlot2Pilot = 0x316CDD;
constexpr std::uint32_t kPresetSlot2Present = 0x313611;
constexpr std::uint32_t kPresetSlot1Pilot = 0x316CDC;
constexpr std::uint32_t kPresetSlot1Present = 0x31360E;

// The 3D scene object: 216 bytes, two PacketBuffers at +0 and +4, colour and flag bytes.
constexpr std::uint32_t kSceneObjectSize = 216;
constexpr std::uint32_t kSceneObjectPackets[2] = {336, 368};

constexpr std::uint32_t kStatePacketSize = 144;
constexpr std::uint32_t kScissorPacketSize = 64;
constexpr std::uint32_t kMenuListsInArray = 147;  // u8 of a MenuList

// Halfword count at +0, halfword flag at +2 and the address of the row block at +4; the rest stays
// zero.
constexpr std::uint32_t kLayoutTableSize = 16;
constexpr std::uint32_t kLayoutHeadBytes = 4;  // the layout file's count and flag, before its rows
constexpr std::uint32_t kLayoutRowSize = 20;

// The number of sets must cover every index banks() passes to object(): up to 2 for situation and
// briefing, 1 for tips, 0 for the others. The radio scene's face sets are a separate block and are
// not counted here.
std::uint32_t object_bytes(std::uint32_t kind) {
    switch (kind) {
        case msgkind::kSituation:
        case msgkind::kBriefing:
            return 3 * kSpriteSetSize;
        case msgkind::kTips:
            return 2 * kSpriteSetSize;
        default:
            return kSpriteSetSize;
    }
}

std::int16_t object_count(std::uint32_t kind) {
    // Derived from the byte size so that the stored count and the allocation cannot disagree; a
    // briefing gives 3.
    return static_cast<std::int16_t>(object_bytes(kind) / kSpriteSetSize);
}

// One "%<digits>d" conversion: leading zeros are the zero flag, the rest the width. A width past
// 64 gives the same first 31 characters as 64 does, so it is held there before formatting.
std::string format_number(std::string_view digits, std::uint32_t number) {
    std::size_t i = 0;
    std::string format = "%";
    // All leading zeros collapse into one flag: "003" becomes "%03d" and prints 7 as 007, while
    // "00" becomes "%0d", with no width, and prints 7.
    if (!digits.empty() && digits[0] == '0') {
        format += '0';
        while (i < digits.size() && digits[i] == '0') ++i;
    }
    std::uint32_t width = 0;
    // The clamp is applied after every digit, so a long run of digits cannot overflow: 999 goes 9,
    // 64, 64.
    for (; i < digits.size(); ++i) width = std::min<std::uint32_t>(width * 10 + (digits[i] - '0'), 64);
    if (width != 0) format += std::to_string(width);
    format += 'd';
    return format_ee_integer(format, number, kNumberMax);
}

// The template expanded with the directory for "%s" and the number for "%<digits>d"; any other
// symbol after '%' (or the template's end) keeps the '%' and what followed it as text.
std::string expand_name(std::string_view templ, const std::string& directory, std::uint32_t number) {
    // With directory "d/" and number 7, "%stip/tips_%03da.tib" becomes "d/tip/tips_007a.tib".
    // Digits before an 's' are accepted and ignored.
    std::string out;
    for (std::size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] != '%') {
            out += templ[i];
            continue;
        }
        std::size_t j = i + 1;
        while (j < templ.size() && templ[j] >= '0' && templ[j] <= '9') ++j;
        const std::string_view digits = templ.substr(i + 1, j - i - 1);
        if (j < templ.size() && templ[j] == 's') {
            out += directory;
        } else if (j < templ.size() && templ[j] == 'd') {
            out += format_number(digits, number);
        } else {
            // "%%" therefore stays two characters, unlike in printf, and a template ending in
            // "%03" keeps those three characters.
            out += '%';
            out += digits;
            if (j < templ.size()) out += templ[j];
        }
        // Leaves i on the conversion letter, which the loop's own increment then steps over.
        i = j;
        // Just an early exit. Plain characters bypass this test, so the cut after the loop is what
        // keeps the limit.
        if (out.size() >= kMsgFileNameMax) break;
    }
    // A name of 64 characters or more is cut to 63, leaving room for the terminating NUL; one of
    // 63 is left whole.
    if (out.size() >= kMsgFileNameMax) out.resize(kMsgFileNameMax - 1);
    return out;
}

// Carries what the steps of one load have in common. area, number and cycle_a must be final before
// the steps run, since the file names and every write into the work area depend on them. The steps
// are also ordered among themselves: objects() allocates the sets that banks() and face_layout()
// fill.
struct Loader {
    BootImage& boot;
    std::uint32_t area;
    std::uint32_t kind;
    std::uint32_t number;
    std::string directory;
    // Consulted for briefing scenes alone; the other kinds have one set of templates.
    bool cycle_a = true;

    std::string name(std::uint32_t templ) const { return format_ee_file_name(boot, templ, directory, number); }
    // The base address is read from the work area on each call, so objects() must have stored it
    // first; face_set has the same need for its global word.
    std::uint32_t object(std::uint32_t n) const { return boot.read32(area + msgwa::kObjects) + kSpriteSetSize * n; }
    std::uint32_t face_set(std::uint32_t n) const { return boot.read32(msgee::kFacePanelSets) + kSpriteSetSize * n; }

    std::string script_name() const {
        if (kind == msgkind::kBriefing && !cycle_a) return name(kBriefingScriptB);
        // The range test turns a kind past 5 into an empty name instead of an index past the
        // table.
        return kind < kScriptTemplate.size() ? name(kScriptTemplate[kind]) : std::string();
    }
    std::string text_name() const {
        if (kind == msgkind::kBriefing && !cycle_a) return name(kBriefingTextB);
        // The kind is not range-tested here. This relies on msg_scene_load loading the script
        // first, which stops a kind past 5.
        return name(kTextTemplate[kind]);
    }
    std::string first_bank_name() const {
        switch (kind) {
            case msgkind::kRadio:
                return name(kRadioBank);
            case msgkind::kSituation:
                return name(kSituationBank);
            case msgkind::kBriefing:
                return name(cycle_a ? kBriefingBankA : kBriefingBankB);
            case msgkind::kTips:
                // No number conversion in this name: every tips scene takes the same first bank,
                // and the numbered file goes into object 1. The HUD script bank below is shared
                // between numbers in the same way.
                return expand_name("%stip/tips_000x.tib", directory, number);
            case msgkind::kHudScript:
                return expand_name("%sigm/spt_000a.tib", directory, number);
            case msgkind::kOther:
                return name(kOtherBank);
            default:
                return {};
        }
    }

    void objects() {
        // The three face sets hang on a global EE word, not on the work area, so loading another
        // radio scene replaces the address. Set 0 takes the panel parts, set 1 faces A and set 2
        // faces B.
        if (kind == msgkind::kRadio) boot.write32(msgee::kFacePanelSets, boot.alloc_zeroed(3 * kSpriteSetSize, 16, kSceneTag));
        boot.write32(area + msgwa::kObjects, boot.alloc_zeroed(object_bytes(kind), 16, kSceneTag));
        boot.write16(area + msgwa::kObjectCount, static_cast<std::uint16_t>(object_count(kind)));
    }

    // Fills the sets made by objects(), one bank file per set. Face set 2 is left to
    // face_layout(), which needs that file's bank count as well.
    void banks() {
        const std::string first = first_bank_name();
        if (!first.empty()) sprite_set_from_file(boot, object(0), first);
        switch (kind) {
            case msgkind::kRadio:
                sprite_set_from_file(boot, face_set(1), name(kRadioFacesA));
                break;
            case msgkind::kSituation:
                sprite_set_from_file(boot, object(1), expand_name("%sbrf/stuat_%03db.tib", directory, number));
                break;
            case msgkind::kBriefing:
                sprite_set_from_file(boot, object(1), name(cycle_a ? kBriefingSecondA : kBriefingSecondB));
                break;
            case msgkind::kTips:
                sprite_set_from_file(boot, object(1), expand_name("%stip/tips_%03da.tib", directory, number));
                break;
            default:
                break;
        }
        if (kind == msgkind::kRadio) {
            sprite_set_from_file(boot, face_set(0), name(kRadioPanelParts));
        } else if (kind == msgkind::kSituation || kind == msgkind::kBriefing) {
            sprite_set_from_file(boot, object(2), name(kSceneThirdBank));
        }
    }

    // Faces B and the face layout table: the layout file's count and flag, and as many of its
    // 20-byte rows as the faces B file has banks. The rows copied must lie inside the layout file
    // (its GameFileError otherwise), and the table counts no more rows than were copied: the
    // message player places a sprite by every row the table counts and stores a row's cycling
    // amount back into it, so a larger count would have it read and write past the row block (as
    // a menu set's layout table counts no more rows than its room).
    void face_layout() {
        // The chain is kept in a variable because its bank count decides how many layout rows are
        // copied.
        const std::uint32_t faces_b = file_as_bank_chain(boot, boot.load_asset(name(kRadioFacesB)));
        sprite_set_from_chain(boot, face_set(2), faces_b);
        const auto n = static_cast<std::uint32_t>(bank_chain_count(boot, faces_b));
        const std::uint32_t file = boot.load_asset(boot.read_string(kFaceLayoutName, kStringMax));
        // Checked before the table and rows are allocated or read. Twelve banks need 4 + 12 * 20 =
        // 244 bytes of file; the 64-bit sum cannot wrap for a large bank count.
        GameFile(boot, file).span(0, kLayoutHeadBytes + std::uint64_t{n} * kLayoutRowSize, "face layout rows");
        const std::uint32_t table = boot.alloc_zeroed(kLayoutTableSize, 16, kSceneTag);
        const auto count = static_cast<std::int16_t>(boot.read16(file + 0));
        // A file counting 30 rows against 12 banks is stored as 12. One counting 5 stays 5,
        // although 12 rows are copied.
        boot.write16(table + 0, static_cast<std::uint16_t>(std::min<std::int64_t>(count, n)));
        boot.write16(table + 2, boot.read16(file + 2));
        const std::uint32_t rows = boot.alloc_zeroed(n * kLayoutRowSize, 16, kSceneTag);
        for (std::uint32_t i = 0; i < n * kLayoutRowSize; ++i)
            boot.write8(rows + i, boot.read8(file + kLayoutHeadBytes + i));
        boot.write32(table + 4, rows);
        // The table is published once its count, flag and row address are in place.
        boot.write32(msgee::kFaceLayout, table);
        // The head and rows now live in blocks of their own, so the file is no longer needed.
        boot.heap.free(file);
    }

    void text_field() {
        const std::uint32_t text = boot.alloc_zeroed(kTextFieldSize, 16, kSceneTag);
        boot.write32(area + msgwa::kText, text);
        const std::uint32_t file = boot.load_asset(text_name());
        text_field_build(boot, text, 22, file, 200, 200, 200, false);
        // The file's block goes back to the heap once the field is built; an address into it kept
        // past this point would dangle.
        boot.heap.free(file);
    }

    void scene_object() {
        // Bytes not written below rely on the zeroed allocation. The object's address goes into
        // the work area last, when both packet buffers exist.
        const std::uint32_t o = boot.alloc_zeroed(kSceneObjectSize, 16, kSceneTag);
        boot.write8(o + 208, 255);
        boot.write8(o + 209, 255);
        boot.write8(o + 210, 255);
        boot.write8(o + 211, 64);
        boot.write8(o + 212, 0);
        boot.write8(o + 213, 1);
        boot.write32(o + 0, packet_alloc(boot, kSceneObjectPackets[0]));
        boot.write32(o + 4, packet_alloc(boot, kSceneObjectPackets[1]));
        boot.write32(area + msgwa::kSceneObject, o);
    }

    void menu() {
        const std::uint32_t list = boot.alloc(kMenuListSize, 16, 216);
        // Written before and after menu_list_init so that the byte is 1 while the init runs and
        // also afterwards, whatever the init stores there.
        boot.write8(list + kMenuListsInArray, 1);
        menu_list_init(boot, list);
        boot.write8(list + kMenuListsInArray, 1);
        boot.write32(area + msgwa::kMenu, list);
    }

    // Allocates three GS packets and fills two of them, the state packet and the scissor reset.
    // The remaining scissor packet is only allocated here. Register pairs start 32 bytes into a
    // packet and take 16 bytes each.
    void packets() {
        boot.write32(area + msgwa::kScissorPacket, boot.alloc(kScissorPacketSize, 16, kSceneTag));
        const std::uint32_t state = boot.alloc(kStatePacketSize, 16, kSceneTag);
        boot.write32(area + msgwa::kStatePacket, state);
        const std::uint32_t reset = boot.alloc(kScissorPacketSize, 16, kSceneTag);
        boot.write32(area + msgwa::kScissorResetPacket, reset);

        // Sign-extends the 32-bit EE word to 64 bits, so that the shifts below work on a full
        // register value.
        const auto wide = [&](std::uint32_t address) {
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(boot.read32(address))));
        };
        // GS scissor bounds are inclusive, hence the - 1; the left and top bounds stay 0. A 640 by
        // 448 screen gives 639 in the field at bit 16 and 447 in the one at bit 48. The size is
        // read at load time, so a later change of it does not reach this packet.
        put_ad_pair(boot, reset + 32, gsreg::kScissor1, (wide(kScreenWidth) - 1) << 16 | (wide(kScreenLines) - 1) << 48);
        packet_seal(boot, reset, reset + 48, 1);

        // Register values by the GS bit layout: ZBUF has its mask bit 32 set, so depth is not
        // written. TEST passes pixels with alpha above 0 and lets every depth through. ALPHA 0x44
        // is the usual blend, (source - destination) * source alpha + destination. Zero in TEX1
        // and CLAMP means nearest filtering and repeating coordinates.
        const std::array<std::pair<std::uint64_t, std::uint64_t>, 6> pairs = {{
            {gsreg::kZBuf1, wide(kZBufferFormat) << 24 | 0x10000008Cull},
            {gsreg::kTex1_1, 0},
            {gsreg::kFba1, 0},
            {gsreg::kClamp1, 0},
            {gsreg::kTest1, 0x3000D},
            {gsreg::kAlpha1, 0x44},
        }};
        // The sixth pair starts at 112 and ends at 128, the end address given to packet_seal.
        // Another pair would need a new end address and a larger kStatePacketSize.
        for (std::size_t i = 0; i < pairs.size(); ++i) put_ad_pair(boot, state + 32 + 16 * static_cast<std::uint32_t>(i), pairs[i].first, pairs[i].second);
        packet_seal(boot, state, state + 128, 1);
    }

    // Must run before the final msg_scene_read_headers, which overwrites only what a script's
    // prefixes give validly; run afterwards it would erase the script's settings.
    void entry_defaults() {
        for (std::uint32_t n = 0; n < msgwa::kEntries; ++n) {
            boot.write16(area + msgwa::kPriority + 2 * n, static_cast<std::uint16_t>(msgwa::kDefaultPriority));
            boot.write16(area + msgwa::kEntryKind + 2 * n, static_cast<std::uint16_t>(msgwa::kDefaultEntryKind));
            boot.write8(area + msgwa::kEntryOptions + n, msgwa::kDefaultEntryOption);
            // Each entry has three halfword flags, so its row is 6 bytes: flag 1 of entry 2 lies
            // at offset 14.
            for (std::uint32_t j = 0; j < 3; ++j)
                boot.write16(area + msgwa::kEntryFlags + 6 * n + 2 * j, static_cast<std::uint16_t>(msgwa::kDefaultEntryFlags[j]));
        }
        boot.write8(area + msgwa::kClockRequest, 0);
    }
};

}  // namespace

bool mission_without_cycle_variant(std::uint32_t number) {
    return !((number >= 1 && number <= 6) || (number >= 21 && number <= 27));
}

std::string format_ee_file_name(const BootImage& boot, std::uint32_t templ, const std::string& directory,
                                 std::uint32_t number) {
    return expand_name(boot.read_string(templ, kStringMax), directory, number);
}

void sprite_set_from_file(BootImage& boot, std::uint32_t set, const std::string& name) {
    sprite_set_from_chain(boot, set, file_as_bank_chain(boot, boot.load_asset(name)));
}

void msg_marker_setup(BootImage& boot) {
    // The guard is in EE memory and outlasts a scene, so later loads reuse the set and the list.
    if (boot.read8(msgee::kMarkerBuilt) == 1) return;
    const std::uint32_t set = boot.alloc(kSpriteSetSize, 16, kSceneTag);
    boot.write32(msgee::kMarkerSet, set);
    sprite_set_from_chain(boot, set, boot.read32(msgee::kMarkerChain));
    boot.write32(msgee::kMarkerList, menu_lists_alloc(boot, 1));
    // Set after the allocations, so a build that throws is not recorded as done and the next load
    // tries again.
    boot.write8(msgee::kMarkerBuilt, 1);
    boot.write16(msgee::kMarkerDirection, 0);
    boot.write16(msgee::kMarkerPulse, 0);
}

void msg_scene_reset_step(BootImage& boot, std::uint32_t area) {
    msg_reset_step_words(boot.ee(), area);
    boot.write8(area + msgwa::kClockRequest, 0);
}

// Needs the script address in the work area. Values that fail their range tests are skipped,
// leaving whatever the tables held before, which is why the caller writes the defaults first.
void msg_scene_read_headers(BootImage& boot, std::uint32_t area) {
    const std::uint32_t script = boot.read32(area + msgwa::kScript);
    // Without a count header the stored count is kept; in a new area that is 0 and no entry is
    // read.
    if (boot.read32(script) == msgop::kEntryCount)
        boot.write16(area + msgwa::kEntryCount, boot.read32(script + 4) & 0xFFFF);
    // The count is a signed halfword: 0xFFFF becomes -1 and the loop does not run.
    const auto count = static_cast<std::int16_t>(boot.read16(area + msgwa::kEntryCount));
    // The entry tables hold 128 entries: a header that counts more fills only those, so that no
    // table write leaves the work area.
    const auto filled = std::min<std::int32_t>(count, static_cast<std::int32_t>(msgwa::kEntries));
    for (std::int32_t n = 0; n < filled; ++n) {
        const auto e = static_cast<std::uint32_t>(n);
        // Eight bytes in is where the prefixes behind a wait mode pair begin, so this walk counts
        // on each entry starting with that pair.
        std::uint32_t p = script + (boot.read32(script + 8 + 4 * e) & ~3u) + 8;
        if (boot.read32(p) == msgop::kEntryKind) {
            const std::uint32_t k = boot.read32(p + 4);
            const std::uint32_t f = boot.read32(p + 8);
            // Kind and option are judged separately, so one can be taken and the other refused.
            // The compares are unsigned, which also refuses negative words. p moves on by the full
            // prefix either way.
            if (k >= 1 && k <= 3) boot.write16(area + msgwa::kEntryKind + 2 * e, k);
            if (f <= 1) boot.write8(area + msgwa::kEntryOptions + e, f);
            p += 12;
        }
        if (boot.read32(p) == msgop::kEntryFlags) {
            for (std::uint32_t j = 0; j < 3; ++j) {
                const std::uint32_t v = boot.read32(p + 4 + 4 * j);
                if (v <= 1) boot.write16(area + msgwa::kEntryFlags + 6 * e + 2 * j, v);
            }
            p += 16;
        }
        // The clock prefix has no load-time effect; it is passed over to reach the priority and
        // acts when run meets it.
        if (boot.read32(p) == msgop::kMissionClock) p += 12;
        // The priority is taken as its low halfword without a range test. As the last prefix it
        // needs no advance of p.
        if (boot.read32(p) == msgop::kPriority) boot.write16(area + msgwa::kPriority + 2 * e, boot.read32(p + 4) & 0xFFFF);
    }
}

std::uint32_t msg_scene_load(BootImage& boot, std::uint32_t kind, std::uint32_t number, std::uint8_t preset_squad) {
    // area starts as 0 because the number and cycle must be settled first; it is filled in right
    // after the allocation.
    Loader l{boot, 0, kind, number, boot.read_string(kMsgSceneDirectory, kStringMax)};
    if (kind == msgkind::kSituation) {
        // Situation numbers 1 to 12 are translated through the table and the result is what the
        // file names use. Anything else, such as 0 or 13, becomes 1 directly, without a table
        // read.
        l.number = number >= 1 && number <= 12
                       ? static_cast<std::uint32_t>(static_cast<std::int16_t>(boot.read16(kSituationNumbers + 2 * number)))
                       : 1;
    }
    // With a round number other than 0, briefing 3 takes the B files while briefing 10 stays with
    // A.
    l.cycle_a = boot.read8(kEeRoundNumber) == 0 || mission_without_cycle_variant(l.number);

    const std::uint32_t area = boot.alloc_zeroed(msgwa::kSize, 16, kSceneTag);
    l.area = area;
    // A byte write into the low end of the little-endian flag word; the other three bytes are zero
    // from the allocation. op_focus later tests the preset squad bit in the whole word.
    boot.write8(area + msgwa::kFlags, preset_squad);
    // These bytes are global sortie state outside the work area; they stay as written after the
    // load, and nothing here restores the earlier squad.
    if (preset_squad != 0) {
        boot.write8(kPresetSlot2Pilot, 2);
        boot.write8(kPresetSlot2Present, 1);
        boot.write8(kPresetSlot1Pilot, 1);
        boot.write8(msgee::kSortiePresent, 1);
        boot.write8(kPresetSlot1Present, 1);
        boot.write16(msgee::kCurrentSlot, 0);
        boot.write8(msgee::kSortiePilot, 0);
    }
    boot.write8(area + msgwa::kKind, kind);
    boot.write32(area + msgwa::kScript, boot.load_asset(l.script_name()));
    // A kind past 5 has no script name, and the load above has already refused it.
    l.objects();
    l.banks();
    // Runs after banks() and fills the one face set still empty.
    if (kind == msgkind::kRadio) l.face_layout();
    l.text_field();
    l.scene_object();
    l.menu();
    msg_marker_setup(boot);
    l.packets();

    // A tips scene skips this first header pass but still gets its headers from the pass at the
    // end.
    if (kind == msgkind::kTips) {
        boot.write8(msgee::kTipsOpen, 1);
    } else {
        msg_scene_reset_step(boot, area);
        msg_scene_read_headers(boot, area);
        boot.write16(area + msgwa::kStep, 0);
    }
    for (std::uint32_t n = 0; n < msgwa::kEntries; ++n) boot.write16(area + msgwa::kPriority + 2 * n, 0);
    msg_scene_reset_step(boot, area);
    boot.write16(area + msgwa::kStep, 0);
    boot.write16(area + msgwa::kCurrent, static_cast<std::uint16_t>(msgwa::kNoEntry));
    // Clears the opened bit alone, leaving the other flag bits as they are.
    boot.write32(area + msgwa::kFlags, boot.read32(area + msgwa::kFlags) & ~msgflag::kOpened);
    l.entry_defaults();
    // The pass whose results last: it puts the script's own values over the defaults just written.
    // The area is returned with no current entry and step 0.
    msg_scene_read_headers(boot, area);
    return area;
}

}  // namespace mr
