// The deployment screen's assets: the deployment file and the layout and text file from the
// archive, 18 sprite sets with their sprite-to-bank maps and layout tables, the menu lists, text
// fields, GS state packets, the radio window with its map window, the stage's message scene, the
// command window objects and the mission target text; and their release in a fixed order.
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/file_members.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace mr {

namespace {

namespace rw = radio_window_field;

namespace de = deploy_ee;

// Passed as the limit both times a file name is read out of EE memory, for the deployment file and
// for the layout file.
constexpr std::uint32_t kAssetsDeploymentNameLimit = 256;
// Heap tags: 222 marks the blocks that stay until the release, 223 the short-lived sprite-to-bank
// maps, and 192 both the map and the sprite set of the command window.
constexpr std::uint8_t kAssetsTag = 222;
constexpr std::uint8_t kAssetsSpriteMapTag = 223;
constexpr std::uint8_t kAssetsCommandTag = 192;
// These counts size the tables and the heap blocks and also bound the build and release loops, so
// a set added to a table needs its count raised with it.
constexpr std::uint32_t kAssetsDeploymentSetCount = 12, kAssetsMenuSetCount = 6;

// The 12 deployment sets: the file entry of each set's bank chain and its kind.
constexpr std::array<std::pair<std::uint32_t, std::int32_t>, kAssetsDeploymentSetCount>
    kAssetsDeploymentSets = {{
        {18, 120},
        {20, 200},
        {0, 100},
        {21, -1},
        {22, -1},
        {23, -1},
        {12, 110},
        {13, 101},
        {14, 102},
        {15, 102},
        {16, 102},
        {17, 102},
    }};
// The 6 menu sets (kind j): the deployment file's entry of the chain, the layout file's entry of
// the layout.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, kAssetsMenuSetCount> kAssetsMenuSets = {{
    {6, 7},
    {2, 3},
    {3, 4},
    {1, 2},
    {10, 10},
    {5, 6},
}};
// Entries of the layout and text file: the menu field, the TEAM SETUP field, the dialog field.
constexpr std::uint32_t kAssetsMenuTextEntry = 0, kAssetsTeamTextEntry = 12, kAssetsDialogTextEntry = 1;
// One font for the three text fields built here; they differ in text and colour.
constexpr std::uint8_t kAssetsDeploymentFont = 22;

// A run of a sprite-to-bank map: sprites first..last use bank + (i - first) (ramp) or bank.
struct AssetsMapRun {
    // Compared with the kind asked for, except that kind 102 is looked up as 101 and so has no
    // runs of its own.
    std::int32_t kind;
    // Both ends are inclusive, and bank is the value for sprite first.
    std::uint32_t first, last, bank;
    // With ramp, {5, 59, 62, 25} maps sprites 59, 60, 61, 62 to banks 25, 26, 27, 28; without it,
    // {0, 69, 78, 55} maps all ten sprites to bank 55.
    bool ramp;
};
// Sprites that no run covers keep the bank of their own number, and kinds without runs, such as 1,
// 2, 3 and -1, use that plain mapping throughout. For kinds 0, 4, 5, 100, 101 and 120 the last run
// ends one below the sprite count of assets_mapped_sprite_count, so the two must change together.
constexpr AssetsMapRun kAssetsMapRuns[] = {
    {0, 69, 78, 55, false},   {0, 79, 81, 56, false},   {0, 82, 91, 53, false},   {0, 92, 99, 36, false},
    {0, 100, 120, 60, false}, {0, 121, 121, 58, false}, {0, 122, 122, 59, false}, {4, 35, 44, 8, false},
    {4, 45, 64, 18, false},   {4, 65, 84, 16, false},   {4, 85, 174, 17, false},  {4, 175, 175, 24, false},
    {4, 176, 176, 25, false}, {5, 59, 62, 25, true},    {100, 43, 44, 42, false}, {100, 45, 53, 21, true},
    {100, 54, 65, 30, true},  {100, 66, 74, 21, true},  {100, 75, 83, 0, true},   {101, 12, 17, 0, true},
    {101, 18, 18, 0, false},  {101, 19, 23, 1, true},   {101, 24, 29, 6, true},   {101, 30, 35, 6, true},
    {110, 37, 73, 0, true},   {120, 93, 136, 44, true}, {200, 97, 193, 0, true},
};

