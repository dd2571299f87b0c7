#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "convert/event_channel.hpp"
#include "convert/records.hpp"

namespace vantrell {

struct Waiting {
    bool operator==(const Waiting&) const = default;
};
struct Converting {
    bool operator==(const Converting&) const = default;
};
struct Done {
    std::filesystem::path output;
    bool operator==(const Done&) const = default;
};
struct Failed {
    ConvertFailure failure;
    bool operator==(const Failed&) const = default;
};

using ItemStatus = std::variant<Waiting, Converting, Done, Failed>;

struct BatchItem {
    std::filesystem::path path;  // exactly as added: not made absolute, not resolved
    ItemStatus status = Waiting{};
};

// The list and the counters of the running batch. Only the window's thread touches it.
struct BatchState {
    std::vector<BatchItem> items;
    std::optional<EventReceiver> events;  // present while a batch runs
    std::size_t pending = 0;              // results still expected; 0 means idle
    std::size_t batch_size = 0;           // files the last batch start dispatched
    std::optional<std::filesystem::path> last_output_dir;

    bool running() const { return pending != 0; }
};

}  // namespace vantrell
