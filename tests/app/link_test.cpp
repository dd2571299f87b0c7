/*
 * Drives one hyperlink widget through Dear ImGui frames without a window or renderer, and checks
 * its colour, width, hover underline, cursor and click. The fixture owns the context and a probe
 * that collects what is drawn. Each frame empties the probe first, so the test reads the latest
 * frame alone. Mouse input is written straight into ImGuiIO between frames.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/ui_probe.hpp"
#include "app/widgets/widgets.hpp"
#include "fonts_theme/theme.hpp"

namespace vantrell::test {
namespace {

// One window with one link in a context of its own, driven frame by frame.
class LinkFrames : public testing::Test {
  protected:
    LinkFrames() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {300, 200};
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the pixels builds the font atlas, which NewFrame needs; the pixels go unused.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        install_probe(&probe);
    }
    ~LinkFrames() override {
        // Uninstalled here because the probe is a member and is destroyed right after this body.
        install_probe(nullptr);
        ImGui::DestroyContext();
    }

    // Draws a frame; true when the link reported a click.
    bool frame() {
        probe.items.clear();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("links", nullptr, ImGuiWindowFlags_NoDecoration);
        const bool clicked = ui::link("Store page ## 2", accents_of(light_palette).hyperlink);
        ImGui::End();
        ImGui::Render();
        return clicked;
    }

    UiProbe probe;
};

TEST_F(LinkFrames, AreDrawnInTheHyperlinkColourUnderlinedWhenHoveredAndClickable) {
    frame();
    ASSERT_EQ(probe.items.size(), 1u) << "no underline at rest";
    // A copy, since the next frame() clears the vector.
    const ProbedItem link = probe.items[0];
    EXPECT_EQ(link.kind, "link");
    EXPECT_EQ(link.colour, light_palette.accent.packed());
    EXPECT_NEAR(link.max.x - link.min.x, ui::text_width("Store page ## 2"), 1.0f);

    ImGui::GetIO().MousePos = link.centre();
    frame();
    frame();
    ASSERT_EQ(probe.items.size(), 2u) << "underlined while hovered";
    const ProbedItem underline = probe.items[1];
    EXPECT_EQ(underline.kind, "underline");
    EXPECT_EQ(underline.colour, light_palette.accent.packed());
    EXPECT_NEAR(underline.min.x, link.min.x, 0.01f);
    EXPECT_NEAR(underline.max.x, link.max.x, 1.0f);
    EXPECT_NEAR(underline.centre().y, link.max.y, 1.0f) << "along the text's foot";
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);

    // Press and release take a frame each, and the click is reported on release.
    ImGui::GetIO().MouseDown[0] = true;
    EXPECT_FALSE(frame());
    ImGui::GetIO().MouseDown[0] = false;
    EXPECT_TRUE(frame());
}

}  // namespace
}  // namespace vantrell::test
