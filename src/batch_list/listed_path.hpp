#pragma once

#include <concepts>
#include <filesystem>
#include <ostream>
#include <type_traits>
#include <utility>

namespace vantrell {

// A listed input's path, kept as the text it was given in and nothing more: a
// std::filesystem::path also holds every component parsed out, several times the text's size,
// which a list of hundreds of thousands of photos would carry for nothing. The parsed form is
// made when asked for.
class ListedPath {
  public:
    using Text = std::filesystem::path::string_type;

    ListedPath() = default;
    ListedPath(Text text) : text_(std::move(text)) { text_.shrink_to_fit(); }
    ListedPath(const std::filesystem::path& path) : text_(path.native()) {}
    // Anything a path is made of (a string literal, a std::string): as that path's text.
    template <typename Source>
    requires(!std::same_as<std::remove_cvref_t<Source>, ListedPath> &&
             !std::same_as<std::remove_cvref_t<Source>, Text> &&
             !std::same_as<std::remove_cvref_t<Source>, std::filesystem::path> &&
             std::constructible_from<std::filesystem::path, const Source&>)
        ListedPath(const Source& source)
        : ListedPath(std::filesystem::path(source)) {}

    const Text& native() const { return text_; }
    std::filesystem::path path() const { return std::filesystem::path(text_); }
    operator std::filesystem::path() const { return path(); }
    std::filesystem::path filename() const { return path().filename(); }

    bool operator==(const ListedPath&) const = default;
    // Against a path or anything a path is made of: as two paths compare.
    template <typename Other>
    requires(!std::same_as<std::remove_cvref_t<Other>, ListedPath> &&
             std::constructible_from<std::filesystem::path, const Other&>) friend bool
    operator==(const ListedPath& listed, const Other& other) {
        return listed.path() == std::filesystem::path(other);
    }
    template <typename Char, typename Traits>
    friend std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>& out,
                                                        const ListedPath& listed) {
        return out << listed.path();
    }

  private:
    Text text_;
};

}  // namespace vantrell
