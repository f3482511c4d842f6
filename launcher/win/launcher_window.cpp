/*
 * Builds and runs the launcher's main window, turning its messages into disc checks, game starts,
 * volume changes and update actions. Features plug in as function pointers in launcher_hooks(),
 * and where a hook is null the window falls back to a note, a default text or a simple default
 * step. WM_CREATE has to be handled first: it stores the main window, fills g_controls and runs
 * the first layout, which the other handlers rely on. Handles, fonts, banner and layout are plain
 * globals without a lock, so they belong to the window thread; the busy, verified and volume
 * values are shared through load and store.
 */
#include "launcher/win/launcher_window.hpp"

#include "common/text.hpp"
#include "common/win/com_ptr.hpp"
#include "common/win/gdi.hpp"
#include "launcher/launcher_hooks.hpp"
#include "launcher/launcher_state.hpp"
#include "launcher/paths.hpp"
#include "launcher/platform.hpp"
#include "update/update_result.hpp"

#include <commctrl.h>
#include <commdlg.h>
#include <wincodec.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace mr {

// on_create hands the styles of the control table to CreateWindowExW unchanged, so these constants
// must equal the Win32 macros. A value that differs stops the build instead of producing a control
// that looks or behaves wrongly.
static_assert(control_style::ss_right == SS_RIGHT && control_style::ss_noprefix == SS_NOPREFIX &&
              control_style::ss_centerimage == SS_CENTERIMAGE &&
              control_style::ss_editcontrol == SS_EDITCONTROL &&
              control_style::es_autohscroll == ES_AUTOHSCROLL && control_style::es_readonly == ES_READONLY &&
              control_style::bs_defpushbutton == BS_DEFPUSHBUTTON &&
              control_style::tbs_noticks == TBS_NOTICKS && control_style::ws_tabstop == WS_TABSTOP &&
              control_style::ws_disabled == WS_DISABLED &&
              control_style::ws_ex_clientedge == WS_EX_CLIENTEDGE);

