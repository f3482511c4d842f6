#pragma once
// The launcher window's controls and their geometry. Every size is designed at 96 dpi and scaled
// to the monitor's DPI; the geometry is a pure function here so it is the same for the window
// and for the layout check.

#include "common/mul_div.hpp"

#include <array>
#include <cstdint>

namespace mr {

// Window style bits of the controls (the Win32 values; the window code checks they match).
namespace control_style {
inline constexpr std::uint32_t ss_right = 0x0002;
inline constexpr std::uint32_t ss_noprefix = 0x0080;
inline constexpr std::uint32_t ss_centerimage = 0x0200;
inline constexpr std::uint32_t ss_editcontrol = 0x2000;
inline constexpr std::uint32_t es_autohscroll = 0x0080;
inline constexpr std::uint32_t es_readonly = 0x0800;
inline constexpr std::uint32_t bs_defpushbutton = 0x0001;
inline constexpr std::uint32_t tbs_noticks = 0x0010;
inline constexpr std::uint32_t ws_tabstop = 0x00010000;
inline constexpr std::uint32_t ws_disabled = 0x08000000;
inline constexpr std::uint32_t ws_ex_clientedge = 0x0200;
}  // namespace control_style

// One row of the control table. The window keeps the handles in an array in the same order.
struct ControlSpec {
    const wchar_t* class_name;
    const wchar_t* text;
    std::uint32_t style;  // without the child-window style, which creation adds
    std::uint32_t ex_style;
    int x, y, w, h;  // pixels at 96 dpi; y relative to the top offset
    int id;
    bool title_font;
    bool hidden_with_banner;
};

// Indexes into launcher_controls().
enum LauncherControl : int {
    title_label,
    subtitle_label,
    disc_label,
    disc_path_edit,
    browse_button,
    disc_progress_bar,
    status_label,
    play_button,
    saves_button,
    logs_button,
    readme_button,
    volume_label,
    volume_slider,
    volume_value_label,
    update_status_label,
    update_progress_bar,
    update_action_button,
    release_notes_button,
    update_options_button,
    hint_label,
    launcher_control_count
};

// Command ids.
inline constexpr int kIdBrowse = 101;
inline constexpr int kIdPlay = 102;
inline constexpr int kIdSaves = 103;
inline constexpr int kIdReadme = 104;
inline constexpr int kIdLogs = 105;
inline constexpr int kIdVolume = 106;
inline constexpr int kIdUpdateAction = 107;
inline constexpr int kIdReleaseNotes = 108;
inline constexpr int kIdUpdateOptions = 109;

const std::array<ControlSpec, launcher_control_count>& launcher_controls();

inline constexpr int kClientWidth96 = 464;
inline constexpr int kMinBannerHeight96 = 60;

// Pixel height of a font of `points` at `dpi` (the font is asked for with the negative of it).
inline int font_pixel_height(int points, int dpi) { return mul_div(points, dpi, 72); }

struct PixelRect {
    int x, y, w, h;
};

struct LayoutInput {
    int dpi = 96;
    int banner_picture_w = 0, banner_picture_h = 0;  // 0 without a banner picture
    int frame_w = 0, frame_h = 0;                    // extra width and height of the window's frame at `dpi`
    int work_h = 0;                                  // height of the monitor's work area in pixels
    bool disc_progress_visible = false;
    bool update_downloading = false;  // the update progress bar is shown only while downloading
};

struct LayoutResult {
    int banner_w96 = 0, banner_h96 = 0;  // 0 without a banner
    int top_offset96 = 48;
    int client_w = 0, client_h = 0;                // at the DPI
    int window_w = 0, window_h = 0;                // client grown by the frame
    int banner_band_h = 0;                         // black band painted behind the banner, at the DPI
    int banner_bitmap_w = 0, banner_bitmap_h = 0;  // size of the scaled banner bitmap
    std::array<PixelRect, launcher_control_count> controls{};
    std::array<bool, launcher_control_count> visible{};
};

LayoutResult layout_geometry(const LayoutInput& in);

}  // namespace mr
