// The deployment menu: the screen between the briefing and a mission. Its state lives in EE bytes;
// each frame it queues its packets and sprites and runs its top menu (opening, main, closing) or
// the sub-screen it handed over to, until the player sorties (1) or goes back to the briefing (11).
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/ee_float.hpp"

#include <array>
#include <vector>

namespace mr {

namespace {

namespace de = deploy_ee;

// Menu states.
constexpr std::uint8_t kMenuTopMenu = 0, kMenuBriefingScene = 1, kMenuInformation = 2, kMenuAdvice = 3,
                       kMenuSupport = 4, kMenuRouteSetup = 5, kMenuOptions = 7, kMenuSaveLoad = 8,
                       kMenuTeamSetup = 9, kMenuSortie = 10, kMenuBack = 11;
// Chosen so that adding 1 and cutting to a signed byte gives 0, which deployment_menu reads as no
// choice yet.
constexpr std::uint8_t kMenuNoChoice = 255;
// Top menu sub-states and modes.
constexpr std::uint8_t kMenuOpening = 0, kMenuMain = 1, kMenuClosing = 2;
// The list mode leads to the check, which goes on to the confirmation only if a team is set; both
// of those can return to the list.
constexpr std::uint8_t kMenuModeList = 0, kMenuModeSortieCheck = 9, kMenuModeConfirm = 12;
// The opening tests this whole group to tell a first opening from a return, then clears 0xF000 and
// sets 0x800, so the test is true from then on.
constexpr std::uint32_t kMenuOpenedBits = scene_ee::kDeploymentBriefedBits;  // 0xF800
constexpr std::uint32_t kMenuOpenedBit = scene_ee::kDeploymentBriefed;       // 0x800
constexpr std::uint32_t kMenuBit = 0x100;
constexpr std::int32_t kMenuMusic = 6;
constexpr std::int32_t kMenuSoundDecide = 87;
// Sprites of menu set 0: the frame sprites queued every frame, the cursor marker, the no-team message.
constexpr std::array<std::int32_t, 4> kFrameSprites = {0, 1, 2, 4};
constexpr std::int32_t kMenuCursorMarker = 14, kMenuNoTeam = 57;
// Used for both the set and the message sprite while no team is chosen, in place of the normal
// priority.
constexpr std::uint16_t kMenuNoTeamPriority = 0x8028;
constexpr std::uint16_t kMenuLeaveButtons = 0x850;  // cross, triangle or start
constexpr float kMenuLineX = 41.0f;
constexpr std::int16_t kMenuHelpLine = 0, kMenuConfirmLine = 24;
// The panel's offset when the opening catches it sliding out.
constexpr std::int16_t kMenuPanelSnapped = 410;

// These three read the words published by build_deployment_assets afresh on each call, so the menu
// depends on the assets having been built.
std::uint32_t deployment_menu_set(const FrontEnd& fe) { return fe.ee.read32(de::kMenuSets); }
std::uint32_t menu_main_list(const FrontEnd& fe) { return fe.ee.read32(de::kMenuLists); }
std::uint32_t menu_text_field(const FrontEnd& fe) { return fe.ee.read32(de::kFields); }

// A fresh context over the same Game and table for the roster and deployment operations.
FrontEnd fresh_context(const FrontEnd& fe) {
    // FrontEnd::over does not take the service table, so it is copied here; otherwise the
    // operations called on this context would run without the registered services.
    FrontEnd f = FrontEnd::over(*fe.boot, fe.game);
    f.premission = fe.premission;
    return f;
}

void menu_queue_set_and_frame(const FrontEnd& fe) {
    // The set is queued as a whole first, then its four frame sprites singly at the same priority.
    const std::uint32_t set = deployment_menu_set(fe);
    fe.sprite_set_queue(set, kDrawPriorityNormal, true);
    for (const std::int32_t n : kFrameSprites) fe.sprite_queue(set, n, kDrawPriorityNormal);
}

void menu_radio_window_clipped(const FrontEnd& fe) {
    // The clip packet must go in before the window and the unclip packet after it; without the
    // second, what is drawn later would also be cut to the clip rectangle.
    fe.queue_packet_word(de::kClipPacket, kDrawPriorityNormal);
    fe.radio_window_draw(fe.ee.read32(de::kRadioWindow), 1);
    fe.queue_packet_word(de::kUnclipPacket, kDrawPriorityNormal);
}

// The list drawn without input: layout, set, input off, drawn.
void menu_list_without_input(const FrontEnd& fe) {
    // The layout comes first because it sets the items and counts that the input and drawing calls
    // work on. Used while the screen fades and behind the no-team message, when the cursor must
    // not move.
    fe.deployment_menu_layout();
    fe.sprite_set_queue(deployment_menu_set(fe), kDrawPriorityNormal, true);
    fe.list_input(menu_main_list(fe), 0, true);
    fe.list_draw(menu_main_list(fe), deployment_menu_set(fe), 1);
}

void menu_menu_line(const FrontEnd& fe, std::uint32_t y_word, std::int16_t line) {
    fe.text_field_draw_line(kMenuLineX, fe.ee.read_float(y_word), menu_text_field(fe), line,
                            kDrawPriorityNormal);
}

std::uint32_t deployment_flags(const FrontEnd& fe) { return fe.ee.read32(scene_ee::kDeploymentFlags); }

// Item sprites of each layout type (type 3 ends with the back item of its kind).
const std::vector<std::int32_t> kMenuLayoutItems[4] = {
    {13, 5, 8, 9, 6, 7, 10, 11},
    {13, 5, 8, 9, 6, 10, 11, 12},
    {13, 5, 8, 9, 6, 7, 10, 11, 12},
    {13, 5, 8, 9, 10, 11, 12},
};
// Takes the place of the last item of layout type 3 when the program mode is 1.
constexpr std::int32_t kMenuProgramBack = 37;

// What item n (1..9) of each layout type leads to: a state, or one of the actions below.
constexpr std::uint8_t kMenuConfirm = 200, kMenuTeam = 201, kMenuBackItem = 202;
// The row is the item number less one and the column the layout type. It must stay in step with
// kMenuLayoutItems: sprite 10 is the sixth item of type 1 and the fifth of type 3, and both places
// here hold kMenuSaveLoad. The action codes from 200 up lie clear of the states 0 to 11.
constexpr std::uint8_t kMenuChoices[9][4] = {
    {kMenuConfirm, kMenuConfirm, kMenuConfirm, kMenuConfirm},
    {kMenuBriefingScene, kMenuBriefingScene, kMenuBriefingScene, kMenuBriefingScene},
    {kMenuTeam, kMenuTeam, kMenuTeam, kMenuTeam},
    {kMenuRouteSetup, kMenuRouteSetup, kMenuRouteSetup, kMenuRouteSetup},
    {kMenuInformation, kMenuInformation, kMenuInformation, kMenuSaveLoad},
    {kMenuAdvice, kMenuSaveLoad, kMenuAdvice, kMenuOptions},
    {kMenuSaveLoad, kMenuOptions, kMenuSaveLoad, kMenuBackItem},
    {kMenuOptions, kMenuBackItem, kMenuOptions, kMenuNoChoice},
    {kMenuNoChoice, kMenuNoChoice, kMenuBackItem, kMenuNoChoice},
};

}  // namespace

// Called once per frame. It returns 0 while the screen goes on, 1 for the sortie and 11 for the
// way back. The top menu runs opening, main and closing; the closing then writes the next state,
// and that sub-screen runs from the following frame until it reports that it is done.
std::int32_t FrontEnd::deployment_menu() const {
    if (auto f = premission_entry(*this, &PremissionServices::deployment_menu)) return (*f)(*this);
    queue_packet_word(de::kBasePacket, kDrawPriorityNormal);
    ee.write16(campaign_ee::kBriefingMusic, 0);
    // Starts the music only before the first opening has set its flag and while no stream is
    // reported, so returning from a sub-screen does not start it again.
    if ((deployment_flags(*this) & kMenuOpenedBits) == 0 && stream_status(-1) == 0)
        stream_start(kMenuMusic, 1);

    const std::uint8_t state = ee.read8(de::kMenuState);
    switch (state) {
        case kMenuTopMenu:
            switch (ee.read8(de::kTopState)) {
                case kMenuOpening:
                    // The opening reports true in the frame its fade ends, and the main part
                    // starts with the next call.
                    if (deployment_menu_open()) ee.write8(de::kTopState, kMenuMain);
                    break;
                case kMenuMain: {
                    const std::int32_t v = deployment_menu_main();
                    // The value is kept in EE memory because the closing fade lasts several frames
                    // and needs it in each of them.
                    ee.write16(de::kChosen, static_cast<std::uint16_t>(v));
                    if (v != 0) ee.write8(de::kTopState, kMenuClosing);
                    break;
                }
                case kMenuClosing:
                    if (deployment_menu_close(static_cast<std::int16_t>(ee.read16(de::kChosen)))) {
                        ee.write8(de::kTopState, kMenuOpening);
                        ee.write16(de::kMenuClosed, 0);
                        // The stored value is the state plus 1: a choice of 6 becomes state 5,
                        // ROUTE SETUP. The sub-state is already back at opening, ready for the
                        // player's return.
                        const auto next = static_cast<std::uint8_t>(ee.read8(de::kChosen) - 1);
                        ee.write8(de::kMenuState, next);
                        if (next != 0) fresh_context(*this).remember_sortie();
                    }
                    break;
                default:
                    break;
            }
            return 0;
        case kMenuBriefingScene:
        case kMenuInformation:
        case kMenuAdvice: {
            const std::int32_t done = state == kMenuBriefingScene ? deployment_briefing_scene()
                                      : state == kMenuInformation ? information_screen()
                                                                  : advice_screen();
            // All three screens report 1 when finished; any other result keeps the state, and the
            // screen runs again next frame.
            if (done == 1) ee.write8(de::kMenuState, kMenuTopMenu);
            return 0;
        }
        case kMenuSupport:
            // This screen does not lead back to the top menu but on to TEAM SETUP.
            if (support_screen(fresh_context(*this).roster_base()))
                ee.write8(de::kMenuState, kMenuTeamSetup);
            return 0;
        case kMenuRouteSetup:
            if (route_setup() == 1) {
                // Back from ROUTE SETUP: in from black over half a second.
                std::int32_t n = 0;
                {
                    EeFpuScope fpu;
                    // At 60 frames per second this gives 60 * 0.5 = 30 frames.
                    n = f2i_sat(eefp::mulss(
                        eefp::cvtsi2ss(static_cast<std::int32_t>(ee.read32(screen_fx::kFramesPerSecond))),
                        0.5f));
                }
                // At least one frame, since a rate of 1 would come out as 0 after the conversion.
                fade_from_black(n < 1 ? 1 : n, 1);
                ee.write8(de::kMenuState, kMenuTopMenu);
                // Done once, in the frame the player leaves, not while the screen is open.
                fresh_context(*this).save_route_tables();
            }
            return 0;
        case kMenuOptions:
            // Runs in every frame of the options screen, before the screen itself; save/load does
            // the same.
            fresh_context(*this).load_pilot_tables();
            if (options_screen() == 1) ee.write8(de::kMenuState, kMenuTopMenu);
            return 0;
        case kMenuSaveLoad:
            fresh_context(*this).load_pilot_tables();
            if (save_load_menu(1) == 1) ee.write8(de::kMenuState, kMenuTopMenu);
            return 0;
        case kMenuTeamSetup:
            // TEAM SETUP's result is itself the next menu state and is stored unchecked, so it
            // stays on screen as long as it returns 9.
            ee.write8(de::kMenuState,
                      static_cast<std::uint8_t>(team_setup(fresh_context(*this).roster_base())));
            return 0;
        case kMenuSortie:
            // The state stays 10 here. The next asset build sets it back to the top menu, as it
            // does with any state above 5.
            fresh_context(*this).fix_experimental_sortie();
            return 1;
        case kMenuBack:
            // Here the state is reset at once, so a later visit begins at the top menu.
            ee.write8(de::kMenuState, kMenuTopMenu);
            return 11;
        default:
            return 0;
    }
}

// Does its one-time work in the frame where the first-frame flag is set, then draws the menu
// without input until the fade-in is over. It sets the flag again on finishing, ready for the next
// opening.
bool FrontEnd::deployment_menu_open() const {
    const std::uint32_t set = deployment_menu_set(*this);
    if (ee.read8(de::kOpenFirst) != 0) {
        // Bits already set mean a return from a sub-screen: the panel and the list cursor are then
        // left where they were, and another fade variant is used.
        if ((deployment_flags(*this) & kMenuOpenedBits) != 0) {
            screen_fade(0, 2);
        } else {
            set_frame_step(1);
            screen_fade(0, 1);
            ee.write16(de::kPanelState, 0);
            ee.write16(de::kPanelOffset, 0);
            list_reset(menu_main_list(*this));
        }
        ee.write8(de::kOpenFirst, 0);
        fresh_context(*this).prepare_sortie_tables();
        // Must follow the test above, which would otherwise take a first opening for a return. As
        // an example, flags of 0x9100 become 0x0900.
        ee.write32(scene_ee::kDeploymentFlags, (deployment_flags(*this) & ~0xF000u) | kMenuOpenedBit);
        // A panel caught moving is snapped: sliding out to hidden, sliding in to shown.
        const auto panel = static_cast<std::int16_t>(ee.read16(de::kPanelState));
        // The slide does not continue across a sub-screen, so state and offset are set to the
        // matching end position together.
        if (panel == 1) {
            ee.write16(de::kPanelState, 2);
            ee.write16(de::kPanelOffset, kMenuPanelSnapped);
        } else if (panel == 3) {
            ee.write16(de::kPanelState, 0);
            ee.write16(de::kPanelOffset, 0);
        }
    }
    // Applied from the layout table of menu set 0 throughout the opening, before the frame sprites
    // are queued.
    sprite_set_apply_layout(set, ee.read32(de::kMenuLayouts), 2);
    for (const std::int32_t n : kFrameSprites) sprite_queue(set, n, kDrawPriorityNormal);
    topic_panel_draw();
    menu_radio_window_clipped(*this);
    campaign_header(true);
    deployment_menu_help_line();
    menu_list_without_input(*this);
    topic_panel_draw();
    campaign_status_panel(1);
    stream_status(-1);
    // Channel or direction 0 is the one passed to screen_fade above; the closing uses 1 for both
    // calls.
    if (!fade_done(0)) return false;
    ee.write8(de::kOpenFirst, 1);
    return true;
}

// Runs one frame of the mode in kTopMode and returns the chosen state plus 1, or 0 while nothing
// is chosen. Only the list mode takes menu input; the other two handle the SORTIE item, whose
// confirmation yields state 10 and so a result of 11.
std::int32_t FrontEnd::deployment_menu_main() const {
    const std::uint32_t set = deployment_menu_set(*this);
    const std::uint32_t list = menu_main_list(*this);
    // The count of glyphs used starts from zero in each frame.
    ee.write16(de::kSystemGlyphCount, 0);
    menu_queue_set_and_frame(*this);
    for (std::uint32_t i = 0; i < 5; ++i) {
        const std::int32_t n = static_cast<std::int16_t>(ee.read16(de::kCycleBanks + 2 * i));
        const std::uint32_t bank = bank_chain_nth(*boot, ee.read32(set + 24), n);
        // The palettes move on even frame counts, which is half the frame rate. A bank number that
        // the chain does not have gives 0 and is skipped.
        if (bank != 0 && (ee.read8(kEeFrameCounter) & 1) == 0) bank_clut_move(bank, 1, 15);
    }

    std::uint8_t c = kMenuNoChoice;
    switch (ee.read8(de::kTopMode)) {
        case kMenuModeList: {
            topic_panel_draw();
            menu_radio_window_clipped(*this);
            // The type is kept because the same item number leads to different places in different
            // layouts; deployment_menu_choice needs both.
            const std::int32_t t = deployment_menu_layout();
            sprite_set_queue(set, kDrawPriorityNormal, true);
            // The list takes input before it is drawn, and the result of the drawing call is what
            // counts as the player's choice.
            list_input(list, 1, true);
            const std::int32_t r = list_draw(list, set, 1);
            list_place_cursor(list, set, set, kMenuCursorMarker, 0, -2);
            campaign_header(true);
            campaign_status_panel(1);
            // For the SORTIE item this changes kTopMode and returns no choice, so the check begins
            // in the next frame.
            c = deployment_menu_choice(de::kTopMode, t, r);
            deployment_menu_help_line();
            break;
        }
        case kMenuModeSortieCheck:
            topic_panel_draw();
            // Reads three bytes in two steps: all of them 0xFF means that no team member is
            // chosen.
            if (ee.read8(roster_ee::kSortieSlots) == kMenuNoChoice &&
                static_cast<std::int16_t>(ee.read16(roster_ee::kSortieSlots + 1)) == -1) {
                campaign_status_panel(1);
                campaign_header(true);
                menu_radio_window_clipped(*this);
                sprite_set_queue(set, kMenuNoTeamPriority, true);
                sprite_queue(set, kMenuNoTeam, kMenuNoTeamPriority);
                menu_list_without_input(*this);
                // One of the three buttons is enough; the menu goes back to its list and nothing
                // is chosen.
                if ((pad_buttons() & kMenuLeaveButtons) != 0) {
                    ee.write8(de::kTopMode, kMenuModeList);
                    sound_play(kMenuSoundDecide);
                }
            } else {
                // Shows the dialog without input for this one frame; the confirmation mode lets it
                // take input from the next.
                sortie_confirm_dialog(0);
                ee.write8(de::kTopMode, kMenuModeConfirm);
            }
            menu_menu_line(*this, de::kNoTeamLineY, kMenuHelpLine);
            break;
        case kMenuModeConfirm: {
            const std::int32_t d = sortie_confirm_dialog(1);
            menu_menu_line(*this, de::kConfirmLineY, kMenuConfirmLine);
            // 1 confirms, 2 and -1 cancel, and other results leave the dialog open for another
            // frame.
            if (d == 1) {
                ee.write8(de::kTopMode, kMenuModeList);
                sound_play(kMenuSoundDecide);
                message("deployment menu: SORTIE confirmed");
                c = kMenuSortie;
            } else if (d == 2 || d == -1) {
                ee.write8(de::kTopMode, kMenuModeList);
                sound_play(kSoundCancel);
            }
            break;
        }
        default:
            break;
    }
    ee.write32(scene_ee::kDeploymentFlags, deployment_flags(*this) & ~kMenuBit);
    // The sum is an int before the cast: 255 + 1 = 256 becomes 0 as a signed byte, and the
    // sortie's 10 becomes 11.
    return static_cast<std::int8_t>(c + 1);
}

// Draws the menu without input while it fades out, and returns true once the screen may change. v
// is the chosen state plus 1, as deployment_menu stored it.
bool FrontEnd::deployment_menu_close(std::int16_t v) const {
    // Sortie and back leave the deployment screen altogether, so the music has to end; for a
    // sub-screen it plays on.
    const bool leaving = v == kMenuSortie + 1 || v == kMenuBack + 1;
    // The fade must start once only, so the flag is cleared at once and set again when the closing
    // is done.
    if (ee.read8(de::kCloseFirst) == 1) {
        ee.write8(de::kCloseFirst, 0);
        if (leaving) {
            screen_fade(1, 1);
            stream_stop_all();
        } else {
            screen_fade(1, 2);
        }
    }
    menu_queue_set_and_frame(*this);
    // A sortie was confirmed in the dialog, so the dialog stays visible during the fade instead of
    // the list.
    if (v == kMenuSortie + 1) {
        campaign_status_panel(0);
        menu_menu_line(*this, de::kClosingLineY, kMenuConfirmLine);
        sortie_confirm_dialog(0);
    } else {
        campaign_status_panel(1);
        deployment_menu_help_line();
        campaign_header(true);
        menu_list_without_input(*this);
        queue_packet_word(de::kPanelPacket, kDrawPriorityNormal);
        menu_radio_window_clipped(*this);
    }
    // When leaving, the end of the fade is not enough: the streams stopped above must also report
    // 0.
    if (!fade_done(1) || (leaving && stream_status(-1) != 0)) return false;
    ee.write8(de::kCloseFirst, 1);
    campaign_header(true);
    return true;
}

// Works out the layout type from round, program mode and mission and rebuilds the main list to
// match. It is called again wherever the type or the list is needed, more than once in some
// frames, so the list follows the current EE values without a stored type.
std::int32_t FrontEnd::deployment_menu_layout() const {
    const std::uint32_t list = menu_main_list(*this);
    const std::uint32_t set = deployment_menu_set(*this);
    list_set_cursor_sprite(list, set, -1, 0, 0);
    const std::int16_t program = static_cast<std::int16_t>(ee.read16(roster_ee::kProgramMode));
    // Type 3 stands for later rounds and for a program mode other than 0; the mission number
    // matters in neither case.
    std::int32_t type = 3;
    if (ee.read8(kEeRoundNumber) == 0 && program == 0) {
        const std::uint8_t mission = ee.read8(kEeMissionNumber);
        // Mission 0 has its own layout, without a back item; 8, 9 and 11 use type 1, which lacks
        // the item that leads to ADVICE; the rest use type 2 with nine items.
        type = mission == 0 ? 0 : (mission == 8 || mission == 9 || mission == 11) ? 1 : 2;
    }
    // A copy, because type 3 may exchange its last item and the table is shared.
    std::vector<std::int32_t> items = kMenuLayoutItems[type];
    if (type == 3) {
        if (program == 1) items.back() = kMenuProgramBack;
        // Seven is the length of the type 3 row, so a change to that row must be repeated here;
        // the other types take their count from the row itself.
        ee.write8(list + ui_lists::kCount, 7);
        ee.write8(list + ui_lists::kVisible, 7);
    } else {
        const auto n = static_cast<std::int32_t>(items.size());
        list_set_counts(list, n, n);
    }
    list_set_items(list, items);
    // The positions are set after the items and counts, which they depend on.
    list_layout(list, set, 80, 65, 24);
    return type;
}

// Turns the list's result r into a menu state, doing the preparation that some items need.
// kMenuNoChoice keeps the menu where it is.
std::uint8_t FrontEnd::deployment_menu_choice(std::uint32_t mode_byte, std::int32_t type,
                                              std::int32_t r) const {
    const std::uint32_t list = menu_main_list(*this);
    // Cancelling does not leave the menu: the cursor returns to the first row with the cancel
    // sound.
    if (r == -1 || r == -2) {
        if (static_cast<std::int8_t>(ee.read8(list + ui_lists::kVisible)) > 0)
            ee.write8(list + ui_lists::kCursor, 0);
        sound_play(kSoundCancel);
        return kMenuNoChoice;
    }
    // Covers the frames in which nothing was picked and keeps both table indices within 9 rows and
    // 4 columns.
    if (r < 1 || r > 9 || type < 0 || type > 3) return kMenuNoChoice;
    const std::uint8_t choice = kMenuChoices[r - 1][type];
    switch (choice) {
        case kMenuConfirm:
            // Opens the check and returns no choice, so the menu stays up until the dialog is
            // answered.
            return sortie_confirm_open();
        case kMenuTeam:
            // A byte write to the start of a little-endian word, so it replaces bits 0 to 7 and
            // leaves the opened bits from 0x800 up alone.
            ee.write8(scene_ee::kDeploymentFlags, ee.read8(roster_ee::kSortieSlots));
            // The confirmation list lies one list size behind the main one in the same block.
            list_reset(list + de::kConfirmList);
            return kMenuTeamSetup;
        case kMenuBackItem:
            ee.write8(mode_byte, 0);
            return kMenuBack;
        default:
            return choice;
    }
}

// Only prepares the two-row confirmation list and switches the mode; whether a team exists is
// checked by deployment_menu_main in the next frame.
std::uint8_t FrontEnd::sortie_confirm_open() const {
    const std::uint32_t list = menu_main_list(*this) + de::kConfirmList;
    ee.write8(de::kTopMode, kMenuModeSortieCheck);
    // Comes before the counts and the cursor are written, so that the reset cannot undo them.
    list_reset(list);
    ee.write8(list + ui_lists::kVisible, 2);
    ee.write8(list + ui_lists::kCount, 2);
    // Preselects the second row.
    if (static_cast<std::int8_t>(ee.read8(list + ui_lists::kVisible)) >= 2)
        ee.write8(list + ui_lists::kCursor, 1);
    return kMenuNoChoice;
}

// Draws the text line that explains the row under the cursor. In types 0 and 2 the row number is
// the line number; types 1 and 3 have fewer items, so a table gives the line.
void FrontEnd::deployment_menu_help_line() const {
    const std::int32_t t = deployment_menu_layout();
    const std::uint32_t k = ee.read8(menu_main_list(*this) + ui_lists::kCursor);
    std::int16_t line = static_cast<std::int16_t>(k);
    if (t == 1) {
        // The entries are signed halfwords, hence the factor 2: cursor 5 reads the entry at offset
        // 10.
        line = static_cast<std::int16_t>(ee.read16(de::kHelpLinesType1 + 2 * k));
    } else if (t == 3) {
        // Only a program mode of exactly 1 uses the program table, the same test that exchanges
        // the last item in deployment_menu_layout.
        const bool program = static_cast<std::int16_t>(ee.read16(roster_ee::kProgramMode)) == 1;
        line = static_cast<std::int16_t>(
            ee.read16((program ? de::kHelpLinesProgram : de::kHelpLinesType3) + 2 * k));
    }
    menu_menu_line(*this, de::kHelpLineY, line);
}

}  // namespace mr