namespace {

constexpr const wchar_t* kDiscCheckUnavailable = L"The disc check is not available in this build.";
constexpr const wchar_t* kPlayUnavailable = L"Starting the game is not available in this build.";

// Window-thread state.
HWND g_controls[launcher_control_count] = {};
// Controls hold just the handle they got with WM_SETFONT, so a font here must stay alive until
// each control has been given another one.
win::Font g_normal_font;
win::Font g_title_font;
// The banner scaled for the current layout. It is empty when there is no banner or scaling failed,
// so test it before drawing.
win::Bitmap g_banner_bitmap;
// Size of the picture in its file, not of the scaled bitmap. A width of 0 means there is no
// banner, and both layout_window and on_paint test for that.
int g_banner_picture_w = 0, g_banner_picture_h = 0;
// Result of the latest layout_window call, kept because on_paint needs the height of the banner
// band.
LayoutResult g_layout;
// Read by on_static_colour each time the status line repaints, so the colour survives later
// repaints.
int g_status_kind = kStatusNormal;
// The path last read from or written to the "iso" key. remembered_image() returns a reference to
// it, so a caller sees later changes.
std::wstring g_remembered_image;
// Update row without the update client: its text colour (0 grey, 1 green, 2 red).
int g_fallback_update_colour = 0;

// A note in a box owned by the window, with the window title as caption.
void show_note(const wchar_t* text) {
    MessageBoxW(main_hwnd(), text, kLauncherTitle, MB_OK | MB_ICONINFORMATION);
}

// Leaves the caret at the end of the path, so a path wider than the box shows its file name rather
// than its drive and first folders.
void show_remembered_image() {
    HWND edit = g_controls[disc_path_edit];
    SetWindowTextW(edit, g_remembered_image.c_str());
    const auto len = static_cast<WPARAM>(g_remembered_image.size());
    // Equal start and end select nothing and just move the caret; EM_SCROLLCARET then scrolls the
    // box to it.
    SendMessageW(edit, EM_SETSEL, len, static_cast<LPARAM>(len));
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

// Hands the image to the disc check hook, whose result comes back as WM_DISC_CHECKED. Without a
// hook the status line says so and the buttons are refreshed here, as no message will follow.
void start_check(const std::wstring& image) {
    if (launcher_hooks().start_disc_check != nullptr) {
        launcher_hooks().start_disc_check(image);
    } else {
        set_status_text(kDiscCheckUnavailable, kStatusError);
        update_buttons();
    }
}

// Uses the error_code form, so a path that cannot be queried, for example on a missing drive,
// counts as not found instead of throwing.
bool file_exists(const std::wstring& path) {
    std::error_code ec;
    return std::filesystem::exists(to_fs_path(path), ec) && !ec;
}

// The update row after a restart by the updater, when the update client is not in this build.
void show_update_done_without_client() {
    // The first line of the result file is the outcome word and the second a message. With no
    // lines both stay empty, and the last branch below reports that the update was not installed.
    std::vector<std::string> lines;
    read_text_lines(join_path(join_path(exe_folder(), L"logs"), L"update_result.txt"), lines);
    const std::string word = lines.size() > 0 ? lines[0] : std::string();
    const std::string message = lines.size() > 1 ? lines[1] : std::string();
    std::wstring text;
    if (word == "ok") {
        text = L"Updated to " + utf8_to_utf16(update::kInstalledDisplayName.view()) +
               L". Saves and settings were kept.\r\nThe previous files are in update_backup.";
        g_fallback_update_colour = 1;
    } else if (word == update::kResultPartial) {
        // A partial update gets the whole list of lines, since its text is built from more than
        // the word and message.
        text = utf8_to_utf16(update::partial_update_text(lines));
        g_fallback_update_colour = 2;
    } else {
        text = (word == "rolledback" ? L"The update failed; the previous version was restored. "
                                     : L"The update was not installed. ") +
               utf8_to_utf16(message);
        g_fallback_update_colour = 2;
    }
    SetWindowTextW(g_controls[update_status_label], text.c_str());
}

void on_create(HWND window, const CREATESTRUCTW* cs) {
    // Stored before anything else because CreateWindowExW has not returned yet, and code called
    // from here, such as the update hook, finds the window through main_hwnd().
    main_window.store(window);
    const auto& table = launcher_controls();
    // The loop index is both the table position and the LauncherControl value used to look handles
    // up, so the table and the enum must keep the same order. The 1 by 1 size is a placeholder
    // until layout_window runs. For a child window the menu parameter carries the control id,
    // which comes back in WM_COMMAND.
    for (int i = 0; i < launcher_control_count; ++i) {
        const ControlSpec& c = table[i];
        g_controls[i] =
            CreateWindowExW(c.ex_style, c.class_name, c.text, c.style | WS_CHILD, 0, 0, 1, 1, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), cs->hInstance, nullptr);
    }
    // Progress is counted in thousandths, so a position of 250 fills a quarter of the bar.
    SendMessageW(g_controls[disc_progress_bar], PBM_SETRANGE32, 0, 1000);
    int w = 0, h = 0;
    // A target of 0 by 0 reads just the picture's size. The layout needs that size to work out the
    // scaled one, and layout_window then calls load_banner again to make the bitmap.
    if (load_banner(w, h, 0, 0)) {
        g_banner_picture_w = w;
        g_banner_picture_h = h;
    }
    // With centring on, the x and y given here are replaced, so the zeros have no effect.
    layout_window(window, static_cast<int>(GetDpiForWindow(window)), true, 0, 0);

    launcher_volume.store(volume_from_ini(ini_get("volume")));
    HWND slider = g_controls[volume_slider];
    // The range goes in before the position because a trackbar clamps a position to its current
    // range. FALSE holds back the redraw until TBM_SETPOS asks for it.
    SendMessageW(slider, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageW(slider, TBM_SETRANGEMAX, FALSE, 100);
    SendMessageW(slider, TBM_SETPAGESIZE, 0, 10);
    SendMessageW(slider, TBM_SETPOS, TRUE, launcher_volume.load());
    update_volume_label();

    SendMessageW(g_controls[update_progress_bar], PBM_SETRANGE32, 0, 1000);
    // The update client's hook takes over the whole row when present. Otherwise the row shows the
    // updater's result after a restart, or that updates are unavailable.
    if (launcher_hooks().update.on_create != nullptr) {
        launcher_hooks().update.on_create(update_done_requested.load());
    } else if (update_done_requested.load()) {
        show_update_done_without_client();
    } else {
        SetWindowTextW(g_controls[update_status_label], kUpdatesUnavailableText);
    }

    g_remembered_image = ini_get("iso");
    show_remembered_image();
    // A remembered image is checked again at each start. An empty or missing path goes to the
    // status line instead, and update_buttons sets the buttons because no check will do so.
    if (!g_remembered_image.empty() && file_exists(g_remembered_image)) {
        start_check(g_remembered_image);
    } else {
        std::wstring text = g_remembered_image.empty()
                                ? L"Select your disc image (.iso) to begin."
                                : L"The remembered disc image was not found. Please select it again.";
        if (is_portable()) text += L"\r\nThis copy keeps its launcher data in its own LauncherData folder.";
        set_status_text(text, g_remembered_image.empty() ? kStatusNormal : kStatusError);
        update_buttons();
    }
}

// Lets the user pick an image, then remembers and checks it. Cancelling changes nothing, and a
// path too long for the buffer makes the dialog fail, which is handled the same way.
void browse(HWND window) {
    wchar_t file[1040] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = window;
    // Pairs of label and pattern, each ended by a null character. The list needs one more null at
    // its end, which the literal's own terminator supplies.
    ofn.lpstrFilter = L"PS2 disc images (*.iso;*.bin;*.img)\0*.iso;*.bin;*.img\0All files (*.*)\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = static_cast<DWORD>(std::size(file));
    ofn.lpstrTitle = L"Select your Vantframe Tarvel: Morvex Ridge (USA) disc image";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn)) return;
    // The choice is saved before its check has a result, so an image that fails is still
    // remembered and checked again at the next start.
    g_remembered_image = file;
    show_remembered_image();
    ini_set("iso", g_remembered_image);
    start_check(g_remembered_image);
}

