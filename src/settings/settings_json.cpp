/*
 * Reads and writes the settings as a JSON object. Reading is event-driven: the parser calls
 * SettingsReader, where a key selects the current field and the value that follows is checked and
 * stored in it. One refused event stops the parse and the whole text yields none, so a half-read
 * record never gets out. Writing builds the text by hand, with members in a fixed order and
 * strings escaped, and yields none when the output folder has no exact UTF-8 form.
 */
#include "settings/settings_json.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "convert/codecs/output_format_table.hpp"
#include "platform/text.hpp"

namespace vantrell {

namespace {

using Json = nlohmann::json;

// The order must match the key table in field_from_key, which casts a table index to this type;
// Unknown stays last, outside the table.
enum class Field {
    AutoUpdate,
    LastUpdateCheck,
    Format,
    Quality,
    Resize,
    MaxEdge,
    OutDir,
    Language,
    Unknown,
};

Field field_from_key(std::string_view key) {
    constexpr std::array<std::string_view, 8> keys = {
        "auto_update", "last_update_check", "format",  "quality",
        "resize",      "max_edge",          "out_dir", "language"};
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return static_cast<Field>(i);
    return Field::Unknown;
}

// Reads the events of one JSON text into a record and refuses, by returning false, anything the
// file may not hold. Only the members of the top object are checked; the value of an unknown
// key is skipped whatever it holds.
class SettingsReader final : public nlohmann::json_sax<Json> {
  public:
    // Starts with the defaults, so a member absent from the text keeps its own. After a refusal it
    // may be partly filled and must not be used.
    Settings settings;

    bool null() override {
        return member_value([&] {
            // Only the two optional settings may be null, which is also how the writer puts them
            // when unset; "quality": null is refused.
            if (field_ == Field::OutDir) {
                settings.out_dir.reset();
                return true;
            }
            if (field_ == Field::Language) {
                settings.language.reset();
                return true;
            }
            return false;
        });
    }

    bool boolean(bool value) override {
        return member_value([&] {
            if (field_ == Field::AutoUpdate) {
                settings.auto_update = value;
                return true;
            }
            if (field_ == Field::Resize) {
                settings.resize = value;
                return true;
            }
            return false;
        });
    }

    // The parser reports every number written with a minus sign here, "-0" included: none of
    // them is a valid count.
    bool number_integer(number_integer_t) override {
        // Refused through member_value rather than outright, so that a negative number under an
        // unknown key is still skipped.
        return member_value([] { return false; });
    }

    bool number_unsigned(number_unsigned_t value) override {
        return member_value([&] {
            switch (field_) {
                case Field::LastUpdateCheck:
                    settings.last_update_check = value;
                    return true;
                case Field::Quality:
                    return store(settings.quality, value);
                case Field::MaxEdge:
                    return store(settings.max_edge, value);
                default:
                    return false;
            }
        });
    }

    // A fraction, an exponent, or an integer beyond 64 bits.
    bool number_float(number_float_t, const string_t&) override {
        return member_value([] { return false; });
    }

    bool string(string_t& value) override {
        return member_value([&] {
            switch (field_) {
                case Field::Format:
                    if (const auto format = output_format_for_settings_name(value)) {
                        settings.format = *format;
                        return true;
                    }
                    return false;
                case Field::Language:
                    if (const auto language = language_from_variant_name(value)) {
                        settings.language = *language;
                        return true;
                    }
                    return false;
                case Field::OutDir:
                    settings.out_dir = platform::path_from_utf8(value);
                    return true;
                default:
                    return false;
            }
        });
    }

    // JSON text has no binary values; only the parser's binary formats raise this event.
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open_container(true); }
    bool start_array(std::size_t) override { return open_container(false); }
    bool end_object() override { return close_container(); }
    bool end_array() override { return close_container(); }

