// DMA packet lists into VIF1 word streams: the packet lists of model-file bones and the chains the
// game builds in EE memory, and the drawing of a model-file model bone by bone.
#include "game/gfx/model_file.hpp"
#include "game/gfx/vif1_vu1.hpp"

#include "common/le_bytes.hpp"
#include "game/machine/ee_ram.hpp"

#include <cstdio>
#include <stdexcept>

namespace mr {

namespace {

// DMA tag: bits 0..15 QWC, 28..30 ID, word 1 ADDR, words 2 and 3 the VIF codes sent before the data.
enum DmaId : std::uint32_t {
    kRefe = 0,
    kCnt = 1,
    kNext = 2,
    kRef = 3,
    kRefs = 4,
    kCall = 5,
    kRet = 6,
    kEnd = 7,
};

// Combined with a program number to make one word of the stream, so program 3 becomes 0x7F000003;
// the number has to stay below 0x1000000 or it would change the top byte.
constexpr std::uint32_t kProgramSelect = 0x7F000000;
constexpr std::uint32_t kMaxTags = 100000;
// Clears the low four bits and everything above bit 24, so a tag address of 0x80123458 becomes
// 0x00123450, a 16-byte boundary inside the first 32 MB.
constexpr std::uint32_t kAddressMask = 0x1FFFFF0;
// Both the size of the return stack and the limit tested before a push: a CALL met while two
// others are open throws.
constexpr std::uint32_t kMaxNesting = 2;

constexpr const char* kPastEnd = "VIF stream runs past the end of the file";
constexpr const char* kPacketPastEnd = "DMA: packet runs past the end of the file";
constexpr const char* kOutsideEe = "DMA: transfer outside EE memory";
constexpr const char* kNoEnd = "DMA: chain without an END";

std::uint32_t qwc_of(std::uint32_t tag) { return tag & 0xFFFF; }
std::uint32_t id_of(std::uint32_t tag) { return (tag >> 28) & 7; }

void append_word(std::vector<std::uint8_t>& out, std::uint32_t w) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                               static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
    out.insert(out.end(), b, b + 4);
}

// The EE chain's output: every block is checked against the view and the stream's bound first.
struct EeStream {
    std::span<const std::uint8_t> ee;
    std::vector<std::uint8_t>& out;

    std::uint32_t word(std::uint32_t address) const {
        const std::uint32_t at = address & kEeAddressMask;
        if (at > ee.size() || ee.size() - at < 4) throw std::runtime_error(kPastEnd);
        return load_le32(ee.data() + at);
    }
    // A zero length passes both tests and adds nothing. The second subtraction relies on out never
    // growing past kMaxFlatStream, so code that appends without this method has to test the limit
    // itself, as the CALL case of flatten_ee_chain does.
    void copy(std::uint32_t address, std::size_t length) {
        const std::uint32_t at = address & kEeAddressMask;
        if (at > ee.size() || ee.size() - at < length) throw std::runtime_error(kOutsideEe);
        if (length > Vif1Vu1::kMaxFlatStream - out.size()) throw std::runtime_error(kNoEnd);
        out.insert(out.end(), ee.data() + at, ee.data() + at + length);
    }
};

}  // namespace

// The tags lie one after another in the file, and only CALL, CNT and END are taken; another ID
// throws. A CNT with QWC 2, for example, adds its 8 bytes of VIF codes and 32 bytes of data, then
// moves on by 48.
std::vector<std::uint8_t> Vif1Vu1::flatten_model_packets(std::span<const std::uint8_t> file,
                                                         std::size_t offset) {
    std::vector<std::uint8_t> out;
    std::size_t p = offset;
    // Yields 0 for a position past the end, so a bad starting offset fails the first length test
    // and throws instead of wrapping to a huge remainder.
    const auto left = [&] { return p <= file.size() ? file.size() - p : 0; };
    for (std::uint32_t tags = 0;;) {
        if (left() < 4) throw std::runtime_error(kPastEnd);
        const std::uint32_t tag = load_le32(file.data() + p);
        const std::uint32_t qwc = qwc_of(tag);
        const std::uint32_t id = id_of(tag);
        // The select word stands ahead of the tag's VIF codes here, whereas flatten_ee_chain puts
        // it after the tag's codes and data.
        if (id == kCall) {
            // The tag names the program in its QWC and carries no data.
            append_word(out, kProgramSelect + qwc);
            if (left() < 16) throw std::runtime_error(kPacketPastEnd);
            out.insert(out.end(), file.data() + p + 8, file.data() + p + 16);
            p += 16;
        } else {
            if (left() < 16) throw std::runtime_error(kPacketPastEnd);
            out.insert(out.end(), file.data() + p + 8, file.data() + p + 16);
            if (id != kCnt && id != kEnd) {
                char text[96];
                std::snprintf(text, sizeof text, "DMA: tag %08X at file offset 0x%zX not used by model files",
                              static_cast<unsigned>(tag), p);
                throw std::runtime_error(text);
            }
            const std::size_t data = std::size_t{16} * qwc;
            if (left() - 16 < data) throw std::runtime_error(kPacketPastEnd);
            out.insert(out.end(), file.data() + p + 16, file.data() + p + 16 + data);
            if (id == kEnd) return out;
            p += 16 + data;
        }
        if (++tags == kMaxTags) throw std::runtime_error("DMA: packet list without an END");
    }
}