// The sprite count of a kind over a chain of `count` banks.
std::uint32_t assets_mapped_sprite_count(std::int32_t kind, std::int32_t count) {
    // Kinds with a fixed layout have a fixed sprite count whatever the chain's length; the default
    // gives one sprite per bank, and none for a negative count.
    switch (kind) {
        case 0:
            return 123;
        case 4:
            return 177;
        case 5:
            return 63;
        case 100:
            return 84;
        case 101:
        case 102:
            return 36;
        case 110:
            // Two sprites per bank, cut to 16 bits. A chain of 37 banks gives 74 sprites: 0..36
            // use banks 0..36 directly and the run 37..73 maps back onto the same 37 banks.
            return static_cast<std::uint16_t>(2 * count);
        case 120:
            return 137;
        case 200:
            // 97 sprites with their own bank number, 97 more on the same banks 0..96 through the
            // run, and 180 that build_mapped_sprite_set fills in cycles of ten: 97 + 97 + 180 =
            // 374.
            return 374;
        default:
            return static_cast<std::uint32_t>(count < 0 ? 0 : count);
    }
}

// Sets the write pointer of the holder 32 bytes on, appends the pairs and seals the packet.
void assets_fill_state_packet(BootImage& b, std::uint32_t holder,
                              std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> pairs) {
    // This has to precede the first packet_add_reg, because the pairs go in at the write pointer.
    // The caller chooses the packet size to suit: at 16 bytes for a register and its value, the
    // six pairs of the command packet end at 32 + 96 = 128 of its 144 bytes.
    b.write32(holder + kPacketWrite, b.read32(holder + kPacketWrite) + 32);
    // The registers are appended in the order of the caller's list, and the packet is sealed once,
    // after the last of them.
    for (const auto& [reg, value] : pairs) packet_add_reg(b, holder, reg, value);
    packet_buffer_seal(b, holder, 1);
}

// A GS SCISSOR value holds x0, x1, y0 and y1 in 16-bit steps from the low end, all inclusive:
// 0x00B2 = 178, 0x0267 = 615, 0x0041 = 65, 0x018A = 394.
constexpr std::uint64_t kAssetsClipScissor = 0x018A0041026700B2ull;   // x 178..615, y 65..394
// Slightly wider than the clip rectangle, by 3 pixels on the left, 2 on the right and 1 at the
// bottom; it goes into the radio window's own state packet instead of a separate one.
constexpr std::uint64_t kAssetsRadioScissor = 0x018B0041026900AFull;  // x 175..617, y 65..395
// As a GS ALPHA value this selects (source - destination) * source alpha + destination, the usual
// blend by source alpha.
constexpr std::uint64_t kAssetsAlphaBlended = 0x44;

// The map window's height.
constexpr float kAssetsMapWindowHeight = 330.0f;
// The word at this offset is the address of a texture bank, from which the picture's size is read.
constexpr std::uint32_t kAssetsPictureChain = 0x108C;  // in the terrain map header

// Releases the PacketBuffer in the word: off the draw queue, freed, the word 0.
void assets_release_packet_word(const FrontEnd& fe, std::uint32_t word) {
    // A word of 0 means there is no packet, and the word is zeroed after the release, so a
    // repeated call does nothing.
    const std::uint32_t holder = fe.ee.read32(word);
    if (holder == 0) return;
    fe.packet_buffer_release(holder);
    fe.ee.write32(word, 0);
}

// For plain heap blocks that need no removal from the draw queue. Whatever the block itself owns
// has to be released first, since its address is gone afterwards.
void assets_free_ee_word(const FrontEnd& fe, std::uint32_t word) {
    fe.boot->heap.free(fe.ee.read32(word));
    fe.ee.write32(word, 0);
}

// The grid's first word is its packet and the word at +32 a second heap block; both addresses are
// read from the grid, so the grid goes last. The caller's word is left as it is: the radio window
// is freed soon after, while the deployment release zeroes its word itself.
void assets_release_cell_grid(const FrontEnd& fe, std::uint32_t grid) {
    if (grid == 0) return;
    fe.packet_buffer_release(fe.ee.read32(grid));
    fe.boot->heap.free(fe.ee.read32(grid + 32));
    fe.boot->heap.free(grid);
}

}  // namespace

