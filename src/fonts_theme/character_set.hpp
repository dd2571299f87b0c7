#pragma once

#include <string_view>
#include <vector>

namespace vantrell {

// The characters beyond Latin-1 that the user's own texts on show hold (file names, paths,
// messages), for the fonts to rasterise; Latin-1 is always there. Sorted, each once.
class CharacterSet {
  public:
    // Adds the characters of the UTF-8 `text`; true when one of them was not in the set yet.
    bool add(std::string_view text);
    bool contains(char32_t c) const;
    const std::vector<char32_t>& sorted() const { return sorted_; }

  private:
    std::vector<char32_t> sorted_;
};

}  // namespace vantrell
