/*
 * Turns OLE drag callbacks into changes of a shared WindowDrops: the hover flag follows a file
 * drag in and out, and a drop appends its paths. Entering decides whether the data holds files,
 * the moves that follow repeat that answer, and the drop asks its data again. The registration
 * joins OLE, creates the target and registers it, and its destructor undoes these steps.
 */
#include "platform/windows/gui/ole_drop_target.hpp"

#include <shellapi.h>

#include <string>
#include <utility>

namespace vantrell::platform::windows {
namespace {

FORMATETC file_list_format() {
    return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool holds_files(IDataObject* data) {
    FORMATETC format = file_list_format();
    // S_FALSE would pass a SUCCEEDED test, so only S_OK counts as a yes.
    return data != nullptr && data->QueryGetData(&format) == S_OK;
}

void append_files(IDataObject* data, std::vector<std::filesystem::path>& out) {
    FORMATETC format = file_list_format();
    STGMEDIUM medium{};
    if (data == nullptr || FAILED(data->GetData(&format, &medium))) return;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
        const auto drop = static_cast<HDROP>(medium.hGlobal);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        std::wstring name;
        for (UINT i = 0; i < count; ++i) {
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0) continue;
            // The length leaves out the terminating null: C:\a.txt reports 8, gets a buffer of 9
            // and is cut back to the 8 characters copied.
            name.assign(length + 1, L'\0');
            name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
            out.emplace_back(name);
        }
    }
    // The paths are copied by now, so the medium that GetData handed over can go.
    ReleaseStgMedium(&medium);
}

}  // namespace

OleDropTarget::OleDropTarget(WindowDrops& drops, std::function<void()> wake)
    : drops_(&drops), wake_(std::move(wake)) {}

HRESULT STDMETHODCALLTYPE OleDropTarget::QueryInterface(REFIID id, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// OLE calls a drop target only on the thread that registered it: a plain count will do.
ULONG STDMETHODCALLTYPE OleDropTarget::AddRef() {
    return ++references_;
}

ULONG STDMETHODCALLTYPE OleDropTarget::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE OleDropTarget::DragEnter(IDataObject* data, DWORD, POINTL,
                                                   DWORD* effect) {
    // Kept for DragOver, which is given no data object to inspect.
    accepting_ = holds_files(data);
    if (effect != nullptr) *effect = accepting_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (accepting_ && drops_ != nullptr) {
        drops_->hovering = true;
        if (wake_) wake_();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    if (effect != nullptr) *effect = accepting_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDropTarget::DragLeave() {
    accepting_ = false;
    if (drops_ != nullptr) {
        drops_->hovering = false;
        if (wake_) wake_();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    accepting_ = false;
    const bool files = holds_files(data);
    if (effect != nullptr) *effect = files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (drops_ != nullptr) {
        drops_->hovering = false;
        // Adds to the list, so paths of an earlier drop that are still there stay.
        if (files) append_files(data, drops_->dropped);
        if (wake_) wake_();
    }
    return S_OK;
}

void OleDropTarget::disconnect() {
    drops_ = nullptr;
    wake_ = nullptr;
}

std::unique_ptr<OleDropRegistration> OleDropRegistration::attach(HWND window, WindowDrops& drops,
                                                                 std::function<void()> wake) {
    // Succeeds also when the thread joined OLE before (S_FALSE); each success is undone once.
    if (FAILED(OleInitialize(nullptr))) return nullptr;
    auto* target = new OleDropTarget(drops, std::move(wake));
    if (FAILED(RegisterDragDrop(window, target))) {
        // Gives up the reference the target was created with, its count starting at 1.
        target->Release();
        OleUninitialize();
        return nullptr;
    }
    return std::unique_ptr<OleDropRegistration>(new OleDropRegistration(window, target));
}

OleDropRegistration::~OleDropRegistration() {
    // Cut off first, so that nothing during the revocation reaches the shared state; OLE is left
    // last because revoking still needs it.
    target_->disconnect();
    RevokeDragDrop(window_);
    target_->Release();
    OleUninitialize();
}

}  // namespace vantrell::platform::windows
