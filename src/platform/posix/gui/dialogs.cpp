#include "platform/gui/dialogs.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/gui/toolkit_accessibility.hpp"
#include "platform/posix/loaded_library.hpp"

namespace vantrell::platform {
namespace {

// GTK and everything under it (GDK, Pango, cairo, ATK…) is loaded only when a dialog is first
// asked for: linked into the program, it would be loaded and relocated at every start, before the
// first frame, for dialogs most starts never show. GLib and GObject, which the desktop theme reads
// through, stay linked.
struct Gtk {
    decltype(&gtk_disable_setlocale) disable_setlocale;
    decltype(&gtk_init_check) init_check;
    decltype(&gtk_events_pending) events_pending;
    decltype(&gtk_main_iteration_do) main_iteration_do;
    decltype(&gtk_file_chooser_native_new) file_chooser_native_new;
    decltype(&gtk_native_dialog_run) native_dialog_run;
    decltype(&gtk_native_dialog_hide) native_dialog_hide;
    decltype(&gtk_file_chooser_set_select_multiple) file_chooser_set_select_multiple;
    decltype(&gtk_file_chooser_add_filter) file_chooser_add_filter;
    decltype(&gtk_file_chooser_get_filenames) file_chooser_get_filenames;
    decltype(&gtk_file_chooser_get_filename) file_chooser_get_filename;
    decltype(&gtk_file_filter_new) file_filter_new;
    decltype(&gtk_file_filter_set_name) file_filter_set_name;
    decltype(&gtk_file_filter_add_pattern) file_filter_add_pattern;
    decltype(&gtk_widget_get_type) widget_get_type;
};

// None when the library or one of its functions is missing: the dialogs count as cancelled.
std::optional<Gtk> load_gtk() {
    const auto library = LoadedLibrary::open("libgtk-3.so.0");
    if (!library) return std::nullopt;
    Gtk gtk{};
    const bool bound =
        library->bind("gtk_disable_setlocale", gtk.disable_setlocale) &&
        library->bind("gtk_init_check", gtk.init_check) &&
        library->bind("gtk_events_pending", gtk.events_pending) &&
        library->bind("gtk_main_iteration_do", gtk.main_iteration_do) &&
        library->bind("gtk_file_chooser_native_new", gtk.file_chooser_native_new) &&
        library->bind("gtk_native_dialog_run", gtk.native_dialog_run) &&
        library->bind("gtk_native_dialog_hide", gtk.native_dialog_hide) &&
        library->bind("gtk_file_chooser_set_select_multiple",
                      gtk.file_chooser_set_select_multiple) &&
        library->bind("gtk_file_chooser_add_filter", gtk.file_chooser_add_filter) &&
        library->bind("gtk_file_chooser_get_filenames", gtk.file_chooser_get_filenames) &&
        library->bind("gtk_file_chooser_get_filename", gtk.file_chooser_get_filename) &&
        library->bind("gtk_file_filter_new", gtk.file_filter_new) &&
        library->bind("gtk_file_filter_set_name", gtk.file_filter_set_name) &&
        library->bind("gtk_file_filter_add_pattern", gtk.file_filter_add_pattern) &&
        library->bind("gtk_widget_get_type", gtk.widget_get_type);
    // The library stays loaded for the rest of the process either way: GTK cannot be unloaded.
    if (!bound) return std::nullopt;
    return gtk;
}

// GTK can be initialised once per process, and a failure (no library, no display) is final.
const Gtk* gtk_ready() {
    static const std::optional<Gtk> gtk = []() -> std::optional<Gtk> {
        std::optional<Gtk> loaded = load_gtk();
        if (!loaded) return std::nullopt;
        // Keep the process in the C locale: GTK would otherwise switch number formatting and case
        // mapping to the user's locale for the whole program.
        loaded->disable_setlocale();
        // GTK would start the accessibility bridge for its own root, and the bridge starts once
        // per process: the window's adapter starts it, with the application's root, when a
        // reader is on. GTK's accessible objects are made all the same, and the adapter lists
        // GTK's windows among the application's.
        const bool bridge_refused = std::getenv("NO_AT_BRIDGE") != nullptr;
        if (!bridge_refused) setenv("NO_AT_BRIDGE", "1", 1);
        gtk_accessibility_starting();
        // GTK's accessibility hooks onto the widget class's signals as GTK starts, and a class
        // has its signals only once it exists; held for the process.
        g_type_class_ref(loaded->widget_get_type());
        const bool initialised = loaded->init_check(nullptr, nullptr) == TRUE;
        if (!bridge_refused) unsetenv("NO_AT_BRIDGE");
        if (!initialised) return std::nullopt;
        gtk_accessibility_started();
        return loaded;
    }();
    return gtk ? &*gtk : nullptr;
}

// The dialog as the interfaces it implements. GTK's checked cast macros would call into the
// library at link time; the object is one pointer whatever interface it is seen through.
GtkFileChooser* as_chooser(GtkFileChooserNative* dialog) {
    return reinterpret_cast<GtkFileChooser*>(dialog);
}
GtkNativeDialog* as_native(GtkFileChooserNative* dialog) {
    return reinterpret_cast<GtkNativeDialog*>(dialog);
}

// Lets the closed dialog really disappear. Bounded: a source that keeps firing must not hold the
// frame.
void flush_gtk_events(const Gtk& gtk) {
    for (int i = 0; i < 100 && gtk.events_pending(); ++i)
        gtk.main_iteration_do(FALSE);
}

// GTK's patterns compare case-sensitively: "heic" becomes "*.[hH][eE][iI][cC]".
std::string case_blind_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        const char lower = g_ascii_tolower(c);
        const char upper = g_ascii_toupper(c);
        if (lower == upper) {
            // A bracket would be read as a character class; other bytes stand for themselves.
            if (c == '[' || c == ']' || c == '*' || c == '?') {
                pattern += '[';
                pattern += c;
                pattern += ']';
            } else {
                pattern += c;
            }
        } else {
            pattern += '[';
            pattern += lower;
            pattern += upper;
            pattern += ']';
        }
    }
    return pattern;
}

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using NativeDialog = std::unique_ptr<GtkFileChooserNative, ObjectUnref>;

