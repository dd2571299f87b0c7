#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "batch_list/batch_item.hpp"
#include "batch_list/item_list.hpp"
#include "convert/event_channel.hpp"

namespace vantrell {

// The list and the counters of the running batch. Only the window's thread touches it.
struct BatchState {
    ItemList items;
    std::optional<EventReceiver> events;  // present while a batch runs
    std::size_t pending = 0;              // results still expected; 0 means idle
    std::size_t batch_size = 0;           // files the last batch start dispatched
    std::optional<std::filesystem::path> last_output_dir;

    bool running() const { return pending != 0; }
};

}  // namespace vantrell
