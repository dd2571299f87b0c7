/*
 * Holds the English interface texts as one constant table. Its entries are views of string
 * literals, so reading them neither allocates nor depends on start-up order.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// constinit makes the compiler reject the table if it ever needs work at run time. convert_one
// spells out its number because the noun changes: "Convert 1 photo", while convert_n with n = 4
// gives "Convert 4 photos". A new row in VANTRELL_UI_TEXTS needs an entry here at the same
// position; without one the field is silently empty.
constinit const UiText texts_en{
    .add_photos = "Add photos…",
    .add_folder = "Add folder…",
    .clear = "Clear",
    .drop_hint = "Drop photos or folders here",
    .remove_from_list = "Remove from the list",
    .install_then = "Install, then",
    .try_again = "Try again",
    .convert_to = "Convert to",
    .quality_label = "quality",
    .shrink_label = "Shrink so the longest side is at most",
    .save_to = "Save to",
    .same_folder = "the same folder as the original",
    .another_folder = "another folder…",
    .converting_left = "Converting… {n} left",
    .convert_label = "Convert",
    .convert_one = "Convert 1 photo",
    .convert_n = "Convert {n} photos",
    .open_folder = "Open folder",
    .n_converted = "{n} converted",
    .converted_and_failed = "{n} converted, {failed} not converted",
    .auto_update_label = "Automatically update",
    .auto_update_hint =
        "Checks for new versions about once a day and installs them in the background.",
    .waiting = "Waiting",
    .converting = "Converting…",
    .converted_to = "converted to {name}",
    .row_place = "{n} of {count}",
    .needs_extension = "Needs a Windows extension",
    .cannot_read = "Couldn't read this file",
    .images_filter = "Images",
    .all_files_filter = "All files",
    .lossless = "lossless",
    .heic_needs =
        "Windows needs Microsoft's HEIF Image Extension and HEVC Video Extensions to read HEIC "
        "photos.",
    .avif_needs = "Windows needs Microsoft's AV1 Video Extension to read AVIF images.",
    .jxl_needs = "Windows needs Microsoft's JPEG XL Image Extension to read JXL images.",
    .get_name = "Get {name}",
    .get_name_free = "Get {name} (free)",
    .language_label = "Language",
};

}  // namespace vantrell
