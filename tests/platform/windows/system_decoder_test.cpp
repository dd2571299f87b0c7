/*
 * Checks the WIC decoder from whole files down to the small functions that classify its failures.
 * The decoding tests write images into a temporary folder, decode them and compare the pixels as
 * straight RGBA. The later tests need no image: they feed sizes and HRESULTs to the layout and
 * cause functions, and hand COM error objects to the text function through the thread's error
 * slot. That slot is state shared between calls on one thread, so each text test sets or clears it
 * first.
 */
#include "convert/system_decoder.hpp"

#include <windows.h>
// After windows.h, which it builds on.
#include <oleauto.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/windows/image_writers.hpp"
#include "platform/windows/wic_support.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

using Rgba = std::array<std::uint8_t, 4>;
using test::Rgb;

// Copies width * height * 4 bytes without looking at the buffer's size, so the image must hold at
// least that many, with no padding between rows.
std::vector<Rgba> pixels_of(const DecodedImage& image) {
    std::vector<Rgba> out(std::size_t{image.width} * image.height);
    std::memcpy(out.data(), image.pixels.data(), out.size() * 4);
    return out;
}

TEST(DecodeWithWic, PalettePngWithTransparencyGivesStraightRgba) {
    test::TempDir dir;
    const std::vector<Rgb> palette{{255, 0, 0}, {0, 128, 255}, {10, 20, 30}, {255, 255, 255}};
    // The last colour has no tRNS entry, so it is opaque.
    const std::vector<std::uint8_t> alpha{255, 128, 0};
    // Two rows of four, the second mirroring the first. Flipping the image either upside down or
    // left to right changes the sequence, so both mistakes would show.
    const std::vector<std::uint8_t> indices{0, 1, 2, 3, 3, 2, 1, 0};
    test::write_file(dir / "palette.png", test::palette_png(4, 2, palette, alpha, indices));

    const auto decoded = decode_with_wic(dir / "palette.png");
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(decoded->width, 4u);
    EXPECT_EQ(decoded->height, 2u);
    EXPECT_EQ(decoded->layout, PixelLayout::Rgba8);
    // 4 * 2 pixels of four bytes make 32, with no row padding. This is an ASSERT because pixels_of
    // copies that many bytes unchecked.
    ASSERT_EQ(decoded->pixels.size(), 4u * 2 * 4);
    const Rgba red{255, 0, 0, 255}, half_blue{0, 128, 255, 128}, clear{10, 20, 30, 0},
        white{255, 255, 255, 255};
    // Colours are not premultiplied: the half-transparent one keeps its full values.
    const std::vector<Rgba> expected{red, half_blue, clear, white, white, clear, half_blue, red};
    EXPECT_EQ(pixels_of(*decoded), expected);
}

TEST(DecodeWithWic, AnimatedGifGivesItsFirstFrame) {
    test::TempDir dir;
    const std::vector<Rgb> palette{{200, 30, 40}, {20, 40, 220}};
    // Big enough that its LZW data spans several clear codes and sub-blocks.
    const std::uint16_t width = 40, height = 30;
    // The first frame is index 0 throughout and the second index 1, so even one pixel taken from
    // the wrong frame breaks the comparison of all 1,200.
    const std::vector<std::uint8_t> first(std::size_t{width} * height, 0);
    const std::vector<std::uint8_t> second(std::size_t{width} * height, 1);
    test::write_file(dir / "anim.gif", test::animated_gif(width, height, palette, {first, second}));

    const auto decoded = decode_with_wic(dir / "anim.gif");
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(decoded->width, width);
    EXPECT_EQ(decoded->height, height);
    EXPECT_EQ(pixels_of(*decoded), std::vector<Rgba>(first.size(), Rgba{200, 30, 40, 255}));
}

TEST(DecodeWithWic, PathOutsideTheBasicPlaneReachesWicIntact) {
    test::TempDir dir;
    // U+1F4F7 and U+20BB7 travel as surrogate pairs, in the folder and in the name.
    const std::filesystem::path folder = dir.path() / L"\U0001F4F7 \u0424\u043E\u0442\u043E";
    std::filesystem::create_directory(folder);
    const std::filesystem::path file = folder / L"\U00020BB7\U0001F600.png";
    test::write_file(file, test::palette_png(1, 1, {{1, 2, 3}}, {255}, {0}));

    const auto decoded = decode_with_wic(file);
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(pixels_of(*decoded), (std::vector<Rgba>{Rgba{1, 2, 3, 255}}));
}