// Builds a byte map from sprite to bank in a temporary block, starting with sprite i on bank i and
// then overlaying the runs of the kind, and initialises the set from it. The caller must have
// written the set's chain word first, and count is the number of banks in that chain.
void FrontEnd::build_mapped_sprite_set(std::int32_t kind, std::int32_t count, std::uint32_t set,
                                       std::int32_t mode) const {
    (void)mode;  // every caller builds the sets without per-frame palette packets
    BootImage& b = *boot;
    // An empty chain gives no sprites for the kinds that follow the chain's length, and the loops
    // below then do nothing.
    const std::uint32_t n = assets_mapped_sprite_count(kind, count);
    const std::uint32_t map = b.alloc_top(n, 16, kAssetsSpriteMapTag);
    // Entries are one byte, so for kind 200 the values from sprite 256 on wrap around here; the
    // cycle written for sprites 194 and up replaces them.
    for (std::uint32_t i = 0; i < n; ++i) ee.write8(map + i, static_cast<std::uint8_t>(i));
    // The four deployment sets of kind 102 share the layout of kind 101.
    const std::int32_t table_kind = kind == 102 ? 101 : kind;
    // Several runs may lead to the same banks: in kind 100, sprites 45..53 and 66..74 both use
    // banks 21..29.
    for (const AssetsMapRun& run : kAssetsMapRuns) {
        if (run.kind != table_kind) continue;
        // A short chain of kind 110 has fewer sprites than the run: only the map's own entries.
        for (std::uint32_t i = run.first; i <= run.last && i < n; ++i)
            ee.write8(map + i, static_cast<std::uint8_t>(run.ramp ? run.bank + (i - run.first) : run.bank));
    }
    // The tail repeats the last ten banks of 0..96: sprite 194 gets 87, 203 gets 96, 204 gets 87
    // again, and the last one, 373, gets 87 + 179 % 10 = 96.
    if (kind == 200)
        for (std::uint32_t i = 194; i < n; ++i)
            ee.write8(map + i, static_cast<std::uint8_t>(87 + (i - 194) % 10));
    sprite_set_init(b, set, static_cast<std::int32_t>(n), map);
    // Gives each sprite its own scale of 1 and takes it out of the global scaling, so it starts at
    // its natural size.
    for (std::uint32_t i = 0; i < n; ++i) {
        sprite_set_scale(b, set, static_cast<std::int32_t>(i), 1.0f, 1.0f);
        sprite_clear_flags(b, set, static_cast<std::int32_t>(i), spriteflag::kGlobalScale);
    }
    b.heap.free(map);
}

// Builds one sprite set of 288 sprites, nine menu lists and a state packet. The objects are shared
// with the mission HUD, so they may exist already, and a second call returns at once.
void FrontEnd::build_command_window_objects() const {
    BootImage& b = *boot;
    // Test this word and no other: the release zeroes it but leaves the list and packet words
    // holding old addresses.
    if (ee.read32(de::kCommandSet) != 0) return;
    const std::uint32_t map = b.alloc_top(288, 16, kAssetsCommandTag);
    // Values from 256 on wrap in the byte map, which does no harm because sprites 88..287 are
    // overwritten two lines below.
    for (std::uint32_t i = 0; i < 288; ++i) ee.write8(map + i, static_cast<std::uint8_t>(i));
    // Sprites 78..87 reuse banks 0..9.
    for (std::uint32_t i = 0; i < 10; ++i) ee.write8(map + 78 + i, static_cast<std::uint8_t>(i));
    // The last 200 sprites are 20 groups of ten digits, each group reading the same ten-byte
    // table: sprites 88 and 98 take entry 0, sprite 93 takes entry 5.
    for (std::uint32_t i = 0; i < 200; ++i) ee.write8(map + 88 + i, ee.read8(de::kDigitBanks + i % 10));
    const std::uint32_t set = b.alloc(kSpriteSetSize, 16, kAssetsCommandTag);
    ee.write32(de::kCommandSet, set);
    // The chain word is in place before the set is initialised, the same order
    // build_mapped_sprite_set expects of its callers.
    ee.write32(set + ui_sprites::kSetChain, ee.read32(de::kCommandChain));
    sprite_set_init(b, set, 288, map);
    for (std::int32_t i = 0; i < 288; ++i) {
        sprite_clear_flags(b, set, i, spriteflag::kGlobalScale);
        sprite_set_scale(b, set, i, 1.0f, 1.0f);
    }
    // The map served only to initialise the set; the set, the lists and the packet stay until the
    // release.
    b.heap.free(map);

    const std::uint32_t lists = menu_lists_alloc(b, 9);
    ee.write32(de::kCommandLists, lists);
    const std::uint32_t packet = packet_alloc(b, 144);
    ee.write32(de::kCommandPacket, packet);
    // The same registers as the screen's base packet plus ALPHA, which switches on blending by
    // source alpha.
    assets_fill_state_packet(b, packet,
                             {{gsreg::kZBuf1, zbuf1_masked(b)},
                              {gsreg::kTex1_1, 0},
                              {gsreg::kFba1, 0},
                              {gsreg::kClamp1, 0},
                              {gsreg::kTest1, gsreg::kAlphaTestOn},
                              {gsreg::kAlpha1, kAssetsAlphaBlended}});
    for (std::uint32_t k = 0; k < 9; ++k) {
        const std::uint32_t list = lists + kMenuListSize * k;
        // The visible count is a signed byte, and the cursor is put on the first row only in a
        // list that shows at least one.
        if (static_cast<std::int8_t>(ee.read8(list + ui_lists::kVisible)) > 0)
            ee.write8(list + ui_lists::kCursor, 0);
    }
}

