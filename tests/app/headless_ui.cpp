/*
 * This is the test window: it runs the real App in an ImGui context with no screen, feeding it a
 * simulated mouse and keyboard. The constructor sets up the context, theme and fonts and replaces
 * the system services with ones that record their calls or return prepared answers. Each frame()
 * draws the window once and refills the probe, which find and find_all then search. The input
 * helpers set the IO state and draw the frames ImGui needs to notice the change, so a test acts
 * first and looks afterwards.
 */
#include "app/headless_ui.hpp"

#include <gtest/gtest.h>

#include "fonts_theme/fonts.hpp"
#include "i18n/texts.hpp"

namespace vantrell::test {

HeadlessUi::HeadlessUi(Language language, ImVec2 display, float scale) : logical_display_(display) {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name ImGui neither loads nor saves window settings, so one test cannot
    // influence another through the disk.
    io.IniFilename = nullptr;
    // ImGui gets the scaled size, while logical_display_ keeps the unscaled one for
    // set_content_scale to start from.
    io.DisplaySize = UiScale{scale}(display);
    // A fixed step makes ImGui's clock advance by frames drawn and not by real time, so timing is
    // the same on every machine.
    io.DeltaTime = 1.0f / 60.0f;
    // The keyboard as the program has it, with its keys at fixed places.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Each key gets the slot one above its own number. press_key counts on the same rule, so the
    // two must change together.
    for (int key = 0; key < ImGuiKey_COUNT; ++key)
        io.KeyMap[key] = key + 1;
    input.content_scale = scale;
    app.scale = UiScale{scale};

    styles = install_theme();
    app.language = language;
    app.text = &texts(language);
    app.version_text = "0.2.0 (dev)";
    app.fonts = install_fonts(*io.Fonts, FontRequest{language, system_language, app.scale});
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Asking for the pixels builds the font atlas, which ImGui needs before its first frame. The
    // pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    // The service callbacks hold this, so the object has to stay at its address for as long as app
    // may call them.
    app.services.pick_files = [this](std::string_view title,
                                     std::span<const platform::FileFilter>) {
        ++file_dialogs;
        dialog_titles.emplace_back(title);
        return next_files;
    };
    app.services.pick_folder = [this](std::string_view title) {
        ++folder_dialogs;
        dialog_titles.emplace_back(title);
        return next_folder;
    };
    app.services.shell_open = [this](std::string_view target) { opened.emplace_back(target); };
    app.services.save_settings = [this](const Settings& settings) { saved.push_back(settings); };
    app.services.system_language = [this] { return system_language; };
    app.services.repaint = [] {};
    install_probe(&probe);
}

HeadlessUi::~HeadlessUi() {
    // The probe is a member, so it is uninstalled before it goes away; drawing done later must not
    // write into it.
    install_probe(nullptr);
    ImGui::DestroyContext(context_);
}

void HeadlessUi::frame() {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    app.take_content_scale(input.content_scale);
    // New fonts go in before NewFrame, because ImGui locks the atlas while a frame is being built.
    // The request is cleared so that the atlas is rebuilt once and not in every frame.
    if (app.font_request) {
        app.fonts = install_fonts(*io.Fonts, *app.font_request);
        app.font_request.reset();
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    use_theme(styles, current_theme(styles, input.theme), app.scale);
    // The probe describes one frame only. Clearing it here is what ends the life of pointers
    // returned earlier by find and find_all.
    probe.items.clear();
    ImGui::NewFrame();
    ImGui::PushFont(app.fonts.body);
    app.update(input);
    ImGui::PopFont();
    ImGui::Render();
}

// Nothing is drawn here: the next frame hands the new scale to app, and the display size changes
// along with it so that the logical size stays the same.
void HeadlessUi::set_content_scale(float scale) {
    input.content_scale = scale;
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DisplaySize = UiScale{scale}(logical_display_);
}

// Draws at least one frame and at most five. The limit keeps a layout that asks for another pass
// every time from hanging the test.
void HeadlessUi::settle() {
    frame();
    for (int i = 0; i < 4 && app.relayout; ++i)
        frame();
}

const ProbedItem* HeadlessUi::find(std::string_view label, std::string_view kind) const {
    for (const ProbedItem& item : probe.items) {
        // An item matches by its label or by the value it shows, such as the language in the menu.
        // Empty values are left out so that they cannot match an empty search.
        const bool shows = item.label == label || (!item.value.empty() && item.value == label);
        if (shows && (kind.empty() || item.kind == kind)) return &item;
    }
    return nullptr;
}

std::vector<const ProbedItem*> HeadlessUi::find_all(std::string_view kind) const {
    std::vector<const ProbedItem*> found;
    for (const ProbedItem& item : probe.items) {
        if (item.kind == kind) found.push_back(&item);
    }
    return found;
}

void HeadlessUi::move_mouse(ImVec2 position) {
    ImGui::GetIO().MousePos = position;
}

void HeadlessUi::hover(std::string_view label, std::string_view kind) {
    const ProbedItem* item = find(label, kind);
    ASSERT_NE(item, nullptr) << "no item \"" << label << "\"";
    move_mouse(item->centre());
    frame();
    frame();
}

// ImGui finds a click by comparing the button with the frame before, so move, press and release
// each get their own frame. The release frame is drawn last and is the one left in the probe.
void HeadlessUi::click_at(ImVec2 position) {
    move_mouse(position);
    frame();
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    frame();
}

void HeadlessUi::press_and_release(std::string_view label, std::string_view kind) {
    const ProbedItem* item = find(label, kind);
    ASSERT_NE(item, nullptr) << "no item \"" << label << "\"";
    // The centre is worked out before click_at draws, as its first frame already invalidates item.
    click_at(item->centre());
}

void HeadlessUi::press_key(ImGuiKey key, bool shift) {
    ImGuiIO& io = ImGui::GetIO();
    // The window takes the Tab key from the map: the place is the one it was given.
    const int index = key + 1;
    // Shift stays down through both frames, so the key press and its release are seen with the
    // same modifier.
    io.KeyShift = shift;
    io.KeysDown[index] = true;
    frame();
    io.KeysDown[index] = false;
    frame();
    io.KeyShift = false;
}

void HeadlessUi::type(std::string_view characters) {
    for (const char c : characters) {
        // Each byte is passed on as a character of its own, which suits ASCII text; a frame
        // follows each one, so the window reacts to every character in turn.
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
        frame();
    }
}

void HeadlessUi::want_tree() {
    app.access.set_wanted(true);
}

const access::Tree& HeadlessUi::tree() const {
    return app.access.tree();
}

const access::Node* HeadlessUi::node(access::Role role, std::string_view name) const {
    for (const access::Node& node : tree().nodes)
        if (node.role == role && node.name == name) return &node;
    return nullptr;
}

const access::Node* HeadlessUi::focused() const {
    for (const access::Node& node : tree().nodes)
        if (node.has(access::focused)) return &node;
    return nullptr;
}

// Use this when the settled result matters, and press_and_release when the frame of the click
// does. If the item is missing, the assertion ends press_and_release only, and settle still runs.
void HeadlessUi::click(std::string_view label, std::string_view kind) {
    press_and_release(label, kind);
    settle();
}

}  // namespace vantrell::test