// Carries out the command for a control id. Ids without a case, such as those of other controls
// that send notifications, are ignored.
void on_command(HWND window, int id) {
    auto& hooks = launcher_hooks();
    switch (id) {
        case kIdBrowse:
            browse(window);
            break;
        case kIdPlay:
            if (hooks.play_game != nullptr) {
                hooks.play_game();
            } else {
                show_note(kPlayUnavailable);
            }
            break;
        case kIdSaves:
            open_folder(join_path(exe_folder(), L"saves"));
            break;
        case kIdReadme:
            if (has_readme(exe_folder())) {
                launcher_platform::shell_open(join_path(exe_folder(), L"README.txt"), L"");
            } else {
                show_note(kReadmeMissingText);
            }
            break;
        case kIdLogs:
            open_folder(logs_folder());
            break;
        case kIdUpdateAction:
        case kIdReleaseNotes:
        case kIdUpdateOptions:
            if (hooks.update.on_command != nullptr) {
                hooks.update.on_command(id);
            } else {
                show_note(kUpdatesUnavailableText);
            }
            break;
        default:
            break;
    }
}

// Reads the position from the slider itself, because the scroll message carries it for just some
// of its codes. One drag sends many messages, and the early return skips those that leave the
// value unchanged, which saves needless writes of the settings file.
void on_volume_scroll() {
    const int pos = static_cast<int>(SendMessageW(g_controls[volume_slider], TBM_GETPOS, 0, 0));
    if (pos == launcher_volume.load()) return;
    launcher_volume.store(pos);
    update_volume_label();
    ini_set("volume", std::to_wstring(pos));
}

// Picks the text colour for a static control just before it paints. The returned brush fills its
// background; it is a system brush, so nobody has to delete it.
LRESULT on_static_colour(HDC dc, HWND control) {
    SetBkMode(dc, TRANSPARENT);
    const COLORREF green = RGB(16, 124, 16), red = RGB(196, 43, 28), blue = RGB(0, 95, 184);
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    if (control == g_controls[status_label]) {
        // kStatusNormal matches neither test and keeps the context's default text colour.
        if (g_status_kind == kStatusOk) SetTextColor(dc, green);
        if (g_status_kind == kStatusError) SetTextColor(dc, red);
    } else if (control == g_controls[subtitle_label] || control == g_controls[disc_label] ||
               control == g_controls[hint_label]) {
        SetTextColor(dc, grey);
    } else if (control == g_controls[update_status_label]) {
        const auto row_colour = launcher_hooks().update.row_colour;
        // Colour numbers are 1 green, 2 red, 3 blue and anything else grey. The fallback value
        // takes 0, 1 or 2, so blue comes from the hook alone.
        const int colour = row_colour != nullptr ? row_colour() : g_fallback_update_colour;
        SetTextColor(dc, colour == 1 ? green : colour == 2 ? red : colour == 3 ? blue : grey);
    }
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

void on_paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (g_banner_picture_w > 0) {
        RECT client;
        GetClientRect(window, &client);
        RECT band{0, 0, client.right, g_layout.banner_band_h};
        // The band is filled black over the full width first, so the sides beside a narrower
        // bitmap are covered, and the band stays black when no bitmap could be made.
        FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        if (g_banner_bitmap) {
            BITMAP bm{};
            GetObjectW(g_banner_bitmap.get(), sizeof bm, &bm);
            const win::MemoryDc mem(CreateCompatibleDC(dc));
            // Declared after the memory context, so it is destroyed first, while that context
            // still exists.
            const win::Selection selected(mem.get(), g_banner_bitmap.get());
            // Centres the bitmap: a client width of 800 and a bitmap width of 600 put its left
            // edge at 100.
            BitBlt(dc, (client.right - bm.bmWidth) / 2, 0, bm.bmWidth, bm.bmHeight, mem.get(), 0, 0, SRCCOPY);
        }
    }
    EndPaint(window, &ps);
}

