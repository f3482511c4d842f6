/*
 * Builds a text report on whether the launcher's texts fit their controls and how large the window
 * becomes. For each scaling the measurer is switched first, then the control rows are tested with
 * their own samples and the caller's extras. Misfits gather in a sink made anew for that scaling,
 * and its lines follow the scaling's window sizes in the report. The number of misfits finally
 * decides the return code. Only the two fixed sample lists live on between calls.
 */
#include "launcher/layout_check.hpp"

#include "launcher/launcher_state.hpp"
#include "launcher/paths.hpp"
#include "common/text.hpp"
#include "update/update_result.hpp"

#include <fstream>

namespace mr {

namespace {

// Folder of 75 UTF-16 units: a Users folder, an 18-letter user name, its Desktop, the release
// folder, LauncherData and disc.
constexpr const wchar_t* kSampleFolder =
    L"C:\\Users\\Abcdefgh-Ijklmnopq\\Desktop\\Morvex Ridge PC - RC1\\LauncherData\\disc";
// The path is measured inside a status text, so its length decides how that text wraps. The build
// stops when an edit changes the length.
static_assert(std::char_traits<wchar_t>::length(kSampleFolder) == 75);

// The list is built on the first call and then shared by reference. Its texts are literals: a
// message worded differently elsewhere is measured only once its wording is put here as well.
const std::vector<std::wstring>& status_samples() {
    static const std::vector<std::wstring> s = {
        L"Select your disc image (.iso) to begin.\r\nThis copy keeps its launcher data in its own "
        L"LauncherData folder.",
        L"The remembered disc image was not found. Please select it again.\r\nThis copy keeps its launcher "
        L"data in its own LauncherData folder.",
        L"Checking and preparing game data (one time only)...\r\nSX_SOUND.BIN",
        L"Disc verified: Vantframe Tarvel: Morvex Ridge (USA, SLUS-90741).\r\nReady to play.",
        L"This disc is not supported.\r\nFound: SLPM_913.58 (volume MORVEX_RIDGE_SP).\r\nOnly the US release "
        L"of Vantframe Tarvel: Morvex Ridge (SLUS-90741) is supported.",
        L"This copy of the disc does not match the retail release (SX_SOUND.BIN is missing or has the wrong "
        L"size).\r\nPlease make a fresh copy of your disc.",
        L"This copy of the disc does not match the retail release (SX_SOUND.BIN differs).\r\nModified or "
        L"damaged images are not supported. Please make a fresh copy of your disc.",
        L"Reading the disc image failed (SX_SOUND.BIN). The file may be damaged or the drive full.",
        L"This is not a PS2 disc image (no ISO 9660 file system was found).",
        std::wstring(L"Cannot write the game data folder:\r\n") + kSampleFolder,
        L"The game is running. Close the game window to return here.",
        L"The game could not be started (mr_view.exe). Please extract the whole release folder again.",
        L"The game closed unexpectedly (exit code 0xFFFFFFFF).",
        L"Bug report written: BugReport_2026-10-21_17-00-00.txt\r\n(in the \"Bug Reports\" folder). Fill in "
        L"the questions at the top and attach it to a GitHub issue.",
    };
    return s;
}

// Like status_samples, a list built once from literals. The version names and figures are part of
// the samples, so a longer version name or a wider number needs a new sample to be covered.
const std::vector<std::wstring>& update_samples() {
    static const std::vector<std::wstring> s = {
        L"New Update Available: RC17 Build 12\r\nInstalled: RC16 Build 12. Latest: RC17 Build 12.",
        L"Downloading RC17 Build 12: 1000.0 of 1000.0 MB (100.0 MB/s)\r\nThe game can still be played; it is "
        L"installed when you choose.",
        L"RC17 Build 12 is downloaded and verified.\r\nInstall & Restart installs it; saves and settings are "
        L"kept.",
        L"Could not check for updates (GitHub's request limit; try later).\r\nInstalled: RC16 Build 12.",
        L"Update checks are off (Update options). Installed: RC16 Build 12.",
        L"Updated to RC17 Build 12. Saves and settings were kept.\r\nThe previous files are in "
        L"update_backup.",
    };
    return s;
}

// The texts of a rollback that left old files only in the backup and of the repairs of an
// interrupted install at start: the longest program name and a long folder name.
std::vector<std::wstring> update_repair_samples() {
    // Kept in UTF-8 because the result lines below take it as it is; the backup folder of a
    // RepairReport is UTF-16 and gets a conversion.
    const std::string folder = "C:\\Games\\Morvex Ridge\\update_backup\\1.0.10-rc16.12_2026-10-21_17-00-00_2";
    // The wording comes from partial_update_text itself, so a change there is measured without an
    // edit here. Only the result lines fed to it are made up.
    std::vector<std::wstring> out = {utf8_to_utf16(update::partial_update_text(
        {"partial", "cannot replace mr_view.exe", "from 1.0.9 to 1.0.10-rc16.12",
         "not restored MorvexRidgeLauncher.exe, MorvexRidgeUpdater.exe, mr_view.exe, README.txt, "
         "VERSION.txt, a.dll, b.dll, c.dll, d.dll, e.dll, f.dll, g.dll, h.dll",
         "backup " + folder}))};
    using update::RepairOutcome;
    // The outcomes are listed by hand. A value added to RepairOutcome has to be added here too, or
    // its text goes unmeasured.
    for (const RepairOutcome o : {RepairOutcome::cleaned, RepairOutcome::completed, RepairOutcome::restored,
                                  RepairOutcome::partial, RepairOutcome::unreadable}) {
        // A new report for each outcome, so nothing carries over. The folder and the two names are
        // filled in whatever the outcome; repair_update_text decides which of them appear.
        update::RepairReport r;
        r.outcome = o;
        r.backup_folder = utf8_to_utf16(folder);
        r.not_restored = {"MorvexRidgeLauncher.exe", "mr_view.exe"};
        out.push_back(utf8_to_utf16(update::repair_update_text(r)));
    }
    return out;
}

std::string size_text(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// A report line is one line of the report: a line break inside a sample (CR LF, CR or LF) is
// written as one blank.
std::string one_line(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Steps over the LF of a CR LF pair, so "a\r\nb" becomes "a b" with one blank. LF
            // followed by CR is no pair and gives two blanks.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Controls with several possible texts have their own case; the others are measured with the text
// of their table row. `control` must be a valid index into launcher_controls(), since the default
// path reads the row without a range test.
std::vector<std::wstring> layout_check_samples(int control) {
    switch (control) {
        case status_label:
            return status_samples();
        case disc_path_edit:
            return {L"Vantframe Tarvel"};
        case update_status_label: {
            // This is a copy, so the appends below do not grow the shared list from call to call.
            // The repair texts can be moved because they come from a temporary vector.
            std::vector<std::wstring> all = update_samples();
            for (auto& t : update_repair_samples()) all.push_back(std::move(t));
            all.emplace_back(kUpdatesUnavailableText);
            return all;
        }
        case update_action_button:
            return {L"Download & Install", L"Install & Restart", L"Checking...", L"Check now", L"Cancel"};
        default:
            break;
    }
    const wchar_t* own = launcher_controls()[control].text;
    // A control without a text of its own gives no sample; it is then measured only when the
    // caller passes an extra for it.
    if (own[0] == L'\0') return {};
    return {own};
}

// The row's size is in 96 dpi units and is scaled here, while the measurer answers in pixels of
// its current DPI. The caller must therefore have called set_dpi with the same value as sink.dpi.
// Classes other than STATIC, BUTTON and EDIT are passed over without a report line.
void measure_control_text(LayoutCheckSink& sink, const ControlSpec& row, std::wstring_view text) {
    const int dpi = sink.dpi;
    const int w = mul_div(row.w, dpi, 96);
    const int h = mul_div(row.h, dpi, 96);
    const std::wstring_view cls = row.class_name;
    if (cls == L"STATIC") {
        const bool edit_wrap = (row.style & control_style::ss_editcontrol) != 0;
        // The text is wrapped into the scaled width, so too many lines show up as height. Wrapping
        // happens at words, so one word wider than the control can still exceed the width, which
        // is why both are compared.
        const TextSize need = sink.measurer->wrapped(text, w, row.title_font, edit_wrap);
        if (need.h > h || need.w > w) {
            std::string utf8 = utf16_to_utf8(text);
            if (utf8.size() > 60) utf8.resize(60);
            sink.clipped.push_back(one_line(utf8) + "... needs " + size_text(need.w, need.h) + ", has " +
                                   size_text(w, h));
        }
    } else if (cls == L"BUTTON" || cls == L"EDIT") {
        const TextSize ext = sink.measurer->extent(text, row.title_font);
        // The margin is the total for left and right together. At 192 dpi a button's 12 becomes
        // 24, so a text 80 pixels wide needs 104; in an edit control it needs 92.
        const int margin = mul_div(cls == L"BUTTON" ? 12 : 6, dpi, 96);
        const int need_w = margin + ext.w;
        const int need_h = mul_div(4, dpi, 96) + ext.h;
        if (w < need_w || h < need_h) {
            sink.clipped.push_back(one_line(utf16_to_utf8(text)) + " needs " + size_text(need_w, need_h) +
                                   ", has " + size_text(w, h));
        }
    }
}

// Lines end in LF alone; run_layout_check_with adds the CR. clipped_total starts at zero whatever
// the caller passed and adds up over the scalings, so one text clipped at two scalings counts
// twice.
std::string layout_check_report(TextMeasurer& measurer, const std::vector<ExtraLayoutSample>& extra,
                                int& clipped_total) {
    clipped_total = 0;
    std::string report;
    const auto& table = launcher_controls();
    // Client heights at 96 dpi: with a 1000 x 556 banner (464 x 556 / 1000 rounds to 258) and without.
    const int banner_client_h96 = mul_div(kClientWidth96, 556, 1000) + 418;
    // Without a banner the client area is 458 high, against 258 + 418 = 676 with one. At 144 dpi
    // these become 687 and 1014, before the frame is added.
    const int plain_client_h96 = 458;
    for (const int dpi : kLayoutCheckDpis) {
        // Must come before any measuring in this round: the measurer holds the fonts of one DPI at
        // a time and would otherwise answer with those of the previous scaling.
        measurer.set_dpi(dpi);
        LayoutCheckSink sink{&measurer, dpi, {}};
        for (int i = 0; i < launcher_control_count; ++i) {
            for (const auto& text : layout_check_samples(i)) measure_control_text(sink, table[i], text);
            // Extras are matched by control index, so one whose index is outside the table is
            // never measured.
            for (const auto& e : extra) {
                if (e.control == i) measure_control_text(sink, table[i], e.text);
            }
        }
        // The frame is already in pixels at this DPI, so it is added after the client size has
        // been scaled and is not scaled again.
        const TextSize frame = measurer.frame(dpi);
        const int w = mul_div(kClientWidth96, dpi, 96) + frame.w;
        const int hb = mul_div(banner_client_h96, dpi, 96) + frame.h;
        const int hn = mul_div(plain_client_h96, dpi, 96) + frame.h;
        // The percentage comes out whole for the five DPIs in use, for example 120 * 100 / 96 =
        // 125 and 168 * 100 / 96 = 175. Another DPI could be rounded down.
        report += "scale " + std::to_string(dpi * 100 / 96) + " %: window " + size_text(w, hb) +
                  " px with a 1000 x 556 banner, " + size_text(w, hn) + " px without; " +
                  (sink.clipped.empty() ? "all texts fit" : "CLIPPED:") + "\n";
        for (const auto& line : sink.clipped) report += "    " + line + "\n";
        clipped_total += static_cast<int>(sink.clipped.size());
    }
    return report;
}

// The return value depends on the clipped count alone. The report is built before the file is
// opened, so an output file that cannot be opened does not change the result.
int run_layout_check_with(const std::wstring& output_file, TextMeasurer& measurer,
                          const std::vector<ExtraLayoutSample>& extra) {
    int clipped = 0;
    const std::string report = layout_check_report(measurer, extra, clipped);
    std::ofstream out(to_fs_path(output_file), std::ios::binary | std::ios::trunc);
    if (out) {
        // The stream is binary, so the library adds no CR of its own and each LF gets exactly one
        // here. Breaks inside samples were already turned into blanks by one_line.
        for (const char c : report) {
            if (c == '\n') out.put('\r');
            out.put(c);
        }
    }
    return clipped > 0 ? 3 : 0;
}

}  // namespace mr
