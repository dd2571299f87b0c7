#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/headless_ui.hpp"
#include "convert/event_channel.hpp"
#include "fonts_theme/theme.hpp"

namespace vantrell::test {
namespace {

std::vector<BatchItem> every_status() {
    return {
        {"/photos/IMG_4021.HEIC", Waiting{}},
        {"/photos/IMG_4022.jpg", Converting{}},
        {"/photos/panorama.webp", Done{"/photos/panorama.jpg"}},
        {"/photos/IMG_4023.heic", Failed{ConvertFailure{NeedsExtension{CodecFamily::Heif}}}},
        {"/photos/scan.tif", Failed{ConvertFailure{Message{"TIFF directory is missing"}}}},
        {"/photos/a photo with a rather long name from the camera roll export 2026-07-14.png",
         Waiting{}},
    };
}

struct Scene {
    const char* name;
    Language language;
    std::function<void(App&, std::optional<EventSender>&)> set_up;
};

const Scene scenes[] = {
    {"empty", Language::En, [](App&, std::optional<EventSender>&) {}},
    {"every_status", Language::En,
     [](App& app, std::optional<EventSender>&) {
         app.batch.items = every_status();
         app.batch.last_output_dir = "/photos";
     }},
    {"running", Language::En,
     [](App& app, std::optional<EventSender>& workers) {
         app.batch.items = every_status();
         auto [sender, receiver] = make_event_channel();
         workers.emplace(std::move(sender));
         app.batch.events.emplace(std::move(receiver));
         app.batch.pending = 3;
         app.batch.batch_size = 5;
         app.batch.last_output_dir = "/photos";
     }},
    {"japanese", Language::Ja,
     [](App& app, std::optional<EventSender>&) { app.batch.items = every_status(); }},
};

struct ScaleCase {
    const Scene* scene;
    float scale;
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << c.scene->name << " at " << c.scale;
}

// A window drawn at `scale` with the scene in it, settled. The held channel keeps a running
// batch running.
struct ScaledWindow {
    ScaledWindow(const Scene& scene, float scale) : ui(scene.language, {720, 620}, scale) {
        scene.set_up(ui.app, workers);
        ui.settle();
    }
    std::optional<EventSender> workers;
    HeadlessUi ui;
};

// Every item of `scaled` is where the same item of `base` is, times `scale`: nothing the window
// draws keeps a size of the 100 % window. Heights scale exactly; ImGui rounds each text's width
// up to a whole pixel, so widths may differ by about a pixel of either window, and positions
// along a row by that much per item before them.
void expect_scaled_layout(const UiProbe& base, const UiProbe& scaled, float scale) {
    ASSERT_EQ(base.items.size(), scaled.items.size());
    const float along_rows = 3.0f * scale;
    const float width = scale + 0.5f;
    const float vertical = 1.5f;
    for (std::size_t i = 0; i < base.items.size(); ++i) {
        const ProbedItem& one = base.items[i];
        const ProbedItem& other = scaled.items[i];
        SCOPED_TRACE(one.kind + " \"" + one.label + "\"");
        ASSERT_EQ(other.kind, one.kind);
        ASSERT_EQ(other.label, one.label);
        EXPECT_NEAR(other.min.x, one.min.x * scale, along_rows);
        EXPECT_NEAR(other.max.x - other.min.x, (one.max.x - one.min.x) * scale, width);
        EXPECT_NEAR(other.min.y, one.min.y * scale, vertical);
        EXPECT_NEAR(other.max.y, one.max.y * scale, vertical);
        EXPECT_EQ(other.enabled, one.enabled);
        EXPECT_EQ(other.colour, one.colour);
    }
}

class ScaledFrame : public testing::TestWithParam<ScaleCase> {};

// At 150 % or 200 % the window looks like the 100 % one, only larger: fonts, spacing, rows,
// cards, badges, buttons and strokes all grow by the scale.
TEST_P(ScaledFrame, LooksLikeTheWindowAtOneHundredPercentOnlyLarger) {
    const ScaleCase c = GetParam();
    ScaledWindow base(*c.scene, 1.0f);
    ScaledWindow scaled(*c.scene, c.scale);
    ASSERT_FALSE(scaled.ui.app.relayout);
    EXPECT_FLOAT_EQ(scaled.ui.app.fonts.body->FontSize, body_text_size * c.scale);
    EXPECT_FLOAT_EQ(ImGui::GetFrameHeight(), min_interactive_height * c.scale);
    expect_scaled_layout(base.ui.probe, scaled.ui.probe, c.scale);
}

std::vector<ScaleCase> scale_cases() {
    std::vector<ScaleCase> cases;
    for (const Scene& scene : scenes) {
        for (float scale : {1.5f, 2.0f})
            cases.push_back({&scene, scale});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScaledFrame, testing::ValuesIn(scale_cases()),
                         [](const testing::TestParamInfo<ScaleCase>& case_info) {
                             return std::string(case_info.param.scene->name) + "_percent" +
                                    std::to_string(std::lround(case_info.param.scale * 100));
                         });

// Moving the window to a monitor of another scale: the fonts are rasterised anew between frames,
// so the first frame at the new scale already draws with them, and the regions settle at their
// new heights as if the window had opened there.
TEST(ContentScale, AChangeRebuildsTheFontsBetweenFramesAndLaysTheWindowOutAnew) {
    ScaledWindow moved(scenes[2], 1.0f);
    HeadlessUi& ui = moved.ui;
    ui.set_content_scale(1.5f);
    ui.frame();
    EXPECT_FALSE(ui.app.font_request.has_value());
    EXPECT_EQ(ui.app.scale, UiScale{1.5f});
    EXPECT_FLOAT_EQ(ui.app.fonts.body->FontSize, body_text_size * 1.5f);
    EXPECT_FLOAT_EQ(ui.app.fonts.semibold_button->FontSize, 15.5f * 1.5f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, 12.0f);
    ui.settle();

    ScaledWindow opened(scenes[2], 1.5f);
    expect_scaled_layout(opened.ui.probe, ui.probe, 1.0f);

    // Back to 100 %: the same as before the move.
    ui.set_content_scale(1.0f);
    ui.settle();
    EXPECT_FLOAT_EQ(ui.app.fonts.body->FontSize, body_text_size);
}

TEST(ContentScale, ALanguageChangeKeepsTheFontsAtTheScaleInForce) {
    HeadlessUi ui(Language::En, {720, 620}, 1.5f);
    ui.settle();
    ui.app.change_language(Language::Ja);
    ASSERT_TRUE(ui.app.font_request.has_value());
    EXPECT_EQ(ui.app.font_request->scale, UiScale{1.5f});
    ui.settle();
    EXPECT_FLOAT_EQ(ui.app.fonts.body->FontSize, body_text_size * 1.5f);
}

// A system that reports no usable scale leaves the window as it is.
TEST(ContentScale, AnUnusableScaleIsIgnored) {
    HeadlessUi ui(Language::En, {720, 620}, 1.5f);
    ui.settle();
    for (float reported : {0.0f, -1.0f, std::nanf("")}) {
        ui.app.take_content_scale(reported);
        EXPECT_EQ(ui.app.scale, UiScale{1.5f}) << reported;
        EXPECT_FALSE(ui.app.font_request.has_value()) << reported;
    }
}

}  // namespace
}  // namespace vantrell::test