// Builds the window and, in mode 0, a map window inside it sized to the stage's terrain picture.
// Other modes get the bare window. The caller owns the result and passes it to
// release_radio_window.
std::uint32_t FrontEnd::build_deployment_radio_window(std::int32_t stage, std::uint8_t mode) const {
    BootImage& b = *boot;
    const std::uint32_t w = radio_window_build(b);
    // Stored because the release looks at it again to decide whether there is a map window to
    // release.
    ee.write8(w + rw::kMode, mode);
    if (mode != 0) return w;
    const std::uint32_t m = build_map_window(0);
    ee.write32(w + rw::kMapWindow, m);

    // The map picture's size, fitted to 330 pixels high. Without a terrain header or with a
    // picture of no height the window is 0 x 0 (nothing is read at address 0, nothing divides by 0).
    std::int16_t width = 0, height = 0;
    const std::uint32_t header = ee.read32(route_ee::kMapHeaderWord);
    if (header != 0) {
        const std::uint32_t bank = ee.read32(header + kAssetsPictureChain);
        // The word at +8 of the bank is an offset from the bank's start to the image header, not
        // an address.
        const std::uint32_t image = bank + ee.read32(bank + 8);
        // Width and height are the low 12 bits of their halfwords; the upper four bits are masked
        // off.
        const std::int32_t picture_width = ee.read16(image + 8) & 0xFFF;
        const std::int32_t picture_height = ee.read16(image + 10) & 0xFFF;
        if (picture_height != 0) {
            // Keeps the division and the multiplications below under the EE's float rules, so the
            // sizes come out as on the console.
            EeFpuScope fpu;
            // One factor scales both sides, which keeps the proportions: a picture 256 wide and
            // 512 high gives s = 0.64453125 and a window of 165 x 330. The height goes through s
            // as well, so for heights that do not divide evenly rounding can affect it.
            const float s = ee_div(kAssetsMapWindowHeight, eefp::cvtsi2ss(picture_height));
            width = static_cast<std::int16_t>(f2i_sat(eefp::mulss(eefp::cvtsi2ss(picture_width), s)));
            height = static_cast<std::int16_t>(f2i_sat(eefp::mulss(s, eefp::cvtsi2ss(picture_height))));
        }
    }
    // Runs for the 0 x 0 case too, so the map window is placed whether or not there is a picture.
    map_window_place(m, width, height, 380, 230, 2, 0, 0x800A);
    stage_unit_data_load(stage);
    ee.write8(m + map_window_field::kShowAll, 1);
    // Overwrites the scissor value inside the state packet that radio_window_build made, so this
    // window is cut to the deployment screen's frame.
    ee.write64(ee.read32(w + rw::kStatePacket) + rw::kStateScissor, kAssetsRadioScissor);
    return w;
}