TEST(DecodeWithWic, FailuresTellAMissingCodecFromOtherFaults) {
    test::TempDir dir;
    test::write_file(dir / "notes.heic", "These are not the pixels you are looking for.\n");
    std::filesystem::create_directory(dir / "folder.png");

    // No decoder recognises text: WIC says 0x88982F50, the same as for a HEIC file without
    // the Store codec. Wine has no message for that code, so its text is empty there; Windows
    // gives one. The text is checked only for the faults whose message both systems carry.
    const auto text_file = decode_with_wic(dir / "notes.heic");
    ASSERT_FALSE(text_file);
    EXPECT_EQ(text_file.error().kind, DecodeFailureKind::CodecMissing);

    const struct {
        const char* name;
        std::filesystem::path path;
    } faults[] = {{"missing file", dir / "missing.png"},
                  {"folder", dir / "folder.png"},
                  {"empty path", std::filesystem::path()}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        const auto result = decode_with_wic(fault.path);
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().codec_missing()) << result.error().kind;
        EXPECT_FALSE(result.error().text.empty());
        // The last character that is not white space must be the last character of all, so the
        // message has no trailing line break. An empty text would pass this check by itself, since
        // npos equals 0 - 1 in size_t; the check above is what catches it.
        EXPECT_EQ(result.error().text.find_last_not_of("\t\n\v\f\r "),
                  result.error().text.size() - 1)
            << result.error().text;
    }
    // The loop only rules out a missing codec; here a missing file is pinned to its exact kind.
    EXPECT_EQ(decode_with_wic(dir / "missing.png").error().kind, DecodeFailureKind::Unreadable);
}

// COM is initialised per thread, and these workers start without it. Nothing in their bodies sets
// it up, so decode_with_wic has to do so on whichever thread calls it.
TEST(DecodeWithWic, EveryWorkerThreadEntersTheApartmentItself) {
    test::TempDir dir;
    test::write_file(dir / "dot.png", test::palette_png(1, 1, {{9, 8, 7}}, {255}, {0}));
    std::atomic<int> decoded{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            // Three rounds on one thread show that a decode leaves the thread fit for the next
            // one.
            for (int round = 0; round < 3; ++round)
                if (decode_with_wic(dir / "dot.png")) ++decoded;
        });
    }
    for (auto& worker : workers)
        worker.join();
    // 4 threads * 3 rounds. A failed decode only leaves the count short, so the assertion can wait
    // until the workers have been joined.
    EXPECT_EQ(decoded, 12);
}

