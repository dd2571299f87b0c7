#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vantrell {

inline constexpr std::string_view memory_limit_text = "Memory limit exceeded";

// Why a decoder gave up: the text the user sees, and whether the picture was refused only for
// the memory budget it was given, which a decoder with a larger budget might still read.
struct DecodeFailure {
    std::string text;
    bool over_budget = false;

    // Any failure text is a failure on the file's data.
    DecodeFailure(std::string failure_text) : text(std::move(failure_text)) {}  // NOLINT

    static DecodeFailure refused_for_budget() {
        DecodeFailure failure{std::string(memory_limit_text)};
        failure.over_budget = true;
        return failure;
    }

    friend bool operator==(const DecodeFailure& failure, std::string_view expected) {
        return failure.text == expected;
    }
    friend std::ostream& operator<<(std::ostream& out, const DecodeFailure& failure) {
        return out << failure.text << (failure.over_budget ? " (over budget)" : "");
    }
};

}  // namespace vantrell
