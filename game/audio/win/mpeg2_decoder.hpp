#pragma once
// The movies' video decoder on Windows: Media Foundation's MPEG-2 video decoder transform, used
// synchronously, giving NV12 pictures that become RGBA8 as they come out.
//
// The decoder is found by MFTEnumEx (MPEG-2 in, NV12 out) and, when none activates, made directly
// from CLSID_CMSMPEGDecoderMFT. Setting up starts COM and Media Foundation; `shutdown` ends each as
// often as it was started, whether the set-up succeeded or not.

#include "common/win/com_ptr.hpp"
#include "game/audio/pss_movie.hpp"

#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>

struct IMFTransform;
struct IMFSample;

namespace mr::audio {

// The start-up and shut-down calls of COM and Media Foundation; tests count them.
struct MediaFoundationCalls {
    HRESULT(WINAPI* co_initialize)(LPVOID reserved, DWORD flags);
    void(WINAPI* co_uninitialize)();
    HRESULT(WINAPI* mf_startup)(ULONG version, DWORD flags);
    HRESULT(WINAPI* mf_shutdown)();
};

// The system's own functions.
MediaFoundationCalls system_media_foundation_calls();

class Mpeg2Decoder final : public VideoDecoder {
public:
    explicit Mpeg2Decoder(MediaFoundationCalls calls = system_media_foundation_calls());
    ~Mpeg2Decoder() override;
    Mpeg2Decoder(const Mpeg2Decoder&) = delete;
    Mpeg2Decoder& operator=(const Mpeg2Decoder&) = delete;

    // Error texts: "Media Foundation is not available", "no Windows MPEG-2 video decoder is
    // available (%u decoders found, HRESULT 0x%08lX)", "the MPEG-2 decoder refused the input
    // type", "the MPEG-2 decoder offers no NV12 output".
    bool setup(std::string& error) override;
    void feed(const std::uint8_t* data, std::size_t size) override;
    // End of stream and drain, then the last pictures.
    void drain() override;
    bool take_picture(MoviePicture& out) override;
    std::size_t pictures_waiting() const override { return pictures_.size(); }
    void shutdown() override;

    // Sets the first NV12 output type the decoder offers and takes its size, stride, sample
    // allocation and buffer size.
    bool select_output();
    // Collects every picture the decoder has ready, following output format changes.
    void drain_output();

private:
    void convert(IMFSample* sample);

    MediaFoundationCalls calls_;
    win::ComPtr<IMFTransform> transform_;
    bool mf_started_ = false;
    bool com_started_ = false;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::deque<MoviePicture> pictures_;
    std::uint64_t next_index_ = 0;
    bool provides_samples_ = false;
    std::uint32_t output_size_ = 0;
};

}  // namespace mr::audio
