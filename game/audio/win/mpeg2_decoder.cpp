/*
 * Turns MPEG-2 video bytes into a queue of numbered RGBA pictures. Data passed to feed goes into
 * the transform, drain_output pulls out whatever is ready, convert turns each NV12 sample into a
 * picture, and take_picture hands them over in that order. The picture size, stride and allocation
 * mode come from select_output, which runs during setup and again whenever the decoder changes its
 * format. Call setup first and drain after the last data; shutdown also copes with a setup that
 * stopped halfway.
 */
#include "game/audio/win/mpeg2_decoder.hpp"

#include "common/win/com_ptr.hpp"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace mr::audio {

namespace {

using win::ComPtr;

constexpr int kAttempts = 4;
// Just the size proposed before any data is seen; pictures use the size that select_output reads
// from the decoder.
constexpr UINT32 kInputWidth = 640;
constexpr UINT32 kInputHeight = 480;
// CLSID_CMSMPEGDecoderMFT (wmcodecdsp.h), spelled out so that no further import library is needed.
constexpr GUID kMsMpegDecoderClsid = {
    0x2d709e52, 0x123f, 0x49b5, {0x9c, 0xbc, 0x9a, 0xf5, 0xcd, 0xe2, 0x8f, 0xb9}};

}  // namespace

MediaFoundationCalls system_media_foundation_calls() {
    return {&CoInitializeEx, &CoUninitialize, &MFStartup, &MFShutdown};
}

Mpeg2Decoder::Mpeg2Decoder(MediaFoundationCalls calls) : calls_(calls) {}

Mpeg2Decoder::~Mpeg2Decoder() { shutdown(); }

bool Mpeg2Decoder::setup(std::string& error) {
    // S_FALSE, for a thread already initialised, counts as success and needs its own
    // CoUninitialize. A thread in another apartment mode gives a failure; setup still goes on, and
    // shutdown then leaves COM alone.
    com_started_ = SUCCEEDED(calls_.co_initialize(nullptr, COINIT_MULTITHREADED));
    if (FAILED(calls_.mf_startup(MF_VERSION, MFSTARTUP_LITE))) {
        error = "Media Foundation is not available";
        return false;
    }
    mf_started_ = true;

    MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_MPEG2};
    MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_NV12};
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    const UINT32 flags = MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_LOCALMFT | MFT_ENUM_FLAG_SORTANDFILTER;
    // After a failure the loop has nothing to visit and CoTaskMemFree receives null, which it
    // accepts.
    if (FAILED(MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, flags, &input, &output, &activates, &count))) {
        activates = nullptr;
        count = 0;
    }
    // The first decoder that activates is kept, but the loop runs on because each activation
    // object must be released before the array is freed.
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<IMFTransform> found;
        if (!transform_ &&
            SUCCEEDED(activates[i]->ActivateObject(IID_IMFTransform, reinterpret_cast<void**>(found.put()))))
            transform_ = std::move(found);
        activates[i]->Release();
    }
    CoTaskMemFree(activates);

    if (!transform_) {
        const HRESULT hr = CoCreateInstance(kMsMpegDecoderClsid, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IMFTransform, reinterpret_cast<void**>(transform_.put()));
        if (FAILED(hr)) {
            transform_.reset();
            char text[160];
            std::snprintf(text, sizeof text,
                          "no Windows MPEG-2 video decoder is available (%u decoders found, HRESULT 0x%08lX)",
                          static_cast<unsigned>(count), static_cast<unsigned long>(hr));
            error = text;
            return false;
        }
    }

    ComPtr<IMFMediaType> type;
    bool input_set = SUCCEEDED(MFCreateMediaType(type.put())) &&
                     SUCCEEDED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) &&
                     SUCCEEDED(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_MPEG2)) &&
                     SUCCEEDED(MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, kInputWidth, kInputHeight)) &&
                     SUCCEEDED(MFSetAttributeRatio(type.get(), MF_MT_FRAME_RATE, 30000, 1001));
    // The input type goes first, since the decoder's output types depend on it.
    input_set = input_set && SUCCEEDED(transform_->SetInputType(0, type.get(), 0));
    if (!input_set) {
        error = "the MPEG-2 decoder refused the input type";
        return false;
    }
    if (!select_output()) {
        error = "the MPEG-2 decoder offers no NV12 output";
        return false;
    }
    transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
    transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
    return true;
}

// The loop has no bound of its own: it ends when the decoder has no type left at index i. The
// fields change after SetOutputType has succeeded, so a refused type leaves the old values in
// place.
bool Mpeg2Decoder::select_output() {
    for (DWORD i = 0;; ++i) {
        ComPtr<IMFMediaType> type;
        if (FAILED(transform_->GetOutputAvailableType(0, i, type.put()))) return false;
        GUID subtype{};
        if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_NV12) continue;
        if (FAILED(transform_->SetOutputType(0, type.get(), 0))) return false;
        UINT32 w = 0;
        UINT32 h = 0;
        if (FAILED(MFGetAttributeSize(type.get(), MF_MT_FRAME_SIZE, &w, &h))) w = h = 0;
        width_ = static_cast<int>(w);
        height_ = static_cast<int>(h);
        UINT32 stride = 0;
        // The attribute is stored unsigned but holds a signed number, negative for rows stored
        // bottom-up. Without it the width serves, as NV12 has one luma byte per pixel.
        stride_ = SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride))
                      ? static_cast<int>(static_cast<INT32>(stride))
                      : width_;
        // Asked after the type is set, because the buffer size can depend on it.
        MFT_OUTPUT_STREAM_INFO info{};
        if (FAILED(transform_->GetOutputStreamInfo(0, &info))) info = {};
        // A decoder that merely can provide samples is also left to do so; drain_output then
        // passes it a null sample.
        provides_samples_ =
            (info.dwFlags & (MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES)) !=
            0;
        output_size_ = info.cbSize;
        return true;
    }
}

