/*
 * Turns the raw bytes of a model file into bones, a parent-first bone order and textured
 * triangles. The constructor runs the steps in a fixed order: bones are read and their parent
 * links checked, then ordered, and only then is each packet list walked, since the walk needs the
 * offsets already read. The walk replays uploads into a private memory image, and each
 * microprogram call hands that image and the uploads since the last call to the extraction step.
 * Every problem found in the file leaves as an exception, so a constructed object is complete.
 */
#include "game/gfx/model_file.hpp"

#include "common/le_bytes.hpp"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace mr {

namespace {

constexpr std::uint32_t kVuQwords = 1024;
constexpr std::uint32_t kEndTag = 0x70000000;
constexpr std::uint32_t kMaxEntries = 999999;

// A formatted error text, cut to 95 characters.
[[noreturn]] void fail(const char* format, ...) {
    char text[96];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw std::runtime_error(text);
}

float as_float(std::uint32_t word) { return std::bit_cast<float>(word); }
std::uint32_t as_word(float value) { return std::bit_cast<std::uint32_t>(value); }

// One upload as it was issued. CL and WL are copied because a later STCYCL may change the
// registers before the microprogram call that reads this entry.
struct Unpack {
    std::uint32_t address = 0;
    std::uint32_t cl = 0, wl = 0;
    std::uint32_t components = 0;
    std::uint32_t count = 0;
    bool masked = false;
};

// The reader's VIF registers and VU data memory, fresh for each bone's list.
struct GeometryState {
    // Kept as raw words because the same memory holds floats, counts and TEX0 bits; conversion
    // waits until a use is known.
    std::vector<std::array<std::uint32_t, 4>> vu = std::vector<std::array<std::uint32_t, 4>>(kVuQwords);
    std::uint32_t cl = 4, wl = 4, mode = 0, mask = 0;
    std::array<std::uint32_t, 4> row{}, col{};
    std::vector<Unpack> unpacks;

    // Addresses wrap at the end of memory, so 1030 reaches qword 6 and no computed address can
    // leave the vector.
    std::array<std::uint32_t, 4>& qword(std::uint32_t address) { return vu[address % kVuQwords]; }
};

const Unpack* first_unpack(const std::vector<Unpack>& list, bool (*qualifies)(const Unpack&)) {
    for (const Unpack& u : list)
        if (qualifies(u)) return &u;
    return nullptr;
}

// Builds triangles from the image, finding the streams by the shape of their uploads: three
// components for positions, two for texture coordinates, four with WL 1 for TEX0. The first match
// of each kind wins. A batch lacking one of them adds nothing and is no error.
void extract_primitives(GeometryState& s, std::uint32_t bone, std::vector<GeometryPrim>& out) {
    const Unpack* p = first_unpack(
        s.unpacks, [](const Unpack& u) { return u.components == 3 && u.address != 0 && u.wl >= 3; });
    const Unpack* t = first_unpack(s.unpacks, [](const Unpack& u) { return u.components == 2; });
    const Unpack* h = first_unpack(
        s.unpacks, [](const Unpack& u) { return u.components == 4 && u.wl == 1 && u.address != 0; });
    if (!p || !t || !h) return;
    // The texture coordinate upload's WL is the number of vertices per primitive: 3 for triangles,
    // 4 for quads.
    const std::uint32_t v = t->wl;
    if (v != 3 && v != 4) return;
    const std::uint32_t count = s.qword(0)[0] & 0x7FFF;
    for (std::uint32_t k = 0; k < count; ++k) {
        // One stride, the positions' CL, steps all three streams, so they must be interleaved with
        // the same cycle length. With CL 8 and positions at address 2, vertex 1 of primitive 2 is
        // qword 2 + 16 + 1 = 19.
        const std::uint32_t base = k * p->cl;
        std::array<GeometryPrim::Vertex, 4> vertices{};
        for (std::uint32_t j = 0; j < v; ++j) {
            GeometryPrim::Vertex& vertex = vertices[j];
            const auto& position = s.qword(p->address + base + j);
            for (int c = 0; c < 3; ++c) vertex.position[c] = as_float(position[c]);
            const std::array<std::uint32_t, 4>* second = nullptr;
            // The second vector's layout follows from the positions' WL. For triangles, 6 means
            // one per vertex after the three positions, 4 means a single one shared by all
            // vertices, and any other value leaves zeros.
            if (p->wl == 2 * v)
                second = &s.qword(p->address + base + v + j);
            else if (p->wl == v + 1)
                second = &s.qword(p->address + base + v);
            if (second)
                for (int c = 0; c < 3; ++c) vertex.second[c] = as_float((*second)[c]);
            const auto& st = s.qword(t->address + base + j);
            vertex.st = {as_float(st[0]), as_float(st[1])};
        }
        const auto& tex = s.qword(h->address + base);
        const std::uint64_t tex0 = tex[0] | (std::uint64_t{tex[1]} << 32);
        GeometryPrim prim;
        prim.bone = bone;
        prim.tex0 = tex0;
        prim.v = {vertices[0], vertices[1], vertices[2]};
        out.push_back(prim);
        // A quad becomes the fans 0,1,2 and 0,2,3, both with the same bone and TEX0.
        if (v == 4) {
            prim.v = {vertices[0], vertices[2], vertices[3]};
            out.push_back(prim);
        }
    }
}

}  // namespace