// Asks before closing while the launcher is busy, and any answer but Yes keeps the window. The
// update hook runs before DestroyWindow, so the controls still exist when it is called.
void on_close(HWND window) {
    if (launcher_busy.load() &&
        MessageBoxW(window, L"The launcher is busy (checking the disc or running the game). Close it anyway?",
                    kLauncherTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    if (launcher_hooks().update.on_close != nullptr) launcher_hooks().update.on_close();
    DestroyWindow(window);
}

void on_destroy() {
    // Clearing the handle first makes main_hwnd() return null, so code that checks it stops
    // posting to this window. PostQuitMessage then ends the thread's message loop.
    main_window.store(nullptr);
    g_banner_bitmap.reset();
    PostQuitMessage(0);
}

// With a hook set, the busy flag and the buttons are left entirely to it. Without one, they are
// released here, so Browse becomes usable again.
void on_game_ended(WPARAM wparam, LPARAM lparam) {
    if (launcher_hooks().game_ended != nullptr) {
        launcher_hooks().game_ended(wparam != 0, static_cast<std::uint32_t>(lparam));
        return;
    }
    launcher_busy.store(false);
    update_buttons();
}

}  // namespace

HWND main_hwnd() { return static_cast<HWND>(main_window.load()); }

HWND launcher_control(LauncherControl control) { return g_controls[control]; }
const std::wstring& remembered_image() { return g_remembered_image; }

void set_status_text(const std::wstring& text, int kind) {
    // The kind is stored first because the repaint below asks on_static_colour for the colour.
    // Invalidating covers a change of kind with the same text, and UpdateWindow paints at once
    // instead of waiting for the message queue to empty.
    g_status_kind = kind;
    SetWindowTextW(g_controls[status_label], text.c_str());
    InvalidateRect(g_controls[status_label], nullptr, TRUE);
    UpdateWindow(g_controls[status_label]);
}

// Nothing watches the two flags, so call this after changing launcher_busy or disc_verified.
void update_buttons() {
    const bool busy = launcher_busy.load();
    EnableWindow(g_controls[browse_button], !busy);
    EnableWindow(g_controls[play_button], !busy && disc_verified.load());
}

void update_volume_label() {
    const std::wstring text = std::to_wstring(launcher_volume.load()) + L" %";
    SetWindowTextW(g_controls[volume_value_label], text.c_str());
}

void show_disc_progress(bool visible) {
    // Storing the flag lets a later layout, such as after a DPI change, keep the bar's state. The
    // position is reset before the bar appears, so the value of an earlier check does not show.
    disc_progress_visible.store(visible);
    if (visible) SendMessageW(g_controls[disc_progress_bar], PBM_SETPOS, 0, 0);
    ShowWindow(g_controls[disc_progress_bar], visible ? SW_SHOW : SW_HIDE);
}

HFONT create_launcher_font(int dpi, bool title) {
    // A negative height asks GDI for the character height without internal leading, which is what
    // a point size means. The caller owns the font and must delete it.
    return CreateFontW(-font_pixel_height(title ? 16 : 10, dpi), 0, 0, 0, title ? FW_SEMIBOLD : FW_NORMAL,
                       FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

// Measures the frame around a 100 by 100 client area and takes the 100 off again. A result running
// from -8 to 108 is 116 wide, so the extra width is 16.
SIZE launcher_frame_extra(int dpi) {
    RECT r{0, 0, 100, 100};
    AdjustWindowRectExForDpi(&r, kLauncherWindowStyle, FALSE, 0, static_cast<UINT>(dpi));
    return SIZE{(r.right - r.left) - 100, (r.bottom - r.top) - 100};
}

// Computes the geometry, moves the window, then moves and refonts the controls and rebuilds the
// banner. It reads the progress and download states itself, so a caller need not pass them.
void layout_window(HWND window, int dpi, bool centre, int x, int y) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    // The nearest monitor is used, so there is a work area even when the window lies outside every
    // screen.
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT work = mi.rcWork;
    const SIZE frame = launcher_frame_extra(dpi);

    LayoutInput in;
    in.dpi = dpi;
    in.banner_picture_w = g_banner_picture_w;
    in.banner_picture_h = g_banner_picture_h;
    in.frame_w = frame.cx;
    in.frame_h = frame.cy;
    in.work_h = work.bottom - work.top;
    in.disc_progress_visible = disc_progress_visible.load();
    in.update_downloading =
        launcher_hooks().update.downloading != nullptr && launcher_hooks().update.downloading();
    g_layout = layout_geometry(in);

    if (centre) {
        // The offset is kept at 0 or more, so a window larger than the work area starts at its
        // edge with the caption in reach. A 1920 wide area and an 800 wide window give 560; 700
        // high and 760 high give -30, raised to 0.
        x = work.left + std::max<LONG>(0, (work.right - work.left - g_layout.window_w) / 2);
        y = work.top + std::max<LONG>(0, (work.bottom - work.top - g_layout.window_h) / 2);
    }
    SetWindowPos(window, nullptr, x, y, g_layout.window_w, g_layout.window_h, SWP_NOACTIVATE | SWP_NOZORDER);

    // The old fonts go only after every control has the new ones.
    win::Font old_normal = std::move(g_normal_font), old_title = std::move(g_title_font);
    g_normal_font.reset(create_launcher_font(dpi, false));
    g_title_font.reset(create_launcher_font(dpi, true));
    const auto& table = launcher_controls();
    for (int i = 0; i < launcher_control_count; ++i) {
        HWND c = g_controls[i];
        ShowWindow(c, g_layout.visible[i] ? SW_SHOWNA : SW_HIDE);
        const PixelRect& r = g_layout.controls[i];
        SetWindowPos(c, nullptr, r.x, r.y, r.w, r.h, SWP_NOACTIVATE | SWP_NOZORDER);
        SendMessageW(c, WM_SETFONT,
                     reinterpret_cast<WPARAM>(table[i].title_font ? g_title_font.get() : g_normal_font.get()),
                     TRUE);
    }
    old_normal.reset();
    old_title.reset();

    // Dropped before the reload, so a failed load leaves a black band rather than a bitmap of the
    // old size.
    g_banner_bitmap.reset();
    if (g_banner_picture_w > 0) {
        // These receive the picture size again and are discarded; the layout keeps using the size
        // read when the window was created.
        int w = 0, h = 0;
        load_banner(w, h, g_layout.banner_bitmap_w, g_layout.banner_bitmap_h);
    }
    InvalidateRect(window, nullptr, TRUE);
}

std::wstring find_banner_file() {
    const std::wstring folder = exe_folder();
    for (const wchar_t* name :
         {L"launcher_banner.jpg", L"launcher_banner.jpeg", L"launcher_banner.png", L"launcher_banner.bmp"}) {
        const std::wstring path = join_path(folder, name);
        std::error_code ec;
        // A folder with one of these names, or a path that cannot be queried, is passed over and
        // the next name is tried.
        if (std::filesystem::is_regular_file(to_fs_path(path), ec)) return path;
    }
    return {};
}

// Works in two modes: a target width below 1 reads the size alone, a larger one also replaces
// g_banner_bitmap. The size outputs are written once the picture opens, even if scaling then
// fails, and are left untouched when it does not open. COM must be initialised on the calling
// thread, or the factory cannot be created and the result is false.
bool load_banner(int& picture_w, int& picture_h, int target_w, int target_h) {
    const std::wstring path = find_banner_file();
    if (path.empty()) return false;
    // High-quality cubic interpolation (Windows 10 and later; not named in older headers).
    constexpr auto kHighQualityCubic = static_cast<WICBitmapInterpolationMode>(4);
    win::ComPtr<IWICImagingFactory> factory;
    win::ComPtr<IWICBitmapDecoder> decoder;
    win::ComPtr<IWICBitmapFrameDecode> frame;
    win::ComPtr<IWICBitmapSource> converted;
    win::ComPtr<IWICBitmapScaler> scaler;
    bool ok = false;
    UINT w = 0, h = 0;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(factory.put()))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, decoder.put())) &&
        SUCCEEDED(decoder->GetFrame(0, frame.put())) && SUCCEEDED(frame->GetSize(&w, &h)) && w > 0 && h > 0) {
        picture_w = static_cast<int>(w);
        picture_h = static_cast<int>(h);
        ok = true;
        if (target_w >= 1) {
            // In bitmap mode, success now depends on the pixels being copied, not on the size
            // having been read.
            ok = false;
            // Converter and scaler are chained onto the frame, and the pixels are produced when
            // CopyPixels pulls them through. Converting first gives the scaler four bytes per
            // pixel, which the stride below relies on.
            if (target_h >= 1 &&
                SUCCEEDED(
                    WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.get(), converted.put())) &&
                SUCCEEDED(factory->CreateBitmapScaler(scaler.put())) &&
                SUCCEEDED(scaler->Initialize(converted.get(), static_cast<UINT>(target_w),
                                             static_cast<UINT>(target_h), kHighQualityCubic))) {
                void* bits = nullptr;
                win::Bitmap bitmap = win::make_dib_section(nullptr, target_w, target_h, bits);
                // Rows of 32-bit pixels need no padding: a width of 600 gives 2400 bytes per row,
                // and 200 rows give 480000 bytes.
                const UINT stride = 4u * static_cast<UINT>(target_w);
                if (bitmap && bits != nullptr &&
                    SUCCEEDED(scaler->CopyPixels(nullptr, stride, stride * static_cast<UINT>(target_h),
                                                 static_cast<BYTE*>(bits)))) {
                    // Handed over after the copy succeeded, so a half-filled bitmap is not drawn.
                    g_banner_bitmap = std::move(bitmap);
                    ok = true;
                }
            }
        }
    }
    return ok;
}

