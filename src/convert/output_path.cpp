#include "convert/output_path.hpp"

#include <string_view>

#include "base/utf8.hpp"
#include "convert/partial_files.hpp"
#include "convert/taken_names.hpp"
#include "platform/files.hpp"
#include "platform/path_rules.hpp"
#include "platform/text.hpp"

namespace vantrell {

namespace {

// The input's name without its extension, as UTF-8; "image" when there is no usable name.
std::string stem_of(const std::filesystem::path& input) {
    const std::filesystem::path name = input.filename();
    std::u8string utf8;
    try {
        utf8 = name.u8string();
    } catch (...) {
        // Names that do not convert (unpaired UTF-16 surrogates) are not Unicode.
        return "image";
    }
    std::string text(reinterpret_cast<const char*>(utf8.data()), utf8.size());
    // A path ending in a root, "." or ".." has no final name.
    if (text.empty() || text == "." || text == "..") return "image";
    const auto dot = text.rfind('.');
    if (dot != std::string::npos && dot != 0) text.resize(dot);
    if (!is_valid_utf8(text)) return "image";
    // Every name of its series would be the device, never a file (Windows' "aux.x (2).png").
    if (platform::names_a_device(text, platform::native_path_rules())) return "image";
    return text;
}

}  // namespace

std::filesystem::path OutputName::path() const {
    std::string name = stem;
    if (number > 1) name += " (" + std::to_string(number) + ")";
    name += ".";
    name += extension;
    return folder / platform::path_from_utf8(name);
}

OutputName OutputName::next() const {
    OutputName following = *this;
    ++following.number;
    return following;
}

bool OutputName::reserved() const {
    // Numbered names never have that form: " (n)" is not in it.
    return number == 1 && is_partial_file_name(path().filename());
}

std::expected<OutputName, OutputFailure> choose_output_path(const std::filesystem::path& input,
                                                            const ConvertOptions& options) {
    OutputName name;
    if (options.out_dir) {
        // Per file rather than per batch: cheap when the folder exists, and a folder removed
        // mid-batch comes back.
        if (auto created = platform::create_directories(*options.out_dir); !created)
            return std::unexpected(
                OutputFailure{OutputFailureKind::FolderNotMade, std::move(created.error().text)});
        // Where the system put it: a folder asked for as "out. " is made as "out".
        name.folder = platform::folder_as_created(*options.out_dir, platform::native_path_rules());
    } else {
        name.folder = input.parent_path();
    }
    name.stem = stem_of(input);
    name.extension = std::string(extension(options.format));

    // Only a first guess: write_output claims the name and moves on if someone was quicker.
    if (options.abandoned_partials) options.abandoned_partials->sweep_once(name.folder);
    if (options.taken_names) name.number = options.taken_names->first_candidate(name);
    // Bounded: a folder where every name reads as taken (a device behind every name, a file
    // system that answers for anything) must fail the file, not hold the worker forever.
    for (std::uint64_t tried = 1; name.reserved() || platform::path_exists(name.path()); ++tried) {
        if (tried == max_name_candidates)
            return std::unexpected(
                OutputFailure{OutputFailureKind::NoFreeName, std::string(no_free_name_text)});
        name = name.next();
    }
    if (options.taken_names) options.taken_names->taken_below(name, name.number);
    return name;
}

}  // namespace vantrell
