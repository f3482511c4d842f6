// The layout check with GDI's text layout: a memory device context and the window's fonts.
#include "launcher/win/layout_check_win.hpp"

#include "common/win/gdi.hpp"
#include "launcher/win/launcher_window.hpp"

#include <windows.h>

namespace mr {

namespace {

class GdiMeasurer final : public TextMeasurer {
public:
    GdiMeasurer() : dc_(CreateCompatibleDC(nullptr)) {
        // The font the context came with, selected back before any of ours is deleted: a font
        // still selected into a context cannot be deleted and would leak.
        if (dc_) original_font_ = GetCurrentObject(dc_.get(), OBJ_FONT);
    }
    ~GdiMeasurer() override { deselect(); }
    GdiMeasurer(const GdiMeasurer&) = delete;
    GdiMeasurer& operator=(const GdiMeasurer&) = delete;

    void set_dpi(int dpi) override {
        deselect();
        normal_.reset(create_launcher_font(dpi, false));
        title_.reset(create_launcher_font(dpi, true));
    }

    TextSize wrapped(std::wstring_view text, int width, bool title_font, bool edit_wrap) override {
        select(title_font);
        RECT r{0, 0, width, 0};
        UINT flags = DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX;
        if (edit_wrap) flags |= DT_EDITCONTROL;
        DrawTextW(dc_.get(), text.data(), static_cast<int>(text.size()), &r, flags);
        return {r.right - r.left, r.bottom - r.top};
    }

    TextSize extent(std::wstring_view text, bool title_font) override {
        select(title_font);
        SIZE s{};
        GetTextExtentPoint32W(dc_.get(), text.data(), static_cast<int>(text.size()), &s);
        return {s.cx, s.cy};
    }

    TextSize frame(int dpi) override {
        const SIZE s = launcher_frame_extra(dpi);
        return {s.cx, s.cy};
    }

private:
    void select(bool title_font) {
        if (dc_) SelectObject(dc_.get(), title_font ? title_.get() : normal_.get());
    }
    void deselect() {
        if (dc_ && original_font_ != nullptr) SelectObject(dc_.get(), original_font_);
    }

    // Declared before the fonts so that the context goes last.
    win::MemoryDc dc_;
    HGDIOBJ original_font_ = nullptr;
    win::Font normal_;
    win::Font title_;
};

}  // namespace

int run_layout_check(const std::wstring& output_file, const std::vector<ExtraLayoutSample>& extra) {
    GdiMeasurer measurer;
    return run_layout_check_with(output_file, measurer, extra);
}

}  // namespace mr
