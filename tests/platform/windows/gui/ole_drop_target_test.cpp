/*
 * Drives a window's drop target by calling its IDropTarget methods directly, as OLE does during a
 * drag, so no mouse or visible window is needed. FakeData plays the source, and the target answers
 * through the WindowDrops it fills, a callback that counts wakes, and the effect. That last one
 * goes in as what the source allows and comes back as the target's choice, so the tests set it
 * again before each call that takes it.
 */
#include "platform/windows/gui/ole_drop_target.hpp"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/gui/file_list.hpp"

namespace vantrell::platform::windows {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// What a drag source hands over: a file list (CF_HDROP, wide names) or, without names, only
// some text.
class FakeData final : public IDataObject {
  public:
    explicit FakeData(std::vector<std::wstring> files, bool offers_files = true)
        : files_(std::move(files)), offers_files_(offers_files) {}
    // Hands out the object without counting the reference: its life is the test's scope, and
    // AddRef and Release return fixed numbers.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // Gives data only where QueryGetData agrees, and counts just those calls, so a test can tell
    // asking for files from fetching them.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        ++gets;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = make_file_list(files_);
        // With no object named here, ReleaseStgMedium frees the memory itself, so each call has to
        // make a new list.
        medium->pUnkForRelease = nullptr;
        return medium->hGlobal != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // tymed is a set of bits, so memory only has to be among the media asked for. A source of text
    // answers DV_E_TYMED for text and DV_E_FORMATETC for other formats.
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        if (format->cfFormat == CF_HDROP && offers_files_ && (format->tymed & TYMED_HGLOBAL))
            return S_OK;
        if (format->cfFormat == CF_UNICODETEXT && !offers_files_) return DV_E_TYMED;
        return DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // COM asks for a null ptd even when the call is not implemented.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

    int gets = 0;

  private:
    std::vector<std::wstring> files_;
    bool offers_files_;
};
#pragma GCC diagnostic pop

// A window that is never shown: a message-only one needs no display, also under Wine.
class HiddenWindow {
  public:
    // Windows provides the STATIC class, so none has to be registered first. A failure leaves a
    // null handle, which SetUp checks.
    HiddenWindow()
        : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr)) {}
    ~HiddenWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    // A copy would destroy the same window a second time.
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;
    HWND get() const { return window_; }

  private:
    HWND window_;
};

class OleDropTargetTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(window.get(), nullptr);
        registration = OleDropRegistration::attach(window.get(), drops, [this] { ++wakes; });
        ASSERT_NE(registration, nullptr);
        target = registration->target();
    }

    // A source that allows every effect, as Explorer does.
    static constexpr DWORD offered = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

    // Members are destroyed in reverse order, so the registration ends first, while the window,
    // the drops and the counter it uses still exist.
    HiddenWindow window;
    WindowDrops drops;
    int wakes = 0;
    std::unique_ptr<OleDropRegistration> registration;
    // Belongs to the registration and must not be used once that is reset.
    IDropTarget* target = nullptr;
};

TEST_F(OleDropTargetTest, FilesHoverLeaveAndDropInOrder) {
    const std::vector<std::wstring> names{L"C:\\Photos\\\u00E9t\u00E9 1.HEIC",
                                          L"D:\\\U0001F4F7\\\u5199\u771F.jpg",
                                          L"\\\\server\\share\\folder"};
    FakeData data(names);
    DWORD effect = offered;
    ASSERT_EQ(target->DragEnter(&data, MK_LBUTTON, POINTL{10, 10}, &effect), S_OK);
    // Of copy, move and link only copy is chosen, so the source is not told that its files were
    // moved.
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    EXPECT_TRUE(drops.hovering);
    EXPECT_EQ(wakes, 1);
    effect = offered;
    ASSERT_EQ(target->DragOver(MK_LBUTTON, POINTL{20, 20}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    ASSERT_EQ(target->DragLeave(), S_OK);
    EXPECT_FALSE(drops.hovering);
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(drops.dropped.empty());
    // Hovering only asks whether there are files; the list itself is not fetched before a drop.
    EXPECT_EQ(data.gets, 0);

    effect = offered;
    ASSERT_EQ(target->DragEnter(&data, MK_LBUTTON, POINTL{10, 10}, &effect), S_OK);
    EXPECT_TRUE(drops.hovering);
    effect = offered;
    ASSERT_EQ(target->Drop(&data, 0, POINTL{10, 10}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    EXPECT_FALSE(drops.hovering);
    // Enter and leave made 2, the second enter 3 and the drop 4. DragOver wakes nobody.
    EXPECT_EQ(wakes, 4);
    const std::vector<std::filesystem::path> expected(names.begin(), names.end());
    EXPECT_EQ(drops.dropped, expected);

    // A second drop adds to what the frame has not taken yet.
    FakeData more({L"C:\\x.png"});
    effect = offered;
    // No DragEnter came before this one, so the names must come from the data handed to Drop
    // itself.
    ASSERT_EQ(target->Drop(&more, 0, POINTL{10, 10}, &effect), S_OK);
    ASSERT_EQ(drops.dropped.size(), 4u);
    EXPECT_EQ(drops.dropped.back(), std::filesystem::path(L"C:\\x.png"));
}

TEST_F(OleDropTargetTest, DataWithoutFilesIsRefused) {
    FakeData text({}, false);
    DWORD effect = offered;
    ASSERT_EQ(target->DragEnter(&text, MK_LBUTTON, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    EXPECT_FALSE(drops.hovering);
    effect = offered;
    ASSERT_EQ(target->DragOver(MK_LBUTTON, POINTL{1, 1}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    effect = offered;
    // OLE ends a refused drag with DragLeave, not Drop. Calling Drop anyway shows that it checks
    // the data itself.
    ASSERT_EQ(target->Drop(&text, 0, POINTL{1, 1}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    EXPECT_FALSE(drops.hovering);
    EXPECT_TRUE(drops.dropped.empty());
    EXPECT_EQ(text.gets, 0);
}

TEST_F(OleDropTargetTest, OneRegistrationPerWindowUntilItEnds) {
    WindowDrops other;
    // The registration made in SetUp still holds the window, and Windows accepts one drop target
    // per window.
    EXPECT_EQ(OleDropRegistration::attach(window.get(), other, nullptr), nullptr);
    registration.reset();
    // Revoked: the window takes a new target.
    EXPECT_NE(OleDropRegistration::attach(window.get(), other, nullptr), nullptr);
}

}  // namespace
}  // namespace vantrell::platform::windows
