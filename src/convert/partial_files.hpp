#pragma once

#include <cstddef>
#include <filesystem>

namespace vantrell {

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
