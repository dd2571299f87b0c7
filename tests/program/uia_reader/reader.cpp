// A UI Automation client as far as Wine's goes (its nodes): finds the window titled Vantrell and
// prints what a screen reader would meet in it, one control a line, "TYPE NAME", two levels deep
// (the window's regions and their controls) and a list's rows a level further. Exits 1 when there
// is no window or no client, 2 when the window never describes itself.
#include <windows.h>
// After windows.h, which it builds on.
#include <ole2.h>

#include <cstdio>
#include <string>
#include <type_traits>

namespace {

using Node = void*;
struct Condition {
    int type = 0;  // always true
};
struct CacheRequest {
    Condition* view;
    int scope;
    int* properties;
    int property_count;
    int* patterns;
    int pattern_count;
    int mode;
};
enum Direction { parent = 0, next_sibling = 1, previous_sibling = 2, first_child = 3 };
constexpr int name_property = 30005;
constexpr int control_type_property = 30003;
constexpr long list_control = 50008;

HRESULT(WINAPI* from_handle)(HWND, Node*);
HRESULT(WINAPI* property)(Node, int, VARIANT*);
HRESULT(WINAPI* navigate)(Node, int, Condition*, CacheRequest*, SAFEARRAY**, BSTR*);
BOOL(WINAPI* release)(Node);

// The node one step from `node`, or null.
Node step(Node node, Direction direction) {
    Condition condition;
    int wanted[1] = {control_type_property};
    CacheRequest request{&condition, 1, wanted, 1, nullptr, 0, 1};
    SAFEARRAY* data = nullptr;
    BSTR structure = nullptr;
    Node reached = nullptr;
    if (SUCCEEDED(navigate(node, direction, &condition, &request, &data, &structure)) &&
        data != nullptr) {
        VARIANT first;
        VariantInit(&first);
        LONG at[2] = {0, 0};
        if (SUCCEEDED(SafeArrayGetElement(data, at, &first)) && first.vt == VT_I8)
            reached = reinterpret_cast<Node>(first.llVal);
        SafeArrayDestroy(data);
    }
    SysFreeString(structure);
    return reached;
}

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

long type_of(Node node) {
    VARIANT type;
    VariantInit(&type);
    property(node, control_type_property, &type);
    const long found = type.vt == VT_I4 ? type.lVal : 0L;
    VariantClear(&type);
    return found;
}

void print(Node node, int depth) {
    VARIANT type, name;
    VariantInit(&type);
    VariantInit(&name);
    property(node, control_type_property, &type);
    property(node, name_property, &name);
    std::printf("%*s%ld %s\n", depth * 2, "", type.vt == VT_I4 ? type.lVal : 0L,
                name.vt == VT_BSTR ? utf8(name.bstrVal).c_str() : "");
    VariantClear(&type);
    VariantClear(&name);
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HMODULE module = LoadLibraryW(L"uiautomationcore.dll");
    if (module == nullptr) return 1;
    const auto load = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            reinterpret_cast<void*>(GetProcAddress(module, name)));
        return function != nullptr;
    };
    if (!load(from_handle, "UiaNodeFromHandle") || !load(property, "UiaGetPropertyValue") ||
        !load(navigate, "UiaNavigate") || !load(release, "UiaNodeRelease"))
        return 1;
    HWND window = FindWindowW(nullptr, L"Vantrell");
    Node root = nullptr;
    if (window == nullptr || FAILED(from_handle(window, &root))) return 1;
    // The first request switches the window's description on; it is there from the next frame.
    Node region = nullptr;
    for (int attempt = 0; attempt < 100 && region == nullptr; ++attempt) {
        region = step(root, first_child);
        if (region == nullptr) Sleep(100);
    }
    if (region == nullptr) return 2;
    print(root, 0);
    for (int regions = 0; region != nullptr && regions < 20; ++regions) {
        print(region, 1);
        Node control = step(region, first_child);
        for (int controls = 0; control != nullptr && controls < 100; ++controls) {
            print(control, 2);
            // A list's rows, a level further: the photos as a reader goes through them.
            if (type_of(control) == list_control) {
                Node row = step(control, first_child);
                for (int rows = 0; row != nullptr && rows < 100; ++rows) {
                    print(row, 3);
                    Node after = step(row, next_sibling);
                    release(row);
                    row = after;
                }
            }
            Node next = step(control, next_sibling);
            release(control);
            control = next;
        }
        Node next = step(region, next_sibling);
        release(region);
        region = next;
    }
    release(root);
    return 0;
}
