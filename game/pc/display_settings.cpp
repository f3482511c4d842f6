/*
 * Converts display settings between a struct and key=value text, bending numbers to supported
 * values as they are read. Parsing starts from the struct's defaults and lets each accepted line
 * replace one field, so a partial or unreadable file still yields a full set. Lines that are
 * rejected, and some values that are adjusted, are reported through an optional notes string.
 * Writing puts out every key the parser knows, in a form it accepts.
 */
#include "game/pc/display_settings.hpp"

#include "common/file_bytes.hpp"
#include "common/file_replace.hpp"
#include "game/machine/host_paths.hpp"
#include "game/machine/text_int.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <span>

namespace mr {

namespace {

// Rounds down to 1, 2, 4 or 8: 7 gives 4, 100 gives 8, and zero or a negative number gives 1.
int32_t snap_draw_distance(int32_t v) {
    if (v >= 8) return 8;
    if (v >= 4) return 4;
    if (v >= 2) return 2;
    return 1;
}

// The candidate starts at `start`; walking the list in order, an entry replaces it only when it
// is strictly nearer to `value`.
int32_t snap_to_list(int32_t value, int32_t start, std::span<const int32_t> list) {
    int32_t best = start;
    // Widened to 64 bits because the value may be any int32 from the file, and its distance to an
    // entry can overflow 32 bits.
    int64_t best_distance = std::llabs(int64_t{value} - best);
    for (const int32_t entry : list) {
        const int64_t distance = std::llabs(int64_t{value} - entry);
        // On a tie the start value or the earlier entry stays. An empty list returns the start
        // value.
        if (distance < best_distance) {
            best = entry;
            best_distance = distance;
        }
    }
    return best;
}


void settings_note(std::string* notes, const std::string& note) {
    // A null pointer means the caller wants no notes.
    if (!notes) return;
    notes->append(note);
    notes->push_back('\n');
}

}  // namespace

// The limit is snapped as well, so the result is a supported step even for an odd limit: a request
// of 8 with a limit of 5 gives 4. A limit below 1 still gives 1.
int32_t clamp_draw_distance(int32_t requested, int32_t max) {
    const int32_t snapped = snap_draw_distance(requested);
    return snapped > max ? snap_draw_distance(max) : snapped;
}

// Starting at 100 makes the normal size win any tie; snap_fov does the same with 64.
int32_t snap_hud_scale(int32_t value) { return snap_to_list(value, 100, kHudScales); }

int32_t snap_fov(int32_t value) { return snap_to_list(value, 64, kFovs); }

std::optional<WindowSizePixels> window_size_pixels(int32_t window_size) {
    // The order is part of the file format: the stored number minus one is the index, so 1 is
    // 1024x768. Zero, which keeps the window as it was left, has no size here.
    static constexpr WindowSizePixels kSizes[] = {{1024, 768}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    if (window_size < 1 || window_size > 5) return std::nullopt;
    return kSizes[window_size - 1];
}

const char* draw_distance_name(int32_t n) {
    switch (n) {
        case 2:
            return "Extended 2x";
        case 4:
            return "Enhanced 4x";
        case 8:
            return "Experimental 8x";
        // Takes 1 as well as any number that is not a step.
        default:
            return "Original 1x";
    }
}

// Keys must match exactly, with no spaces trimmed, so "fov =64" is an unknown key. When a key
// appears twice, the later accepted line wins.
DisplaySettings parse_display_settings(std::string_view text, int32_t max_draw_distance, std::string* notes) {
    DisplaySettings s;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a newline runs to the end of the text; pos then passes the size and
        // the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Without this, a file with CRLF line ends would give the value "16:9\r", which matches
        // neither aspect.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;

        // Splits at the first equals sign; a further one belongs to the value.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            settings_note(notes, "ignored line: " + std::string(line));
            continue;
        }
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);

        // Handled before the number parse, which would reject a ratio.
        if (key == "aspect") {
            if (value == "16:9") {
                s.aspect = true;
            } else if (value == "4:3") {
                s.aspect = false;
            } else {
                settings_note(notes, "ignored value: " + std::string(line));
            }
            continue;
        }