// Follows the tags through EE memory and appends each tag's VIF codes, then its data, taken from
// behind the tag or from ADDR according to the ID. After a throw, out still holds what was
// appended so far.
void Vif1Vu1::flatten_ee_chain(const Vif1Vu1& vu, std::span<const std::uint8_t> ee, std::uint32_t start,
                               std::vector<std::uint8_t>& out) {
    out.clear();
    EeStream s{ee, out};
    std::uint32_t stack[kMaxNesting];
    std::uint32_t depth = 0;
    std::uint32_t a = start;
    for (std::uint32_t tags = 0;;) {
        const std::uint32_t tag = s.word(a);
        const std::uint32_t addr = s.word(a + 4);
        const std::uint32_t qwc = qwc_of(tag);
        const std::size_t bytes = std::size_t{16} * qwc;
        const std::uint32_t next = a + 16 + 16 * qwc;
        const std::uint32_t target = addr & kAddressMask;
        s.copy(a + 8, 8);  // the tag's two VIF codes
        bool ended = false;
        switch (id_of(tag)) {
            case kCall: {
                s.copy(a + 16, bytes);
                std::int64_t h = -1;
                // The scan runs to the end of the table, so an address registered twice selects
                // the later program number.
                for (std::size_t k = 0; k < vu.program_addresses.size(); ++k)
                    if (vu.program_addresses[k] == target) h = static_cast<std::int64_t>(k);
                if (h >= 0) {
                    // A microprogram upload: select the registered program instead of walking it.
                    if (out.size() > kMaxFlatStream - 4) throw std::runtime_error(kNoEnd);
                    append_word(out, kProgramSelect | static_cast<std::uint32_t>(h));
                    // Nothing is pushed: the chain goes on behind the CALL's own data, and the
                    // packets at target, with their RET, are not read.
                    a = next;
                } else {
                    if (depth == kMaxNesting) throw std::runtime_error("DMA: CALL nested too deep");
                    stack[depth++] = next;
                    a = target;
                }
                break;
            }
            case kRefe:
                s.copy(target, bytes);
                ended = true;
                break;
            case kCnt:
                s.copy(a + 16, bytes);
                a = next;
                break;
            case kNext:
                s.copy(a + 16, bytes);
                a = target;
                break;
            case kRef:
            case kRefs:
                // The data lies at ADDR while the next tag follows this one directly, hence the
                // step of 16; using next would skip QWC quadwords of tags.
                s.copy(target, bytes);
                a += 16;
                break;
            case kRet:
                s.copy(a + 16, bytes);
                if (depth == 0)
                    ended = true;
                else
                    a = stack[--depth];
                break;
            default:  // END
                s.copy(a + 16, bytes);
                ended = true;
                break;
        }
        if (ended) return;
        if (++tags == kMaxTags) throw std::runtime_error(kNoEnd);
    }
}

void Vif1Vu1::run_ee_chain(Vif1Vu1& vu, std::span<const std::uint8_t> ee, std::uint32_t start, int bone,
                           std::vector<GsTriangle>& out) {
    // One buffer per worker thread for the whole run: parallel draws never share it, and its
    // capacity is kept from chain to chain.
    thread_local std::vector<std::uint8_t> stream;
    flatten_ee_chain(vu, ee, start, stream);
    vu.run_vif(stream, bone, out);
}

// Has to run before the bone's stream, because it overwrites what the bone before left behind: 16
// quadwords of data memory, the UNPACK settings and 13 float registers. VF0 is left alone, being
// constant on a VU.
void Vif1Vu1::load_bone(Vif1Vu1& vu, const BoneDraw& bone) {
    for (std::size_t q = 0; q < 16; ++q) {
        vu.note_data_write(static_cast<std::uint32_t>(q));
        for (std::size_t k = 0; k < 4; ++k) vu.data[q].w[k] = bone.data[4 * q + k];
    }
    // Equal cycle lengths make UNPACK store its quadwords without gaps, and mode 0 keeps the row
    // values out of the unpacked data until a stream turns them on.
    vu.wl = 4;
    vu.cl = 4;
    vu.mode = 0;
    vu.row = bone.extra;
    // Where the game's microprograms expect the bone's matrices and light data.
    for (std::size_t r = 1; r <= 12; ++r) vu.vf[r] = vu.data[r - 1];
    vu.vf[19] = vu.data[14];
}

void draw_model_vu1(Vif1Vu1& vu, const ModelFile& model, const std::vector<BoneDraw>& bones,
                    std::vector<GsTriangle>& out) {
    for (const BoneDraw& bone : bones) {
        if (bone.bone < 0 || static_cast<std::size_t>(bone.bone) >= model.bone_count())
            throw std::runtime_error("draw_model_vu1: bone out of range");
        const std::uint32_t offset = model.bones()[static_cast<std::size_t>(bone.bone)].geometry;
        // Offset 0 marks a bone without geometry. It is passed over before load_bone, so the VU
        // keeps the state of the bone before.
        if (offset == 0) continue;
        Vif1Vu1::load_bone(vu, bone);
        const std::vector<std::uint8_t> stream = Vif1Vu1::flatten_model_packets(model.bytes(), offset);
        vu.run_vif(stream, bone.bone, out);
    }
}

}  // namespace mr
