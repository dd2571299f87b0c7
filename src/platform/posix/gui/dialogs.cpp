#include "platform/gui/dialogs.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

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
    decltype(&gtk_file_chooser_dialog_new) file_chooser_dialog_new;
    decltype(&gtk_dialog_set_default_response) dialog_set_default_response;
    decltype(&gtk_dialog_run) dialog_run;
    decltype(&gtk_widget_hide) widget_hide;
    decltype(&gtk_window_set_title) window_set_title;
    decltype(&gtk_file_chooser_unselect_all) file_chooser_unselect_all;
    decltype(&gtk_file_chooser_list_filters) file_chooser_list_filters;
    decltype(&gtk_file_chooser_remove_filter) file_chooser_remove_filter;
    decltype(&gtk_widget_realize) widget_realize;
    decltype(&gtk_widget_get_window) widget_get_window;
    decltype(&gdk_display_get_default) display_get_default;
    decltype(&gdk_x11_window_foreign_new_for_display) foreign_window;
    decltype(&gdk_window_set_transient_for) window_set_transient_for;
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
        library->bind("gtk_file_chooser_dialog_new", gtk.file_chooser_dialog_new) &&
        library->bind("gtk_dialog_set_default_response", gtk.dialog_set_default_response) &&
        library->bind("gtk_dialog_run", gtk.dialog_run) &&
        library->bind("gtk_widget_hide", gtk.widget_hide) &&
        library->bind("gtk_window_set_title", gtk.window_set_title) &&
        library->bind("gtk_file_chooser_unselect_all", gtk.file_chooser_unselect_all) &&
        library->bind("gtk_file_chooser_list_filters", gtk.file_chooser_list_filters) &&
        library->bind("gtk_file_chooser_remove_filter", gtk.file_chooser_remove_filter) &&
        library->bind("gtk_widget_realize", gtk.widget_realize) &&
        library->bind("gtk_widget_get_window", gtk.widget_get_window) &&
        // GDK's, reached through GTK, which loaded it.
        library->bind("gdk_display_get_default", gtk.display_get_default) &&
        library->bind("gdk_x11_window_foreign_new_for_display", gtk.foreign_window) &&
        library->bind("gdk_window_set_transient_for", gtk.window_set_transient_for) &&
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

// The window the dialogs belong to.
GLFWwindow* owner = nullptr;

// The dialog as the interfaces it implements. GTK's checked cast macros would call into the
// library at link time; the object is one pointer whatever interface it is seen through.
GtkFileChooser* as_chooser(GtkWidget* dialog) {
    return reinterpret_cast<GtkFileChooser*>(dialog);
}
GtkDialog* as_dialog(GtkWidget* dialog) {
    return reinterpret_cast<GtkDialog*>(dialog);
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

// GTK gives a dialog without a title none, and a reader names it by its role alone ("file
// chooser"): it is titled by what opened it. It belongs to the window, which is not GTK's: it is
// made transient for the window's X window through GDK. One dialog of each kind, made when first
// asked for and then hidden between uses: a destroyed dialog tells a reader of parts that are
// gone when it reads of them. (So a dialog opens where it was left.)
GtkWidget* dialog_for(const Gtk& gtk, std::string_view title, GtkFileChooserAction action) {
    static GtkWidget* files = nullptr;
    static GtkWidget* folders = nullptr;
    GtkWidget*& dialog = action == GTK_FILE_CHOOSER_ACTION_OPEN ? files : folders;
    if (dialog == nullptr) {
        dialog =
            gtk.file_chooser_dialog_new(nullptr, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                        "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        gtk.dialog_set_default_response(as_dialog(dialog), GTK_RESPONSE_ACCEPT);
        Display* display = owner != nullptr ? glfwGetX11Display() : nullptr;
        const Window window = owner != nullptr ? glfwGetX11Window(owner) : 0;
        GdkDisplay* gdk_display = gtk.display_get_default();
        if (display != nullptr && window != 0 && gdk_display != nullptr) {
            gtk.widget_realize(dialog);
            GdkWindow* foreign = gtk.foreign_window(gdk_display, window);
            if (foreign != nullptr) {
                gtk.window_set_transient_for(gtk.widget_get_window(dialog), foreign);
                g_object_unref(foreign);
            }
        }
    }
    gtk.window_set_title(reinterpret_cast<GtkWindow*>(dialog), std::string(title).c_str());
    gtk.file_chooser_unselect_all(as_chooser(dialog));
    return dialog;
}

// Shows the dialog and waits for it; true when the user accepted.
bool run_dialog(const Gtk& gtk, GtkWidget* dialog) {
    return gtk.dialog_run(as_dialog(dialog)) == GTK_RESPONSE_ACCEPT;
}

// Hides the dialog and lets it really disappear.
void close_dialog(const Gtk& gtk, GtkWidget* dialog) {
    gtk.widget_hide(dialog);
    flush_gtk_events(gtk);
}

}  // namespace

void set_dialog_owner(GLFWwindow* window) {
    owner = window;
}

std::optional<std::vector<std::filesystem::path>> pick_files(std::string_view title,
                                                             std::span<const FileFilter> filters) {
    const Gtk* gtk = gtk_ready();
    if (gtk == nullptr) return std::nullopt;
    GtkWidget* dialog = dialog_for(*gtk, title, GTK_FILE_CHOOSER_ACTION_OPEN);
    GtkFileChooser* chooser = as_chooser(dialog);
    gtk->file_chooser_set_select_multiple(chooser, TRUE);
    // The filters of this call (their names are in the interface language) replace the last's.
    GSList* previous = gtk->file_chooser_list_filters(chooser);
    for (GSList* node = previous; node != nullptr; node = node->next)
        gtk->file_chooser_remove_filter(chooser, static_cast<GtkFileFilter*>(node->data));
    g_slist_free(previous);
    for (const FileFilter& filter : filters) {
        // The chooser takes over the floating reference.
        GtkFileFilter* gtk_filter = gtk->file_filter_new();
        gtk->file_filter_set_name(gtk_filter, std::string(filter.name).c_str());
        if (filter.extensions.empty()) gtk->file_filter_add_pattern(gtk_filter, "*");
        for (const std::string_view extension : filter.extensions)
            gtk->file_filter_add_pattern(gtk_filter, case_blind_pattern(extension).c_str());
        gtk->file_chooser_add_filter(chooser, gtk_filter);
    }
    const bool accepted = run_dialog(*gtk, dialog);
    std::vector<std::filesystem::path> paths;
    if (accepted) {
        GSList* names = gtk->file_chooser_get_filenames(chooser);
        for (GSList* node = names; node != nullptr; node = node->next)
            paths.emplace_back(static_cast<const char*>(node->data));
        g_slist_free_full(names, g_free);
    }
    close_dialog(*gtk, dialog);
    if (!accepted) return std::nullopt;
    return paths;
}

std::optional<std::filesystem::path> pick_folder(std::string_view title) {
    const Gtk* gtk = gtk_ready();
    if (gtk == nullptr) return std::nullopt;
    GtkWidget* dialog = dialog_for(*gtk, title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    const bool accepted = run_dialog(*gtk, dialog);
    const std::unique_ptr<gchar, decltype(&g_free)> name(
        accepted ? gtk->file_chooser_get_filename(as_chooser(dialog)) : nullptr, &g_free);
    close_dialog(*gtk, dialog);
    if (!name) return std::nullopt;
    return std::filesystem::path(name.get());
}

}  // namespace vantrell::platform