// Handles the standard window messages in the switch and the launcher's own messages after it. The
// latter carry results of checks, games and updates to the window thread, where the controls may
// be changed.
LRESULT CALLBACK launcher_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            on_create(window, reinterpret_cast<const CREATESTRUCTW*>(lparam));
            return 0;
        case WM_COMMAND:
            on_command(window, LOWORD(wparam));
            return 0;
        case WM_HSCROLL:
            // lparam is the handle of the control that scrolled, so other scroll sources are
            // ignored.
            if (reinterpret_cast<HWND>(lparam) == g_controls[volume_slider]) on_volume_scroll();
            return 0;
        case WM_CTLCOLORSTATIC:
            return on_static_colour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
        case WM_PAINT:
            on_paint(window);
            return 0;
        case WM_CLOSE:
            on_close(window);
            return 0;
        case WM_DESTROY:
            on_destroy();
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            // The high word is the new DPI. From the suggested rectangle just the top-left corner
            // is taken, since layout_window works out its own size for that DPI.
            layout_window(window, HIWORD(wparam), false, suggested->left, suggested->top);
            return 0;
        }
        default:
            break;
    }
    if (message == WM_STATUS_TEXT) {
        // The message passes ownership: the sender allocates the text with new[] and must not
        // touch it after posting. It is copied into a string before being freed here, and null
        // gives an empty status line.
        auto* text = reinterpret_cast<wchar_t*>(lparam);
        set_status_text(text != nullptr ? std::wstring(text) : std::wstring(), static_cast<int>(wparam));
        delete[] text;
        return 0;
    }
    if (message == WM_DISC_PROGRESS) {
        SendMessageW(g_controls[disc_progress_bar], PBM_SETPOS, wparam, 0);
        return 0;
    }
    if (message == WM_DISC_CHECKED) {
        // Both flags are stored before update_buttons, which reads them to decide whether Browse
        // and PLAY are enabled.
        launcher_busy.store(false);
        disc_verified.store(wparam != 0);
        show_disc_progress(false);
        update_buttons();
        return 0;
    }
    if (message == WM_GAME_ENDED) {
        on_game_ended(wparam, lparam);
        return 0;
    }
    if (message == WM_UPDATE_STATE) {
        if (launcher_hooks().update.on_state != nullptr) launcher_hooks().update.on_state();
        return 0;
    }
    if (message == WM_UPDATE_PROGRESS) {
        if (launcher_hooks().update.on_progress != nullptr) launcher_hooks().update.on_progress();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace mr