    bool key(string_t& key) override {
        // Keys inside a skipped value are ignored, so a nested "format" neither changes the
        // current field nor counts as a repeat.
        if (depth_ != 1) return true;
        // A repeated key is refused, unknown ones included, instead of letting the last value win.
        if (!keys_seen_.insert(key).second) return false;
        field_ = field_from_key(key);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    template <typename Unsigned>
    static bool store(Unsigned& field, number_unsigned_t value) {
        // Compared at full width before the cast, which would wrap: 4294967296 for max_edge would
        // otherwise be stored as 0.
        if (value > std::numeric_limits<Unsigned>::max()) return false;
        field = static_cast<Unsigned>(value);
        return true;
    }

    // A scalar: the whole text when at the top (refused), a member of the top object, or part
    // of a value being skipped.
    template <typename Apply>
    bool member_value(Apply apply) {
        if (depth_ == 0) return false;
        // Past this line the key is a known one of the top object, so the handlers only need to
        // tell which fields take their type of value.
        if (depth_ > 1 || field_ == Field::Unknown) return true;
        return apply();
    }

    bool open_container(bool is_object) {
        if (depth_ == 0 && !is_object) return false;
        // A known key never holds an object or an array.
        if (depth_ == 1 && field_ != Field::Unknown) return false;
        // For {"x": {"y": 1}} the depth goes to 1, then 2 within x, where the 1 is skipped, and
        // back down to 0.
        ++depth_;
        return true;
    }

    bool close_container() {
        // The parser pairs each end with a start that was accepted, so the depth cannot fall below
        // zero.
        --depth_;
        return true;
    }

    // 0 outside the top object, 1 among its members, more inside a value being skipped.
    int depth_ = 0;
    // Set by each key of the top object and valid for the value that follows it.
    Field field_ = Field::Unknown;
    std::set<std::string, std::less<>> keys_seen_;
};

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

void append_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    constexpr std::string_view hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[static_cast<unsigned char>(c) >> 4];
                    out += hex[static_cast<unsigned char>(c) & 0xF];
                } else {
                    // Everything else, UTF-8 sequences included, goes out as it is.
                    out += c;
                }
        }
    }
    out += '"';
}

// Both key and value go out as given: the value must already be JSON, with strings quoted by
// json_string. JSON allows no comma after the final member, hence the flag.
void append_member(std::string& out, std::string_view key, std::string_view json_value,
                   bool last = false) {
    out += "  \"";
    out += key;
    out += "\": ";
    out += json_value;
    out += last ? "\n" : ",\n";
}

std::string_view json_bool(bool value) {
    return value ? "true" : "false";
}

std::string json_string(std::string_view text) {
    std::string out;
    append_string(out, text);
    return out;
}

}  // namespace

std::optional<Settings> settings_from_json(std::string_view bytes) {
    // The parser would skip a byte-order mark; the file format has none.
    if (bytes.starts_with(utf8_bom)) return std::nullopt;
    SettingsReader reader;
    try {
        // Strict parsing refuses anything but white space after the object. Empty input is refused
        // too, while {} gives the defaults.
        if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader, Json::input_format_t::json,
                             /*strict=*/true, /*ignore_comments=*/false))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return reader.settings;
}

std::optional<std::string> settings_to_json(const Settings& settings) {
    std::string out_dir = "null";
    if (settings.out_dir) {
        const auto text = platform::path_to_utf8(*settings.out_dir);
        // A lossy conversion would save the name of a different folder, so no text is produced at
        // all.
        if (!text) return std::nullopt;
        out_dir = json_string(*text);
    }
    const std::string language =
        settings.language ? json_string(variant_name(*settings.language)) : "null";

    std::string out = "{\n";
    append_member(out, "auto_update", json_bool(settings.auto_update));
    append_member(out, "last_update_check", std::to_string(settings.last_update_check));
    append_member(out, "format", json_string(output_format_row(settings.format).settings_name));
    append_member(out, "quality", std::to_string(settings.quality));
    append_member(out, "resize", json_bool(settings.resize));
    append_member(out, "max_edge", std::to_string(settings.max_edge));
    append_member(out, "out_dir", out_dir);
    append_member(out, "language", language, /*last=*/true);
    out += '}';
    return out;
}

}  // namespace vantrell
