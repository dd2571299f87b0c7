/*
 * Draws the app in a headless window and checks what an accessibility client gets from it: the
 * tree, the events and the effect of requests. A test fills the batch or the settings, calls
 * want_tree, draws frames, then looks nodes up by role and name. Requests name a node by its id
 * and wait for a drawn frame; events pile up until take_events empties them. Tests that count
 * events therefore empty the queue after the start, so that only the change under test is counted.
 * Parents are indices into one flat array of nodes, while ids follow a control from frame to
 * frame.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/controls_test_support.hpp"
#include "app/headless_ui.hpp"
#include "i18n/texts.hpp"

namespace vantrell::test {
namespace {

using access::Event;
using access::Node;
using access::Request;
using access::Role;

// Expected labels come from the text table, so rewording one needs no change here. Labels built
// from numbers or file names, such as "1 converted", are written out in the tests.
const UiText& en = texts(Language::En);

// Pointer subtraction, so the node must be an element of the tree's own array and not a copy of
// one. The result is the node's reading position, with the root at 0.
std::size_t index_of(const HeadlessUi& ui, const Node* node) {
    return static_cast<std::size_t>(node - ui.tree().nodes.data());
}

// The root holds no_parent instead of an index, which must be tested before the array is read with
// it. Returns null for the root.
const Node* parent_of(const HeadlessUi& ui, const Node& node) {
    return node.parent == access::no_parent ? nullptr : &ui.tree().nodes[node.parent];
}

// Nodes know their parent but not their children, so the whole array is scanned for nodes that
// hold this parent's index. The children come back in tree order, which callers rely on when they
// take a row's first child as its remove button.
std::vector<const Node*> children_of(const HeadlessUi& ui, const Node& parent) {
    std::vector<const Node*> found;
    const auto at = static_cast<std::uint32_t>(index_of(ui, &parent));
    for (const Node& node : ui.tree().nodes)
        if (node.parent == at) found.push_back(&node);
    return found;
}

// Takes the list by value, so the caller's own list stays whole and can be filtered again for
// another kind. That matters because the queue is already empty once its events have been taken.
std::vector<Event> events_of(std::vector<Event> events, Event::Kind kind) {
    std::erase_if(events, [kind](const Event& event) { return event.kind != kind; });
    return events;
}

// The first half draws frames with no client, so the empty tree there is not just a window that
// was never drawn. After want_tree a single frame has to be enough to build the tree.
TEST(AccessTree, IsBuiltOnlyOnceAClientHasAsked) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/photos/a.jpg")};
    ui.settle();
    EXPECT_TRUE(ui.tree().nodes.empty());
    EXPECT_TRUE(ui.app.access.take_events().empty());

    ui.want_tree();
    ui.frame();
    ASSERT_FALSE(ui.tree().nodes.empty());
    const Node& root = ui.tree().nodes[0];
    EXPECT_EQ(root.role, Role::Window);
    EXPECT_EQ(root.name, "Vantrell");
    EXPECT_EQ(ui.tree().language, "en");
    EXPECT_EQ(root.bounds.width, 720.0f);
    // The first tree is read whole: it raises nothing.
    EXPECT_TRUE(ui.app.access.take_events().empty());
}

// Fills the window with one item in each of four states and compares the tree with a written list
// of nodes, then looks closer at ranges, bounds, rows and groups.
TEST(AccessTree, DescribesEveryControlAsItIsShown) {
    HeadlessUi ui;
    // With resizing off the edge field would be disabled, as a later test shows, and its line
    // below expects no such state.
    ui.app.settings.resize = true;
    ui.app.settings.out_dir = "/exports/holiday";
    // Set by hand because the results here are also set by hand: in the app it is a result
    // arriving from a batch that fills in this folder.
    ui.app.batch.last_output_dir = "/out";
    // Only a.jpg is waiting, so the Convert button has its singular label although the list holds
    // four items, and only b.png counts towards "1 converted". The last message has two lines, of
    // which the row's name takes the first.
    ui.app.batch.items = {item("/photos/a.jpg"), item("/photos/b.png", Done{"/out/b.jpg"}),
                          item("/photos/c.heic", Failed{NeedsExtension{CodecFamily::Heif}}),
                          item("/photos/d.gif", Failed{Message{"Broken header\nat byte 12"}})};
    ui.want_tree();
    ui.settle();

    // The defaults are checked too: a line that gives no value or states demands an empty value
    // and none of the compared states. The slider is such a line, since its number is in its range
    // and not in its value.
    struct Expected {
        Role role;
        std::string name;
        std::string value = {};
        std::uint32_t states = 0;
    };
    const std::vector<Expected> expected = {
        {Role::Button, std::string(en.add_photos)},
        {Role::Button, std::string(en.add_folder)},
        {Role::Button, std::string(en.clear)},
        // A row is read by its file and its state.
        {Role::ListItem, "a.jpg, " + std::string(en.waiting)},
        {Role::ListItem, "b.png, converted to b.jpg"},
        {Role::ListItem, "c.heic, " + std::string(en.needs_extension)},
        {Role::ListItem, "d.gif, Broken header"},
        {Role::Text, std::string(en.heic_needs)},
        {Role::Button, "Get HEIF Image Extension (free)"},
        {Role::Button, "Get HEVC Video Extensions"},
        {Role::Button, std::string(en.try_again)},
        {Role::RadioButton, "JPG", {}, access::checked},
        {Role::RadioButton, "PNG"},
        {Role::RadioButton, "WebP (lossless)"},
        {Role::Slider, std::string(en.quality_label)},
        {Role::NumberField, std::string(en.quality_label), "90"},
        {Role::CheckBox, std::string(en.shrink_label), {}, access::checked},
        {Role::NumberField, std::string(en.shrink_label), "2048 px"},
        {Role::RadioButton, std::string(en.same_folder)},
        {Role::RadioButton, "/exports/holiday", {}, access::checked},
        {Role::Button, std::string(en.convert_one)},
        {Role::Button, std::string(en.open_folder)},
        {Role::Text, "1 converted"},
        {Role::CheckBox, std::string(en.auto_update_label), {}, access::checked},
        {Role::ComboBox, std::string(en.language_label), "English"},
        {Role::Text, "v0.2.0 (dev)"},
    };
    // Each once, in reading order: the toolbar, the list, the controls, the footer.
    std::size_t last = 0;
    // The position must rise strictly from one expected node to the next. Starting from 0, the
    // root's index, this also fails when two lines find the same node.
    for (const Expected& want : expected) {
        const Node* node = ui.node(want.role, want.name);
        ASSERT_NE(node, nullptr) << want.name;
        EXPECT_EQ(node->value, want.value) << want.name;
        // Only these three states are compared. Others, such as focusable on the Convert button,
        // are masked out, or the lines that expect 0 would fail.
        const std::uint32_t shown = access::checked | access::selected | access::disabled;
        EXPECT_EQ(node->states & shown, want.states) << want.name;
        EXPECT_GT(index_of(ui, node), last) << want.name << " is out of reading order";
        last = index_of(ui, node);
    }

    const Node* slider = ui.node(Role::Slider, en.quality_label);
    EXPECT_TRUE(slider->has_range);
    // The 40 is the lowest quality allowed: a client that asks for 12 in the request test below
    // ends up at 40.
    EXPECT_EQ(slider->range, (access::Range{90, 40, 100, 1}));
    EXPECT_EQ(ui.node(Role::NumberField, en.shrink_label)->range,
              (access::Range{2048, 64, 20000, 1}));

    // The convert button where it is drawn, in window pixels.
    const Node* convert = ui.node(Role::Button, en.convert_one);
    // The probe records what was drawn, apart from the tree, so it can vouch for the node's place.
    // It keeps two corners where the node keeps a corner and a size, hence the subtractions.
    const ProbedItem* drawn = ui.find(en.convert_one, "button");
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(convert->bounds,
              (access::Bounds{drawn->min.x, drawn->min.y, drawn->max.x - drawn->min.x,
                              drawn->max.y - drawn->min.y}));
    // Actions are bit flags, so the press bit is tested on its own and the button may offer others
    // besides.
    EXPECT_NE(convert->actions & access::press, 0u);

    // A row: its place in the list, its type as the badge shows it, its state, its ✖ as
    // the remove action.
    const Node* row = ui.node(Role::ListItem, "c.heic, " + std::string(en.needs_extension));
    // The loop above has already asserted that this row exists, so it is dereferenced here without
    // another check.
    const Node* list = parent_of(ui, *row);
    ASSERT_EQ(list->role, Role::List);
    EXPECT_EQ(list->set_size, 4u);
    // Positions count from 1: c.heic is the third of the four items, at index 2 in the batch.
    EXPECT_EQ(row->position, 3u);
    EXPECT_EQ(row->set_size, 4u);
    std::vector<std::string> parts;
    // The order matters as well as the names. The remove button comes first here although it is
    // drawn at the right end of the row, and the request tests press it as child 0.
    for (const Node* child : children_of(ui, *row))
        parts.push_back(child->name);
    EXPECT_EQ(parts, (std::vector<std::string>{std::string(en.remove_from_list),
                                               std::string(en.needs_extension), "HEIC"}));
    for (const Node& node : ui.tree().nodes)
        EXPECT_EQ(node.name.find("\u2716"), std::string::npos) << "the symbol is not read";

    // Each row of choices is a group named by its label, as wide as its choices.
    const Node* jpg = ui.node(Role::RadioButton, "JPG");
    const Node* webp = ui.node(Role::RadioButton, "WebP (lossless)");
    const Node* formats = parent_of(ui, *jpg);
    ASSERT_EQ(formats->role, Role::Group);
    EXPECT_EQ(formats->name, en.convert_to);
    // Counting the children shows that the group holds the three formats and nothing else, neither
    // its own label nor a control from the next row.
    EXPECT_EQ(children_of(ui, *formats).size(), 3u);
    EXPECT_EQ(formats->bounds.x, jpg->bounds.x);
    // The group starts where its first choice starts and ends where its last one ends, so the
    // label beside them is not part of its bounds.
    EXPECT_EQ(formats->bounds.x + formats->bounds.width, webp->bounds.x + webp->bounds.width);
    const Node* destinations = parent_of(ui, *ui.node(Role::RadioButton, "/exports/holiday"));
    EXPECT_EQ(destinations->name, en.save_to);
    EXPECT_EQ(children_of(ui, *destinations).size(), 2u);
}

// A control describes itself once, in the call that draws it: the probe records it once, at its
// place, as its role's kind, with the name and the value the tree has.
TEST(AccessTree, TheProbeRecordsEachControlOnceAsTheTreeHasIt) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/photos/a.jpg"), item("/photos/b.png", Done{"/out/b.jpg"})};
    ui.app.settings.resize = true;
    ui.want_tree();
    ui.settle();
    // Opens the language menu first, so that its entries are in the tree and are checked with the
    // other controls.
    ui.click("English", "combo");
    std::size_t controls = 0;
    for (const Node& node : ui.tree().nodes) {
        // Nodes that cannot take the focus, such as plain texts, are not controls and are passed
        // over.
        if (!node.has(access::focusable)) continue;
        ++controls;
        const std::string_view kind = access::role_facts(node.role).kind;
        SCOPED_TRACE(std::string(kind) + " \"" + node.name + "\"");
        // Records are matched by their rectangle and not by their label. A control recorded under
        // a wrong name is thus still found, and fails the label check below with a clear message.
        std::vector<const ProbedItem*> records;
        for (const ProbedItem& probed : ui.probe.items)
            if (probed.min.x == node.bounds.x && probed.min.y == node.bounds.y &&
                probed.max.x == node.bounds.x + node.bounds.width &&
                probed.max.y == node.bounds.y + node.bounds.height &&
                probed.kind != "text")  // the symbol a button shows, drawn on it
                records.push_back(&probed);
        // None means the control was never recorded, two that it was recorded twice. It is an
        // assertion because the lines below read the first record.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]->kind, kind);
        EXPECT_EQ(records[0]->label, node.name);
        EXPECT_EQ(records[0]->value, node.value);
        EXPECT_EQ(records[0]->enabled, !node.has(access::disabled));
    }
    // The toolbar's, the rows', the options', Convert, the footer's and the open menu's.
    EXPECT_GE(controls, 30u);
}

// Descriptions are compared without the mouse ever moving: a client gets the tooltip's text from
// the tree whether or not the tooltip is showing.
TEST(AccessTree, TooltipsDescribeTheirControls) {
    struct Expected {
        Role role;
        std::string name;
        std::string description;
    };
    // Three kinds of description: a row gives its place, a shortened text gives the full path or
    // message, and a control whose tooltip repeats its name gives an empty string.
    const std::vector<Expected> expected = {
        // Readers leave a row's place out by default: the row says it.
        {Role::ListItem, "a.jpg, Waiting", "1 of 3"},
        {Role::Text, "b.jpg", "/out/b.jpg"},
        {Role::Text, "Broken header", "Broken header\nat byte 12"},
        {Role::CheckBox, std::string(en.auto_update_label), std::string(en.auto_update_hint)},
        // A tooltip that only says the name again adds nothing.
        {Role::Button, std::string(en.remove_from_list), ""},
        {Role::ComboBox, std::string(en.language_label), ""},
        {Role::Button, std::string(en.add_photos), ""},
    };
    HeadlessUi ui;
    // Three rows, which is where the "of 3" in the first expected description comes from.
    ui.app.batch.items.push_back(item("/photos/a.jpg"));
    ui.app.batch.items.push_back(item("/photos/b.png", Done{"/out/b.jpg"}));
    ui.app.batch.items.push_back(
        item("/photos/d.gif", Failed{Message{"Broken header\nat byte 12"}}));
    ui.want_tree();
    ui.settle();
    for (const Expected& want : expected) {
        const Node* node = ui.node(want.role, want.name);
        ASSERT_NE(node, nullptr) << want.name;
        EXPECT_EQ(node->description, want.description) << want.name;
    }
}

TEST(AccessTree, ShowsWhatIsDisabledFocusedAndOpen) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/photos/a.jpg")};
    ui.want_tree();
    ui.settle();
    // Resizing is off at the start. Its check box has to stay usable, or nobody could turn it on,
    // while the field that depends on it is disabled.
    EXPECT_FALSE(ui.node(Role::CheckBox, en.shrink_label)->has(access::disabled));
    EXPECT_TRUE(ui.node(Role::NumberField, en.shrink_label)->has(access::disabled));
    EXPECT_TRUE(ui.node(Role::Button, en.convert_one)->has(access::focusable));

    ui.click("English", "combo");
    const Node* menu = ui.node(Role::ComboBox, en.language_label);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->has(access::expanded));
    // The open menu's entries hang directly under the combo box node, so a client finds them as
    // its children although they are drawn in a popup.
    const std::vector<const Node*> entries = children_of(ui, *menu);
    // Asserted before entries 0 and 1 are read. The count follows the list of languages, so adding
    // one does not break this test.
    ASSERT_EQ(entries.size(), all_languages.size());
    EXPECT_EQ(entries[0]->name, "English");
    EXPECT_TRUE(entries[0]->has(access::selected));
    EXPECT_EQ(entries[1]->name, "Deutsch");
    // Counted from 1, so the entry at index 1 is at position 2.
    EXPECT_EQ(entries[1]->position, 2u);
    EXPECT_EQ(entries[1]->set_size, all_languages.size());
    EXPECT_FALSE(entries[1]->has(access::selected));
    // The toolkit puts the focus on the menu's current entry.
    ASSERT_NE(ui.focused(), nullptr);
    EXPECT_EQ(ui.focused()->name, "English");
}

TEST(AccessTree, ALanguageChangeRenamesTheControlsAndTheRootLanguage) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/photos/a.jpg")};
    ui.want_tree();
    ui.settle();
    ui.click("English", "combo");
    ui.click("Deutsch", "menu item");

    const UiText& de = texts(Language::De);
    // The root's language has to change with the names, since a client may use it to choose the
    // voice that reads them.
    EXPECT_EQ(ui.tree().language, "de");
    EXPECT_NE(ui.node(Role::Button, de.add_photos), nullptr);
    EXPECT_NE(ui.node(Role::Button, de.convert_one), nullptr);
    EXPECT_NE(ui.node(Role::ListItem, "a.jpg, " + std::string(de.waiting)), nullptr);
    ASSERT_NE(ui.node(Role::ComboBox, de.language_label), nullptr);
    EXPECT_EQ(ui.node(Role::ComboBox, de.language_label)->value, "Deutsch");
    // The old name must be gone as well, or the tree would hold the control twice, once in each
    // language.
    EXPECT_EQ(ui.node(Role::Button, en.add_photos), nullptr);
}

// A reader counts the list's rows and goes through them all, so every row is described; only
// the rows in view have content.
TEST(AccessTree, AListOfAThousandDescribesEveryRowAndTheContentOfTheRowsInView) {
    HeadlessUi ui;
    // Far more rows than the window can show, so most of them are out of view.
    for (int i = 0; i < 1000; ++i)
        ui.app.batch.items.push_back(item(("/photos/" + std::to_string(i) + ".jpg").c_str()));
    ui.want_tree();
    ui.settle();
    std::size_t rows = 0;
    std::size_t row_content = 0;
    for (const Node& node : ui.tree().nodes) {
        rows += node.role == Role::ListItem ? 1 : 0;
        // The root has no parent to look up, so no_parent is tested before the index is used.
        if (node.parent != access::no_parent && ui.tree().nodes[node.parent].role == Role::ListItem)
            ++row_content;
    }
    EXPECT_EQ(rows, 1000u);
    // A waiting row has three children: the remove button, its state and its type. More than 9 and
    // fewer than 60 of them means that between 3 and 20 rows have content, a loose bound that
    // leaves room for changes to the layout.
    EXPECT_GT(row_content, 3u * 3u);
    EXPECT_LT(row_content, 20u * 3u);
    // This row is far below the view, yet it has its full name, place and parent like a row that
    // is drawn.
    const Node* last = ui.node(Role::ListItem, "999.jpg, Waiting");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->position, 1000u);
    EXPECT_EQ(last->set_size, 1000u);
    EXPECT_EQ(ui.tree().nodes[last->parent].role, Role::List);
}

// A client's request, and the same change made with the mouse, leave the same state and the
// same saves behind.
TEST(AccessRequests, TakeEffectAtTheNextFrameAsTheMouseDoes) {
    struct Case {
        const char* what;
        Role role;
        std::string name;
        Request::Kind kind;
        double value;
        std::function<bool(const App&)> done;
    };
    // Each case must change something, since its check has to fail before the frame and hold after
    // it. The slider turns 75.4 into the whole number 75, and the number box raises 12 to the
    // lowest quality, 40.
    const std::vector<Case> cases = {
        {"toggle", Role::CheckBox, std::string(en.shrink_label), Request::Kind::Toggle, 0,
         [](const App& app) { return app.settings.resize; }},
        {"select", Role::RadioButton, "PNG", Request::Kind::Select, 0,
         [](const App& app) { return app.settings.format == OutputFormat::Png; }},
        {"slider", Role::Slider, std::string(en.quality_label), Request::Kind::SetValue, 75.4,
         [](const App& app) { return app.settings.quality == 75; }},
        {"number box", Role::NumberField, std::string(en.quality_label), Request::Kind::SetValue,
         12, [](const App& app) { return app.settings.quality == 40; }},
        {"auto update", Role::CheckBox, std::string(en.auto_update_label), Request::Kind::Toggle, 0,
         [](const App& app) { return !app.settings.auto_update; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new app for each case, so the settings start from their defaults and the saves are
        // counted from zero.
        HeadlessUi ui;
        ui.want_tree();
        ui.settle();
        const Node* node = ui.node(c.role, c.name);
        ASSERT_NE(node, nullptr);
        ui.app.access.request({c.kind, node->id, c.value});
        // The request is only queued at this point. The line also proves that the check was not
        // already true before the change.
        EXPECT_FALSE(c.done(ui.app)) << "nothing happens before the next frame";
        ui.frame();
        EXPECT_TRUE(c.done(ui.app));
        ui.settle();
        // Counted after settling and not right after the frame, so a second save in a later frame
        // would be caught too.
        EXPECT_EQ(ui.saved.size(), 1u) << "saved once, as a click saves";
    }
}

TEST(AccessRequests, PressTheButtonsAsAClickDoes) {
    HeadlessUi ui;
    ui.want_tree();
    ui.settle();
    // The files the next file dialog will hand back. They must be in place before the press,
    // because the dialog is answered while the frames below are drawn.
    ui.next_files = std::vector<std::filesystem::path>{"/photos/a.jpg", "/photos/b.jpg"};
    ui.app.access.request({Request::Kind::Press, ui.node(Role::Button, en.add_photos)->id});
    ui.settle();
    EXPECT_EQ(ui.file_dialogs, 1);
    ASSERT_EQ(ui.app.batch.items.size(), 2u);

    // The number field of a disabled option ignores a client as it ignores the mouse.
    const Node* edge = ui.node(Role::NumberField, en.shrink_label);
    // The refusal below would prove nothing if the field were enabled, so the test stops here in
    // that case.
    ASSERT_TRUE(edge->has(access::disabled));
    ui.app.access.request({Request::Kind::SetValue, edge->id, 512});
    ui.settle();
    // The 512 lies within the field's range of 64 to 20000, so only its disabled state explains
    // why the edge stays at 2048.
    EXPECT_EQ(ui.app.settings.max_edge, 2048u);

    // A row's remove action takes that row out.
    const Node* row = ui.node(Role::ListItem, "a.jpg, Waiting");
    // The remove button is a row's first child. The name check below stops the test if that order
    // ever changes, before the wrong control is pressed.
    const Node* remove = children_of(ui, *row)[0];
    ASSERT_EQ(remove->name, en.remove_from_list);
    ui.app.access.request({Request::Kind::Press, remove->id});
    ui.settle();
    ASSERT_EQ(ui.app.batch.items.size(), 1u);
    EXPECT_EQ(ui.app.batch.items[0].path, "/photos/b.jpg");

    // Two presses in one go are taken one frame after the other.
    ui.app.access.request({Request::Kind::Press, ui.node(Role::Button, en.add_folder)->id});
    ui.app.access.request({Request::Kind::Press, ui.node(Role::Button, en.add_folder)->id});
    // Single frames instead of settle, so that the count can be read between the two presses.
    ui.frame();
    EXPECT_EQ(ui.folder_dialogs, 1);
    ui.frame();
    EXPECT_EQ(ui.folder_dialogs, 2);
}

TEST(AccessRequests, FocusMovesTheKeyboardFocus) {
    HeadlessUi ui;
    ui.want_tree();
    ui.settle();
    // Empties the queue, so that the one focus event counted below can only come from the request.
    ui.app.access.take_events();
    const Node* png = ui.node(Role::RadioButton, "PNG");
    ui.app.access.request({Request::Kind::Focus, png->id});
    ui.frame();
    ASSERT_NE(ui.focused(), nullptr);
    EXPECT_EQ(ui.focused()->name, "PNG");
    const std::vector<Event> moved =
        events_of(ui.app.access.take_events(), Event::Kind::FocusMoved);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].node, png->id);
    // Space on it now selects it, as the keyboard does.
    ui.press_key(ImGuiKey_Space);
    EXPECT_EQ(ui.app.settings.format, OutputFormat::Png);
}

TEST(AccessEvents, RowsAddedAndRemovedAndValuesChanged) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/photos/a.jpg")};
    ui.want_tree();
    ui.settle();
    ui.app.access.take_events();

    ui.app.add_files(std::vector<std::filesystem::path>{"/photos/b.jpg"});
    ui.frame();
    // Taken once and kept, because two kinds are filtered from the same events and a second take
    // would find the queue empty.
    const std::vector<Event> events = ui.app.access.take_events();
    const std::vector<Event> added = events_of(events, Event::Kind::ChildAdded);
    const access::NodeId list = parent_of(ui, *ui.node(Role::ListItem, "b.jpg, Waiting"))->id;
    // One event for the whole row: its badge, state and remove button are new as well but are not
    // reported one by one.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].node, ui.node(Role::ListItem, "b.jpg, Waiting")->id);
    EXPECT_EQ(added[0].parent, list);
    // The Convert button's label follows.
    const std::vector<Event> renamed = events_of(events, Event::Kind::NameChanged);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].node, ui.node(Role::Button, "Convert 2 photos")->id);

    // The id is kept from before the removal, since afterwards the row can no longer be looked up.
    const access::NodeId a = ui.node(Role::ListItem, "a.jpg, Waiting")->id;
    ui.app.access.request(
        {Request::Kind::Press, children_of(ui, *ui.node(Role::ListItem, "a.jpg, Waiting"))[0]->id});
    ui.frame();
    ui.frame();
    const std::vector<Event> removed =
        events_of(ui.app.access.take_events(), Event::Kind::ChildRemoved);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].node, a);
    EXPECT_EQ(removed[0].parent, list);
    // The row that stays keeps its identity though its place changed.
    EXPECT_EQ(ui.node(Role::ListItem, "b.jpg, Waiting")->position, 1u);

    ui.app.access.request(
        {Request::Kind::SetValue, ui.node(Role::Slider, en.quality_label)->id, 60});
    ui.frame();
    const std::vector<Event> changed =
        events_of(ui.app.access.take_events(), Event::Kind::ValueChanged);
    // Both controls show the same quality setting, so one request to the slider changes the value
    // of two nodes.
    EXPECT_EQ(changed.size(), 2u) << "the slider and its number box";
}

TEST(AccessEvents, ProgressIsPoliteAndTheEndIsAnnouncedOnce) {
    HeadlessUi ui;
    // The conversions finish one at a time, when the test calls finish_one. Of the four files only
    // c.jpg fails, which gives the numbers in the final announcement.
    SteppedBatch batch([](const ConvertJob& job) -> ConvertOutcome {
        if (job.path.filename() == "c.jpg") return std::unexpected(ConvertFailure{Message{"x"}});
        return std::filesystem::path(job.path).replace_extension("png");
    });
    batch.install(ui.app);
    ui.app.batch.items = {item("/photos/a.jpg"), item("/photos/b.jpg"), item("/photos/c.jpg"),
                          item("/photos/d.jpg")};
    ui.want_tree();
    ui.settle();
    ui.click("Convert 4 photos", "button");
    const Node* progress = nullptr;
    for (const Node& node : ui.tree().nodes)
        if (node.role == Role::ProgressBar) progress = &node;
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->range, (access::Range{0, 0, 100, 1}));
    // The bar is followed by its id from here on, which shows that it is the same control in every
    // frame and lets the end of the test ask whether it is gone.
    const access::NodeId bar = progress->id;
    ui.app.access.take_events();

    const access::NodeId convert = ui.node(Role::Button, "Converting… 4 left")->id;
    // Added up over all the calls of the lambda below. Each call empties the queue, so a rename
    // not counted there would be lost.
    std::size_t renames = 0;
    const auto progress_events = [&] {
        const std::vector<Event> events = ui.app.access.take_events();
        for (const Event& event : events_of(events, Event::Kind::NameChanged))
            renames += event.node == convert ? 1 : 0;
        std::size_t n = 0;
        for (const Event& event : events_of(events, Event::Kind::ValueChanged))
            n += event.node == bar ? 1 : 0;
        return n;
    };
    // A result within a few seconds of the start is not read out.
    ASSERT_TRUE(batch.finish_one());
    ui.frame();
    ASSERT_NE(ui.tree().find(bar), nullptr) << "the bar keeps its identity";
    // The tree is up to date at once, with 1 of 4 results making 25 percent. Only the event is
    // held back.
    EXPECT_EQ(ui.tree().find(bar)->range.value, 25);
    EXPECT_EQ(progress_events(), 0u);
    // Later it is, once.
    ImGui::GetIO().DeltaTime = 4.0f;
    ui.frame();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    // No new result came in between: this is the 25 percent from before, now told because enough
    // time has passed.
    EXPECT_EQ(progress_events(), 1u);
    ASSERT_TRUE(batch.finish_one());
    ui.frame();
    ASSERT_NE(ui.tree().find(bar), nullptr);
    EXPECT_EQ(ui.tree().find(bar)->range.value, 50);
    EXPECT_EQ(progress_events(), 0u);
    // The Convert button counts down with each result, which a reader would speak each time
    // (it has the focus): its name is told once the batch is over.
    EXPECT_NE(ui.node(Role::Button, "Converting… 2 left"), nullptr);
    EXPECT_EQ(renames, 0u);

    // Both remaining results arrive before the same frame, which has to apply them together and
    // end the batch.
    ASSERT_TRUE(batch.finish_one());
    ASSERT_TRUE(batch.finish_one());
    ui.frame();
    // The bar leaves without a last value: the end is announced instead.
    const std::vector<Event> ending = ui.app.access.take_events();
    std::vector<Event> of_bar = ending;
    std::erase_if(of_bar, [&](const Event& event) { return event.node != bar; });
    // The removal is the only event of the bar, so no value of 100 is sent ahead of it.
    ASSERT_EQ(of_bar.size(), 1u);
    EXPECT_EQ(of_bar[0].kind, Event::Kind::ChildRemoved);
    // Counts renames of the Convert button alone, since other nodes may change their names when
    // the batch ends.
    EXPECT_EQ(std::count_if(ending.begin(), ending.end(),
                            [&](const Event& event) {
                                return event.kind == Event::Kind::NameChanged &&
                                       event.node == convert;
                            }),
              1);
    const std::vector<Event> said = events_of(ending, Event::Kind::Announcement);
    ASSERT_EQ(said.size(), 1u);
    // Converted are a, b and d; c is the one that failed.
    EXPECT_EQ(said[0].text, "3 converted, 1 not converted");
    ui.settle();
    // The frames drawn after the end must not repeat the announcement.
    EXPECT_TRUE(events_of(ui.app.access.take_events(), Event::Kind::Announcement).empty());
    EXPECT_EQ(ui.tree().find(bar), nullptr);
}

}  // namespace
}  // namespace vantrell::test
