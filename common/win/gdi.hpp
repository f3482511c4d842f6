#pragma once
// Owners of GDI objects and device contexts (see common/win/handle.hpp for `Owner`), and the
// selection of an object into a device context undone at scope end. An object still selected into
// a device context cannot be deleted (the deletion fails and the object leaks), so a `Selection`
// must end before the object's owner goes: declare the owner first.

#include "common/win/handle.hpp"

#include <windows.h>

#include <utility>

namespace mr::win {

template <typename T>
struct GdiObjectTraits {
    using value_type = T;
    static T empty() noexcept { return nullptr; }
    static bool valid(T h) noexcept { return h != nullptr; }
    static bool close(T h) noexcept { return DeleteObject(h) != 0; }
};

struct MemoryDcTraits {
    using value_type = HDC;
    static HDC empty() noexcept { return nullptr; }
    static bool valid(HDC h) noexcept { return h != nullptr; }
    static bool close(HDC h) noexcept { return DeleteDC(h) != 0; }
};

// A font, bitmap, brush or pen made by the program (DeleteObject).
template <typename T>
using GdiObject = Owner<GdiObjectTraits<T>>;
using Font = GdiObject<HFONT>;
using Bitmap = GdiObject<HBITMAP>;
// A device context made with CreateCompatibleDC (DeleteDC).
using MemoryDc = Owner<MemoryDcTraits>;

// A top-down 32-bit DIB section (BI_RGB, bytes blue, green, red, unused) of width x height made
// for `dc` (null: the screen); its pixels in `bits`. Empty, with `bits` null, when it cannot be made.
inline Bitmap make_dib_section(HDC dc, int width, int height, void*& bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bits = nullptr;
    Bitmap bitmap(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) bits = nullptr;
    return bitmap;
}

// Selects `object` into `dc` and selects what it replaced back when it goes.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) noexcept
        : dc_(dc), old_(dc != nullptr ? SelectObject(dc, object) : nullptr) {}
    ~Selection() {
        if (dc_ != nullptr && old_ != nullptr && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace mr::win
