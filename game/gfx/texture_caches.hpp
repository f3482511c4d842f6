#pragma once
// The bookkeeping of the Direct3D 11 renderer's two texture caches, kept apart from the device so
// that the rules are tested on every target. `Payload` is what the renderer keeps per entry (its
// texture and view); the caches decide when one is found, recycled, made or released.
//
// What a reader must not miss: the 2D layer's cache keys textures by content and recycles an entry
// of the same size after two idle frames; the scene cache keys them by id and by the pixel buffer
// they were made from, so a texture decoded into a new buffer is made anew and a buffer is uploaded
// once.

#include "game/gfx/texture.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mr {

// The content key a layer texture is cached under: its own key, or when that is 0 an FNV-1a 64 hash
// of its pixel bytes started from the offset basis XOR (width << 32 | height).
inline std::uint64_t layer_texture_key(const DecodedTexture& texture) {
    return texture.content_key != 0 ? texture.content_key : texture_content_key(texture);
}

template <typename Payload>
class LayerTextureCache {
public:
    // Frames an entry may stay unused before a texture of its size takes it over.
    static constexpr std::uint32_t kReuseIdleFrames = 2;
    // Frames an entry may stay unused before it is released.
    static constexpr std::uint32_t kReleaseIdleFrames = 600;

    struct Entry {
        Payload payload{};
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint64_t key = 0;
        std::uint32_t last_used = 0;
    };

    // The entry cached under `key`, marked used in `frame`; null when there is none.
    Entry* find(std::uint64_t key, std::uint32_t frame) {
        const auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        Entry& e = entries_[it->second];
        e.last_used = frame;
        return &e;
    }

    // An entry of this size idle for more than two frames, handed over to `key`; its payload holds a
    // texture that the caller fills with the new pixels. Null when there is none.
    Entry* recycle(std::uint64_t key, std::uint32_t width, std::uint32_t height, std::uint32_t frame) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Entry& e = entries_[i];
            if (e.width != width || e.height != height || e.last_used + kReuseIdleFrames >= frame) continue;
            index_.erase(e.key);
            e.key = key;
            e.last_used = frame;
            index_[key] = i;
            return &e;
        }
        return nullptr;
    }

    // Adds an entry made for `key`.
    Entry& add(std::uint64_t key, std::uint32_t width, std::uint32_t height, std::uint32_t frame,
               Payload payload) {
        entries_.push_back(Entry{std::move(payload), width, height, key, frame});
        index_[key] = entries_.size() - 1;
        return entries_.back();
    }

    // Releases the entries unused for more than kReleaseIdleFrames frames; returns how many.
    std::size_t release_idle(std::uint32_t frame) {
        const std::size_t before = entries_.size();
        std::erase_if(entries_, [&](const Entry& e) { return frame - e.last_used > kReleaseIdleFrames; });
        if (entries_.size() != before) {
            index_.clear();
            for (std::size_t i = 0; i < entries_.size(); ++i) index_[entries_[i].key] = i;
        }
        return before - entries_.size();
    }

    std::size_t size() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::uint64_t, std::size_t> index_;
};

template <typename Payload>
class SceneTextureCache {
public:
    // The payload made for this texture from its current pixel buffer; null when it has none yet (or
    // only one from an older buffer).
    const Payload* find(const DecodedTexture& texture) const {
        const auto it = entries_.find(texture.id);
        if (it == entries_.end() || it->second.pixels != texture.pixels.data()) return nullptr;
        return &it->second.payload;
    }

    // Keeps `payload` for the texture's id and current buffer, replacing an older entry.
    const Payload& store(const DecodedTexture& texture, Payload payload) {
        Entry& e = entries_[texture.id];
        e.payload = std::move(payload);
        e.pixels = texture.pixels.data();
        return e.payload;
    }

    // Drops every entry (the textures of a mission that ended).
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Payload payload{};
        const std::uint32_t* pixels = nullptr;
    };
    std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace mr
