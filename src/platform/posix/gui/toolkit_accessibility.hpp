#pragma once

namespace vantrell::platform {

// Told just before and just after GTK is initialised in this process. GTK's own accessibility
// installs ATK's toolkit utility as it starts, if no other has yet: the window's adapter lets it,
// then puts its own back, keeps the application root, and takes GTK's windows (the file
// dialogs) in among the application's children.
void gtk_accessibility_starting();
void gtk_accessibility_started();

}  // namespace vantrell::platform
