#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <oleidl.h>

#include <functional>
#include <memory>

#include "platform/gui/window_drops.hpp"

namespace vantrell::platform::windows {

#pragma GCC diagnostic push
// COM objects are destroyed by their own Release, never through the interface.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Takes files that are dragged onto a window through OLE, which (unlike WM_DROPFILES) also tells
// when they enter and leave. Only file lists (CF_HDROP) are accepted, as copies. Every change
// of `drops` is followed by a call of `wake`: OLE calls in from the window's message loop, and
// the thread asleep in its event wait would otherwise not draw the change.
class OleDropTarget final : public IDropTarget {
  public:
    OleDropTarget(WindowDrops& drops, std::function<void()> wake);
    OleDropTarget(const OleDropTarget&) = delete;
    OleDropTarget& operator=(const OleDropTarget&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                   DWORD* effect) override;

    // From now on nothing reaches `drops` or `wake`, should OLE still hold a reference.
    void disconnect();

  private:
    // Reference counted: only Release deletes.
    ~OleDropTarget() = default;

    ULONG references_ = 1;
    WindowDrops* drops_;
    std::function<void()> wake_;
    bool accepting_ = false;  // the data being dragged now holds files
};
#pragma GCC diagnostic pop

// One window's registration as a drop target, revoked when this ends. Lives and dies on the
// thread that owns the window.
class OleDropRegistration final : public DropConnection {
  public:
    // Joins OLE on this thread and registers a target for the window; null when either fails
    // (then the window keeps whatever drop route it had).
    static std::unique_ptr<OleDropRegistration> attach(HWND window, WindowDrops& drops,
                                                       std::function<void()> wake);
    ~OleDropRegistration() override;
    OleDropRegistration(const OleDropRegistration&) = delete;
    OleDropRegistration& operator=(const OleDropRegistration&) = delete;

    IDropTarget* target() const { return target_; }

  private:
    OleDropRegistration(HWND window, OleDropTarget* target) : window_(window), target_(target) {}

    HWND window_;
    OleDropTarget* target_;
};

}  // namespace vantrell::platform::windows
