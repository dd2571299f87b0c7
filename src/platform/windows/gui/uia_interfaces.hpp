/*
 * Supplies the numbers, result codes, interface layouts and identities that a UI Automation
 * provider exchanges with the system and, through it, with clients. Nothing here runs: the values
 * and vtable slots are a binary contract, so the compiler accepts a wrong number or a swapped
 * method and only a client would notice. A pattern has three matching parts, its number, its
 * abstract interface and its IID, which nothing but their names ties together.
 */
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <ole2.h>
#include <uiautomationcore.h>

// What mingw-w64's UI Automation headers lack: the control patterns' interfaces, declared in the
// system's vtable order with the system's identities, and the numbers of the control types,
// events and states used here.
namespace vantrell::platform::windows::uia {

enum : int {
    button_control = 50000,
    check_box_control = 50002,
    combo_box_control = 50003,
    hyperlink_control = 50005,
    list_item_control = 50007,
    list_control = 50008,
    progress_bar_control = 50012,
    radio_button_control = 50013,
    slider_control = 50015,
    spinner_control = 50016,
    status_bar_control = 50017,
    text_control = 50020,
    group_control = 50026,
    window_control = 50032,
};

enum : int {
    structure_changed_event = 20002,
    focus_changed_event = 20005,
    invoked_event = 20009,
    element_selected_event = 20012,
    live_region_changed_event = 20024,
};

// Unscoped with int beneath, so a constant converts by itself to the system's integer PROPERTYID.
// The VARIANT sent with a number has to suit it: text for name_property, a boolean for
// is_enabled_property, a double for range_value_property.
enum : int {
    bounding_rectangle_property = 30001,
    control_type_property = 30003,
    name_property = 30005,
    has_keyboard_focus_property = 30008,
    is_keyboard_focusable_property = 30009,
    is_enabled_property = 30010,
    automation_id_property = 30011,
    help_text_property = 30013,
    culture_property = 30015,
    item_status_property = 30026,
    value_property = 30045,
    range_value_property = 30047,
    expand_collapse_state_property = 30070,
    is_selected_property = 30079,
    toggle_state_property = 30086,
    live_setting_property = 30135,
    position_in_set_property = 30152,
    size_of_set_property = 30153,
};

enum : int {
    invoke_pattern = 10000,
    selection_pattern = 10001,
    value_pattern = 10002,
    range_value_pattern = 10003,
    expand_collapse_pattern = 10005,
    selection_item_pattern = 10010,
    toggle_pattern = 10015,
    scroll_item_pattern = 10017,
};

// The fixed int base makes these types four bytes wide, which matters where a client passes a
// pointer for the answer. They list only part of the system's values, so gaps are expected:
// important_all is 0 and all is 2.
enum ToggleState : int { toggle_off = 0, toggle_on = 1 };
enum ExpandCollapseState : int { collapsed = 0, expanded = 1 };
enum StructureChangeType : int { child_added = 0, child_removed = 1, children_invalidated = 2 };
enum NotificationKind : int { action_completed = 2 };
enum LiveSetting : int { live_polite = 1 };
enum NotificationProcessing : int { important_all = 0, all = 2 };

// Put first in a runtime id, it has the system prefix the part that identifies the host window, so
// the numbers after it need to be unique only within that window.
inline constexpr int append_runtime_id = 3;
inline constexpr long root_object_id = -25;

// The literal is above the largest signed 32-bit value and so is unsigned; the cast makes it the
// negative number that FAILED tests for.
inline constexpr HRESULT element_not_enabled = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT element_not_available = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT invalid_operation = static_cast<HRESULT>(0x80131509);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// COM objects end through Release, so a virtual destructor has no place here: it would take up
// vtable slots. The three IUnknown methods come first, which puts Invoke at index 3.
struct IInvokeProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

struct IToggleProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToggleState(ToggleState* state) = 0;
};

struct ISelectionProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** selection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL* can) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL* required) = 0;
};

struct ISelectionItemProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Select() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* selected) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_SelectionContainer(IRawElementProviderSimple** container) = 0;
};

struct IRangeValueProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetValue(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* read_only) = 0;
    // Maximum stands before Minimum. Both have the same signature, so swapping them would still
    // compile, and a client of a 0 to 100 range would read a maximum of 0.
    virtual HRESULT STDMETHODCALLTYPE get_Maximum(double* maximum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Minimum(double* minimum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LargeChange(double* change) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SmallChange(double* change) = 0;
};

struct IValueProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* read_only) = 0;
};

struct IExpandCollapseProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Expand() = 0;
    virtual HRESULT STDMETHODCALLTYPE Collapse() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(ExpandCollapseState* state) = 0;
};

struct IScrollItemProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ScrollIntoView() = 0;
};

#pragma GCC diagnostic pop

// QueryInterface compares the IID asked for with such constants, and a match promises the vtable
// above. Pairing an identity with another interface would have clients call the wrong slots.
inline constexpr IID invoke_iid = {
    0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};
inline constexpr IID toggle_iid = {
    0x56d00bd0, 0xc4f4, 0x433c, {0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92}};
inline constexpr IID selection_iid = {
    0xfb8b03af, 0x3bdf, 0x48d4, {0xbd, 0x36, 0x1a, 0x65, 0x79, 0x3b, 0xe1, 0x68}};
inline constexpr IID selection_item_iid = {
    0x2acad808, 0xb2d4, 0x452d, {0xa4, 0x07, 0x91, 0xff, 0x1a, 0xd1, 0x67, 0xb2}};
inline constexpr IID range_value_iid = {
    0x36dc7aef, 0x33e6, 0x4691, {0xaf, 0xe1, 0x2b, 0xe7, 0x27, 0x4b, 0x3d, 0x33}};
inline constexpr IID value_iid = {
    0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};
inline constexpr IID expand_collapse_iid = {
    0xd847d3a5, 0xcab0, 0x4a98, {0x8c, 0x32, 0xec, 0xb4, 0x5c, 0x59, 0xad, 0x24}};
inline constexpr IID scroll_item_iid = {
    0x2360c714, 0x4bf1, 0x4b26, {0xba, 0x65, 0x9b, 0x21, 0x31, 0x61, 0x27, 0xeb}};

}  // namespace vantrell::platform::windows::uia
