#include "batch_run/start_batch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/decode_input.hpp"
#include "platform/thread.hpp"
#include "support/printers.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

// Names the items f0.png, f1.png and so on, so that a name gives the item's position.
BatchState state_with(std::initializer_list<ItemStatus> statuses) {
    BatchState state;
    for (const auto& status : statuses) {
        std::string name = "f";
        name += std::to_string(state.items.size());
        name += ".png";
        state.items.push_back({name, status});
    }
    return state;
}

// Drains as the window's frames would until the batch is over.
void wait_for_end(BatchState& state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Both conditions count: pending may reach zero while the channel is still held, and it takes
    // a drain to let go of it.
    while (state.running() || state.events) {
        drain_events(state);
        // A failed ASSERT returns from this helper only. The calling test goes on with its own
        // checks.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the batch never ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ConvertOutcome echo(const ConvertJob& job, const ConvertOptions&) {
    return std::filesystem::path("out") / job.path;
}

// Arguments left out stay empty in the runner, and start_batch then falls back to its own
// converter and thread starter.
BatchRunner runner(std::optional<unsigned> processors, Converter convert = {},
                   ThreadStarter start_thread = {}, std::optional<unsigned> cap = {},
                   std::shared_ptr<WorkGate> gate = {}) {
    BatchRunner made;
    made.processor_count = processors;
    made.convert = std::move(convert);
    made.start_thread = std::move(start_thread);
    made.max_workers = cap;
    made.gate = std::move(gate);
    return made;
}

// Starts real threads and counts them.
struct CountingStarter {
    // The starter is copied into a std::function, so the count is shared; a plain member would be
    // raised in the copy and read as 0 in the test.
    std::shared_ptr<std::atomic<unsigned>> calls = std::make_shared<std::atomic<unsigned>>(0);
    bool operator()(std::size_t stack_bytes, std::function<void()> body) const {
        ++*calls;
        return platform::start_detached_thread(stack_bytes, std::move(body));
    }
};

TEST(StartBatch, NothingWaitingChangesNothing) {
    auto state = state_with({Done{"a.jpg"}, Failed{Message{"bad"}}});
    // A value no batch here would produce, so that a reset or a recount would show.
    state.batch_size = 5;
    const auto before = state.items;
    CountingStarter starter;
    EXPECT_EQ(start_batch(state, ConvertOptions{}, nullptr, runner({}, {}, starter)), 0u);
    EXPECT_EQ(*starter.calls, 0u);
    EXPECT_FALSE(state.events);
    EXPECT_EQ(state.pending, 0u);
    EXPECT_EQ(state.batch_size, 5u);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(state.items[i].status, before[i].status);
}

TEST(StartBatch, QueuesOnlyWaitingItemsInListOrderAndRecordsEachResult) {
    auto state =
        state_with({Done{"a.jpg"}, Waiting{}, Failed{Message{"bad"}}, Waiting{}, Waiting{}});
    std::mutex lock;
    std::vector<ConvertJob> taken;
    // Runs on the worker thread and refers to locals of the test, so the batch must be over before
    // taken is read.
    const Converter convert = [&](const ConvertJob& job, const ConvertOptions& options) {
        const std::scoped_lock guard(lock);
        taken.push_back(job);
        return echo(job, options);
    };
    // One worker, so the order in which jobs are handed out is visible.
    EXPECT_EQ(start_batch(state, ConvertOptions{}, nullptr, runner(1, convert)), 1u);
    // The worker may have finished by now, but pending falls only when this thread drains, so the
    // count of 3 is certain.
    EXPECT_EQ(state.pending, 3u);
    EXPECT_EQ(state.batch_size, 3u);
    EXPECT_TRUE(state.events);
    wait_for_end(state);
    ASSERT_EQ(taken.size(), 3u);
    // Indexes are positions in the whole list. Items 0 and 2 were not waiting, which leaves 1, 3
    // and 4.
    EXPECT_EQ(taken[0].index, 1u);
    EXPECT_EQ(taken[1].index, 3u);
    EXPECT_EQ(taken[2].index, 4u);
    EXPECT_EQ(taken[2].path, "f4.png");
    EXPECT_EQ(state.items[0].status, ItemStatus(Done{"a.jpg"}));
    EXPECT_EQ(state.items[1].status, ItemStatus(Done{"out/f1.png"}));
    EXPECT_EQ(state.items[2].status, ItemStatus(Failed{Message{"bad"}}));
    EXPECT_EQ(state.items[4].status, ItemStatus(Done{"out/f4.png"}));
    EXPECT_EQ(state.last_output_dir, std::filesystem::path("out"));
}

TEST(StartBatch, WorkersFollowProcessorsJobsAndTheCap) {
    struct Case {
        const char* name;
        std::size_t waiting;
        unsigned processors;
        std::optional<unsigned> cap;
        unsigned workers;
    };
    // The expected count is the smallest of processors, waiting files, eight and the cap, but at
    // least one. Ten files on sixteen processors give 8; three files on four processors with a cap
    // of 6 give 3; a cap of 0 still gives 1.
    for (const Case c :
         {Case{"one waiting", 1, 4, {}, 1}, Case{"ten on four", 10, 4, {}, 4},
          Case{"ten on sixteen", 10, 16, {}, 8}, Case{"three on sixteen", 3, 16, {}, 3},
          Case{"capped", 10, 16, 2, 2}, Case{"cap above the count", 3, 4, 6, 3},
          Case{"cap of zero means one", 5, 4, 0, 1}}) {
        SCOPED_TRACE(c.name);
        BatchState state;
        // A finished item that must not count as work: with one file waiting, one worker is
        // expected and not two.
        state.items.push_back({"done.png", Done{"done.jpg"}});
        for (std::size_t i = 0; i < c.waiting; ++i)
            state.items.push_back({std::to_string(i) + ".png"});
        CountingStarter starter;
        EXPECT_EQ(start_batch(state, ConvertOptions{}, nullptr,
                              runner(c.processors, echo, starter, c.cap)),
                  c.workers);
        EXPECT_EQ(*starter.calls, c.workers);
        EXPECT_EQ(state.pending, c.waiting);
        wait_for_end(state);
    }
}

TEST(StartBatch, TakesASnapshotOfTheConversionSettings) {
    Settings settings;
    settings.format = OutputFormat::Png;
    settings.quality = 55;
    settings.resize = true;
    settings.max_edge = 640;
    settings.out_dir = "converted";
    settings.auto_update = false;
    const ConvertOptions options = convert_options_from_settings(settings);
    EXPECT_EQ(options.format, OutputFormat::Png);
    EXPECT_EQ(options.quality, 55);
    EXPECT_TRUE(options.resize);
    EXPECT_EQ(options.max_edge, 640u);
    EXPECT_EQ(options.out_dir, std::filesystem::path("converted"));

    auto state = state_with({Waiting{}, Waiting{}, Waiting{}});
    // Two workers may call the converter at the same moment, so the vector needs the lock.
    std::mutex lock;
    std::vector<ConvertOptions> seen;
    const Converter convert = [&](const ConvertJob& job, const ConvertOptions& given) {
        const std::scoped_lock guard(lock);
        seen.push_back(given);
        return echo(job, given);
    };
    (void)start_batch(state, convert_options_from_settings(settings), nullptr, runner(2, convert));
    // A change after the start reaches only the next batch.
    settings.format = OutputFormat::Webp;
    settings.out_dir.reset();
    wait_for_end(state);
    ASSERT_EQ(seen.size(), 3u);
    // Each job, including those taken after the settings changed, must have seen the options as
    // they were at the start.
    for (const auto& given : seen) {
        EXPECT_EQ(given.format, OutputFormat::Png);
        EXPECT_EQ(given.out_dir, std::filesystem::path("converted"));
    }
}

TEST(StartBatch, ThreadsTheSystemRefusesDoNotStrandTheBatch) {
    struct Case {
        const char* name;
        std::vector<bool> starts;  // the system's answer to each thread request, in turn
        unsigned started;
    };
    // Six files on four processors lead to four requests. One thread that starts is enough to
    // convert all six; only when none starts do the files fail.
    for (const auto& c : {Case{"none starts", {false, false, false, false}, 0},
                          Case{"only the second starts", {false, true, false, false}, 1},
                          Case{"the last is refused", {true, true, true, false}, 3}}) {
        SCOPED_TRACE(c.name);
        auto state = state_with({Waiting{}, Waiting{}, Waiting{}, Waiting{}, Waiting{}, Waiting{}});
        std::size_t request = 0;
        const ThreadStarter starter = [&](std::size_t stack_bytes, std::function<void()> body) {
            // Two shifted left by 20 bits is 2,097,152 bytes, a stack of 2 MiB for each worker.
            EXPECT_EQ(stack_bytes, std::size_t{2} << 20);
            // A refused body is dropped without being run. A fifth request would make at() throw,
            // so the number of requests is checked as well.
            if (!c.starts.at(request++)) return false;
            return platform::start_detached_thread(stack_bytes, std::move(body));
        };
        // Shared ownership keeps the counter alive should a worker still ask for a repaint after
        // its last result was drained.
        auto repaints = std::make_shared<std::atomic<int>>(0);
        EXPECT_EQ(
            start_batch(
                state, ConvertOptions{}, [repaints] { ++*repaints; }, runner(4, echo, starter)),
            c.started);
        wait_for_end(state);
        // Expected even when no thread started, since the failures need a frame to be drained in.
        // The exact number depends on timing.
        EXPECT_GE(*repaints, 1);
        for (const auto& item : state.items) {
            // With no worker to run them, the files end as NotStarted instead of staying in
            // Converting.
            if (c.started == 0) {
                EXPECT_EQ(item.status, ItemStatus(Failed{NotStarted{}}));
            } else {
                EXPECT_TRUE(std::holds_alternative<Done>(item.status)) << item.path;
            }
        }
    }
}

TEST(StartBatch, AClosedGateEndsTheBatchWithItsFilesWaitingAgain) {
    auto state = state_with({Done{"a.jpg"}, Waiting{}, Waiting{}});
    auto gate = std::make_shared<WorkGate>();
    // Closed before the batch starts, so no worker gets as far as converting.
    gate->close_and_wait();
    std::atomic<int> converted = 0;
    const Converter convert = [&converted](const ConvertJob& job, const ConvertOptions& options) {
        ++converted;
        return echo(job, options);
    };
    // The threads are started all the same: it is the workers that meet the closed gate, not
    // start_batch.
    EXPECT_EQ(start_batch(state, ConvertOptions{}, nullptr, runner(2, convert, {}, {}, gate)), 2u);
    wait_for_end(state);
    EXPECT_EQ(converted, 0);
    EXPECT_EQ(state.pending, 0u);
    EXPECT_FALSE(state.events);
    EXPECT_EQ(state.items[0].status, ItemStatus(Done{"a.jpg"}));
    // Waiting and not Failed: the files were never tried, and a later batch can take them again.
    EXPECT_EQ(state.items[1].status, ItemStatus(Waiting{}));
    EXPECT_EQ(state.items[2].status, ItemStatus(Waiting{}));
}

TEST(BatchDrain, EndsTheBatchOnceEveryResultIsIn) {
    auto state = state_with({Converting{}, Converting{}, Converting{}});
    state.pending = 3;
    auto [sender, receiver] = make_event_channel();
    // Puts the test in the place of the workers: the state owns the receiving end, and the test
    // sends whatever it likes.
    state.events.emplace(std::move(receiver));
    // An empty channel must not end the batch as long as a sender is alive.
    drain_events(state);  // nothing yet
    EXPECT_EQ(state.pending, 3u);
    ASSERT_TRUE(state.events);

    // Out of list order, and one index the list does not have: dropped, but counted.
    sender.send({2, std::filesystem::path("out/c.jpg")});
    sender.send({7, std::filesystem::path("out/x.jpg")});
    std::vector<std::size_t> seen;
    // The callback sees each event as it is drained, even index 7, which matches no item.
    drain_events(state, [&seen](const ConvertEvent& event) { seen.push_back(event.index); });
    EXPECT_EQ(seen, (std::vector<std::size_t>{2, 7}));
    // Two events were counted, the dropped one included: 3 - 2 = 1.
    EXPECT_EQ(state.pending, 1u);
    EXPECT_TRUE(state.events);
    EXPECT_EQ(state.items[2].status, ItemStatus(Done{"out/c.jpg"}));
    EXPECT_EQ(state.items[0].status, ItemStatus(Converting{}));

    // The third event brings pending to zero. The batch ends on that count, although the sender
    // still exists.
    sender.send({0, std::unexpected(Message{"Not a valid HEIC file"})});
    drain_events(state);
    EXPECT_EQ(state.pending, 0u);
    EXPECT_FALSE(state.events);
    EXPECT_EQ(state.items[0].status, ItemStatus(Failed{Message{"Not a valid HEIC file"}}));
    // Still converting: the lost result is not invented, the item is simply no longer ours to wait
    // for. (A real batch cannot get here: it sends exactly one event per job.)
    EXPECT_EQ(state.items[1].status, ItemStatus(Converting{}));
}

TEST(BatchDrain, WorkersGoneWithResultsMissingPutsTheirItemsBackToWaiting) {
    auto state = state_with({Converting{}, Converting{}, Done{"z.jpg"}, Converting{}});
    state.pending = 3;
    auto [sender, receiver] = make_event_channel();
    state.events.emplace(std::move(receiver));
    // Sent before the sender goes away, so it must still be recorded before the drain notices that
    // the channel is closed.
    sender.send({0, std::filesystem::path("out/a.jpg")});
    { const EventSender gone = std::move(sender); }
    // One drain does both steps: it records the waiting result, then gives up on the other two and
    // sets pending to zero.
    drain_events(state);
    EXPECT_EQ(state.pending, 0u);
    EXPECT_FALSE(state.events);
    EXPECT_EQ(state.items[0].status, ItemStatus(Done{"out/a.jpg"}));
    EXPECT_EQ(state.items[1].status, ItemStatus(Waiting{}));
    // Finished items are left alone; only those still Converting go back.
    EXPECT_EQ(state.items[2].status, ItemStatus(Done{"z.jpg"}));
    EXPECT_EQ(state.items[3].status, ItemStatus(Waiting{}));
}

TEST(BatchConvert, EveryFileFailingStillEndsTheBatch) {
    test::TempDir dir;
    BatchState state;
    // a.jpg and b.png are never written, so they fail as missing files, while c.heic exists but
    // holds plain text.
    for (const char* name : {"a.jpg", "b.png", "c.heic"})
        state.items.push_back({dir / name});
    test::write_file(dir / "c.heic", "plain text");
    // No runner is passed, so the number of workers depends on the machine and only a lower bound
    // can be checked.
    EXPECT_GE(start_batch(state, ConvertOptions{}, nullptr), 1u);
    wait_for_end(state);
    EXPECT_EQ(state.pending, 0u);
    // Only a successful result sets the folder, and there was none.
    EXPECT_FALSE(state.last_output_dir);
    for (const auto& item : state.items) {
        EXPECT_TRUE(std::holds_alternative<Failed>(item.status)) << item.path;
    }
    EXPECT_EQ(state.items[2].status, ItemStatus(Failed{Message{"Not a valid HEIC file"}}));
}

// Eight workers write many inputs that share one stem into one folder: every output must get a
// name of its own, none may be overwritten, and every input gets exactly one result.
TEST(BatchConvert, EightWorkersSharingOneStemNeverOverwrite) {
    constexpr std::uint32_t inputs = 40;
    test::TempDir dir;
    BatchState state;
    for (std::uint32_t i = 0; i < inputs; ++i) {
        // Each picture's width tells which input an output came from.
        const auto path =
            dir / ("in" + std::to_string(i)) / (i % 2 == 0 ? "photo.png" : "photo.PNG");
        // Each input lies in a folder of its own, in0 to in39, because they all share the stem
        // photo.
        std::filesystem::create_directories(path.parent_path());
        // Widths run from 8 to 47, one for each input, which lets an output be traced back to its
        // source.
        test::write_file(path, decoder_fixtures::encode_png(
                                   decoder_fixtures::pattern_image(8 + i, 4, PixelLayout::Rgb8)));
        state.items.push_back({path});
    }
    ConvertOptions options;
    options.format = OutputFormat::Png;
    // One output folder for all the inputs makes them compete for the same name.
    options.out_dir = dir / "out";
    std::vector<std::size_t> results(inputs, 0);
    CountingStarter starter;
    // The empty converter selects the real one, so files are really written by eight threads at
    // once.
    EXPECT_EQ(start_batch(state, options, nullptr, runner(8, {}, starter)), 8u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Drains in a loop of its own because wait_for_end has no way to pass a callback that counts
    // the events.
    while (state.running()) {
        drain_events(state, [&results](const ConvertEvent& event) { ++results.at(event.index); });
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A lost result would leave a 0 here and a repeated one a 2.
    EXPECT_EQ(results, std::vector<std::size_t>(inputs, 1));
    std::set<std::filesystem::path> outputs;
    for (std::uint32_t i = 0; i < inputs; ++i) {
        const auto* done = std::get_if<Done>(&state.items[i].status);
        ASSERT_NE(done, nullptr) << state.items[i].path;
        EXPECT_EQ(done->output.parent_path(), dir / "out");
        // insert reports false for a path already in the set, which would mean that two inputs
        // claim one output.
        EXPECT_TRUE(outputs.insert(done->output).second) << done->output;
        const auto written = decode_input(done->output, decode_with_wic);
        ASSERT_TRUE(written) << done->output;
        // Input 5 must give a picture 13 pixels wide. Another width would mean that a different
        // worker had overwritten the file.
        EXPECT_EQ(written->width, 8 + i) << done->output;
    }
    // Exactly one file per input: a leftover temporary file would raise the count above 40.
    EXPECT_EQ(test::list_names(dir / "out").size(), inputs);
}

}  // namespace
}  // namespace vantrell
