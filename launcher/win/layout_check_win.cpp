// The layout check with GDI's text layout: a memory device context and the window's fonts.
#include "launcher/layout_check.hpp"

#include "launcher/win/launcher_window.hpp"

#include <windows.h>

namespace mr {

namespace {

class GdiMeasurer final : public TextMeasurer {
public:
    GdiMeasurer() : dc_(CreateCompatibleDC(nullptr)) {}
    ~GdiMeasurer() override {
        delete_fonts();
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    GdiMeasurer(const GdiMeasurer&) = delete;
    GdiMeasurer& operator=(const GdiMeasurer&) = delete;

    void set_dpi(int dpi) override {
        if (dc_ != nullptr) SelectObject(dc_, GetStockObject(SYSTEM_FONT));
        delete_fonts();
        normal_ = create_launcher_font(dpi, false);
        title_ = create_launcher_font(dpi, true);
    }

    TextSize wrapped(std::wstring_view text, int width, bool title_font, bool edit_wrap) override {
        select(title_font);
        RECT r{0, 0, width, 0};
        UINT flags = DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX;
        if (edit_wrap) flags |= DT_EDITCONTROL;
        DrawTextW(dc_, text.data(), static_cast<int>(text.size()), &r, flags);
        return {r.right - r.left, r.bottom - r.top};
    }

    TextSize extent(std::wstring_view text, bool title_font) override {
        select(title_font);
        SIZE s{};
        GetTextExtentPoint32W(dc_, text.data(), static_cast<int>(text.size()), &s);
        return {s.cx, s.cy};
    }

    TextSize frame(int dpi) override {
        const SIZE s = launcher_frame_extra(dpi);
        return {s.cx, s.cy};
    }

private:
    void select(bool title_font) { SelectObject(dc_, title_font ? title_ : normal_); }
    void delete_fonts() {
        if (normal_ != nullptr) DeleteObject(normal_);
        if (title_ != nullptr) DeleteObject(title_);
        normal_ = title_ = nullptr;
    }

    HDC dc_;
    HFONT normal_ = nullptr;
    HFONT title_ = nullptr;
};

}  // namespace

int run_layout_check(const std::wstring& output_file, const std::vector<ExtraLayoutSample>& extra) {
    GdiMeasurer measurer;
    return run_layout_check_with(output_file, measurer, extra);
}

}  // namespace mr
