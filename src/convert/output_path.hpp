#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "convert/records.hpp"

namespace vantrell {

// One candidate output name: folder / stem.ext, or folder / stem (n).ext for n >= 2.
struct OutputName {
    std::filesystem::path folder;
    std::string stem;
    std::string extension;
    std::uint64_t number = 1;  // 1: the unnumbered first candidate

    std::filesystem::path path() const;
    OutputName next() const;
};

// Creates `out_dir` when set, then picks the first candidate at which nothing exists, looking
// from the first one the batch's taken names leave (all of them without any). The
// error is the operating-system text of the failed folder creation.
std::expected<OutputName, std::string> choose_output_path(const std::filesystem::path& input,
                                                          const ConvertOptions& options);

}  // namespace vantrell
