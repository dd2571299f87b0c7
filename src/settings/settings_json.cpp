#include "settings/settings_json.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "convert/output_format_table.hpp"
#include "platform/text.hpp"

namespace vantrell {

namespace {

using Json = nlohmann::json;

// One scalar value of the file, as the parser read it.
using Value = Json;

template <auto field>
bool read_flag(Settings& settings, const Value& value) {
    if (!value.is_boolean()) return false;
    settings.*field = value.get<bool>();
    return true;
}

// Numbers written with a minus sign, "-0" included, with a fraction or an exponent, or beyond
// 64 bits are no valid count, and neither is one past the field's range.
template <auto field>
bool read_count(Settings& settings, const Value& value) {
    using Count = std::remove_reference_t<decltype(settings.*field)>;
    if (!value.is_number_unsigned()) return false;
    const auto count = value.get<std::uint64_t>();
    if (count > std::numeric_limits<Count>::max()) return false;
    settings.*field = static_cast<Count>(count);
    return true;
}

template <auto field>
void to_default(Settings& settings) {
    settings.*field = Settings{}.*field;
}

template <auto field>
std::optional<Value> write_plain(const Settings& settings) {
    return Value(settings.*field);
}

// Every key of the file, one row each, in the order the file writes them, which is the
// record's: its name, how a value of the file is read into the record (false: this version
// cannot read it), what the field becomes then, and its value as written (none: it cannot be
// written as JSON text). The reader and the writer both read these rows.
struct SettingsKey {
    std::string_view name;
    bool (*read)(Settings&, const Value&);
    void (*unread)(Settings&);
    std::optional<Value> (*write)(const Settings&);
};

constexpr SettingsKey keys[] = {
    {.name = "auto_update",
     .read = read_flag<&Settings::auto_update>,
     // Updates are never switched on by a value this version cannot read: the user may have
     // switched them off in it.
     .unread = [](Settings& s) { s.auto_update = false; },
     .write = write_plain<&Settings::auto_update>},
    {.name = "last_update_check",
     .read = read_count<&Settings::last_update_check>,
     .unread = to_default<&Settings::last_update_check>,
     .write = write_plain<&Settings::last_update_check>},
    {.name = "format",
     .read =
         [](Settings& s, const Value& value) {
             if (!value.is_string()) return false;
             const auto format =
                 output_format_for_settings_name(value.get_ref<const Json::string_t&>());
             if (!format) return false;
             s.format = *format;
             return true;
         },
     .unread = to_default<&Settings::format>,
     .write = [](const Settings& s) -> std::optional<Value> {
         return Value(output_format_row(s.format).settings_name);
     }},
    {.name = "quality",
     .read = read_count<&Settings::quality>,
     .unread = to_default<&Settings::quality>,
     .write = write_plain<&Settings::quality>},
    {.name = "resize",
     .read = read_flag<&Settings::resize>,
     .unread = to_default<&Settings::resize>,
     .write = write_plain<&Settings::resize>},
    {.name = "max_edge",
     .read = read_count<&Settings::max_edge>,
     .unread = to_default<&Settings::max_edge>,
     .write = write_plain<&Settings::max_edge>},
    {.name = "out_dir",
     .read =
         [](Settings& s, const Value& value) {
             if (value.is_null()) {
                 s.out_dir.reset();
                 return true;
             }
             if (!value.is_string()) return false;
             s.out_dir = platform::path_from_utf8(value.get_ref<const Json::string_t&>());
             return true;
         },
     .unread = to_default<&Settings::out_dir>,
     .write = [](const Settings& s) -> std::optional<Value> {
         if (!s.out_dir) return Value(nullptr);
         auto text = platform::path_to_utf8(*s.out_dir);
         if (!text) return std::nullopt;
         return Value(std::move(*text));
     }},
    {.name = "language",
     .read =
         [](Settings& s, const Value& value) {
             if (value.is_null()) {
                 s.language.reset();
                 return true;
             }
             if (!value.is_string()) return false;
             const auto language =
                 language_from_variant_name(value.get_ref<const Json::string_t&>());
             if (!language) return false;
             s.language = *language;
             return true;
         },
     .unread = to_default<&Settings::language>,
     .write = [](const Settings& s) -> std::optional<Value> {
         if (!s.language) return Value(nullptr);
         return Value(variant_name(*s.language));
     }},
};

constexpr std::size_t key_count = std::size(keys);

}  // namespace

// Stands for any field in an aggregate's initialiser, so that the fields can be counted. Its
// conversion is never defined, only named in unevaluated checks: outside the unnamed namespace,
// so that no compiler takes it for an internal function left undefined.
struct AnySettingsField {
    template <typename T>
    operator T() const;
};

namespace {

template <typename Record, typename... Fields>
consteval std::size_t field_count() {
    if constexpr (requires { Record{Fields{}..., AnySettingsField{}}; })
        return field_count<Record, Fields..., AnySettingsField>();
    else
        return sizeof...(Fields);
}

// A field without its key would be neither read nor written.
static_assert(field_count<Settings>() == key_count, "each field of Settings needs its key's row");

// The row of a key; none for a key this version does not know.
std::optional<std::size_t> key_index(std::string_view name) {
    for (std::size_t i = 0; i < key_count; ++i)
        if (keys[i].name == name) return i;
    return std::nullopt;
}

// Reads the events of one JSON text into a record, field by field: a value the file may not
// hold (a later version's variant, a number past its field's range, another JSON type, a key
// given twice) marks that field unread and costs no other. Only a text that is not one JSON
// object is refused, by returning false. The value of an unknown key is skipped whatever it
// holds.
class SettingsReader final : public nlohmann::json_sax<Json> {
  public:
    // The record with every unread field as its row leaves it.
    Settings read() const {
        Settings out = settings_;
        for (std::size_t i = 0; i < key_count; ++i)
            if (unread_[i]) keys[i].unread(out);
        return out;
    }