        // Runs before the key is looked at, so an unknown key with a non-numeric value is noted as
        // an ignored value, not as an unknown key.
        const std::optional<int32_t> number = parse_c_int32(value);
        if (!number) {
            settings_note(notes, "ignored value: " + std::string(line));
            continue;
        }
        const int32_t v = *number;
        if (key == "target_fps") {
            // Anything but 30 becomes 60, without a note.
            s.target_fps = v == 30 ? 30 : 60;
        } else if (key == "interpolation") {
            s.interpolation = v != 0;
        } else if (key == "fog_extended") {
            s.fog_extended = v != 0;
        } else if (key == "fullscreen") {
            s.fullscreen = v != 0;
        } else if (key == "draw_distance") {
            // With a limit of 4, a stored 8 becomes 4 and leaves a note; the file itself is not
            // changed here.
            s.draw_distance = clamp_draw_distance(v, max_draw_distance);
            if (s.draw_distance != v) {
                settings_note(notes, "draw_distance " + std::string(value) +
                                         " is not supported here: " + std::to_string(s.draw_distance));
            }
        } else if (key == "render_scale") {
            // Limited to 1..4 without a note: 0 gives 1 and 9 gives 4.
            s.render_scale = v < 1 ? 1 : (v > 4 ? 4 : v);
        } else if (key == "window_size") {
            // Out of range falls back to 0 instead of the nearest size, so 6 does not become the
            // largest window.
            s.window_size = (v >= 0 && v <= 5) ? v : 0;
        } else if (key == "hud_scale") {
            s.hud_scale = snap_hud_scale(v);
            if (s.hud_scale != v) {
                settings_note(notes,
                              "hud_scale " + std::string(value) + " -> " + std::to_string(s.hud_scale));
            }
        } else if (key == "fov") {
            s.fov = snap_fov(v);
            if (s.fov != v) {
                settings_note(notes, "fov " + std::string(value) + " -> " + std::to_string(s.fov));
            }
        } else {
            settings_note(notes, "unknown key: " + std::string(key));
        }
    }
    return s;
}

DisplaySettings read_display_settings_file(const std::filesystem::path& path, int32_t max_draw_distance,
                                           std::string* notes) {
    // Reading never fails: a path that cannot be opened or read (a folder) gives the defaults.
    std::vector<std::uint8_t> bytes;
    // Notes stay untouched in this case, so the caller cannot tell a missing file from one with
    // nothing to report.
    if (read_whole_file(path, bytes) != FileRead::ok) return DisplaySettings{};
    // The temporary string outlives the call, which keeps the parser's view of it valid.
    return parse_display_settings(std::string(bytes.begin(), bytes.end()), max_draw_distance, notes);
}

// Every explanatory line has to start with a semicolon and end with a newline, or the parser would
// take it for a setting.
std::string DisplaySettings::to_text() const {
    auto b = [](bool v) { return std::string(v ? "1" : "0"); };
    auto n = [](int32_t v) { return std::to_string(v); };
    std::string t;
    t += "; Tarvel Morvex Ridge Reworked: display and graphics settings (mr_view). Changed in the GRAPHICS "
         "OPTIONS menu (F10, Back + Start,\n";
    t += "; or OPTIONS in the briefing / deployment menu), or with F6 (30 / 60 FPS), I (interpolation), F7 "
         "(draw distance), F8 (fog).\n";
    t += "; draw_distance: 1 = Original (PS2), 2 = Extended, 4 = Enhanced, 8 = Experimental. Visual only: "
         "detection, radar,\n";
    t += "; weapon ranges, AI and mission scripts never see it. fog_extended: 0 = the game's fog, 1 = fog "
         "distance scaled with it.\n";
    t += "target_fps=" + n(target_fps) + "\n";
    t += "interpolation=" + b(interpolation) + "\n";
    t += "draw_distance=" + n(draw_distance) + "\n";
    t += "fog_extended=" + b(fog_extended) + "\n";
    t += "; aspect 4:3 (the PS2 frame) or 16:9 (a wider 3D view); render_scale 1..4 (internal resolution, 1 "
         "= 640 x 448);\n";
    t += "; fullscreen 0 / 1 (borderless); window_size 0 = as left, 1..5 = 1024x768, 1280x720, 1920x1080, "
         "2560x1440, 3840x2160.\n";
    // Written as a ratio because the parser refuses 0 and 1 for this key.
    t += std::string("aspect=") + (aspect ? "16:9" : "4:3") + "\n";
    t += "render_scale=" + n(render_scale) + "\n";
    t += "fullscreen=" + b(fullscreen) + "\n";
    t += "window_size=" + n(window_size) + "\n";
    t += "; hud_scale 75 / 100 / 125 / 150 (percent, the mission HUD); fov 55 .. 100 (horizontal degrees at "
         "4:3, 64 = the PS2's). Display only.\n";
    t += "hud_scale=" + n(hud_scale) + "\n";
    t += "fov=" + n(fov) + "\n";
    return t;
}

// Rewrites the whole file from the struct, so comments and unknown keys added by hand are lost.
bool DisplaySettings::save(const std::filesystem::path& path) const {
    return write_file_replacing(path, to_text());
}

std::filesystem::path display_settings_path(const std::filesystem::path& settings_option,
                                            const std::filesystem::path& program_path) {
    // A given path is used as it stands. Otherwise the file sits beside the program; a program
    // path without a folder makes it relative to the working directory.
    if (!settings_option.empty()) return settings_option;
    return program_path.parent_path() / "mr_view_settings.ini";
}

}  // namespace mr
