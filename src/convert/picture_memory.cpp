#include "convert/picture_memory.hpp"

#include <algorithm>

#include "platform/memory.hpp"

namespace vantrell {

namespace {

thread_local unsigned gave_way_count = 0;
thread_local std::uint64_t need_at_giving_way = 0;

// Where the system says nothing of its memory: one picture of 32-bit size.
constexpr std::uint64_t unknown_budget = std::uint64_t{4} << 30;

}  // namespace

void Reservation::release() {
    if (memory_ != nullptr) memory_->give_back(bytes_, holder_);
    memory_ = nullptr;
    bytes_ = 0;
}

void Reservation::shrink_to(std::uint64_t bytes) {
    if (memory_ == nullptr || bytes >= bytes_) return;
    memory_->give_back(bytes_ - bytes, holder_);
    bytes_ = bytes;
}

std::uint64_t PictureMemory::in_use() const {
    const std::scoped_lock guard(lock_);
    return used_;
}

bool PictureMemory::other_holder_running(std::thread::id me) const {
    return std::ranges::any_of(holders_, [me](const auto& entry) {
        return entry.first != me && entry.second.bytes != 0 && !entry.second.waiting;
    });
}

bool PictureMemory::holder_waiting() const {
    return std::ranges::any_of(holders_, [](const auto& entry) { return entry.second.waiting; });
}

std::expected<Reservation, MemoryRefusal> PictureMemory::reserve(std::uint64_t bytes) {
    if (bytes == 0) return Reservation{};
    const auto me = std::this_thread::get_id();
    std::unique_lock guard(lock_);
    const auto found = holders_.find(me);
    const std::uint64_t held = found == holders_.end() ? 0 : found->second.bytes;
    if (held > capacity_ || bytes > capacity_ - held)
        return std::unexpected(MemoryRefusal::NeverFits);

    if (held == 0) {
        // Holding nothing, this thread keeps nobody waiting: it may wait as long as it takes,
        // behind those who came first and any holder that needs more to finish.
        const std::uint64_t ticket = next_ticket_++;
        newcomers_.push_back(ticket);
        changed_.wait(guard, [&] {
            return newcomers_.front() == ticket && !holder_waiting() && fits(bytes);
        });
        newcomers_.pop_front();
        used_ += bytes;
        holders_[me].bytes += bytes;
        // The next in line may fit in what is left.
        changed_.notify_all();
        return Reservation(*this, bytes, me);
    }

    while (!fits(bytes)) {
        if (!other_holder_running(me)) {
            // Everyone else holding memory waits too: waiting here would hold them for ever.
            holders_[me].waiting = false;
            ++gave_way_count;
            need_at_giving_way = held + bytes;
            changed_.notify_all();
            return std::unexpected(MemoryRefusal::Contended);
        }
        holders_[me].waiting = true;
        changed_.wait(guard);
    }
    Holding& mine = holders_[me];
    const bool was_waiting = std::exchange(mine.waiting, false);
    used_ += bytes;
    mine.bytes += bytes;
    if (was_waiting) changed_.notify_all();
    return Reservation(*this, bytes, me);
}

void PictureMemory::give_back(std::uint64_t bytes, std::thread::id holder) {
    {
        const std::scoped_lock guard(lock_);
        used_ -= std::min(bytes, used_);
        if (const auto found = holders_.find(holder); found != holders_.end()) {
            found->second.bytes -= std::min(bytes, found->second.bytes);
            if (found->second.bytes == 0 && !found->second.waiting) holders_.erase(found);
        }
    }
    changed_.notify_all();
}

void PictureMemory::wait_for_room(std::uint64_t bytes) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return fits(std::min(bytes, capacity_)); });
}

unsigned PictureMemory::gave_way_on_this_thread() {
    return gave_way_count;
}

std::uint64_t PictureMemory::need_when_last_gave_way() {
    return need_at_giving_way;
}

PictureMemory& process_picture_memory() {
    // Never destroyed: workers still converting while the process exits give their pictures
    // back to it after every static object has gone.
    static PictureMemory* const memory = new PictureMemory([] {
        const auto usable = platform::usable_memory();
        return usable ? picture_budget_for(*usable) : unknown_budget;
    }());
    return *memory;
}

}  // namespace vantrell
