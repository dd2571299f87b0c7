/*
 * Opens uiautomationcore.dll from the system folder on the first call and fills one table for the
 * process with the addresses of its functions. The table is handed out only if the four functions
 * for returning providers, finding the window's host and raising events and property changes are
 * all there; the other entries may be null and must be tested before a call. Later calls get the
 * first answer again, a null included.
 */
#include "platform/windows/gui/uia_api.hpp"

namespace vantrell::platform::windows {
namespace {

// GetProcAddress gives null for a name the library does not export, so the entry is then null.
template <typename Function>
void load(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

const UiaApi* uia_api() {
    static const UiaApi* const api = []() -> const UiaApi* {
        HMODULE module =
            LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return nullptr;
        static UiaApi loaded;
        load(module, "UiaReturnRawElementProvider", loaded.return_provider);
        load(module, "UiaHostProviderFromHwnd", loaded.host_from_hwnd);
        load(module, "UiaRaiseAutomationEvent", loaded.raise_event);
        load(module, "UiaRaiseAutomationPropertyChangedEvent", loaded.raise_property);
        load(module, "UiaRaiseStructureChangedEvent", loaded.raise_structure);
        load(module, "UiaRaiseNotificationEvent", loaded.raise_notification);
        load(module, "UiaClientsAreListening", loaded.clients_listening);
        load(module, "UiaDisconnectProvider", loaded.disconnect);
        // Wine (8) exports the structure's event as a stub that raises an exception when called.
        if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
            loaded.raise_structure = nullptr;
        if (loaded.return_provider == nullptr || loaded.host_from_hwnd == nullptr ||
            loaded.raise_event == nullptr || loaded.raise_property == nullptr)
            return nullptr;
        return &loaded;
    }();
    return api;
}

}  // namespace vantrell::platform::windows
