#include "platform/path_rules.hpp"

#include <algorithm>
#include <array>

namespace vantrell::platform {

namespace {

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_upper(std::string_view text, std::string_view upper) {
    return std::ranges::equal(text, upper, [](char a, char b) { return ascii_upper(a) == b; });
}

}  // namespace

bool names_a_device(std::string_view name, PathRules rules) {
    if (rules != PathRules::Windows) return false;
    // The system looks at the name up to its first dot (or a stream's colon), less trailing
    // spaces.
    std::string_view base = name.substr(0, std::min(name.find('.'), name.find(':')));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equals_upper(base, device)) return true;
    // COM and LPT with a digit 1-9, or the superscripts ¹ ² ³ the system counts too.
    if (base.size() < 4 ||
        !(equals_upper(base.substr(0, 3), "COM") || equals_upper(base.substr(0, 3), "LPT")))
        return false;
    const std::string_view number = base.substr(3);
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

std::filesystem::path folder_as_created(const std::filesystem::path& path, PathRules rules) {
    if (rules != PathRules::Windows) return path;
    using Unit = std::filesystem::path::value_type;
    const auto& text = path.native();
    constexpr std::array<Unit, 4> verbatim{Unit{'\\'}, Unit{'\\'}, Unit{'?'}, Unit{'\\'}};
    if (text.size() >= verbatim.size() &&
        std::equal(verbatim.begin(), verbatim.end(), text.begin()))
        return path;
    const auto is_separator = [](Unit unit) { return unit == Unit{'\\'} || unit == Unit{'/'}; };
    const auto name_start = std::find_if(text.rbegin(), text.rend(), is_separator).base();
    const std::basic_string_view<Unit> name(text.data() + (name_start - text.begin()),
                                            static_cast<std::size_t>(text.end() - name_start));
    std::size_t kept = name.size();
    while (kept > 0 && (name[kept - 1] == Unit{'.'} || name[kept - 1] == Unit{' '}))
        --kept;
    // "." and "..", and names of nothing but dots and spaces, are left to the system.
    if (kept == 0) return path;
    return std::filesystem::path::string_type(text.begin(), text.end() - (name.size() - kept));
}

}  // namespace vantrell::platform