// Loads the two files, builds the objects from them and publishes each address in its EE word,
// where the menu code and release_deployment_assets find it. Order matters: the deployment file
// precedes the sprite sets, and all text and layout data is taken before the layout file is freed.
void FrontEnd::build_deployment_assets() const {
    // A service registered for this step replaces the whole method; nothing below runs then.
    if (auto f = premission_entry(*this, &PremissionServices::build_deployment_assets)) return (*f)(*this);
    BootImage& b = *boot;
    const std::int32_t stage = ee.read16(kEeStageNumber);
    // States 0 to 5 are kept, so the menu resumes there. Higher ones start at the top menu, among
    // them the 10 that deployment_menu leaves behind when the player sorties.
    if (ee.read8(de::kMenuState) > 5) ee.write8(de::kMenuState, 0);
    // The file is loaded only while its word is 0, which the release restores.
    if (ee.read32(de::kDeploymentFile) == 0)
        ee.write32(de::kDeploymentFile,
                   b.load_asset(b.read_string(de::kDeploymentFileName, kAssetsDeploymentNameLimit)));
    build_campaign_objects();

    const GameFile file(b, ee.read32(de::kDeploymentFile));
    // The 12 sets lie in one block, set i at kSpriteSetSize * i, so the release frees a single
    // address after releasing each set's contents.
    const std::uint32_t sets = b.alloc(kAssetsDeploymentSetCount * kSpriteSetSize, 16, kAssetsTag);
    ee.write32(de::kDeploymentSets, sets);
    for (std::uint32_t i = 0; i < kAssetsDeploymentSetCount; ++i) {
        const std::uint32_t set = sets + kSpriteSetSize * i;
        // The chain goes in first because the next call counts its banks and initialises the set
        // over it.
        ee.write32(set + ui_sprites::kSetChain, file_bank_chain(b, file, kAssetsDeploymentSets[i].first));
        build_mapped_sprite_set(kAssetsDeploymentSets[i].second,
                                bank_chain_count(b, ee.read32(set + ui_sprites::kSetChain)), set, 0);
    }
    // Mode 0 asks for the variant with the map window.
    ee.write32(de::kRadioWindow, build_deployment_radio_window(stage, 0));
    // The word is zeroed again at the end of the build, so the file is normally loaded anew by
    // each build.
    if (ee.read32(de::kLayoutFile) == 0)
        ee.write32(de::kLayoutFile,
                   b.load_asset(b.read_string(de::kLayoutFileName, kAssetsDeploymentNameLimit)));
    const GameFile layouts(b, ee.read32(de::kLayoutFile));

    // These three packets are only allocated here; the clip, unclip and base packets below are
    // also filled.
    ee.write32(de::kPanelPacket, packet_alloc(b, 528));
    ee.write32(de::kDarkPanelPacket, packet_alloc(b, 368));
    ee.write32(de::kTeamPacket, packet_alloc(b, 528));
    for (const std::uint32_t word : {de::kClipPacket, de::kUnclipPacket, de::kBasePacket})
        ee.write32(word, packet_alloc(b, 128));
    assets_fill_state_packet(b, ee.read32(de::kClipPacket), {{gsreg::kScissor1, kAssetsClipScissor}});
    // Widened to 64 bits before the shifts, since the last line number moves up by 48 bits.
    const auto width = static_cast<std::int64_t>(static_cast<std::int32_t>(ee.read32(kScreenWidth)));
    const auto lines = static_cast<std::int64_t>(static_cast<std::int32_t>(ee.read32(kScreenLines)));
    // Undoes the clip packet by opening the scissor to the whole screen. The bounds are inclusive,
    // hence the - 1: a 640 x 448 screen gives x 0..639 and y 0..447, the value 0x01BF0000027F0000.
    assets_fill_state_packet(
        b, ee.read32(de::kUnclipPacket),
        {{gsreg::kScissor1, static_cast<std::uint64_t>((width - 1) << 16 | (lines - 1) << 48)}});
    // The screen's basic drawing state; deployment_menu queues it before anything else in a frame.
    assets_fill_state_packet(b, ee.read32(de::kBasePacket),
                             {{gsreg::kZBuf1, zbuf1_masked(b)},
                              {gsreg::kTex1_1, 0},
                              {gsreg::kFba1, 0},
                              {gsreg::kClamp1, 0},
                              {gsreg::kTest1, gsreg::kAlphaTestOn}});

    const std::uint32_t menu_sets = b.alloc(kAssetsMenuSetCount * kSpriteSetSize, 16, kAssetsTag);
    ee.write32(de::kMenuSets, menu_sets);
    // The index j is the set's kind as well as its place in the block and in the row of layout
    // words, so the table's order is fixed.
    for (std::uint32_t j = 0; j < kAssetsMenuSetCount; ++j) {
        const std::uint32_t set = menu_sets + kSpriteSetSize * j;
        ee.write32(set + ui_sprites::kSetChain, file_bank_chain(b, file, kAssetsMenuSets[j].first));
        const std::int32_t n = bank_chain_count(b, ee.read32(set + ui_sprites::kSetChain));
        build_mapped_sprite_set(static_cast<std::int32_t>(j), n, set, 0);
        // Room for as many rows as the set has banks; a longer layout is cut there.
        ee.write32(de::kMenuLayouts + 4 * j, layout_table_load(file_layout(b, layouts, kAssetsMenuSets[j].second), n));
    }

    // This is the chain word of the glyph set that lies inside the system text object, filled in
    // before the object is initialised.
    ee.write32(de::kSystemGlyphChain, ee.read32(kGlyphChainWord));
    text_object_init(b, de::kSystemText, 128, 10);
    ee.write32(de::kMenuLists, menu_lists_alloc(b, 7));
    ee.write32(de::kRouteLists, menu_lists_alloc(b, 7));
    ee.write32(de::kCellGrid, cell_grid_alloc(b, 16, 15, 40, 40));
    ee.write32(de::kTeamBlock, b.alloc(1280, 16, kAssetsTag));
    // Room for two text fields in one block: the menu's at the start and TEAM SETUP's one field
    // size further on. The release must release both before freeing the block once.
    const std::uint32_t fields = b.alloc(256, 16, kAssetsTag);
    ee.write32(de::kFields, fields);
    const std::uint32_t dialog = b.alloc(128, 16, kAssetsTag);
    ee.write32(de::kDialogField, dialog);
    text_field_build(b, fields, kAssetsDeploymentFont,
                     file_text(layouts, kAssetsMenuTextEntry), 255, 255, 120, true);
    text_field_build(b, fields + kTextFieldSize, kAssetsDeploymentFont,
                     file_text(layouts, kAssetsTeamTextEntry), 200, 200, 200, true);
    text_field_build(b, dialog, kAssetsDeploymentFont,
                     file_text(layouts, kAssetsDialogTextEntry), 250, 128, 0, true);
    // From here on the layouts view must not be used. The layout tables and the three text fields
    // have been made from the file by now.
    assets_free_ee_word(*this, de::kLayoutFile);

    // Clears the same flag bit that deployment_menu_main clears in each of its frames; the other
    // flags keep their values.
    ee.write32(scene_ee::kDeploymentFlags, ee.read32(scene_ee::kDeploymentFlags) & ~0x100u);
    ee.write32(de::kScene, msg_scene_load(b, 2, static_cast<std::uint32_t>(stage), 0));
    build_command_window_objects();
    load_target_text();
    message(
        "deployment screen: assets built (PAK_TUK_BRF, 18 sprite sets, map window, texts) (FUN_001c84f0 / "
        "FUN_001c89c8 / FUN_001c87d0)");
    // FrontEnd::over receives just the boot image and the game, so the service table is copied by
    // hand; without that the scene would be built without the registered services.
    FrontEnd fresh = FrontEnd::over(b, game);
    fresh.premission = premission;
    fresh.build_deployment_scene();
}