ModelFile::ModelFile(std::span<const std::uint8_t> file) : bytes_(file.begin(), file.end()) {
    if (bytes_.size() < 4) fail("model file truncated");
    if (load_le32(bytes_.data()) != 2) fail("model file: version is not 2");
    if (bytes_.size() < 8) fail("model file truncated");
    read_bones();
    make_order();
    for (std::uint32_t b = 0; b < bones_.size(); ++b)
        if (bones_[b].geometry != 0) read_geometry(b);
}

void ModelFile::read_bones() {
    const std::uint32_t n = load_le32(bytes_.data() + 4);
    // The count is bounded before anything is sized by it, and the whole table must fit, so the
    // record reads below need no checks of their own.
    if (n < 1 || n > kMaxBones || bytes_.size() < kHeaderSize + std::size_t{kBoneRecordSize} * n)
        fail("model file: bad bone count");
    bones_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* record = bytes_.data() + kHeaderSize + std::size_t{kBoneRecordSize} * i;
        ModelBone& bone = bones_[i];
        const std::uint32_t parent = load_le32(record);
        if (parent != 0) {
            // Parents are stored as file offsets: 16 is bone 0 and 304 is bone 1. An offset
            // between records or past the last one is refused; a parent may come later in the file
            // than its child.
            if (parent < kHeaderSize || (parent - kHeaderSize) % kBoneRecordSize != 0 ||
                (parent - kHeaderSize) / kBoneRecordSize >= n)
                fail("model file: parent offset is not a bone");
            bone.parent = static_cast<std::int32_t>((parent - kHeaderSize) / kBoneRecordSize);
        }
        bone.geometry = load_le32(record + 4);
        if (bone.geometry >= bytes_.size()) fail("model file: geometry offset past the end");
        for (int k = 0; k < 16; ++k) bone.matrix[k] = as_float(load_le32(record + 64 + 4 * k));
        for (int k = 0; k < 3; ++k) bone.values[k] = as_float(load_le32(record + 128 + 4 * k));
    }
}

void ModelFile::make_order() {
    const std::size_t n = bones_.size();
    // Every parent chain must reach a root within n steps.
    for (std::size_t b = 0; b < n; ++b) {
        std::int32_t at = static_cast<std::int32_t>(b);
        std::size_t steps = 0;
        while (at != -1) {
            // A valid chain has at most n bones, so an n+1st step proves a cycle. This must run
            // first: the walk below would stop quietly on a cycle and give an order with a child
            // before its parent.
            if (steps++ == n) fail("model file: parent cycle");
            at = bones_[at].parent;
        }
    }
    std::vector<bool> visited(n, false);
    std::vector<std::int32_t> chain;
    for (std::size_t b = 0; b < n; ++b) {
        chain.clear();
        for (std::int32_t at = static_cast<std::int32_t>(b); at != -1 && !visited[at];
             at = bones_[at].parent) {
            visited[at] = true;
            chain.push_back(at);
        }
        // The chain was gathered from child to ancestor, so it is appended reversed. Parents {2,
        // -1, 1} give the chain 0, 2, 1 and the order 1, 2, 0; later bones find themselves visited
        // and add nothing.
        order_.insert(order_.end(), chain.rbegin(), chain.rend());
    }
}

