/*
 * Answers ATK's component, action, value, text and selection interfaces for the adapter's
 * accessible objects. A callback receives only the object, so it looks up the node, the children
 * or the announcement afresh on each call, and nothing is cached here. Callbacks that would change
 * something do not touch the tree: they pass a request to the adapter, which hands it to the
 * exchange and wakes the window's event loop. TRUE from them therefore means the request was
 * passed on, and its effect shows only in a later tree. Each section ends with an init function
 * that puts its callbacks into the interface's table.
 */
#include <optional>
#include <vector>

#include "platform/posix/gui/at_spi.hpp"

namespace vantrell::platform::at_spi {
namespace {

// --- AtkComponent ----------------------------------------------------------------------------

void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                 AtkCoordType coordinates) {
    // An object without a node still gets an answer, made from default bounds, so the out
    // parameters never stay unset.
    const Node* node = node_of(component);
    const access::Bounds bounds = node != nullptr ? node->bounds : access::Bounds{};
    int left = 0, top = 0;
    // Bounds are relative to the window, so only screen coordinates need its position added; for
    // other coordinate types the offset stays 0.
    if (coordinates == ATK_XY_SCREEN && the_adapter != nullptr)
        the_adapter->window_position(left, top);
    // ATK lets a caller pass null for the parts it does not want.
    if (x != nullptr) *x = left + static_cast<gint>(bounds.x);
    if (y != nullptr) *y = top + static_cast<gint>(bounds.y);
    if (width != nullptr) *width = static_cast<gint>(bounds.width);
    if (height != nullptr) *height = static_cast<gint>(bounds.height);
}

gboolean grab_focus(AtkComponent* component) {
    const Node* node = node_of(component);
    // Returning here on a null node also guards the unchecked use of the_adapter below; the other
    // callbacks that send requests rely on the same order.
    if (node == nullptr || (node->actions & access::focus) == 0) return FALSE;
    the_adapter->request({.kind = access::Request::Kind::Focus, .node = node->id});
    return TRUE;
}

}  // namespace

void component_init(gpointer iface, gpointer) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = get_extents;
    component->grab_focus = grab_focus;
}

namespace {

// --- AtkAction -------------------------------------------------------------------------------

std::optional<access::Action> action_at(const Node& node, gint index) {
    gint seen = 0;
    for (const auto& [action, name] : action_names)
        if ((node.actions & action) != 0 && seen++ == index) return action;
    return std::nullopt;
}

gint get_n_actions(AtkAction* action) {
    const Node* node = node_of(action);
    if (node == nullptr) return 0;
    gint count = 0;
    for (const auto& [bit, name] : action_names)
        if ((node->actions & bit) != 0) ++count;
    return count;
}

// The name is a string literal from action_names, so the caller must not free it.
const gchar* get_action_name(AtkAction* action, gint index) {
    const Node* node = node_of(action);
    if (node == nullptr) return nullptr;
    const auto found = action_at(*node, index);
    if (!found) return nullptr;
    for (const auto& [bit, name] : action_names)
        if (bit == *found) return name;
    return nullptr;
}

gboolean do_action(AtkAction* action, gint index) {
    const Node* node = node_of(action);
    if (node == nullptr) return FALSE;
    const auto found = action_at(*node, index);
    if (!found) return FALSE;
    // Select is what remains after press and toggle. An action added to action_names needs its own
    // case here, or it would be sent as Select.
    const auto kind = *found == access::press    ? access::Request::Kind::Press
                      : *found == access::toggle ? access::Request::Kind::Toggle
                                                 : access::Request::Kind::Select;
    the_adapter->request({.kind = kind, .node = node->id});
    return TRUE;
}

}  // namespace

void action_init(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = do_action;
    action->get_n_actions = get_n_actions;
    action->get_name = get_action_name;
}

