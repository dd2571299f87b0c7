/*
 * Describes one entry of the batch list: a path plus a variant holding its current status and that
 * status's data. status_index turns a status type into its variant position at compile time, so
 * counters can be kept in an array indexed by status.
 */
#pragma once

#include <cstddef>
#include <filesystem>
#include <type_traits>
#include <variant>

#include "batch_list/listed_path.hpp"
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

// The position of `Status` among the alternatives of ItemStatus.
template <typename Status, typename Variant = ItemStatus>
struct status_index;
template <typename Status, typename... Alternatives>
struct status_index<Status, std::variant<Alternatives...>> {
    // The fold stops at the first match: for Done, Waiting and Converting each add 1, giving 2. An
    // unlisted type runs through to 4 and trips the assertion below.
    static constexpr std::size_t value = [] {
        std::size_t index = 0;
        (void)((std::is_same_v<Status, Alternatives> ? true : (++index, false)) || ...);
        return index;
    }();
    static_assert(value < sizeof...(Alternatives), "not a status");
};

struct BatchItem {
    ListedPath path;  // exactly as added: not made absolute, not resolved
    ItemStatus status = Waiting{};
    bool operator==(const BatchItem&) const = default;
};

}  // namespace vantrell