// Releases what the window owns and then the window. The word that held its address belongs to the
// caller, who has to zero it.
void FrontEnd::release_radio_window(std::uint32_t w) const {
    if (w == 0) return;
    GameHeap& heap = boot->heap;
    // Mirrors the build, where a map window is made in mode 0 only.
    if (ee.read8(w + rw::kMode) == 0 && ee.read32(w + rw::kMapWindow) != 0) {
        release_map_window(ee.read32(w + rw::kMapWindow));
        ee.write32(w + rw::kMapWindow, 0);
    }
    if (const std::uint32_t backing = ee.read32(w + rw::kBacking)) packet_buffer_release(backing);
    note_once("FUN_001eff68 pilot lines release not translated (kept)");
    assets_release_packet_word(*this, w + rw::kLines);
    for (const std::uint32_t at : {rw::kBlock, rw::kSecondPacket, rw::kStatePacket})
        assets_free_ee_word(*this, w + at);
    assets_release_cell_grid(*this, ee.read32(w + rw::kGrid));
    // Each of these words holds a sprite set in a block of its own: the set's contents are
    // released first, then the block is freed and the word zeroed.
    for (const std::uint32_t at : {rw::kPicture, rw::kIcons}) {
        const std::uint32_t set = ee.read32(w + at);
        if (set != 0) sprite_set_release(set);
        assets_free_ee_word(*this, w + at);
    }
    if (const std::uint32_t frame = ee.read32(w + rw::kFrame)) packet_buffer_release(frame);
    // Last, because all the addresses released above are read from this block.
    heap.free(w);
}

