#pragma once

#include "platform/windows/gui/uia_interfaces.hpp"

namespace vantrell::platform::windows {

// uiautomationcore.dll, opened at the first request for UI Automation so that a start without a
// client neither loads nor pays for it. Notifications came with Windows 10 1709, disconnection
// with Windows 8: either may be missing (Wine lacks some).
struct UiaApi {
    LRESULT(WINAPI* return_provider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* host_from_hwnd)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* raise_event)(IRawElementProviderSimple*, EVENTID) = nullptr;
    HRESULT(WINAPI* raise_property)
    (IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
    HRESULT(WINAPI* raise_structure)
    (IRawElementProviderSimple*, int, int*, int) = nullptr;  // or none
    HRESULT(WINAPI* raise_notification)(IRawElementProviderSimple*, int, int, BSTR, BSTR) = nullptr;
    BOOL(WINAPI* clients_listening)() = nullptr;
    HRESULT(WINAPI* disconnect)(IRawElementProviderSimple*) = nullptr;
};

// Null when the system has no UI Automation. Loaded once for the process, never unloaded: the
// system keeps calling into providers it was handed.
const UiaApi* uia_api();

}  // namespace vantrell::platform::windows
