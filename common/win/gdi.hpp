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
