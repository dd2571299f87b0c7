/*
 * Turns the text of a path into a key that can be compared and hashed, without asking the file
 * system. make_path_key picks the Windows or the POSIX reading; windows_key takes the prefix off
 * the front of the text, then split_components cuts what remains into names. The prefix helpers
 * shorten one shared view, so the order of their calls decides which text lands in which field.
 * Only the drive letter is folded; other letters keep their case, and `..` stays an ordinary
 * component.
 */
#include "batch_list/path_key.hpp"

#include <functional>

namespace vantrell {
namespace {

using Text = PathKey::Text;
using TextView = PathKey::TextView;
using Unit = std::filesystem::path::value_type;

constexpr Unit unit(char c) {
    return static_cast<Unit>(c);
}

bool is_ascii_letter(Unit u) {
    return (u >= unit('a') && u <= unit('z')) || (u >= unit('A') && u <= unit('Z'));
}

// Folds ASCII letters without using a locale. windows_key applies it to the drive letter, so
// `c:\x` and `C:\x` get equal keys while `C:\X` gets another.
Unit ascii_upper(Unit u) {
    return u >= unit('a') && u <= unit('z') ? static_cast<Unit>(u - unit('a') + unit('A')) : u;
}

bool starts_with_units(TextView text, std::string_view ascii) {
    if (text.size() < ascii.size()) return false;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (text[i] != unit(ascii[i])) return false;
    }
    return true;
}

// Splits `rest` into its components: runs of separators count as one, a trailing separator
// adds nothing, and `.` is dropped unless it opens a path without a root (keep_dots keeps it
// everywhere, as verbatim paths need: the file system sees those names unchanged).
template <typename IsSeparator>
void split_components(TextView rest, IsSeparator is_separator, bool keep_dots, PathKey& key) {
    std::size_t pos = 0;
    while (pos < rest.size()) {
        if (is_separator(rest[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < rest.size() && !is_separator(rest[end]))
            ++end;
        const TextView name = rest.substr(pos, end - pos);
        const bool dot = name.size() == 1 && name[0] == unit('.');
        // `rooted` has to be set before this runs, since it decides about a leading dot. Without a
        // root, `./a/./b` gives `.`, `a`, `b` and so differs from `a/b`; with one, `/./a` gives
        // just `a`.
        if (!dot || keep_dots || (key.components.empty() && !key.rooted)) {
            key.components.emplace_back(name);
        }
        pos = end;
    }
}

// The text up to the next separator, and what follows it from that separator on.
template <typename IsSeparator>
TextView take_name(TextView& rest, IsSeparator is_separator) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end]))
        ++end;
    // With no separator left the name is all of `rest`, which ends up empty. When `rest` opens
    // with a separator the name is empty and `rest` stays as it was.
    const TextView name = rest.substr(0, end);
    rest.remove_prefix(end);
    return name;
}

// The first separator after a share or device name belongs to the prefix.
template <typename IsSeparator>
void skip_one_separator(TextView& rest, IsSeparator is_separator) {
    // Just one is removed: `\\server\\share` yields an empty share, and `share` becomes the first
    // component.
    if (!rest.empty() && is_separator(rest[0])) rest.remove_prefix(1);
}

PathKey windows_key(TextView text) {
    const auto any_separator = [](Unit u) { return u == unit('\\') || u == unit('/'); };
    const auto backslash = [](Unit u) { return u == unit('\\'); };
    PathKey key;

    // Verbatim paths reach the file system untouched: only `\` separates there.
    if (starts_with_units(text, R"(\\?\)")) {
        TextView rest = text.substr(4);
        key.rooted = true;
        if (starts_with_units(rest, R"(UNC\)")) {
            rest.remove_prefix(4);
            key.prefix = PathPrefix::VerbatimUnc;
            key.prefix_text = Text(take_name(rest, backslash));
            skip_one_separator(rest, backslash);
            // A drive is recognized here only if the colon ends the text or a backslash follows
            // it. `\\?\C:x` is therefore Verbatim with the text `C:x`.
            key.prefix_share = Text(take_name(rest, backslash));
        } else if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == unit(':') &&
                   (rest.size() == 2 || rest[2] == unit('\\'))) {
            key.prefix = PathPrefix::VerbatimDisk;
            key.prefix_text = Text(1, ascii_upper(rest[0]));
            rest.remove_prefix(2);
        } else {
            key.prefix = PathPrefix::Verbatim;
            key.prefix_text = Text(take_name(rest, backslash));
        }
        split_components(rest, backslash, true, key);
        return key;
    }

    TextView rest = text;
    // Exactly two separators open a share or device path. `///a` fails the third test and becomes
    // a rooted path without a prefix, with the single component `a`.
    if (rest.size() >= 3 && any_separator(rest[0]) && any_separator(rest[1]) &&
        !any_separator(rest[2])) {
        rest.remove_prefix(2);
        key.rooted = true;
        // `\\.\pipe\a` gives the device `pipe` and the component `a`; the dot and the separator
        // after it are used up here.
        if (rest.size() >= 2 && rest[0] == unit('.') && any_separator(rest[1])) {
            rest.remove_prefix(2);
            key.prefix = PathPrefix::DeviceNs;
            key.prefix_text = Text(take_name(rest, any_separator));
        } else {
            key.prefix = PathPrefix::Unc;
            key.prefix_text = Text(take_name(rest, any_separator));
            skip_one_separator(rest, any_separator);
            key.prefix_share = Text(take_name(rest, any_separator));
        }
    } else if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == unit(':')) {
        key.prefix = PathPrefix::Disk;
        key.prefix_text = Text(1, ascii_upper(rest[0]));
        rest.remove_prefix(2);
        // C:x.jpg is relative to the drive's current folder, C:\x.jpg is not.
        key.rooted = !rest.empty() && any_separator(rest[0]);
    } else {
        key.rooted = !rest.empty() && any_separator(rest[0]);
    }
    split_components(rest, any_separator, false, key);
    return key;
}

PathKey posix_key(TextView text) {
    PathKey key;
    // A backslash is an ordinary character under these rules, and `//a` gives the same key as
    // `/a`.
    key.rooted = !text.empty() && text[0] == unit('/');
    split_components(
        text, [](Unit u) { return u == unit('/'); }, false, key);
    return key;
}

}  // namespace

PathKey make_path_key(TextView text, platform::PathRules rules) {
    return rules == platform::PathRules::Windows ? windows_key(text) : posix_key(text);
}

PathKey path_key(const std::filesystem::path& path) {
    return make_path_key(path.native(), platform::native_path_rules());
}

}  // namespace vantrell

std::size_t std::hash<vantrell::PathKey>::operator()(const vantrell::PathKey& key) const noexcept {
    const std::hash<vantrell::PathKey::Text> hash_text;
    // Doubling the prefix leaves the lowest bit for `rooted`: Disk, value 1, gives 3 with a root
    // and 2 without.
    std::size_t seed = static_cast<std::size_t>(key.prefix) * 2 + (key.rooted ? 1 : 0);
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + static_cast<std::size_t>(0x9e3779b97f4a7c15ULL) + (seed << 6) + (seed >> 2);
    };
    mix(hash_text(key.prefix_text));
    mix(hash_text(key.prefix_share));
    // Mixing depends on order, so components are hashed as a sequence, not as a set. The fields
    // read here are those operator== compares, so equal keys hash alike.
    for (const auto& component : key.components)
        mix(hash_text(component));
    return seed;
}
