/*
 * Feeds hand-built model files to ModelFile and checks what it makes of them: the error text for
 * malformed input, the bones and their order, and the triangles decoded from geometry packets.
 * Bytes flow one way: ModelFileBuilder lays out header and bones, a PacketList or VifStream
 * supplies a bone's geometry, and the ModelFile constructor either parses the whole file or
 * throws. Refusal tests go through parse_error, which turns the exception into text. Most geometry
 * tests go through with_list, which hands back the parsed model. No state is shared between tests,
 * so they can run in any order.
 */
#include "game/gfx/model_file.hpp"

#include "tests/support/error_text.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/model_file_builder.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace mr {
namespace {

using test::error_text;
using test::ModelFileBuilder;
using test::PacketList;
using test::VifFormat;
using test::VifStream;
using Bytes = std::vector<std::uint8_t>;

// Parsing happens in the constructor, so building the model and dropping it is enough to raise the
// error. The tests compare the exact text, which also shows which check came first when a file
// breaks several rules.
std::string parse_error(const Bytes& bytes) {
    return error_text<std::runtime_error>([&] { ModelFile model(bytes); });
}

TEST(ModelFile, RefusesBadHeadersAndBones) {
    struct Case {
        const char* what;
        std::function<Bytes()> file;
        const char* error;
    };
    // The first three cases fix the order of the checks. The version needs 4 bytes and is judged
    // as soon as they are there: 4 bytes of version 3 give the version error, while 4 bytes of
    // version 2 pass it and fail on the rest of the header. The parent offsets follow from a
    // 16-byte header and 288-byte bone records. With 3 bones the valid offsets are 16, 304 and
    // 592, so 880 is one record too far, 308 falls inside a record and 8 lies in the header.
    const Case cases[] = {
        {"3 bytes",
         [] {
             return Bytes{2, 0, 0};
         },
         "model file truncated"},
        {"4 bytes of version 3",
         [] {
             return Bytes{3, 0, 0, 0};
         },
         "model file: version is not 2"},
        {"4 bytes of version 2",
         [] {
             return Bytes{2, 0, 0, 0};
         },
         "model file truncated"},
        {"version 3 with bones", [] { return ModelFileBuilder(1).version(3).build(); },
         "model file: version is not 2"},
        {"0 bones", [] { return ModelFileBuilder(1).bone_count_word(0).build(); },
         "model file: bad bone count"},
        {"257 bones", [] { return ModelFileBuilder(257).build(); }, "model file: bad bone count"},
        {"2 bones in room for 1", [] { return ModelFileBuilder(1).bone_count_word(2).build(); },
         "model file: bad bone count"},
        {"parent one past the bones",
         [] { return ModelFileBuilder(3).parent_offset(1, 0x10 + 288 * 3).build(); },
         "model file: parent offset is not a bone"},
        {"parent between records",
         [] { return ModelFileBuilder(3).parent_offset(1, 0x10 + 288 + 4).build(); },
         "model file: parent offset is not a bone"},
        {"parent inside the header", [] { return ModelFileBuilder(3).parent_offset(1, 0x8).build(); },
         "model file: parent offset is not a bone"},
        {"own parent", [] { return ModelFileBuilder(3).parent(2, 2).build(); }, "model file: parent cycle"},
        {"two-bone loop", [] { return ModelFileBuilder(3).parent(1, 2).parent(2, 1).build(); },
         "model file: parent cycle"},
        {"geometry past the end",
         [] {
             // The file is built once just to learn its size, then again with that size as the
             // offset. The size is one past the last byte, so this is the smallest offset that
             // must be refused.
             ModelFileBuilder b(1);
             return b.geometry_offset(0, static_cast<std::uint32_t>(b.build().size())).build();
         },
         "model file: geometry offset past the end"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.file()), c.error) << c.what;
}

// 256 bones is the upper limit; the table above refuses 257. The last bone is the one filled in,
// so a reader that stops short or miscounts the record size would miss its values.
TEST(ModelFile, AcceptsTheLargestSkeletonAndReadsBones) {
    ModelFileBuilder b(256);
    b.parent(255, 0)
        .matrix(255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
        .values(255, {0.5f, -1, 2});
    const ModelFile model(b.build());
    ASSERT_EQ(model.bone_count(), 256u);
    EXPECT_EQ(model.bones()[255].parent, 0);
    // A root bone reads as parent -1, so 0 stays free to mean the first bone, as for bone 255
    // above.
    EXPECT_EQ(model.bones()[0].parent, -1);
    EXPECT_EQ(model.bones()[255].matrix[15], 16.0f);
    EXPECT_EQ(model.bones()[255].values, (std::array<float, 3>{0.5f, -1, 2}));
}

// Code that walks order() can rely on a parent's result being ready before its children need it.
// Plain index order would fail in both skeletons: in the first, bone 1 comes before its parent 2;
// in the second, bone 0 hangs from 3, which hangs from 2. The siblings 0 and 1 under bone 3 come
// out by index.
TEST(ModelFile, OrdersEachBoneAfterItsParent) {
    // 0 <- 2 <- 1: bone 2's parent is 0, bone 1's parent is 2.
    const ModelFile model(ModelFileBuilder(3).parent(2, 0).parent(1, 2).build());
    EXPECT_EQ(model.order(), (std::vector<std::int32_t>{0, 2, 1}));
    // 3 <- 0, 1 <- 3 <- 2 as roots appear late.
    const ModelFile other(ModelFileBuilder(4).parent(0, 3).parent(3, 2).parent(1, 3).build());
    EXPECT_EQ(other.order(), (std::vector<std::int32_t>{2, 3, 0, 1}));
}

// Puts the list on one bone and parses the file. A bad list throws out of here, so callers that
// expect an error text use parse_error instead.
ModelFile with_list(const PacketList& list, std::uint32_t bones = 1, std::uint32_t bone = 0) {
    return ModelFile(ModelFileBuilder(bones).geometry(bone, list).build());
}

TEST(ModelFile, QuadsGiveTwoTrianglesEachWithTheirTex0) {
    // The two values differ in both arguments, so a triangle that took the wrong quad's value
    // cannot compare equal.
    const std::uint64_t a = test::tex0_with(0x100, 0x3A00), b = test::tex0_with(0x200, 0x3A40);
    // The geometry hangs from bone 1 of 2, because bone 0 could not be told from a field left at
    // zero.
    const ModelFile model = with_list(PacketList().call().triangles(4, {a, b}).end(), 2, 1);
    ASSERT_EQ(model.primitives().size(), 4u);
    // Two quads of 4 vertices become 4 triangles, and both halves of a quad keep that quad's
    // value: triangles 0 and 1 come from the first, 2 and 3 from the second.
    const std::uint64_t expected[] = {a, a, b, b};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(model.primitives()[i].tex0, expected[i]) << i;
        EXPECT_EQ(model.primitives()[i].bone, 1u);
        EXPECT_EQ(model.primitives()[i].reserved, 0u);
    }
    EXPECT_EQ(tex0_cbp(model.primitives()[2].tex0), 0x3A40u);
    // Vertices 0, 1, 2 then 0, 2, 3: position (k, j, 1) and coordinates (j, k).
    const GeometryPrim& second = model.primitives()[3];
    EXPECT_EQ(second.v[0].position, (std::array<float, 3>{1, 0, 1}));
    EXPECT_EQ(second.v[1].position, (std::array<float, 3>{1, 2, 1}));
    EXPECT_EQ(second.v[2].position, (std::array<float, 3>{1, 3, 1}));
    EXPECT_EQ(second.v[2].st, (std::array<float, 2>{3, 1}));
    EXPECT_EQ(second.v[2].second, (std::array<float, 3>{0, 0, 0}));
}

// Three vertices per primitive give one triangle each. A count of 5 is no error: the primitives
// are dropped and the rest of the file still loads. A list with nothing but an END is valid and
// empty.
TEST(ModelFile, TrianglesAndUnusableVertexCounts) {
    EXPECT_EQ(with_list(PacketList().call().triangles(3, {1, 2, 3}).end()).primitives().size(), 3u);
    EXPECT_TRUE(with_list(PacketList().call().triangles(5, {1, 2}).end()).primitives().empty());
    EXPECT_TRUE(with_list(PacketList().end()).primitives().empty());
}

TEST(ModelFile, SecondVectorFromTheQuadwordAfterThePositions) {
    // P with WL 4 and v = 3: every vertex takes quadword P + base + 3.
    auto f = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    VifStream s;
    // Quadword 0 holds the number of primitives, here 1; the next test writes 2 and gets two.
    s.stcycl(1, 1).unpack(VifFormat::s32, 0, 1, {1});
    // Four positions go to quadwords 1 to 4, although the primitive has three vertices. The
    // fourth, (-1, -2, -3) in quadword 4, is base 1 + 3 and becomes the second vector of all three
    // vertices.
    s.stcycl(4, 4).unpack(VifFormat::v3_32, 1, 4,
                          {f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(-1), f(-2), f(-3)});
    // The WL of this coordinate unpack sets the vertex count to 3. The positions were written with
    // WL 4, so taking the count from them would make a quad.
    s.stcycl(3, 3).unpack(VifFormat::v2_32, 10, 3, {0, 0, 0, 0, 0, 0});
    s.stcycl(1, 1).unpack(VifFormat::v4_32, 20, 1, {7, 0, 0, 0});
    s.mscal(0);
    const ModelFile model = with_list(PacketList().call().vif(s).end());
    ASSERT_EQ(model.primitives().size(), 1u);
    for (const auto& v : model.primitives()[0].v) EXPECT_EQ(v.second, (std::array<float, 3>{-1, -2, -3}));
    EXPECT_EQ(model.primitives()[0].v[1].position, (std::array<float, 3>{4, 5, 6}));
    EXPECT_EQ(model.primitives()[0].tex0, 7u);
}

TEST(ModelFile, SkippingWriteAndRowAddition) {
    // CL 8, WL 4: elements 0..3 to quadwords 1..4, elements 4..7 to 9..12. MODE 1 adds ROW.
    auto f = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    std::vector<std::uint32_t> positions;
    // Element i has x = i, so after the row is added each x tells which element was read: 101 is
    // element 1 and 104 is element 4.
    for (int i = 0; i < 8; ++i) positions.insert(positions.end(), {f(float(i)), 0, 0});
    VifStream s;
    s.stcycl(1, 1).unpack(VifFormat::s32, 0, 1, {2});
    // The row is added as a float, 1 + 100 = 101, not to the bit patterns. Mode 0 has to come back
    // before the next unpack, or the row would also be added to the coordinates and the texture
    // values.
    s.strow(f(100), 0, 0, 0).stmod(1).stcycl(8, 4).unpack(VifFormat::v3_32, 1, 8, positions).stmod(0);
    // CL 8 and WL 4 are still in force, so the coordinates skip quadwords just as the positions
    // do, and WL 4 makes the primitives quads.
    s.unpack(VifFormat::v2_32, 40, 8, std::vector<std::uint32_t>(16, 0));
    // With CL 8 and WL 1 the two values land at quadwords 60 and 68, the same step of 8 between
    // primitives as above. Primitive 1 therefore finds 6, which its first triangle, number 2,
    // carries.
    s.stcycl(8, 1).unpack(VifFormat::v4_32, 60, 2, {5, 0, 0, 0, 6, 0, 0, 0});
    s.mscal(0);
    const ModelFile model = with_list(PacketList().call().vif(s).end());
    // v = 4 (T's WL), two primitives of two triangles; primitive 1 starts at quadword 1 + 8.
    ASSERT_EQ(model.primitives().size(), 4u);
    EXPECT_EQ(model.primitives()[0].v[1].position[0], 101.0f);
    EXPECT_EQ(model.primitives()[2].v[0].position[0], 104.0f);
    EXPECT_EQ(model.primitives()[2].tex0, 6u);
}

TEST(ModelFile, GeometryRefusals) {
    struct Case {
        const char* what;
        PacketList list;
        const char* error;
    };
    // The offsets in the messages come from the layout: one bone ends at 16 + 288 = 0x130, where
    // the list starts, and call() takes 8 bytes, so the next word sits at 0x138. The 16-bit unpack
    // has its full 12 bytes of data, so only its format can be at fault. The word 6C040001
    // announces 4 quadwords that do not follow.
    const Case cases[] = {
        {"filling write", PacketList().call().vif(VifStream().stcycl(4, 8)).end(),
         "geometry: VIF filling write (CL < WL) not supported"},
        {"16-bit unpack",
         PacketList().call().vif(VifStream().unpack(VifFormat::v3_16, 1, 2, {0, 0, 0})).end(),
         "geometry: only 32-bit unpacks are used by model packets"},
        {"MPG", PacketList().call().word(0x4A000000).end(),
         "geometry: VIF command 4A000000 at file offset 0x138 (bone 0)"},
        {"DIRECT", PacketList().call().word(0x50000001).end(),
         "geometry: VIF command 50000001 at file offset 0x138 (bone 0)"},
        {"header is a VIF code", PacketList().word(0x01000404).end(),
         "geometry: packet list header 01000404 at file offset 0x130 (bone 0)"},
        {"no END", PacketList().call(), "geometry packet runs past the end of the file"},
        {"unpack data past the end", PacketList().call().word(0x6C040001),
         "geometry packet runs past the end of the file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_error(ModelFileBuilder(1).geometry(0, c.list).build()), c.error) << c.what;
}

TEST(ModelFile, VifCodeAtTheStartOfAnUnalignedListOrLater) {
    // A NOP where a tag could stand is a VIF code when the list does not start on 16 bytes.
    const PacketList unaligned =
        PacketList().word(0).word(0).word(0).word(0x70000000).word(0).word(0).word(0);
    // The list starts 4 bytes past a 16-byte boundary, so its first three words only lead up to
    // one. The END then stands where a tag is read.
    EXPECT_NO_THROW(ModelFile(ModelFileBuilder(1).geometry(0, unaligned, 4).build()));
    // Later in the list, at a 16-byte position, the same word is a VIF code too.
    const PacketList later = PacketList().call().word(0).word(0).word(0x01000404).word(0).end();
    // GeometryRefusals refuses this very word, 01000404, at the head of a list. Here the tag and
    // two NOPs take up 0x130 to 0x13F and the word sits at 0x140, inside the tag's data, so it is
    // read as an STCYCL.
    EXPECT_NO_THROW(with_list(later));
}

TEST(ModelFile, EndlessListIsRefused) {
    // A CALL to itself never ends: the tags are counted.
    Bytes file = ModelFileBuilder(1).geometry(0, PacketList().call().word(0).word(0)).build();
    // The list is one CALL followed by NOPs up to the next tag position, repeated until the END
    // would be; put a CALL at every 16 bytes of a long run.
    const std::uint32_t start = test::get_le32(file, 0x10 + 4);
    // The file grows to 1,000,001 tags from the list start, which was read from the bone's
    // geometry offset. Running out of file would give the "runs past the end" error instead, so
    // the tag count has to trip before that.
    file.resize(start + 16 * 1000001, 0);
    for (std::size_t at = start; at < file.size(); at += 16) test::put_le32(file, at, 0x50000000);
    EXPECT_EQ(parse_error(file), "geometry: packet list without an END");
}

}  // namespace
}  // namespace mr
