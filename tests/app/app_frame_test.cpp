#include <gtest/gtest.h>

#include "app/headless_ui.hpp"

namespace vantrell::test {
namespace {

TEST(AppFrame, DrawsAnEmptyWindow) {
    HeadlessUi ui;
    ui.settle();
    EXPECT_FALSE(ui.app.relayout);
}

}  // namespace
}  // namespace vantrell::test
