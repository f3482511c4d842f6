/*
 * Computes where the launcher's controls go from one fixed table and the measurements of the
 * monitor, window frame and banner picture. layout_geometry first settles the banner in 96-dpi
 * units, which gives the top offset, and then scales the window and each table row by that offset
 * and the DPI. It keeps no state between calls, so a change of DPI or of a progress bar's
 * visibility needs a new call with fresh input.
 */
#include "launcher/launcher_layout.hpp"

#include "update/version.hpp"

#include <cstdlib>

namespace mr {

namespace cs = control_style;

namespace {

// "Reworked PC port, RC6 Build 11. Requires your own US PS2 disc."
constexpr update::ConstantText<wchar_t> kSubtitle = update::constant_text<wchar_t>(
    {"Reworked PC port, ", update::kInstalledDisplayName.view(), ". Requires your own US PS2 disc."});

}  // namespace

// Row order must match the LauncherControl enum, because layout_geometry and the window's handles
// use the same indexes. A y of 0 lies at the top offset, so the title's -36 puts it at 12 under
// the default offset of 48. Under a banner it would fall inside the picture, 28 above its lower
// edge, which is why that row is hidden then.
const std::array<ControlSpec, launcher_control_count>& launcher_controls() {
    static const std::array<ControlSpec, launcher_control_count> table = {{
        {L"STATIC", L"Vantframe Tarvel: Morvex Ridge", cs::ss_noprefix, 0, 14, -36, 436, 32, 0, true, true},
        {L"STATIC", kSubtitle.c_str(), cs::ss_noprefix, 0, 14, 0, 436, 20, 0, false, false},
        {L"STATIC", L"Disc image", cs::ss_noprefix, 0, 14, 26, 120, 20, 0, false, false},
        {L"EDIT", L"", cs::es_readonly | cs::es_autohscroll, cs::ws_ex_clientedge, 14, 47, 328, 26, 0, false,
         false},
        {L"BUTTON", L"Browse...", cs::ws_tabstop, 0, 350, 46, 100, 28, kIdBrowse, false, false},
        {L"msctls_progress32", L"", 0, 0, 14, 81, 436, 6, 0, false, false},
        {L"STATIC", L"", cs::ss_noprefix | cs::ss_editcontrol, 0, 14, 92, 436, 78, 0, false, false},
        {L"BUTTON", L"PLAY", cs::bs_defpushbutton | cs::ws_tabstop | cs::ws_disabled, 0, 14, 176, 436, 48,
         kIdPlay, true, false},
        {L"BUTTON", L"Saves", cs::ws_tabstop, 0, 14, 232, 140, 28, kIdSaves, false, false},
        {L"BUTTON", L"Logs", cs::ws_tabstop, 0, 162, 232, 140, 28, kIdLogs, false, false},
        {L"BUTTON", L"Read me", cs::ws_tabstop, 0, 310, 232, 140, 28, kIdReadme, false, false},
        {L"STATIC", L"Volume", cs::ss_noprefix | cs::ss_centerimage, 0, 14, 270, 60, 24, 0, false, false},
        {L"msctls_trackbar32", L"", cs::ws_tabstop | cs::tbs_noticks, 0, 70, 268, 324, 28, kIdVolume, false,
         false},
        {L"STATIC", L"100 %", cs::ss_right | cs::ss_noprefix | cs::ss_centerimage, 0, 398, 270, 52, 24, 0,
         false, false},
        {L"STATIC", L"", cs::ss_noprefix | cs::ss_editcontrol, 0, 14, 302, 436, 38, 0, false, false},
        {L"msctls_progress32", L"", 0, 0, 14, 342, 436, 4, 0, false, false},
        {L"BUTTON", L"Check now", cs::ws_tabstop, 0, 14, 350, 170, 28, kIdUpdateAction, false, false},
        {L"BUTTON", L"Release notes", cs::ws_tabstop, 0, 192, 350, 124, 28, kIdReleaseNotes, false, false},
        {L"BUTTON", L"Update options", cs::ws_tabstop, 0, 324, 350, 126, 28, kIdUpdateOptions, false, false},
        {L"STATIC", L"Play with an XInput gamepad or the keyboard (controls in Read me).", cs::ss_noprefix, 0,
         14, 386, 436, 20, 0, false, false},
    }};
    return table;
}

LayoutResult layout_geometry(const LayoutInput& in) {
    LayoutResult r;
    // A DPI of 0 or less would make the divisions below meaningless, so it counts as 96.
    const int dpi = in.dpi > 0 ? in.dpi : 96;
    const bool banner = in.banner_picture_w > 0 && in.banner_picture_h > 0;
    if (banner) {
        // Frame and work area arrive in pixels at the monitor's DPI; they are brought to 96 dpi to
        // be compared with the design sizes.
        const int frame_h96 = mul_div(in.frame_h, 96, dpi);
        const int work_h96 = mul_div(in.work_h, 96, dpi);
        r.banner_w96 = kClientWidth96;
        // The height follows the picture's proportions: a picture of 928 x 300 gives 464 x 150.
        r.banner_h96 = mul_div(kClientWidth96, in.banner_picture_h, in.banner_picture_w);
        // On a low work area the banner gives up height, but never below the minimum; with less
        // room than that the full banner is kept.
        const int room = work_h96 - (frame_h96 + 418);
        // The 418 taken off above is the 410 of content below the top offset plus the gap of 8
        // under the banner. With a work area of 600 and a frame of 40, room is 142, so the banner
        // shrinks from 150 to 142 and its width to 439; offset 150, content 410 and frame 40 then
        // fill the 600 exactly.
        if (room < r.banner_h96 && room >= kMinBannerHeight96) {
            r.banner_h96 = room;
            r.banner_w96 = mul_div(room, in.banner_picture_w, in.banner_picture_h);
        }
        r.top_offset96 = r.banner_h96 + 8;
        r.banner_band_h = mul_div(r.banner_h96, dpi, 96);
        r.banner_bitmap_w = mul_div(r.banner_w96, dpi, 96);
        // Derived from the scaled width, not from banner_h96, so the bitmap keeps the picture's
        // proportions after rounding. It can therefore differ slightly from the band's height.
        r.banner_bitmap_h = mul_div(r.banner_bitmap_w, in.banner_picture_h, in.banner_picture_w);
    }
    r.client_w = mul_div(kClientWidth96, dpi, 96);
    r.client_h = mul_div(r.top_offset96 + 410, dpi, 96);
    // The frame is already in pixels at the DPI, so it is added after scaling.
    r.window_w = r.client_w + in.frame_w;
    r.window_h = r.client_h + in.frame_h;

    const auto& table = launcher_controls();
    for (int i = 0; i < launcher_control_count; ++i) {
        const ControlSpec& c = table[i];
        bool hidden = (c.hidden_with_banner && banner) ||
                      (i == disc_progress_bar && !in.disc_progress_visible) ||
                      (i == update_progress_bar && !in.update_downloading);
        r.visible[i] = !hidden;
        // Hidden controls get a rectangle too. At 144 dpi without a banner, PLAY has y (48 + 176)
        // * 1.5 = 336 and height 72.
        r.controls[i] = {mul_div(c.x, dpi, 96), mul_div(r.top_offset96 + c.y, dpi, 96), mul_div(c.w, dpi, 96),
                         mul_div(c.h, dpi, 96)};
    }
    return r;
}

}  // namespace mr
