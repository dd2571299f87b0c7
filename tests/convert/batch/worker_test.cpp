/*
 * Tests how a list of files is converted by workers: how many to start, how they share a JobQueue,
 * and how run_worker turns jobs into events. A worker takes a job, calls the converter with its
 * options, sends a ConvertEvent carrying the job's index and asks for a repaint. It ends when the
 * queue is empty, the receiver is gone or the WorkGate is closed, and dropping its sender then
 * shows up as Disconnected. Lambdas stand in for the real converter, so no picture is decoded.
 */
#include "convert/batch/worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/printers.hpp"

namespace vantrell {
namespace {

TEST(WorkerCount, FollowsTheProcessorsWithinOneToEight) {
    // The expected count is the smallest of jobs, processors and 8, so 3 jobs on 16 processors
    // give 3 workers. A processor count of 0, which the standard library reports when it does not
    // know, counts as 2: 10 jobs then give 2 workers and 1 job gives 1. No jobs give no workers.
    struct Case {
        std::size_t jobs;
        unsigned processors;
        unsigned workers;
    };
    for (const Case c :
         {Case{10, 4, 4}, Case{10, 16, 8}, Case{3, 16, 3}, Case{1, 4, 1}, Case{10, 0, 2},
          Case{1, 0, 1}, Case{100, 1, 1}, Case{8, 8, 8}, Case{9, 9, 8}, Case{0, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << c.jobs << " jobs, " << c.processors << " processors");
        EXPECT_EQ(worker_count(c.jobs, c.processors), c.workers);
    }
    // Called without a processor count, the result may vary by machine, so just the range is
    // checked.
    EXPECT_GE(worker_count(100), 1u);
    EXPECT_LE(worker_count(100), 8u);
}

// Index and file name carry the same number, job 2 being "in2.png", so a test can tell if the two
// were mixed up.
std::vector<ConvertJob> numbered_jobs(std::size_t count) {
    std::vector<ConvertJob> jobs;
    for (std::size_t i = 0; i < count; ++i)
        jobs.push_back({i, "in" + std::to_string(i) + ".png"});
    return jobs;
}

TEST(JobQueue, HandsOutEachJobOnceInListOrder) {
    JobQueue queue(numbered_jobs(3));
    for (std::size_t i = 0; i < 3; ++i) {
        const auto job = queue.take();
        ASSERT_TRUE(job);
        EXPECT_EQ(job->index, i);
        EXPECT_EQ(job->path, "in" + std::to_string(i) + ".png");
    }
    // An empty queue answers at once with an empty value instead of waiting for more work.
    EXPECT_FALSE(queue.take());
}

TEST(JobQueue, ThreadsTakingAtOnceNeverShareAJob) {
    constexpr std::size_t total = 2000;
    JobQueue queue(numbered_jobs(total));
    // One list per thread, all made before the first thread starts: the references stay valid and
    // no two threads write to the same vector, so the lists need no lock. They are read after the
    // joins.
    std::vector<std::vector<std::size_t>> taken(4);
    std::vector<std::thread> threads;
    for (auto& mine : taken) {
        threads.emplace_back([&queue, &mine] {
            while (auto job = queue.take())
                mine.push_back(job->index);
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::set<std::size_t> all;
    for (const auto& mine : taken) {
        // Each thread sees the jobs in queue order.
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
        // insert reports false for an index already present, which exposes a job handed out twice.
        // With no repeats and a final size of 2000, none is missing either.
        for (auto index : mine)
            EXPECT_TRUE(all.insert(index).second) << index;
    }
    EXPECT_EQ(all.size(), total);
}

struct WorkerRun {
    std::vector<ConvertEvent> events;
    int repaints = 0;
    bool disconnected = false;
};

// Runs one worker on this thread and collects what it sent.
WorkerRun run_one_worker(std::size_t jobs, Converter convert,
                         std::shared_ptr<WorkGate> gate = std::make_shared<WorkGate>()) {
    WorkerRun run;
    auto [sender, receiver] = make_event_channel();
    // The sender moves into the Worker, a temporary that is gone after this statement, so the
    // channel can report Disconnected once it is drained. The worker runs to its end before
    // anything is read, so the events wait in the channel meanwhile.
    run_worker(Worker{std::move(sender), ConvertOptions{},
                      std::make_shared<JobQueue>(numbered_jobs(jobs)), [&run] { ++run.repaints; },
                      std::move(convert), std::move(gate)});
    for (;;) {
        // Anything but an event ends the loop; disconnected stays false if the channel is merely
        // empty while a sender is still alive.
        auto next = receiver.try_receive();
        if (auto* event = std::get_if<ConvertEvent>(&next)) {
            run.events.push_back(std::move(*event));
            continue;
        }
        run.disconnected = std::holds_alternative<EventReceiver::Disconnected>(next);
        break;
    }
    return run;
}

TEST(RunWorker, OneEventAndOneRepaintPerFileAndAFaultEndsOnlyItsFile) {
    auto run =
        run_one_worker(4, [](const ConvertJob& job, const ConvertOptions&) -> ConvertOutcome {
            if (job.index == 1) throw std::runtime_error("codec blew up");
            // Thrown to show that the worker catches everything, not just classes derived from
            // std::exception.
            if (job.index == 2) throw 42;  // not even an exception type
            if (job.index == 3) return std::unexpected(Message{"Not a valid HEIC file"});
            return std::filesystem::path("out") / job.path;
        });
    ASSERT_EQ(run.events.size(), 4u);
    EXPECT_EQ(run.repaints, 4);
    EXPECT_TRUE(run.disconnected);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(run.events[i].index, i);
    EXPECT_EQ(run.events[0].result, ConvertOutcome(std::filesystem::path("out/in0.png")));
    // Both throws end up as the same Panicked value, without the text "codec blew up", whereas an
    // error that the converter returns keeps its message.
    const ConvertFailure panicked = Panicked{};
    EXPECT_EQ(run.events[1].result.error(), panicked);
    EXPECT_EQ(run.events[2].result.error(), panicked);
    EXPECT_EQ(run.events[3].result.error(), ConvertFailure(Message{"Not a valid HEIC file"}));
}

TEST(RunWorker, GetsItsOwnOptions) {
    auto [sender, receiver] = make_event_channel();
    ConvertOptions options;
    options.format = OutputFormat::Webp;
    options.out_dir = "elsewhere";
    std::vector<ConvertOptions> seen;
    // The repaint function is null here, and the worker has to get through both jobs without it.
    run_worker(Worker{std::move(sender), options, std::make_shared<JobQueue>(numbered_jobs(2)),
                      nullptr,
                      [&seen](const ConvertJob& job, const ConvertOptions& given) {
                          seen.push_back(given);
                          return ConvertOutcome(job.path);
                      },
                      std::make_shared<WorkGate>()});
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& given : seen) {
        EXPECT_EQ(given.format, OutputFormat::Webp);
        EXPECT_EQ(given.out_dir, std::filesystem::path("elsewhere"));
    }
}

TEST(RunWorker, StopsAtOnceWhenTheReceiverIsGone) {
    // The block below moves the receiver into a local that dies at the closing brace, leaving the
    // sender without a partner.
    auto [sender, receiver] = make_event_channel();
    { const EventReceiver dropped = std::move(receiver); }
    auto queue = std::make_shared<JobQueue>(numbered_jobs(3));
    int converted = 0;
    run_worker(Worker{std::move(sender), ConvertOptions{}, queue, nullptr,
                      [&converted](const ConvertJob& job, const ConvertOptions&) {
                          ++converted;
                          return ConvertOutcome(job.path);
                      },
                      std::make_shared<WorkGate>()});
    // One and not zero: the worker learns that nobody listens when it sends its first result,
    // after that file is converted.
    EXPECT_EQ(converted, 1);
    // The rest are left undone.
    EXPECT_EQ(queue->take()->index, 1u);
}

TEST(RunWorker, TakesNothingOnceTheGateIsClosed) {
    auto gate = std::make_shared<WorkGate>();
    // Nothing is in hand, so this returns at once; the gate stays closed for the worker that
    // starts afterwards.
    gate->close_and_wait();
    int converted = 0;
    const auto run = run_one_worker(
        3,
        [&converted](const ConvertJob& job, const ConvertOptions&) {
            ++converted;
            return ConvertOutcome(job.path);
        },
        gate);
    EXPECT_EQ(converted, 0);
    EXPECT_TRUE(run.events.empty());
    EXPECT_TRUE(run.disconnected);
}

TEST(RunWorker, ClosingTheGateWaitsForTheFileInHandAndStopsTheRest) {
    auto gate = std::make_shared<WorkGate>();
    // The two promises fix the order of events: inside tells the test that the file has been
    // started, and release lets it end.
    std::promise<void> inside;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> finished{false};
    auto [sender, receiver] = make_event_channel();
    auto queue = std::make_shared<JobQueue>(numbered_jobs(3));
    // The thread takes the sender over, so it is gone when the thread ends; mutable is needed to
    // move it on into the Worker.
    std::thread worker([&, own = std::move(sender)]() mutable {
        run_worker(Worker{std::move(own), ConvertOptions{}, queue, nullptr,
                          [&](const ConvertJob& job, const ConvertOptions&) {
                              // A promise can be set once; a second conversion would throw here.
                              inside.set_value();
                              released.wait();
                              finished = true;
                              return ConvertOutcome(job.path);
                          },
                          gate});
    });
    // Makes sure that the gate closes while a file is in hand, not before the worker has taken
    // one.
    inside.get_future().wait();
    auto closing = std::async(std::launch::async, [&] {
        gate->close_and_wait();
        // Closing must not return while the file is still being converted.
        return finished.load();
    });
    // Release the file only once the gate is shut, so the worker cannot slip into another one.
    while (gate->enter())
        std::this_thread::yield();
    release.set_value();
    EXPECT_TRUE(closing.get());
    // Joined before the channel is read: until the worker has dropped its sender, the second
    // try_receive could not report Disconnected.
    worker.join();
    // The file in hand was finished and reported; the other two were never started.
    auto first = receiver.try_receive();
    ASSERT_TRUE(std::holds_alternative<ConvertEvent>(first));
    EXPECT_EQ(std::get<ConvertEvent>(first).index, 0u);
    EXPECT_TRUE(std::holds_alternative<EventReceiver::Disconnected>(receiver.try_receive()));
    EXPECT_EQ(queue->take()->index, 1u);
}

}  // namespace
}  // namespace vantrell
