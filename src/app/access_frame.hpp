#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/access_changes.hpp"
#include "app/keyboard.hpp"
#include "platform/gui/access_exchange.hpp"

namespace vantrell::ui {

struct Description;

// One frame's accessibility description, made by the widgets as they draw
// (app/widgets/describe.hpp), and the keyboard moves the toolkit lacks (app/keyboard.hpp): Tab and
// Shift+Tab through the controls in reading order, the conventions of groups of choices, lists and
// sliders, Enter pressing, digits typed straight into a focused number field. Without a client only
// the focus stops are noted; the tree and its events are made only while the exchange wants them.
class AccessFrame {
  public:
    // Before the frame draws: takes over the Tab key from the toolkit, applies the keyboard and
    // the requests a client queued, and starts the tree with its root.
    void begin(access::Exchange& exchange);
    // After the frame: orders the tree, hands it over and raises the changes since the last one;
    // `announcement` is read once (the end of a batch, in the frame that took the last result).
    void end(access::Exchange& exchange, std::string_view language_tag, double now,
             std::optional<std::string> announcement);

    bool building() const { return building_; }

    // Used through app/widgets/describe.hpp.
    struct Item {
        std::uint32_t item = 0;  // the toolkit's identity, 0 for what is drawn by hand
        access::NodeId id = 0;   // 0: `item`, else one derived from the place in the tree
        float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
        bool disabled = false;
        ImGuiWindow* window = nullptr;
    };
    void add(const Description& description, const Item& item, bool opens_group);
    void close_group();
    void describe_item(std::uint32_t item, std::string_view description);
    std::optional<double> take_value(std::uint32_t item);
    std::optional<RowRequest> take_row_request();

  private:
    void apply_requests(access::Exchange& exchange);
    void order_regions();

    bool building_ = false;
    access::Tree tree_;
    access::Tree scratch_;
    struct Open {
        std::uint32_t index;
        // Children so far by role: what the toolkit does not name is known by its parent,
        // its role and how many of that role came before it there.
        std::array<std::uint16_t, access::role_count> of_role{};
    };
    std::vector<Open> open_;
    int depth_ = 0;  // groups open, also while no tree is built
    float region_top_ = 0.0f;
    std::vector<FocusStop> stops_;
    std::vector<FocusStop> last_stops_;
    std::vector<std::pair<std::uint32_t, double>> values_;
    std::vector<access::Request> deferred_;
    // The groups open as the widgets describe themselves, also while no tree is built.
    struct Mark {
        access::Role role;
        std::uint32_t group;  // its number in this frame, from 1
    };
    std::vector<Mark> marks_;
    std::uint32_t groups_ = 0;
    KeyboardState keyboard_;
    ChangeReport changes_;
};

}  // namespace vantrell::ui
