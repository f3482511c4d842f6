// The handle owners close what they own exactly once, on every way out of a scope.
#include "common/win/com_ptr.hpp"
#include "common/win/gdi.hpp"
#include "common/win/handle.hpp"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <utility>

namespace {

using mr::win::Handle;

// Whether `h` is an open handle of this process. (Wine reports no process handle count, so the
// tests ask about each handle itself.)
bool is_open(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != 0;
}

HANDLE new_event() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

TEST(HandleOwner, ClosesOnEveryWayOut) {
    HANDLE raw = nullptr;
    auto early_return = [&](bool leave_early) {
        const Handle event(new_event());
        raw = event.get();
        EXPECT_TRUE(is_open(raw));
        if (leave_early) return 1;
        return 2;
    };
    EXPECT_EQ(early_return(true), 1);
    EXPECT_FALSE(is_open(raw));
    EXPECT_EQ(early_return(false), 2);
    EXPECT_FALSE(is_open(raw));
}

TEST(HandleOwner, MoveHandsOverAndResetPutReleaseClose) {
    Handle a(new_event());
    const HANDLE first = a.get();
    Handle b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), first);
    Handle c(new_event());
    const HANDLE second = c.get();
    c = std::move(b);  // closes the second event, takes the first
    EXPECT_FALSE(is_open(second));
    EXPECT_TRUE(is_open(first));

    // put() closes what is held before a function hands out a new one.
    HANDLE* slot = c.put();
    EXPECT_FALSE(is_open(first));
    *slot = new_event();
    EXPECT_TRUE(is_open(c.get()));

    // release() gives up ownership without closing.
    const HANDLE kept = c.release();
    EXPECT_FALSE(c);
    EXPECT_TRUE(is_open(kept));
    CloseHandle(kept);

    // close() reports the result; an empty owner closes nothing and succeeds.
    Handle d(new_event());
    const HANDLE third = d.get();
    EXPECT_TRUE(d.close());
    EXPECT_FALSE(is_open(third));
    EXPECT_TRUE(d.close());
}

TEST(HandleOwner, NullAndInvalidHandleOwnNothing) {
    EXPECT_FALSE(Handle(nullptr));
    EXPECT_FALSE(Handle(INVALID_HANDLE_VALUE));
}

TEST(LocalMemoryOwner, FreesWhatTheSystemAllocated) {
    int argc = 0;
    mr::win::LocalMemory<LPWSTR*> argv(CommandLineToArgvW(L"prog.exe one \"two three\"", &argc));
    ASSERT_TRUE(argv);
    EXPECT_EQ(argc, 3);
    EXPECT_STREQ(argv.get()[2], L"two three");
    const HLOCAL block = reinterpret_cast<HLOCAL>(argv.get());
    EXPECT_NE(LocalSize(block), 0u);
    EXPECT_TRUE(argv.close());
}

TEST(GdiOwners, DeleteFontsBitmapsAndMemoryContexts) {
    HFONT font_handle = nullptr;
    HBITMAP bitmap_handle = nullptr;
    HDC dc_handle = nullptr;
    {
        const mr::win::MemoryDc dc(CreateCompatibleDC(nullptr));
        const mr::win::Font font(CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0,
                                             0, 0, 0, L"Segoe UI"));
        const mr::win::Bitmap bitmap(CreateCompatibleBitmap(dc.get(), 4, 4));
        font_handle = font.get();
        bitmap_handle = bitmap.get();
        dc_handle = dc.get();
        EXPECT_EQ(GetObjectType(font_handle), static_cast<DWORD>(OBJ_FONT));
        EXPECT_EQ(GetObjectType(bitmap_handle), static_cast<DWORD>(OBJ_BITMAP));
        EXPECT_EQ(GetObjectType(dc_handle), static_cast<DWORD>(OBJ_MEMDC));
    }
    EXPECT_EQ(GetObjectType(font_handle), 0u);
    EXPECT_EQ(GetObjectType(bitmap_handle), 0u);
    EXPECT_EQ(GetObjectType(dc_handle), 0u);
}

TEST(GdiOwners, SelectionPutsTheOldObjectBack) {
    const mr::win::MemoryDc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_FONT);
    HFONT font_handle = nullptr;
    {
        const mr::win::Font font(CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0,
                                             0, 0, 0, L"Segoe UI"));
        font_handle = font.get();
        const mr::win::Selection selected(dc.get(), font.get());
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), font.get());
    }
    // The selection ended before the font's owner went, so the font could be deleted.
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), original);
    EXPECT_EQ(GetObjectType(font_handle), 0u);
}

// A COM object that counts its references.
class Counted final : public IUnknown {
public:
    explicit Counted(int& live) : live_(live) { ++live_; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            --live_;
            delete this;
        }
        return left;
    }

private:
    int& live_;
    ULONG refs_ = 1;
};

TEST(ComPtrOwner, ReleasesItsReferenceOnce) {
    int live = 0;
    {
        mr::win::ComPtr<IUnknown> p(new Counted(live));
        EXPECT_EQ(live, 1);
        mr::win::ComPtr<IUnknown> q(std::move(p));
        EXPECT_FALSE(p);
        EXPECT_EQ(live, 1);
        // put() releases what was held before the new reference comes in.
        *q.put() = new Counted(live);
        EXPECT_EQ(live, 1);
        q->AddRef();
        IUnknown* extra = q.get();
        q.reset();
        EXPECT_EQ(live, 1);  // the extra reference keeps it
        extra->Release();
        EXPECT_EQ(live, 0);
        q = mr::win::ComPtr<IUnknown>(new Counted(live));
    }
    EXPECT_EQ(live, 0);
}

}  // namespace
