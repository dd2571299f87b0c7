#include "platform/gui/dialogs.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace vantrell::platform {
namespace {

// GTK can be initialised once per process, and a failure (no display) is final.
bool gtk_ready() {
    static const bool ready = [] {
        // Keep the process in the C locale: GTK would otherwise switch number formatting and case
        // mapping to the user's locale for the whole program.
        gtk_disable_setlocale();
        return gtk_init_check(nullptr, nullptr) == TRUE;
    }();
    return ready;
}

// Lets the closed dialog really disappear. Bounded: a source that keeps firing must not hold the
// frame.
void flush_gtk_events() {
    for (int i = 0; i < 100 && gtk_events_pending(); ++i)
        gtk_main_iteration_do(FALSE);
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

NativeDialog make_dialog(GtkFileChooserAction action) {
    return NativeDialog(gtk_file_chooser_native_new(nullptr, nullptr, action, nullptr, nullptr));
}

// Shows the dialog and waits for it; true when the user accepted.
bool run_dialog(GtkFileChooserNative* dialog) {
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
    flush_gtk_events();
    return response == GTK_RESPONSE_ACCEPT;
}

}  // namespace

std::optional<std::vector<std::filesystem::path>> pick_files(std::span<const FileFilter> filters) {
    if (!gtk_ready()) return std::nullopt;
    const NativeDialog dialog = make_dialog(GTK_FILE_CHOOSER_ACTION_OPEN);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_select_multiple(chooser, TRUE);
    for (const FileFilter& filter : filters) {
        // The chooser takes over the floating reference.
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, std::string(filter.name).c_str());
        if (filter.extensions.empty()) gtk_file_filter_add_pattern(gtk_filter, "*");
        for (const std::string_view extension : filter.extensions)
            gtk_file_filter_add_pattern(gtk_filter, case_blind_pattern(extension).c_str());
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
    if (!run_dialog(dialog.get())) return std::nullopt;

    std::vector<std::filesystem::path> paths;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* node = names; node != nullptr; node = node->next)
        paths.emplace_back(static_cast<const char*>(node->data));
    g_slist_free_full(names, g_free);
    return paths;
}

std::optional<std::filesystem::path> pick_folder() {
    if (!gtk_ready()) return std::nullopt;
    const NativeDialog dialog = make_dialog(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    if (!run_dialog(dialog.get())) return std::nullopt;
    const std::unique_ptr<gchar, decltype(&g_free)> name(
        gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog.get())), &g_free);
    if (!name) return std::nullopt;
    return std::filesystem::path(name.get());
}

}  // namespace vantrell::platform
