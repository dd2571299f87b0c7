#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "convert/output_failure.hpp"
#include "convert/records.hpp"

namespace vantrell {

// How many names of one series a file tries before it fails with `no_free_name_text`.
inline constexpr std::uint64_t max_name_candidates = 10000;
inline constexpr std::string_view no_free_name_text =
    "No free name for the output: the first 10000 names tried are all taken";

// One candidate output name: folder / stem.ext, or folder / stem (n).ext for n >= 2.
struct OutputName {
    std::filesystem::path folder;
    std::string stem;
    std::string extension;
    std::uint64_t number = 1;  // 1: the unnumbered first candidate

    std::filesystem::path path() const;
    OutputName next() const;
    // Whether this is a name of the form this program's files in progress have: such a name
    // is never given to an output (a later batch's sweep would take it for one left behind),
    // so it counts as taken.
    bool reserved() const;
};

// Creates `out_dir` when set, removes the partial outputs stopped runs left in the destination
// (once a batch), then picks the first candidate at which nothing exists, looking from the first
// one the batch's taken names leave (all of them without any). Fails when the folder cannot be
// made (the operating system's text) or with `no_free_name_text`. A stem the system would read as a
// device is replaced, as one that is no name at all, by "image".
std::expected<OutputName, OutputFailure> choose_output_path(const std::filesystem::path& input,
                                                            const ConvertOptions& options);

}  // namespace vantrell