// Copies the bytes, so the caller may reuse its memory on return. Empty input is ignored, and a
// chunk for which no buffer or sample can be made is dropped without an error.
void Mpeg2Decoder::feed(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || !transform_) return;
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMFSample> sample;
    if (FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(size), buffer.put()))) return;
    BYTE* bytes = nullptr;
    if (FAILED(buffer->Lock(&bytes, nullptr, nullptr))) return;
    std::memcpy(bytes, data, size);
    buffer->Unlock();
    // A new buffer has a length of 0 and would look empty to the decoder.
    buffer->SetCurrentLength(static_cast<DWORD>(size));
    if (FAILED(MFCreateSample(sample.put())) || FAILED(sample->AddBuffer(buffer.get()))) return;
    // MF_E_NOTACCEPTING means that output must be collected first, so the same sample is offered
    // again after a drain. Any other result ends the loop, and after four refusals the chunk is
    // dropped.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const HRESULT hr = transform_->ProcessInput(0, sample.get(), 0);
        if (hr != MF_E_NOTACCEPTING) break;
        drain_output();
    }
    drain_output();
}

// Runs until ProcessOutput fails, which in the normal case means that the decoder wants more
// input.
void Mpeg2Decoder::drain_output() {
    if (!transform_) return;
    for (;;) {
        ComPtr<IMFSample> own;
        if (!provides_samples_) {
            // NV12 needs 12 bits per pixel, so without a size from the decoder 640 by 480 gives
            // 640 * 480 * 3 / 2 = 460800 bytes.
            const DWORD size = output_size_ != 0 ? output_size_
                                                 : static_cast<DWORD>((width_ != 0 ? width_ : 640) *
                                                                      (height_ != 0 ? height_ : 480) * 3 / 2);
            ComPtr<IMFMediaBuffer> buffer;
            if (FAILED(MFCreateMemoryBuffer(size, buffer.put())) || FAILED(MFCreateSample(own.put())) ||
                FAILED(own->AddBuffer(buffer.get())))
                return;
        }
        MFT_OUTPUT_DATA_BUFFER output{};
        output.dwStreamID = 0;
        output.pSample = own.get();
        DWORD status = 0;
        const HRESULT hr = transform_->ProcessOutput(0, 1, &output, &status);
        // Events handed back with the output belong to the caller, whatever the result was.
        if (output.pEvents != nullptr) output.pEvents->Release();
        // A sample the transform made is ours to release.
        ComPtr<IMFSample> provided(provides_samples_ && output.pSample != own.get() ? output.pSample
                                                                                    : nullptr);
        // No picture comes with this result. Once the new type is set, the next pass allocates its
        // sample by the new size and allocation mode.
        if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
            if (!select_output()) return;
            continue;
        }
        if (FAILED(hr)) return;
        convert(provided ? provided.get() : own.get());
    }
}

// Tries the 2D lock first because it reports the real row pitch, and otherwise uses the plain lock
// with stride_. A picture is queued even when no bytes could be read, so the index still advances
// by one for each decoded sample.
void Mpeg2Decoder::convert(IMFSample* sample) {
    MoviePicture picture;
    ComPtr<IMFMediaBuffer> buffer;
    if (sample != nullptr && SUCCEEDED(sample->ConvertToContiguousBuffer(buffer.put()))) {
        // Lock2D reports no byte count, so the buffer's maximum length is passed as the size.
        DWORD capacity = 0;
        buffer->GetMaxLength(&capacity);
        ComPtr<IMF2DBuffer> planes;
        BYTE* scan = nullptr;
        LONG pitch = 0;
        if (SUCCEEDED(buffer->QueryInterface(IID_IMF2DBuffer, reinterpret_cast<void**>(planes.put()))) &&
            SUCCEEDED(planes->Lock2D(&scan, &pitch))) {
            nv12_to_rgba(width_, height_, scan, capacity, static_cast<int>(pitch), picture);
            planes->Unlock2D();
        } else {
            BYTE* bytes = nullptr;
            DWORD length = 0;
            if (SUCCEEDED(buffer->Lock(&bytes, nullptr, &length))) {
                nv12_to_rgba(width_, height_, bytes, length, stride_ != 0 ? stride_ : width_, picture);
                buffer->Unlock();
            }
        }
    }
    picture.index = static_cast<std::int64_t>(next_index_++);
    pictures_.push_back(std::move(picture));
}

void Mpeg2Decoder::drain() {
    if (!transform_) return;
    transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
    // The decoder may hold pictures back to put them in display order; this command makes it give
    // them up.
    transform_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
    drain_output();
}

// Oldest picture first; when none is waiting, out is left untouched.
bool Mpeg2Decoder::take_picture(MoviePicture& out) {
    if (pictures_.empty()) return false;
    out = std::move(pictures_.front());
    pictures_.pop_front();
    return true;
}

// Works in the reverse order of setup: the transform must be released while Media Foundation and
// COM are still running. Clearing the pointer and both flags makes a second call, such as the
// destructor's, harmless. Pictures not yet taken are discarded.
void Mpeg2Decoder::shutdown() {
    if (transform_) {
        transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
        transform_.reset();
    }
    if (mf_started_) {
        calls_.mf_shutdown();
        mf_started_ = false;
    }
    if (com_started_) {
        calls_.co_uninitialize();
        com_started_ = false;
    }
    pictures_.clear();
}

}  // namespace mr::audio