namespace {

// --- AtkValue --------------------------------------------------------------------------------

access::Range range_of(gpointer object) {
    const Node* node = node_of(object);
    return node != nullptr && node->has_range ? node->range : access::Range{};
}

void set_double(GValue* value, double number) {
    // g_value_init needs a zero-filled GValue; the type set here is also the one set_current_value
    // accepts.
    g_value_init(value, G_TYPE_DOUBLE);
    g_value_set_double(value, number);
}

void get_current_value(AtkValue* object, GValue* value) {
    set_double(value, range_of(object).value);
}
void get_maximum_value(AtkValue* object, GValue* value) {
    set_double(value, range_of(object).max);
}
void get_minimum_value(AtkValue* object, GValue* value) {
    set_double(value, range_of(object).min);
}
void get_minimum_increment(AtkValue* object, GValue* value) {
    set_double(value, range_of(object).step);
}

void get_value_and_text(AtkValue* object, gdouble* value, gchar** text) {
    const Node* node = node_of(object);
    if (value != nullptr) *value = range_of(object).value;
    // The caller owns the copy and releases it with g_free. The text is the node's own value
    // string, not the number formatted.
    if (text != nullptr) *text = node != nullptr ? g_strdup(node->value.c_str()) : nullptr;
}

AtkRange* get_range(AtkValue* object) {
    const access::Range range = range_of(object);
    // The new AtkRange belongs to the caller; the null is its optional description.
    return the_atk->range_new(range.min, range.max, nullptr);
}

gdouble get_increment(AtkValue* object) {
    return range_of(object).step;
}

// Both setters go through here, so a node that does not offer set_value refuses either of them.
// The number is passed on as given, without clamping to the range.
bool request_value(gpointer object, double value) {
    const Node* node = node_of(object);
    if (node == nullptr || (node->actions & access::set_value) == 0) return false;
    the_adapter->request(
        {.kind = access::Request::Kind::SetValue, .node = node->id, .value = value});
    return true;
}

void set_value(AtkValue* object, gdouble value) {
    // This interface function returns nothing, so a refusal is dropped.
    request_value(object, value);
}

gboolean set_current_value(AtkValue* object, const GValue* value) {
    // g_value_get_double is valid only on a GValue that holds a double, so an integer, for
    // instance, is refused rather than converted.
    if (!G_VALUE_HOLDS_DOUBLE(value)) return FALSE;
    return request_value(object, g_value_get_double(value)) ? TRUE : FALSE;
}

}  // namespace

// The GValue callbacks and the plain double ones are both filled in, and both read range_of, so a
// reader gets the same numbers either way.
void value_init(gpointer iface, gpointer) {
    auto* value = static_cast<AtkValueIface*>(iface);
    value->get_current_value = get_current_value;
    value->get_maximum_value = get_maximum_value;
    value->get_minimum_value = get_minimum_value;
    value->get_minimum_increment = get_minimum_increment;
    value->set_current_value = set_current_value;
    value->get_value_and_text = get_value_and_text;
    value->get_range = get_range;
    value->get_increment = get_increment;
    value->set_value = set_value;
}

namespace {

// --- AtkText: the static texts' characters and words ------------------------------------------

const char* text_of(gpointer object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr) return "";
    // The notification has no node of its own, so it must be answered before node_of is asked.
    if (accessible.kind == Kind::Status) return the_adapter->announcement().c_str();
    const Node* node = node_of(object);
    return node != nullptr ? node->name.c_str() : "";
}

// Offsets count characters, as ATK's do. The texts are single lines; a word is a run of
// characters that are not white space.
struct Span {
    gint start = 0, end = 0;
};

struct Words {
    gint count = 0;  // characters
    std::vector<gint> starts, ends;
};

// Finds the word edges in one pass. "Save all files" gives starts 0, 5, 9, ends 4, 8, 14 and count
// 14. Both lists ascend and have equal length, which between and piece_at rely on.
Words words_of(const char* text) {
    Words words;
    bool in_word = false;
    // The pointer moves by whole UTF-8 characters while count moves by one, which keeps the edges
    // in characters rather than bytes.
    for (const char* at = text; *at != '\0'; at = g_utf8_next_char(at), ++words.count) {
        const bool space = g_unichar_isspace(g_utf8_get_char(at)) != FALSE;
        if (!space && !in_word) words.starts.push_back(words.count);
        if (space && in_word) words.ends.push_back(words.count);
        in_word = !space;
    }
    // A word that runs up to the end of the text has no white space after it to close it.
    if (in_word) words.ends.push_back(words.count);
    return words;
}

