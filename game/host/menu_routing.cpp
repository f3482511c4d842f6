/*
 * Turns key and pad presses into steps of the options menu or the quit prompt, and applies what
 * each step returns to the application state. The open functions refuse while either one is open,
 * so the two exclude each other. Opening saves the current pause state and pauses; closing the
 * menu, or choosing to keep playing, puts that state back. `menu_held_buttons` carries the
 * previous pad reading between passes, so that a held button acts once.
 */
#include "game/host/menu_routing.hpp"

#include "game/host/app_state.hpp"
#include "game/host/display_options.hpp"
#include "game/host/pad_input.hpp"
#include "game/machine/host_paths.hpp"
#include "game/machine/pad_report.hpp"

namespace mr {

namespace {

using namespace pad_button;

// XInput button bit -> PS2 button bit, for the menus.
struct MenuButton {
    std::uint16_t xinput;
    PadButtons ps2;
};
constexpr MenuButton kMenuButtons[] = {
    {0x0001, kUp},     {0x0002, kDown},   {0x0004, kLeft},     {0x0008, kRight},
    {0x1000, kCross},  {0x2000, kCircle}, {0x8000, kTriangle}, {0x0010, kStart},
    {0x0020, kSelect}, {0x0100, kL1},     {0x0200, kR1},
};

// Opens the main page; `held` is what the pad poll counts as already held.
void open_menu(AppState& app, PadButtons held) {
    app.menu_saved_pause = app.paused;
    app.menu_held_buttons = held;
    app.pc_menu.open = true;
    app.pc_menu.row = 0;
    app.pc_menu.page = PcMenu::kPageOptions;
    app.paused = true;
    std::fputs("graphics options: opened\n", app.menu_host.out);
}

bool save_randomizer_change(AppState& app) {
    RandomizerSettings& s = app.randomizer;
    // The log keeps its folder but takes its name from the current seed. This comes before saving
    // and the hand-over, so both see the matching path.
    s.spoiler_path = s.spoiler_path.parent_path() / spoiler_log_name(s.seed);
    const bool saved = s.save();
    // The Game gets the settings even when saving failed; the result only reaches the caller's log
    // line.
    if (app.game) app.game->apply_randomizer_settings(s);
    return saved;
}

}  // namespace

PadButtons menu_pad_buttons(std::uint16_t xinput_buttons) {
    // Builds the PS2 mask bit by bit, so buttons held together combine: 0x0030 gives `kStart |
    // kSelect`. Bits without a table entry are dropped.
    PadButtons buttons = 0;
    for (const MenuButton& b : kMenuButtons)
        if (xinput_buttons & b.xinput) buttons |= b.ps2;
    return buttons;
}

void poll_menu_pad(AppState& app, PadDevices& pads) {
    PadButtons reading = 0;
    // The search ends at the first pad that can be read, even an idle one, so a later pad counts
    // only while those before it fail. With no pad the reading is 0, which also clears the held
    // buttons.
    for (int user = 0; user < 4; ++user) {
        PadState state;
        if (!pads.pad_state(user, state)) continue;
        reading = menu_pad_buttons(state.buttons);
        break;
    }
    // Only buttons that are down now and were not in the last reading count as presses. The held
    // set must be replaced after this line, or no press would ever be found.
    const PadButtons presses = reading & static_cast<PadButtons>(~app.menu_held_buttons);
    app.menu_held_buttons = reading;
    const PadButtons without_select = presses & static_cast<PadButtons>(~kSelect);

    if (app.quit_prompt.open) {
        if (without_select != 0) quit_prompt_key(app, without_select);
        // Returning here keeps the press that answered the prompt from also reaching the menu or
        // opening it in the same pass.
        return;
    }
    if (app.pc_menu.open) {
        options_menu_input(app, without_select);
        return;
    }
    constexpr PadButtons kBackStart = kSelect | kStart;
    // The two buttons need not go down together: with Start already held, a pass that first sees
    // Back opens the menu. Holding both on gives no new press and does not open it again.
    if ((reading & kBackStart) == kBackStart && (presses & kBackStart) != 0) open_menu(app, reading);
}

void open_options_menu(AppState& app) {
    if (app.pc_menu.open || app.quit_prompt.open) return;
    // Buttons already down in the game are passed as held, so they do not act in the menu until
    // released and pressed again.
    open_menu(app, app.pad_buttons);
}

void options_menu_input(AppState& app, PadButtons presses) {
    if (!app.pc_menu.open || presses == 0) return;
    std::FILE* out = app.menu_host.out;
    // The menu works on this local copy; the application changes only if the step reports
    // `display_changed`.
    DisplaySettings options = display_settings_of(app);
    const PcMenuResult r = app.pc_menu.input(presses, options);

    if (r.display_changed) {
        apply_display_settings(app, options);
        if (app.menu_host.apply_display_mode) app.menu_host.apply_display_mode();
        app.cmdline_display = false;
        const bool saved = save_display_settings(app, app.menu_host.settings_path, out);
        std::fprintf(out, "graphics options: draw distance %s, fog %s, %d FPS, interpolation %s (%s)\n",
                     draw_distance_name(app.draw_distance), app.fog_extended ? "extended" : "original",
                     app.target_fps, app.interpolation ? "on" : "off", saved ? "saved" : "NOT saved");
    }
    if (r.randomizer_changed) {
        const bool saved = save_randomizer_change(app);
        const RandomizerSettings& s = app.randomizer;
        std::fprintf(
            out,
            "randomizer options: %s, seed %u%s, difficulty %s, players %d supplies %d (%d) enemies %d "
            "weapons %d (%s)\n",
            s.enabled ? "on" : "off", static_cast<unsigned>(s.seed),
            s.seed_mode == 1 ? " (new every mission)" : "", difficulty_name(s.difficulty), s.players ? 1 : 0,
            s.supplies ? 1 : 0, static_cast<int>(s.supply_types), s.enemies ? 1 : 0, s.enemy_weapons ? 1 : 0,
            saved ? "saved" : "NOT saved");
    }
    if (r.sound >= 0)
        std::fprintf(
            out, "graphics options: sound 0x%X (FUN_001109a8; game sound effects are reported, not played)\n",
            static_cast<unsigned>(r.sound));
    // Closing is handled last, so changes reported by the same step are still applied and saved.
    if (r.closed) {
        app.paused = app.menu_saved_pause;
        // A full mask hides the buttons still held from the closing press until each is released
        // (see `buttons_past_held_mask`); otherwise that press would act in the game too.
        app.held_mask = 0xFFFF;
        std::fputs("graphics options: closed\n", out);
    }
}

void quit_prompt_key(AppState& app, PadButtons presses) {
    if (!app.quit_prompt.open || presses == 0) return;
    const QuitPromptResult r = app.quit_prompt.input(presses);
    if (!r.done) return;
    std::FILE* out = app.menu_host.out;
    if (r.quit) {
        std::fputs("quit prompt: quit\n", out);
        // On quitting, the pause is left as it is, so the saved state is restored only on the
        // keep-playing path below.
        if (app.menu_host.post_quit) app.menu_host.post_quit(0);
        return;
    }
    app.paused = app.quit_prompt.saved_pause;
    app.held_mask = 0xFFFF;
    std::fputs("quit prompt: keep playing\n", out);
}

void open_quit_prompt(AppState& app) {
    if (app.quit_prompt.open || app.pc_menu.open) return;
    app.quit_prompt.open = true;
    app.quit_prompt.row = QuitPrompt::kKeepPlaying;
    app.quit_prompt.saved_pause = app.paused;
    app.paused = true;
    app.menu_held_buttons = app.pad_buttons;
    std::fputs("quit prompt: opened\n", app.menu_host.out);
}

OverlayDrawList build_overlay_draw_list(const AppState& app) {
    return build_overlay_draw_list(app.quit_prompt, app.pc_menu, display_settings_of(app));
}

}  // namespace mr
