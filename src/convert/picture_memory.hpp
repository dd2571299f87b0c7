#pragma once

// The memory every picture of the process is drawn from: one budget shared by all workers,
// sized once from what the process may really use, never from a look at what happens to be
// free. A reservation is taken before a picture's memory exists and given back when it goes.
// One that does not fit now waits for what the others give back; one that could never fit is
// refused at once.
//
// Waiting cannot deadlock: a thread that holds nothing may wait (it blocks nobody), and a
// thread that holds memory waits only while some other holder is still running and will give
// memory back. When it would be the last holder to wait, it gives way instead: it is refused
// as contended, its file releases what it holds and may be tried again.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vantrell {

enum class MemoryRefusal : std::uint8_t {
    NeverFits,      // with what this thread holds already, more than the whole budget
    Contended,      // every other holder is waiting for memory too: this one gives way
    SystemRefused,  // the budget allowed it, the system did not hand it over
};

class PictureMemory;

// Bytes of the budget, given back when the reservation ends.
class [[nodiscard]] Reservation {
  public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept
        : memory_(std::exchange(other.memory_, nullptr)),
          bytes_(std::exchange(other.bytes_, 0)),
          holder_(other.holder_) {}
    Reservation& operator=(Reservation&& other) noexcept {
        if (this != &other) {
            release();
            memory_ = std::exchange(other.memory_, nullptr);
            bytes_ = std::exchange(other.bytes_, 0);
            holder_ = other.holder_;
        }
        return *this;
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation() { release(); }

    std::uint64_t bytes() const { return bytes_; }
    void release();
    // Gives back all but `bytes` of it.
    void shrink_to(std::uint64_t bytes);

  private:
    friend class PictureMemory;
    Reservation(PictureMemory& memory, std::uint64_t bytes, std::thread::id holder)
        : memory_(&memory), bytes_(bytes), holder_(holder) {}

    PictureMemory* memory_ = nullptr;
    std::uint64_t bytes_ = 0;
    std::thread::id holder_;
};

class PictureMemory {
  public:
    explicit PictureMemory(std::uint64_t capacity) : capacity_(capacity) {}
    PictureMemory(const PictureMemory&) = delete;
    PictureMemory& operator=(const PictureMemory&) = delete;

    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t in_use() const;

    // `bytes` for the calling thread, waiting while other threads hold what it needs.
    std::expected<Reservation, MemoryRefusal> reserve(std::uint64_t bytes);

    // Waits, holding nothing, until `bytes` could be reserved beside what is held now: a file
    // that gave way waits here before it is tried again.
    void wait_for_room(std::uint64_t bytes);

    // How often this thread has given way, over its life: a file compares the count before and
    // after to learn whether it should be tried again.
    static unsigned gave_way_on_this_thread();
    // What this thread held and asked for in all when it last gave way.
    static std::uint64_t need_when_last_gave_way();

  private:
    friend class Reservation;
    struct Holding {
        std::uint64_t bytes = 0;
        bool waiting = false;
    };

    void give_back(std::uint64_t bytes, std::thread::id holder);
    bool fits(std::uint64_t bytes) const { return bytes <= capacity_ - used_; }
    bool other_holder_running(std::thread::id me) const;
    bool holder_waiting() const;

    const std::uint64_t capacity_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t used_ = 0;
    std::map<std::thread::id, Holding> holders_;
    // Threads holding nothing, in the order they came: served first come, first served.
    std::deque<std::uint64_t> newcomers_;
    std::uint64_t next_ticket_ = 0;
};

// Runs `attempt` (one file's work, whose outcome is true when it succeeded) and, while it failed
// after giving way, runs it again once there is room for all it needed, `attempts` times at
// most; the last outcome stands. Each run has given back everything it held when it returns.
template <typename Attempt>
auto retry_after_giving_way(PictureMemory& memory, unsigned attempts, Attempt&& attempt) {
    for (unsigned run = 1;; ++run) {
        const unsigned gave_way = PictureMemory::gave_way_on_this_thread();
        auto outcome = attempt();
        if (outcome || PictureMemory::gave_way_on_this_thread() == gave_way || run >= attempts)
            return outcome;
        memory.wait_for_room(PictureMemory::need_when_last_gave_way());
    }
}

// The budget a process gets when it may use `usable` bytes in all: what is left once a margin
// for everything besides pictures (the program, the codecs' own buffers, the threads' stacks
// and heaps) is set aside, an eighth and at least 256 MiB; half of it for a very small limit.
constexpr std::uint64_t picture_budget_for(std::uint64_t usable) {
    constexpr std::uint64_t least_margin = std::uint64_t{256} << 20;
    const std::uint64_t margin = usable / 8 > least_margin ? usable / 8 : least_margin;
    return usable > 2 * margin ? usable - margin : usable / 2;
}

// The budget of this process, sized at its first use.
PictureMemory& process_picture_memory();

}  // namespace vantrell
