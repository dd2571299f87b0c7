#include "settings/settings_json.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "convert/codecs/output_format_table.hpp"
#include "platform/text.hpp"

namespace vantrell {

namespace {

using Json = nlohmann::json;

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

constexpr std::size_t field_count = static_cast<std::size_t>(Field::Unknown);

// Reads the events of one JSON text into a record, field by field: a value the file may not
// hold (a later version's variant, a number past its field's range, another JSON type, a key
// given twice) marks that field unread and costs no other. Only a text that is not one JSON
// object is refused, by returning false. The value of an unknown key is skipped whatever it
// holds.
class SettingsReader final : public nlohmann::json_sax<Json> {
  public:
    Settings settings;

    // The record with every unread field at its default; but updates are never switched on
    // by a value this version cannot read: the user may have switched them off in it.
    Settings read() const {
        Settings out = settings;
        const Settings defaults;
        const auto unread = [&](Field field) { return unread_[static_cast<std::size_t>(field)]; };
        if (unread(Field::AutoUpdate)) out.auto_update = false;
        if (unread(Field::LastUpdateCheck)) out.last_update_check = defaults.last_update_check;
        if (unread(Field::Format)) out.format = defaults.format;
        if (unread(Field::Quality)) out.quality = defaults.quality;
        if (unread(Field::Resize)) out.resize = defaults.resize;
        if (unread(Field::MaxEdge)) out.max_edge = defaults.max_edge;
        if (unread(Field::OutDir)) out.out_dir = defaults.out_dir;
        if (unread(Field::Language)) out.language = defaults.language;
        return out;
    }

    bool null() override {
        return member_value([&] {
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

    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open_container(true); }
    bool start_array(std::size_t) override { return open_container(false); }
    bool end_object() override { return close_container(); }
    bool end_array() override { return close_container(); }

    bool key(string_t& key) override {
        if (depth_ != 1) return true;
        field_ = field_from_key(key);
        if (field_ == Field::Unknown) return true;
        // Which of two values was meant cannot be told: the field is read as neither.
        if (seen_[static_cast<std::size_t>(field_)]) mark_unread();
        seen_[static_cast<std::size_t>(field_)] = true;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    template <typename Unsigned>
    static bool store(Unsigned& field, number_unsigned_t value) {
        if (value > std::numeric_limits<Unsigned>::max()) return false;
        field = static_cast<Unsigned>(value);
        return true;
    }

    void mark_unread() { unread_[static_cast<std::size_t>(field_)] = true; }

    // A scalar: the whole text when at the top (refused), a member of the top object, or part
    // of a value being skipped.
    template <typename Apply>
    bool member_value(Apply apply) {
        if (depth_ == 0) return false;
        if (depth_ > 1 || field_ == Field::Unknown) return true;
        if (!apply()) mark_unread();
        return true;
    }

    bool open_container(bool is_object) {
        if (depth_ == 0 && !is_object) return false;
        // A known key never holds an object or an array: the field is unread, the value skipped.
        if (depth_ == 1 && field_ != Field::Unknown) mark_unread();
        ++depth_;
        return true;
    }

    bool close_container() {
        --depth_;
        // Back among the top object's members: the next one names its own field.
        if (depth_ == 1) field_ = Field::Unknown;
        return true;
    }

    int depth_ = 0;
    Field field_ = Field::Unknown;
    std::array<bool, field_count> seen_{};
    std::array<bool, field_count> unread_{};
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
        if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader, Json::input_format_t::json,
                             /*strict=*/true, /*ignore_comments=*/false))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return reader.read();
}

std::optional<std::string> settings_to_json(const Settings& settings) {
    std::string out_dir = "null";
    if (settings.out_dir) {
        const auto text = platform::path_to_utf8(*settings.out_dir);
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
