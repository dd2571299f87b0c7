#include "convert/write_output.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "convert/buffered_writer.hpp"
#include "convert/output_format_table.hpp"
#include "convert/output_pixels.hpp"
#include "convert/partial_files.hpp"
#include "platform/files.hpp"

namespace vantrell {

namespace {

OutputFailure write_failed(std::string text) {
    return {OutputFailureKind::WriteFailed, std::move(text)};
}

// `encode` writes the whole file into the writer it is given.
template <typename Encode>
EncodeResult encode_into(platform::OutputFile& file, Encode&& encode) {
    BufferedWriter out(file);
    if (auto encoded = encode(out); !encoded) return encoded;
    if (!out.flush()) return std::unexpected(write_failed(out.error()->text));
    // On the disk before it gets its name: a power cut must not leave a named, empty photo.
    if (auto flushed = file.flush(); !flushed)
        return std::unexpected(write_failed(std::move(flushed.error().text)));
    // Hidden while it was written; the final name must not inherit that.
    if (auto revealed = file.reveal(); !revealed)
        return std::unexpected(write_failed(std::move(revealed.error().text)));
    return {};
}

// How many more partial-file numbers are tried when the one taken is already a file (left by a
// run that was stopped) before the failure stands.
constexpr int partial_name_retries = 100;

// An output being written, under a name of its own that says what it is, in the folder of the
// output-to-be (a rename never leaves its volume). Removed when it goes out of scope unless kept:
// also when an encoder throws.
class PartialFile {
  public:
    static std::expected<PartialFile, OutputFailure> create(const std::filesystem::path& folder,
                                                            const std::string& extension) {
        for (int attempt = 0;; ++attempt) {
            std::filesystem::path path = folder / partial_file_name(next_number(), extension);
            // Recorded for a stop request before the file exists: recorded after, a stop between
            // the two would leave the new file behind.
            auto record = std::make_unique<PartialFileRecord>(path);
            auto file = platform::OutputFile::create_new(path, platform::NewFile::InProgress);
            if (file) return PartialFile(std::move(path), std::move(*file), std::move(record));
            // Left by a program that was stopped: take another number. (A stop in this moment
            // removes that file by its record: only ever another run's partial output.)
            if (!file.error().already_exists || attempt == partial_name_retries)
                return std::unexpected(write_failed(std::move(file.error().text)));
        }
    }
    PartialFile(PartialFile&& other) noexcept
        : path(std::move(other.path)),
          file(std::move(other.file)),
          record_(std::move(other.record_)),
          kept_(std::exchange(other.kept_, true)) {}
    PartialFile& operator=(PartialFile&&) = delete;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        if (kept_) return;
        (void)file.close();
        platform::remove_file(path);
    }

    void keep() {
        kept_ = true;
        record_.reset();
    }

    std::filesystem::path path;
    platform::OutputFile file;

  private:
    PartialFile(std::filesystem::path at, platform::OutputFile opened,
                std::unique_ptr<PartialFileRecord> record)
        : path(std::move(at)), file(std::move(opened)), record_(std::move(record)) {}

    // Unique within this process; the random start keeps other processes' files apart.
    static std::uint64_t next_number() {
        static std::atomic<std::uint64_t> number{std::random_device{}() % 1000000000u};
        return number.fetch_add(1, std::memory_order_relaxed);
    }

    // Removed by a stop request while it is being written.
    std::unique_ptr<PartialFileRecord> record_;
    bool kept_ = false;
};

// The stem less its last character (all bytes of it: the stem is UTF-8); false when nothing
// would be left.
bool drop_last_character(std::string& stem) {
    stem.resize(last_character_start(stem));
    return !stem.empty();
}

template <typename Encode>
std::expected<std::filesystem::path, OutputFailure> write_with(
    Encode&& encode, OutputName name, const std::filesystem::path& time_from) {
    auto partial = PartialFile::create(name.folder, name.extension);
    if (!partial) return std::unexpected(std::move(partial.error()));
    // On failure the partial file closes and goes with `partial`.
    if (auto written = encode_into(partial->file, encode); !written)
        return std::unexpected(std::move(written.error()));
    for (std::uint64_t tried = 1;; ++tried) {
        // A shorter stem can give a name of the partial files' form, which counts as taken.
        if (name.reserved()) {
            name = name.next();
            continue;
        }
        // The complete file takes the name only if it is still free: another worker or program
        // may have taken it since it was chosen.
        const std::filesystem::path path = name.path();
        auto renamed = platform::rename_new(partial->path, path);
        if (renamed) {
            partial->keep();
            // Still open and held: the time goes to the file written, whatever anybody has put
            // at its name since. Set here and not before the rename, so that the partial file
            // never looks like an old one left behind.
            partial->file.copy_modified_time(time_from);
            // What was written is on the disk already (flushed above), so a failing close loses
            // nothing; and a name once given is never taken back by name.
            (void)partial->file.close();
            return path;
        }
        if (renamed.error().already_exists) {
            if (tried == max_name_candidates)
                return std::unexpected(
                    OutputFailure{OutputFailureKind::NoFreeName, std::string(no_free_name_text)});
            name = name.next();
            continue;
        }
        // A photo whose name is at the file system's limit: a longer extension or a number
        // would not fit, so the stem gives up characters from its end.
        if (renamed.error().name_too_long && drop_last_character(name.stem)) continue;
        return std::unexpected(write_failed(std::move(renamed.error().text)));
    }
}

// The format's encoder, given the quality on its own scale.
std::expected<std::filesystem::path, OutputFailure> write_rows(
    RowSource& rows, OutputName name, OutputFormat format, std::uint8_t quality,
    const std::filesystem::path& time_from) {
    const OutputFormatRow& row = output_format_row(format);
    const std::uint8_t on_scale = row.quality ? row.quality->onto(quality) : quality;
    return write_with([&](BufferedWriter& out) { return row.encode(rows, on_scale, out); },
                      std::move(name), time_from);
}

}  // namespace

std::expected<std::filesystem::path, OutputFailure> write_output(
    const DecodedImage& image, OutputName name, OutputFormat format, std::uint8_t quality,
    const std::filesystem::path& time_from) {
    OutputRows rows(image, output_format_row(format).layout);
    return write_rows(rows, std::move(name), format, quality, time_from);
}

std::expected<std::filesystem::path, OutputFailure> write_output(
    RowSource& rows, OutputName name, OutputFormat format, std::uint8_t quality,
    const std::filesystem::path& time_from) {
    if (!output_format_row(format).streams_rows)
        return std::unexpected(
            OutputFailure{OutputFailureKind::EncoderRefused, "The format takes whole pictures"});
    return write_rows(rows, std::move(name), format, quality, time_from);
}

}  // namespace vantrell
