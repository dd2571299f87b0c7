#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/files.hpp"

namespace vantrell {

// The name an output has while it is written: ".vantrell-partial-<number>.<extension>".
std::filesystem::path partial_file_name(std::uint64_t number, std::string_view extension);

// Whether `name` (a final name, no folder) is one that `partial_file_name` gives.
bool is_partial_file_name(const std::filesystem::path& name);

// Removes, once for each folder a batch writes into, the partial outputs that stopped runs left
// there: those that no process holds open and that were last written a minute or more before the
// batch began. The minute covers a writer that holds nothing (on a file system without locks,
// or a program that closes its complete file before renaming it). Never one of the batch's
// inputs, whatever its name or the path that leads to it. Shared by the batch's workers.
class AbandonedPartials {
  public:
    AbandonedPartials(std::chrono::system_clock::time_point batch_start,
                      std::vector<std::filesystem::path> inputs)
        : written_before_(batch_start - std::chrono::minutes(1)), inputs_(std::move(inputs)) {}

    void sweep_once(const std::filesystem::path& folder);

  private:
    // The inputs' files, looked up once, when a folder first holds a name of the partial form.
    std::span<const platform::FileIdentity> spared();

    const std::chrono::system_clock::time_point written_before_;
    std::mutex lock_;
    std::unordered_set<std::filesystem::path::string_type> swept_;
    std::vector<std::filesystem::path> inputs_;
    std::once_flag looked_up_;
    std::vector<platform::FileIdentity> spared_;
};

// Keeps the path of a partial output on a list that a stop request can clear: the files being
// written when the process is asked to stop are removed on the way out.
class PartialFileRecord {
  public:
    explicit PartialFileRecord(const std::filesystem::path& path);
    ~PartialFileRecord();
    PartialFileRecord(const PartialFileRecord&) = delete;
    PartialFileRecord& operator=(const PartialFileRecord&) = delete;

  private:
    std::size_t slot_;  // none when every slot was in use or the path too long to keep
};

// Removes every partial output still on the list. Safe in a signal handler.
void remove_partial_files_in_flight();

}  // namespace vantrell
