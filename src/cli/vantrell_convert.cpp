// vantrell-convert: the conversion engine from the command line, for scripts and benchmarks.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_list/add_paths.hpp"
#include "batch_list/batch_state.hpp"
#include "batch_list/path_key.hpp"
#include "batch_run/start_batch.hpp"
#include "cli/command_line.hpp"
#include "convert/partial_files.hpp"
#include "convert/records.hpp"
#include "platform/process.hpp"
#include "platform/startup.hpp"
#include "platform/stop_request.hpp"
#include "platform/system_info.hpp"
#include "platform/text.hpp"

namespace {

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A path as one field of a line, whatever its name holds: backslash, tab, carriage return and
// newline are written as \\, \t, \r and \n.
std::string field(const std::filesystem::path& path) {
    std::string out;
    for (const char c : vantrell::platform::path_to_utf8_lossy(path)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string result_line(const std::filesystem::path& input,
                        const vantrell::ConvertOutcome& outcome) {
    const std::string shown = field(input);
    if (outcome) return "ok\t" + shown + "\t" + field(*outcome) + "\n";
    const std::string text = vantrell::failure_text(outcome.error());
    if (std::holds_alternative<vantrell::NeedsExtension>(outcome.error()))
        return "needs-extension\t" + shown + "\t" + text + "\n";
    return "failed\t" + shown + "\t" + first_line(text) + "\n";
}

// The workers' repaint requests wake the main thread instead of a window.
class Wakeup {
  public:
    void notify() {
        {
            const std::scoped_lock guard(lock_);
            signalled_ = true;
        }
        signal_.notify_one();
    }

    void wait() {
        std::unique_lock guard(lock_);
        // Workers stopped by the process ending send no last request: look again now and then.
        signal_.wait_for(guard, std::chrono::milliseconds(200), [this] { return signalled_; });
        signalled_ = false;
    }

  private:
    std::mutex lock_;
    std::condition_variable signal_;
    bool signalled_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    vantrell::platform::tune_process_memory(argv);
    // Stopped with Ctrl+C or by the system: the outputs being written go too.
    vantrell::platform::on_stop_request(vantrell::remove_partial_files_in_flight);
    std::string problem;
    const auto line = vantrell::parse_command_line(
        vantrell::platform::command_line_arguments(argc, argv), problem);
    if (!line) {
        const std::string usage = vantrell::usage_text();
        std::fprintf(stderr, "vantrell-convert: %s\n%s", problem.c_str(), usage.c_str());
        return 2;
    }

    // One line per file found, and one for each argument that cannot be read at all, in the
    // order of the arguments. `line_of` maps a list item to its line.
    vantrell::BatchState state;
    std::vector<std::optional<std::string>> lines;
    std::vector<std::size_t> line_of;
    {
        vantrell::InputsSeen seen;
        std::vector<std::filesystem::path> found;
        for (const auto& path : line->paths) {
            const std::size_t before = found.size();
            const auto walked = vantrell::collect_inputs(path, seen, found);
            for (std::size_t i = before; i < found.size(); ++i) {
                line_of.push_back(lines.size());
                lines.emplace_back();
            }
            if (!walked) {
                lines.emplace_back("failed\t" + field(path) + "\t" + walked.error().text + "\n");
            }
        }
        for (auto& path : found)
            state.items.push_back(vantrell::BatchItem{std::move(path), vantrell::Waiting{}});
    }
    const std::size_t total = state.items.size();
    const bool arguments_failed = lines.size() != total;

    auto wakeup = std::make_shared<Wakeup>();
    vantrell::BatchRunner runner;
    runner.max_workers = line->jobs;
    (void)vantrell::start_batch(
        state, line->options, [wakeup] { wakeup->notify(); }, std::move(runner));

    // Results arrive in completion order; lines go out in list order, each as soon as every
    // line before it is known, so scripts can rely on the order of their arguments.
    const bool show_progress = vantrell::platform::stderr_is_terminal();
    std::size_t printed = 0;
    std::size_t done = 0;
    const auto print_known_lines = [&] {
        for (; printed < lines.size() && lines[printed]; ++printed) {
            std::fputs(lines[printed]->c_str(), stdout);
        }
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    };
    // Nobody reads the lines any more: the run ends here. The files in hand are finished on the
    // way out and no further one is started.
    if (!print_known_lines()) return 1;
    while (state.running()) {
        wakeup->wait();
        vantrell::drain_events(state, [&](const vantrell::ConvertEvent& event) {
            if (event.index >= total) return;
            lines[line_of[event.index]] = result_line(state.items[event.index].path, event.result);
            ++done;
        });
        if (!print_known_lines()) return 1;
        if (show_progress) std::fprintf(stderr, "\r%zu of %zu files done", done, total);
    }
    if (show_progress && total > 0) std::fputc('\n', stderr);

    bool all_converted = !arguments_failed;
    for (const auto& item : state.items) {
        if (!std::holds_alternative<vantrell::Done>(item.status)) all_converted = false;
    }
    return all_converted ? 0 : 1;
}
