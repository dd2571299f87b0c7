#include "platform/windows/imaging_component.hpp"

#include <windows.h>
// After windows.h, which they build on.
#include <oleauto.h>
#include <wincodec.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/memory.hpp"
#include "platform/windows/com_ref.hpp"
#include "platform/windows/system_message.hpp"
#include "platform/windows/utf16.hpp"
#include "platform/windows/wic_support.hpp"

namespace vantrell::platform::windows {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Not declared by the MinGW headers; the layout is the Windows SDK's. Outside the anonymous
// namespace on purpose: with internal linkage the compiler would take this file's (empty) set
// of implementations as the whole story and turn calls into pure-virtual calls.
struct IRestrictedErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error,
                                                      BSTR* restricted_description,
                                                      BSTR* capability_sid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) = 0;
};
#pragma GCC diagnostic pop

namespace {

constexpr IID iid_restricted_error_info = {
    0x82BA7092, 0x4C88, 0x427D, {0xA7, 0xBC, 0x16, 0xDD, 0x93, 0xFE, 0xB6, 0x7E}};

// Owns one BSTR.
class Bstr {
  public:
    Bstr() = default;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(value_); }

    BSTR* out() { return &value_; }
    std::wstring text() const {
        return value_ == nullptr ? std::wstring() : std::wstring(value_, SysStringLen(value_));
    }

  private:
    BSTR value_ = nullptr;
};

std::wstring error_info_text(IErrorInfo* info) {
    IRestrictedErrorInfo* restricted = nullptr;
    if (SUCCEEDED(info->QueryInterface(iid_restricted_error_info,
                                       reinterpret_cast<void**>(&restricted))) &&
        restricted != nullptr) {
        Bstr description, restricted_description, capability_sid;
        HRESULT error = S_OK;
        const HRESULT got = restricted->GetErrorDetails(
            description.out(), &error, restricted_description.out(), capability_sid.out());
        restricted->Release();
        if (SUCCEEDED(got)) {
            std::wstring text = restricted_description.text();
            if (text.empty()) text = description.text();
            if (!text.empty()) return text;
        }
    }
    Bstr description;
    if (SUCCEEDED(info->GetDescription(description.out()))) return description.text();
    return {};
}

}  // namespace

std::string com_failure_text(std::uint32_t hresult) {
    std::wstring text;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
        text = error_info_text(info);
        info->Release();
    } else {
        text = system_message(hresult);
    }
    trim_trailing_space(text);
    return utf16_to_utf8_lossy(text);
}

