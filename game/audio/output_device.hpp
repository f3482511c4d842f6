#pragma once
// The sound card as the start-up sees it: opened over a mixer that it then pulls from a thread of
// its own, and closed (that thread joined) before the mixer goes away. The game's device is the
// XAudio2 one under win/; start-up and its tests only need this much of it.

#include <string>

namespace mr::audio {

class Mixer;

class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    // False with the device's error text when no output could be opened.
    virtual bool open(Mixer& mixer, std::string& error) = 0;
    virtual void close() = 0;
};

}  // namespace mr::audio