void ModelFile::read_geometry(std::uint32_t bone) {
    const std::size_t size = bytes_.size();
    auto word = [&](std::size_t at) {
        // Testing the offset first keeps the subtraction from wrapping below zero.
        if (at > size || size - at < 4) fail("geometry packet runs past the end of the file");
        return load_le32(bytes_.data() + at);
    };
    GeometryState s;
    const std::size_t start = bones_[bone].geometry;
    std::size_t p = start;
    for (std::uint32_t entries = 0;; ++entries) {
        if (entries > kMaxEntries) fail("geometry: packet list without an END");
        const std::uint32_t w = word(p);
        // Tags sit only on 16-byte boundaries, but VIF codes can too, so an aligned word that is
        // no tag falls through as a code, except at the start of the list. Upload data is never
        // tested, because it is skipped whole.
        if (p % 16 == 0) {
            if (w == kEndTag) return;
            if ((w & 0xFFFF0000u) == 0x50000000u) {  // CALL: the VIF codes follow in its upper half
                p += 8;
                continue;
            }
            if (p == start)
                fail("geometry: packet list header %08X at file offset 0x%zX (bone %d)", w, p, int(bone));
        }
        // The top bit is the interrupt flag and is dropped.
        const std::uint32_t command = (w >> 24) & 0x7F;
        const std::uint32_t num = (w >> 16) & 0xFF;
        const std::uint32_t immediate = w & 0xFFFF;
        switch (command) {
            // One-word codes that change nothing this reader keeps, such as NOP, BASE, OFFSET and
            // the flushes.
            case 0x00:
            case 0x02:
            case 0x03:
            case 0x04:
            case 0x06:
            case 0x07:
            case 0x10:
            case 0x11:
            case 0x13:
                p += 4;
                break;
            case 0x01: {
                const std::uint32_t cl = immediate & 0xFF;
                const std::uint32_t wl = (immediate >> 8) ? (immediate >> 8) : 256;
                // Also refuses a WL field of 0, which means 256 and exceeds any CL. Accepted
                // values keep WL at 1 or more, which the unpack's division relies on.
                if (cl < wl) fail("geometry: VIF filling write (CL < WL) not supported");
                s.cl = cl;
                s.wl = wl;
                p += 4;
                break;
            }
            case 0x05:
                s.mode = immediate & 3;
                p += 4;
                break;
            case 0x14:
            case 0x15:
            case 0x17:
                extract_primitives(s, bone, primitives_);
                // Only the upload list restarts here. Memory and registers carry over to the
                // bone's next batch.
                s.unpacks.clear();
                p += 4;
                break;
            case 0x20:
                s.mask = word(p + 4);
                p += 8;
                break;
            case 0x30:
            case 0x31: {
                auto& target = command == 0x30 ? s.row : s.col;
                for (int k = 0; k < 4; ++k) target[k] = word(p + 4 + 4 * k);
                p += 20;
                break;
            }
            default: {
                if (command < 0x60)
                    fail("geometry: VIF command %08X at file offset 0x%zX (bone %d)", w, p, int(bone));
                if ((command & 3) != 0) fail("geometry: only 32-bit unpacks are used by model packets");
                const bool masked = (command & 0x10) != 0;
                const std::uint32_t components = ((command >> 2) & 3) + 1;
                const std::uint32_t count = num ? num : 256;
                // Keeps the ten address bits and drops the flags above them, so uploads land at
                // absolute addresses.
                const std::uint32_t address = immediate & 0x3FF;
                const std::size_t data = p + 4;
                const std::size_t length = std::size_t{components} * 4 * count;
                if (data > size || size - data < length)
                    fail("geometry packet runs past the end of the file");
                s.unpacks.push_back({address, s.cl, s.wl, components, count, masked});
                for (std::uint32_t i = 0; i < count; ++i) {
                    // Each run of WL qwords starts CL after the previous one: with address 2, CL 8
                    // and WL 3, item 4 goes to 2 + 1 + 8 = 11.
                    auto& q = s.qword(address + (i % s.wl) + s.cl * (i / s.wl));
                    // The mask has four rows of four 2-bit fields; write cycles past the fourth
                    // share the last row.
                    const std::uint32_t r = std::min<std::uint32_t>(i % s.wl, 3);
                    for (std::uint32_t c = 0; c < 4; ++c) {
                        // Field 0 takes the data, 1 the row register, 2 the column register, and 3
                        // leaves the word as it was. Row 1, component 2 reads mask bits 12 and 13.
                        const std::uint32_t field = masked ? (s.mask >> (8 * r + 2 * c)) & 3 : 0;
                        if (field == 0) {
                            // Components the upload lacks keep their old contents.
                            if (c >= components) continue;
                            std::uint32_t value =
                                load_le32(bytes_.data() + data + 4 * (std::size_t{i} * components + c));
                            if (s.mode == 1) value = as_word(as_float(value) + as_float(s.row[c]));
                            q[c] = value;
                        } else if (field == 1) {
                            q[c] = s.row[c];
                        } else if (field == 2) {
                            q[c] = s.col[r];
                        }
                    }
                }
                p = data + length;
                break;
            }
        }
    }
}

}  // namespace mr
