#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/access_exchange.hpp"
#include "platform/gui/assistive_technology.hpp"

struct IRawElementProviderSimple;

namespace vantrell::platform::windows {

struct UiaShared;

// UI Automation for one window: its procedure answers WM_GETOBJECT with a provider whose
// fragments are the exchange's nodes. Nothing is loaded and the tree stays off until the first
// such message for UI Automation. UI Automation calls the fragments on threads of its own: they
// answer from a copy of the last published tree and queue what they are asked for, which the
// window's thread hands to the exchange when the posted wake-up arrives; `wake` follows so that
// the event loop draws a frame. Lives and dies on the window's thread, before the window ends.
class UiaAdapter final : public AssistiveTechnology {
  public:
    // Null when the window's procedure cannot be replaced.
    static std::unique_ptr<UiaAdapter> attach(HWND window, access::Exchange& exchange,
                                              std::function<void()> wake);
    ~UiaAdapter() override;
    UiaAdapter(const UiaAdapter&) = delete;
    UiaAdapter& operator=(const UiaAdapter&) = delete;

    void frame_drawn() override;

    // The root fragment, as WM_GETOBJECT hands it out (a new reference); null before then.
    IRawElementProviderSimple* root() const;

  private:
    UiaAdapter(HWND window, access::Exchange& exchange, std::function<void()> wake);
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT answer_get_object(WPARAM wparam, LPARAM lparam);
    void hand_over_requests();
    void raise_events(const std::vector<access::Event>& events);

    HWND window_;
    access::Exchange& exchange_;
    std::function<void()> wake_;
    WNDPROC previous_ = nullptr;
    std::shared_ptr<UiaShared> shared_;
    IRawElementProviderSimple* root_ = nullptr;
    bool first_tree_raised_ = false;
    // The last announcement, the name of the status element it brought into the tree.
    std::string announcement_;
    std::vector<access::NodeId> invoked_;  // pressed through Invoke, raised after the next frame
    std::vector<access::NodeId> invoked_pending_;
};

}  // namespace vantrell::platform::windows