// Undoes the build and zeroes the words that the next build tests, so the files and the command
// set are made again. Contents are released before the blocks that hold them, and the deployment
// file goes after the sprite sets whose chains came from it.
void FrontEnd::release_deployment_assets() const {
    if (auto f = premission_entry(*this, &PremissionServices::release_deployment_assets)) return (*f)(*this);
    GameHeap& heap = boot->heap;
    // The command window objects; the lists' and the packet's words keep their stale values.
    if (const std::uint32_t packet = ee.read32(de::kCommandPacket)) packet_buffer_release(packet);
    heap.free(ee.read32(de::kCommandLists));
    if (const std::uint32_t set = ee.read32(de::kCommandSet)) {
        sprite_set_release(set);
        heap.free(set);
    }
    ee.write32(de::kCommandSet, 0);

    const std::uint32_t sets = ee.read32(de::kDeploymentSets);
    // The sets share one block: each set is released in turn, and the block is freed once below.
    if (sets != 0)
        for (std::uint32_t i = 0; i < kAssetsDeploymentSetCount; ++i)
            sprite_set_release(sets + kSpriteSetSize * i);
    assets_free_ee_word(*this, de::kDeploymentSets);
    release_radio_window(ee.read32(de::kRadioWindow));
    ee.write32(de::kRadioWindow, 0);
    if (const std::uint32_t scene = ee.read32(de::kScene)) msg_scene_release(scene);
    ee.write32(de::kScene, 0);
    for (const std::uint32_t word :
         {de::kPanelPacket, de::kDarkPanelPacket, de::kTeamPacket, de::kClipPacket, de::kUnclipPacket})
        assets_release_packet_word(*this, word);

    const std::uint32_t menu_sets = ee.read32(de::kMenuSets);
    // Runs through all six even without a block of sets, because the layout tables have words of
    // their own to free and clear.
    for (std::uint32_t j = 0; j < kAssetsMenuSetCount; ++j) {
        if (menu_sets != 0) sprite_set_release(menu_sets + kSpriteSetSize * j);
        layout_table_free(ee.read32(de::kMenuLayouts + 4 * j));
        ee.write32(de::kMenuLayouts + 4 * j, 0);
    }
    assets_free_ee_word(*this, de::kMenuSets);
    assets_release_packet_word(*this, de::kBasePacket);
    text_object_release(de::kSystemText);
    for (const std::uint32_t word : {de::kMenuLists, de::kRouteLists, de::kTeamBlock})
        assets_free_ee_word(*this, word);
    // The helper leaves the caller's word alone, so it is cleared separately here.
    assets_release_cell_grid(*this, ee.read32(de::kCellGrid));
    ee.write32(de::kCellGrid, 0);

    const std::uint32_t fields = ee.read32(de::kFields);
    // Both fields lie in the same block and are released before it is freed.
    if (fields != 0) {
        text_field_release(fields);
        text_field_release(fields + kTextFieldSize);
    }
    assets_free_ee_word(*this, de::kFields);
    text_field_release(ee.read32(de::kDialogField));
    assets_free_ee_word(*this, de::kDialogField);
    // Held until now because the deployment and menu sets were built over bank chains taken from
    // this file.
    assets_free_ee_word(*this, de::kDeploymentFile);
    text_field_release(ee.read32(de::kTargetField));
    assets_free_ee_word(*this, de::kTargetField);
    // Empties the draw queue once the blocks are gone, so that nothing queued earlier for this
    // screen stays pending.
    draw_queue_clear();
    // As in the build, the new context needs the service table copied to it before the scene is
    // released.
    FrontEnd fresh = FrontEnd::over(*boot, game);
    fresh.premission = premission;
    fresh.release_deployment_scene();
}

}  // namespace mr