// From the last edge at or before `offset` (or the text's start) to the first after it (or the
// text's end).
Span between(const std::vector<gint>& edges, gint offset, gint count) {
    Span span{0, count};
    for (const gint edge : edges) {
        if (edge > offset) {
            span.end = edge;
            break;
        }
        span.start = edge;
    }
    return span;
}

// What a reader asks for around an offset, by the older boundaries or the newer granularities.
enum class Piece : std::uint8_t {
    Character,
    WordAndSpaceAfter,   // from a word's start to the next word's start
    SpaceBeforeAndWord,  // from the previous word's end to this word's end
    Word,                // the word alone, or the one before when the offset is in white space
    Line,                // sentences, lines and paragraphs: the one line
};

gchar* piece_at(gpointer object, gint offset, Piece piece, gint* start, gint* end) {
    const char* text = text_of(object);
    const Words words = words_of(text);
    // The offset may equal the count, the position after the last character; anything further out
    // is pulled back in.
    offset = std::clamp(offset, 0, words.count);
    Span span{0, words.count};
    switch (piece) {
        case Piece::Character:
            // At the very end of the text this is an empty span, not one past the end.
            span = {offset, std::min(offset + 1, words.count)};
            break;
        case Piece::WordAndSpaceAfter:
            span = between(words.starts, offset, words.count);
            break;
        case Piece::SpaceBeforeAndWord:
            span = between(words.ends, offset, words.count);
            break;
        case Piece::Word: {
            // Offset 8 in "Save all files" is the space after "all": the last start at or before
            // it is 5, and the first end after 5 is 8, so the piece is "all". Searching for the
            // end from the offset instead would find 14, the end of the next word.
            span = between(words.starts, offset, words.count);
            const auto word_end =
                std::upper_bound(words.ends.begin(), words.ends.end(), span.start);
            // Text without any word has no ends, so the span runs to the end of the text.
            span.end = word_end != words.ends.end() ? *word_end : words.count;
            break;
        }
        case Piece::Line:
            break;
    }
    if (start != nullptr) *start = span.start;
    if (end != nullptr) *end = span.end;
    // g_utf8_substring takes character offsets and returns a new string, which the caller frees.
    return g_utf8_substring(text, span.start, span.end);
}

gchar* text_get_text(AtkText* object, gint start, gint end) {
    const char* text = text_of(object);
    const gint count = static_cast<gint>(g_utf8_strlen(text, -1));
    // The end is settled first because it bounds the start. ATK uses a negative end for the end of
    // the text; a start beyond the end yields an empty string.
    if (end < 0 || end > count) end = count;
    return g_utf8_substring(text, std::clamp(start, 0, end), end);
}

gint text_get_character_count(AtkText* object) {
    return static_cast<gint>(g_utf8_strlen(text_of(object), -1));
}

gunichar text_get_character_at_offset(AtkText* object, gint offset) {
    const char* text = text_of(object);
    // g_utf8_offset_to_pointer does not check its offset, so this test keeps the read inside the
    // text. An offset equal to the count is refused too.
    if (offset < 0 || offset >= g_utf8_strlen(text, -1)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(text, offset));
}

gchar* text_get_text_at_offset(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start,
                               gint* end) {
    // Boundaries not named below, such as sentences and lines, keep the whole text.
    Piece piece = Piece::Line;
    if (boundary == ATK_TEXT_BOUNDARY_CHAR) piece = Piece::Character;
    if (boundary == ATK_TEXT_BOUNDARY_WORD_START) piece = Piece::WordAndSpaceAfter;
    if (boundary == ATK_TEXT_BOUNDARY_WORD_END) piece = Piece::SpaceBeforeAndWord;
    return piece_at(object, offset, piece, start, end);
}

