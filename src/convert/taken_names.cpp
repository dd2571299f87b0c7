/*
 * Keeps, for each series of output names, the lowest number worth trying. Both methods build the
 * same string key first and then read or raise the number under one mutex.
 */
#include "convert/taken_names.hpp"

#include <algorithm>

#include "convert/output_path.hpp"

namespace vantrell {

std::string TakenNames::series_key(const OutputName& name) {
    // Folder names hold no NUL, nor do stems or extensions: the parts cannot run together.
    const auto& folder = name.folder.native();
    std::string key(reinterpret_cast<const char*>(folder.data()),
                    folder.size() * sizeof(folder[0]));
    key += '\0';
    key += name.stem;
    key += '\0';
    key += name.extension;
    return key;
}

std::uint64_t TakenNames::first_candidate(const OutputName& name) const {
    const std::string key = series_key(name);
    const std::scoped_lock guard(lock_);
    const auto found = first_candidates_.find(key);
    return found == first_candidates_.end() ? 1 : found->second;
}

void TakenNames::taken_below(const OutputName& name, std::uint64_t number) {
    std::string key = series_key(name);
    const std::scoped_lock guard(lock_);
    // An unseen series starts at 1, as in first_candidate. The max keeps a slower worker from
    // lowering the number: 7 followed by 4 stays 7.
    auto& first = first_candidates_.try_emplace(std::move(key), 1).first->second;
    first = std::max(first, number);
}

}  // namespace vantrell