NativeDialog make_dialog(const Gtk& gtk, GtkFileChooserAction action) {
    return NativeDialog(gtk.file_chooser_native_new(nullptr, nullptr, action, nullptr, nullptr));
}

// Shows the dialog and waits for it; true when the user accepted.
bool run_dialog(const Gtk& gtk, GtkFileChooserNative* dialog) {
    const gint response = gtk.native_dialog_run(as_native(dialog));
    gtk.native_dialog_hide(as_native(dialog));
    flush_gtk_events(gtk);
    return response == GTK_RESPONSE_ACCEPT;
}

}  // namespace

std::optional<std::vector<std::filesystem::path>> pick_files(std::span<const FileFilter> filters) {
    const Gtk* gtk = gtk_ready();
    if (gtk == nullptr) return std::nullopt;
    const NativeDialog dialog = make_dialog(*gtk, GTK_FILE_CHOOSER_ACTION_OPEN);
    GtkFileChooser* chooser = as_chooser(dialog.get());
    gtk->file_chooser_set_select_multiple(chooser, TRUE);
    for (const FileFilter& filter : filters) {
        // The chooser takes over the floating reference.
        GtkFileFilter* gtk_filter = gtk->file_filter_new();
        gtk->file_filter_set_name(gtk_filter, std::string(filter.name).c_str());
        if (filter.extensions.empty()) gtk->file_filter_add_pattern(gtk_filter, "*");
        for (const std::string_view extension : filter.extensions)
            gtk->file_filter_add_pattern(gtk_filter, case_blind_pattern(extension).c_str());
        gtk->file_chooser_add_filter(chooser, gtk_filter);
    }
    if (!run_dialog(*gtk, dialog.get())) return std::nullopt;

    std::vector<std::filesystem::path> paths;
    GSList* names = gtk->file_chooser_get_filenames(chooser);
    for (GSList* node = names; node != nullptr; node = node->next)
        paths.emplace_back(static_cast<const char*>(node->data));
    g_slist_free_full(names, g_free);
    return paths;
}

std::optional<std::filesystem::path> pick_folder() {
    const Gtk* gtk = gtk_ready();
    if (gtk == nullptr) return std::nullopt;
    const NativeDialog dialog = make_dialog(*gtk, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    if (!run_dialog(*gtk, dialog.get())) return std::nullopt;
    const std::unique_ptr<gchar, decltype(&g_free)> name(
        gtk->file_chooser_get_filename(as_chooser(dialog.get())), &g_free);
    if (!name) return std::nullopt;
    return std::filesystem::path(name.get());
}

}  // namespace vantrell::platform