    bool null() override { return member_value(Value(nullptr)); }
    bool boolean(bool value) override { return member_value(Value(value)); }
    // The parser reports every number written with a minus sign here, "-0" included.
    bool number_integer(number_integer_t value) override { return member_value(Value(value)); }
    bool number_unsigned(number_unsigned_t value) override { return member_value(Value(value)); }
    // A fraction, an exponent, or an integer beyond 64 bits.
    bool number_float(number_float_t value, const string_t&) override {
        return member_value(Value(value));
    }
    bool string(string_t& value) override { return member_value(Value(value)); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open_container(true); }
    bool start_array(std::size_t) override { return open_container(false); }
    bool end_object() override { return close_container(); }
    bool end_array() override { return close_container(); }

    bool key(string_t& key) override {
        if (depth_ != 1) return true;
        field_ = key_index(key);
        if (!field_) return true;
        // Which of two values was meant cannot be told: the field is read as neither.
        if (seen_[*field_]) mark_unread();
        seen_[*field_] = true;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    void mark_unread() { unread_[*field_] = true; }

    // A scalar: the whole text when at the top (refused), a member of the top object, or part
    // of a value being skipped.
    bool member_value(const Value& value) {
        if (depth_ == 0) return false;
        if (depth_ > 1 || !field_) return true;
        if (!keys[*field_].read(settings_, value)) mark_unread();
        return true;
    }

    bool open_container(bool is_object) {
        if (depth_ == 0 && !is_object) return false;
        // A known key never holds an object or an array: the field is unread, the value skipped.
        if (depth_ == 1 && field_) mark_unread();
        ++depth_;
        return true;
    }

    bool close_container() {
        --depth_;
        // Back among the top object's members: the next one names its own field.
        if (depth_ == 1) field_.reset();
        return true;
    }

    Settings settings_;
    int depth_ = 0;
    std::optional<std::size_t> field_;
    std::array<bool, key_count> seen_{};
    std::array<bool, key_count> unread_{};
};

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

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
    std::string out = "{\n";
    for (const SettingsKey& key : keys) {
        const std::optional<Value> value = key.write(settings);
        if (!value) return std::nullopt;
        out += "  \"";
        out += key.name;
        out += "\": ";
        try {
            // Every character but the quotation mark, the backslash and the controls as it is.
            out += value->dump(-1, ' ', /*ensure_ascii=*/false);
        } catch (const std::exception&) {
            return std::nullopt;  // a text that is no UTF-8
        }
        out += &key == &keys[key_count - 1] ? "\n" : ",\n";
    }
    out += '}';
    return out;
}

}  // namespace vantrell