TEST(RgbaCopyLayout, StrideAndSizeMustFitThirtyTwoBits) {
    using platform::windows::rgba_copy_layout;
    // WIC takes the stride and the buffer size as 32-bit numbers, so both limits are tested at
    // their edges. 65,536 * 4 * 16,384 is exactly 2^32 and must be refused; one column less gives
    // 4,294,901,760 and fits.
    const struct {
        std::uint32_t width, height;
        bool fits;
    } cases[] = {
        {1, 1, true},
        {1'073'741'823, 1, true},   // stride 4,294,967,292
        {1'073'741'824, 1, false},  // stride 2^32
        {30'000, 30'000, true},     // 3,600,000,000 bytes
        {40'000, 30'000, false},    // 4,800,000,000 bytes
        {65'536, 16'384, false},    // exactly 2^32 bytes
        {65'535, 16'384, true},
        {UINT32_MAX, UINT32_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto layout = rgba_copy_layout(c.width, c.height);
        ASSERT_EQ(layout.has_value(), c.fits);
        if (layout) {
            // Worked out in 64 bits, so the expected value cannot wrap in the way the function has
            // to guard against.
            EXPECT_EQ(layout->stride, std::uint64_t{c.width} * 4);
            EXPECT_EQ(layout->bytes, std::uint64_t{c.width} * 4 * c.height);
        }
    }
    EXPECT_EQ(platform::windows::too_large_text, "The image is too large to convert.");
}

TEST(CodecMissing, OnlyTheTwoCodecHresults) {
    using platform::windows::is_codec_missing;
    EXPECT_TRUE(is_codec_missing(0x88982F50));
    EXPECT_TRUE(is_codec_missing(0xC00D5212));
    // Two of these are direct neighbours of the accepted codes, 0x88982F51 and 0xC00D5211, so a
    // test by range or by upper half would not pass.
    for (const std::uint32_t other : {0x80070002u, 0x88982F07u, 0x88982F51u, 0xC00D5211u, 0u})
        EXPECT_FALSE(is_codec_missing(other)) << std::hex << other;
}

TEST(ImagingCause, FollowsTheFailingHresult) {
    using platform::windows::cause_of;
    using platform::windows::ImagingCause;
    // The upper half of the code does not settle the cause: 0x8007000E means memory, while other
    // codes starting with 0x8007 mean an unreadable file. The last two rows share Undecodable
    // although their upper halves differ.
    const struct {
        std::uint32_t hresult;
        ImagingCause cause;
    } cases[] = {
        {0x88982F50, ImagingCause::CodecMissing},   {0xC00D5212, ImagingCause::CodecMissing},
        {0x8007000E, ImagingCause::OutOfMemory},    {0x80070002, ImagingCause::FileUnreadable},
        {0x80070005, ImagingCause::FileUnreadable}, {0x80070020, ImagingCause::FileUnreadable},
        {0x88982F61, ImagingCause::Undecodable},    {0x80004005, ImagingCause::Undecodable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cause_of(c.hresult), c.cause) << std::hex << c.hresult;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// The order of declaration is the binary interface: these two methods take the slots right after
// IUnknown's three. Reordering them, or adding a virtual destructor, would make callers jump to
// the wrong function.
struct RestrictedErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR*, HRESULT*, BSTR*, BSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReference(BSTR*) = 0;
};

// Error information as a failing component leaves it for the thread, optionally with the
// restricted interface that newer components add.
class FakeErrorInfo final : public IErrorInfo, public RestrictedErrorInfo {
  public:
    // Keeps the pointers without copying the strings, so they must outlive the object; the tests
    // pass literals.
    FakeErrorInfo(const wchar_t* description, bool restricted, const wchar_t* details_description,
                  const wchar_t* restricted_description)
        : description_(description),
          restricted_(restricted),
          details_description_(details_description),
          restricted_description_(restricted_description) {}

    // Both bases derive from IUnknown, so a request for IUnknown is always answered through
    // IErrorInfo, as COM wants one identity per object. The restricted interface is refused unless
    // the case asked for it, which sends com_failure_text back to the plain description.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        static constexpr IID iid_restricted = {
            0x82BA7092, 0x4C88, 0x427D, {0xA7, 0xBC, 0x16, 0xDD, 0x93, 0xFE, 0xB6, 0x7E}};
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IErrorInfo))
            *out = static_cast<IErrorInfo*>(this);
        else if (restricted_ && IsEqualIID(iid, iid_restricted))
            *out = static_cast<RestrictedErrorInfo*>(this);
        if (*out == nullptr) return E_NOINTERFACE;
        // Each pointer handed out carries a reference that the caller must release; a refused
        // request adds none.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // Only counts and never deletes, because the object lives in the test's array and not on the
    // heap.
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
        *guid = GUID{};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override {
        *source = nullptr;
        return S_OK;
    }
    // The caller owns the BSTR and frees it. An empty description yields an empty string, not a
    // null one.
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override {
        *description = SysAllocString(description_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* file) override {
        *file = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* context) override {
        *context = 0;
        return S_OK;
    }

    // Fills all four outputs, with two separate texts, so that a test can tell which of them was
    // chosen.
    HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error,
                                              BSTR* restricted_description,
                                              BSTR* capability_sid) override {
        *description = SysAllocString(details_description_);
        *error = E_FAIL;
        *restricted_description = SysAllocString(restricted_description_);
        *capability_sid = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) override {
        *reference = nullptr;
        return S_OK;
    }

    // References held by anybody but the test itself.
    ULONG outstanding() const { return references_ - 1; }

  private:
    const wchar_t* description_;
    bool restricted_;
    const wchar_t* details_description_;
    const wchar_t* restricted_description_;
    // Starts at one for the test's own hold on the object, which outstanding() subtracts again.
    ULONG references_ = 1;
};
#pragma GCC diagnostic pop

TEST(ComFailureText, ThreadErrorInformationComesFirst) {
    using platform::windows::com_failure_text;
    // Not const: SetErrorInfo takes a mutable pointer, and the reference count inside each object
    // changes. The rows go down the order of preference, blanking one text at a time, and the
    // white space at the ends of some texts must be gone from the result.
    struct {
        const char* name;
        FakeErrorInfo info;
        std::string expected;
    } cases[] = {
        {"restricted description wins",
         {L"plain", true, L"details", L"restricted\r\n"},
         "restricted"},
        {"then the details' description", {L"plain", true, L"details \t", L""}, "details"},
        {"then the plain description", {L"plain\n", true, L"", L""}, "plain"},
        {"without the restricted interface", {L"only plain", false, L"x", L"y"}, "only plain"},
        {"no system text once information exists", {L"", false, L"", L""}, ""},
        {"not ASCII",
         {L"\u00C9chec \U0001F4A5", false, L"", L""},
         "\xC3\x89"
         "chec \xF0\x9F\x92\xA5"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The thread's error slot takes a reference of its own here. com_failure_text must empty
        // the slot and release what it took, or the count below stays above zero.
        ASSERT_EQ(SetErrorInfo(0, &c.info), S_OK);
        // This code does have a system message, as the next test shows. The row with empty texts
        // therefore proves that error information, once present, keeps that message out.
        EXPECT_EQ(com_failure_text(0x80070002), c.expected);
        // Taken once and let go: the next failure does not see it again.
        EXPECT_EQ(c.info.outstanding(), 0u);
    }
}

TEST(ComFailureText, WithoutErrorInformationTheSystemMessageIsTrimmed) {
    using platform::windows::com_failure_text;
    // Empties the thread's slot, so that no earlier error object can supply the text instead of
    // the system.
    SetErrorInfo(0, nullptr);
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) carries the same message as error 2, without
    // the line break FormatMessageW ends it with.
    const std::string text = com_failure_text(0x80070002);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    // os_error_text appends the number to the same message. Comparing this way holds in any
    // display language.
    EXPECT_EQ(text + " (os error 2)", platform::os_error_text(2));
}

}  // namespace
}  // namespace vantrell