namespace {

// From the Windows SDK.
constexpr CLSID clsid_wic_imaging_factory = {
    0xCACAF262, 0x9370, 0x4615, {0xA1, 0x3B, 0x9F, 0x55, 0x39, 0xDA, 0x4C, 0x0A}};
constexpr IID iid_wic_imaging_factory = {
    0xEC5EC8A9, 0xC395, 0x4314, {0x9C, 0x77, 0x54, 0xD7, 0xA9, 0x35, 0xFF, 0x70}};
constexpr GUID pixel_format_32bpp_rgba = {
    0xF5C7AD2D, 0x6A8D, 0x43DD, {0xA7, 0xA8, 0xA2, 0x99, 0x35, 0x26, 0x1A, 0xE9}};

std::uint32_t code_of(HRESULT hresult) {
    return static_cast<std::uint32_t>(hresult);
}

std::unexpected<ImagingFailure> failure(HRESULT hresult) {
    return std::unexpected(
        ImagingFailure{cause_of(code_of(hresult)), com_failure_text(code_of(hresult))});
}

// A call that succeeded but handed back nothing.
std::unexpected<ImagingFailure> missing_object() {
    return std::unexpected(
        ImagingFailure{ImagingCause::Undecodable, utf16_to_utf8_lossy(system_message(0))});
}

// The thread joins the multithreaded apartment on its first decode and stays until it ends.
// The result is not looked at: a thread already in an apartment can still use WIC.
void enter_apartment() {
    thread_local const bool entered = [] {
        (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        return true;
    }();
    (void)entered;
}

// Profiles past this are not taken in: no real one comes near it.
constexpr UINT largest_profile = 16u << 20;

// The first ICC profile among the frame's colour contexts. A frame may also name its colour
// space by its EXIF number instead; that says sRGB, or a space without a profile to hand over.
std::vector<std::byte> icc_profile_of(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame) {
    UINT count = 0;
    if (FAILED(frame->GetColorContexts(0, nullptr, &count)) || count == 0) return {};
    count = std::min(count, 4u);
    ComRef<IWICColorContext> contexts[4];
    IWICColorContext* raw[4] = {};
    for (UINT i = 0; i < count; ++i) {
        if (FAILED(factory->CreateColorContext(contexts[i].out())) || !contexts[i]) return {};
        raw[i] = contexts[i].get();
    }
    UINT filled = 0;
    if (FAILED(frame->GetColorContexts(count, raw, &filled))) return {};
    for (UINT i = 0; i < std::min(filled, count); ++i) {
        WICColorContextType type{};
        UINT size = 0;
        if (FAILED(raw[i]->GetType(&type)) || type != WICColorContextProfile ||
            FAILED(raw[i]->GetProfileBytes(0, nullptr, &size)) || size == 0 ||
            size > largest_profile)
            continue;
        std::vector<std::byte> profile(size);
        if (SUCCEEDED(
                raw[i]->GetProfileBytes(size, reinterpret_cast<BYTE*>(profile.data()), &size)) &&
            size <= profile.size()) {
            profile.resize(size);
            return profile;
        }
    }
    return {};
}

}  // namespace

std::expected<ImagingPicture, ImagingFailure> decode_with_imaging_component(
    const std::filesystem::path& path, const HoldPictureMemory& hold) {
    enter_apartment();

    // Declared in the order obtained; destroyed (released) converter first, factory last.
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICFormatConverter> converter;

    // A new factory per file: nothing is shared between files or threads.
    HRESULT hr = CoCreateInstance(clsid_wic_imaging_factory, nullptr, CLSCTX_INPROC_SERVER,
                                  iid_wic_imaging_factory, factory.out_void());
    if (FAILED(hr)) return failure(hr);
    if (!factory) return missing_object();

    // The path is UTF-16 already; characters outside the BMP travel as their surrogate pairs.
    hr = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                            WICDecodeMetadataCacheOnDemand, decoder.out());
    if (FAILED(hr)) return failure(hr);
    if (!decoder) return missing_object();

    hr = decoder->GetFrame(0, frame.out());
    if (FAILED(hr)) return failure(hr);
    if (!frame) return missing_object();

    hr = factory->CreateFormatConverter(converter.out());
    if (FAILED(hr)) return failure(hr);
    if (!converter) return missing_object();

    hr = converter->Initialize(frame.get(), pixel_format_32bpp_rgba, WICBitmapDitherTypeNone,
                               nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) return failure(hr);

    UINT width = 0, height = 0;
    hr = converter->GetSize(&width, &height);
    if (FAILED(hr)) return failure(hr);

    // Both sizes must fit CopyPixels' 32-bit parameters; checked before any memory is taken.
    const auto layout = rgba_copy_layout(width, height);
    if (!layout)
        return std::unexpected(ImagingFailure{ImagingCause::TooLarge, std::string(too_large_text)});

    if (auto refused = hold(width, height, layout->bytes))
        return std::unexpected(std::move(*refused));
    // Memory the system refuses fails this file alone, with the system's out-of-memory text.
    auto pixels = ZeroedBlock::allocate(layout->bytes);
    if (!pixels) {
        return std::unexpected(ImagingFailure{
            ImagingCause::OutOfMemory, utf16_to_utf8_lossy(system_message(out_of_memory_code))});
    }

    hr = converter->CopyPixels(nullptr, layout->stride, layout->bytes,
                               reinterpret_cast<BYTE*>(pixels->data()));
    if (FAILED(hr)) return failure(hr);

    return ImagingPicture{width, height, std::move(*pixels),
                          icc_profile_of(factory.get(), frame.get())};
}

}  // namespace vantrell::platform::windows