gchar* text_get_string_at_offset(AtkText* object, gint offset, AtkTextGranularity granularity,
                                 gint* start, gint* end) {
    Piece piece = Piece::Line;
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) piece = Piece::Character;
    if (granularity == ATK_TEXT_GRANULARITY_WORD) piece = Piece::Word;
    return piece_at(object, offset, piece, start, end);
}

}  // namespace

void text_init(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = text_get_text;
    text->get_character_count = text_get_character_count;
    text->get_character_at_offset = text_get_character_at_offset;
    // Nothing to edit or select: the caret stays at the start. Attributes and extents are left
    // to the bridge's defaults.
    text->get_caret_offset = [](AtkText*) -> gint { return 0; };
    text->get_text_at_offset = text_get_text_at_offset;
    text->get_string_at_offset = text_get_string_at_offset;
}

namespace {

// --- AtkSelection: the choices of one (the format, the destination, the language) -------------

std::vector<NodeId> children_of(gpointer object) {
    const Accessible& accessible = *as_accessible(object);
    // The empty list also shields the callers: they reach for the_adapter only when there is a
    // child to look up.
    if (accessible.defunct || the_adapter == nullptr) return {};
    return the_adapter->children(accessible);
}

// The index counts all the children, unlike the one selection_ref takes.
const Node* child_at(gpointer object, gint index) {
    const std::vector<NodeId> children = children_of(object);
    if (index < 0 || static_cast<std::size_t>(index) >= children.size()) return nullptr;
    return the_adapter->node(children[static_cast<std::size_t>(index)]);
}

bool chosen(const Node* node) {
    // Either state counts as chosen, the same pair for which the adapter emits selection-changed.
    return node != nullptr && (node->has(access::checked) || node->has(access::selected));
}

std::vector<NodeId> chosen_children(gpointer object) {
    std::vector<NodeId> found = children_of(object);
    std::erase_if(found, [](NodeId id) { return !chosen(the_adapter->node(id)); });
    return found;
}

gboolean selection_add(AtkSelection* object, gint index) {
    const Node* child = child_at(object, index);
    // Only a child that offers select can be chosen this way; one that offers just press or toggle
    // is refused.
    if (child == nullptr || (child->actions & access::select) == 0) return FALSE;
    the_adapter->request({.kind = access::Request::Kind::Select, .node = child->id});
    return TRUE;
}

// The index counts only the chosen children. With three choices and the second checked, index 0
// here returns the second, while selection_is_child_selected answers TRUE for index 1.
AtkObject* selection_ref(AtkSelection* object, gint index) {
    const std::vector<NodeId> selected = chosen_children(object);
    if (index < 0 || static_cast<std::size_t>(index) >= selected.size()) return nullptr;
    AtkObject* child = the_adapter->object(selected[static_cast<std::size_t>(index)]);
    // The caller receives a reference of its own; the adapter's stays with its object map.
    if (child != nullptr) g_object_ref(child);
    return child;
}

gint selection_count(AtkSelection* object) {
    return static_cast<gint>(chosen_children(object).size());
}

gboolean selection_is_child_selected(AtkSelection* object, gint index) {
    return chosen(child_at(object, index)) ? TRUE : FALSE;
}

}  // namespace

void selection_init(gpointer iface, gpointer) {
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->get_selection_count = selection_count;
    selection->ref_selection = selection_ref;
    selection->is_child_selected = selection_is_child_selected;
    // One of the choices is always taken: none can be taken away, nor all at once.
    selection->clear_selection = [](AtkSelection*) -> gboolean { return FALSE; };
    selection->remove_selection = [](AtkSelection*, gint) -> gboolean { return FALSE; };
    selection->select_all_selection = [](AtkSelection*) -> gboolean { return FALSE; };
    // Selecting a choice is choosing it.
    selection->add_selection = selection_add;
}

// AtkWindow has only signals; implementing it lets the bridge raise window:activate.
void window_init(gpointer, gpointer) {}

}  // namespace vantrell::platform::at_spi
