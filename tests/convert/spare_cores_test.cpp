#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "convert/spare_cores.hpp"
#include "platform/system_info.hpp"

namespace vantrell {
namespace {

// A strip helper takes turns with its file's thread, so a batch of big pictures on about twice
// as many cores as files gives every one of them its helper (eight on fifteen, where whole cores
// left the eighth, and with it the batch, on one); a file on every core leaves none.
TEST(SpareCores, StripHelpersShareTheCoresTheirFilesLeave) {
    const unsigned cores = std::max(1u, platform::processor_count());
    {
        std::vector<CoreClaim> files;
        for (unsigned i = 0; i < cores / 2 + 1; ++i)
            files.push_back(claim_core());
        std::vector<CoreClaim> helpers;
        for (unsigned i = 0; i < files.size(); ++i)
            if (auto helper = claim_shared_core()) helpers.push_back(std::move(*helper));
        const unsigned left_halves = 2 * cores - 2 * static_cast<unsigned>(files.size());
        EXPECT_EQ(helpers.size(), std::min<std::size_t>(files.size(), left_halves));
    }
    {
        std::vector<CoreClaim> files;
        for (unsigned i = 0; i < cores; ++i)
            files.push_back(claim_core());
        EXPECT_FALSE(claim_shared_core());
        EXPECT_TRUE(claim_spare_cores(1).empty());
    }
    // Everything went back.
    EXPECT_EQ(claim_spare_cores(cores).size(), cores);
}

}  // namespace
}  // namespace vantrell
