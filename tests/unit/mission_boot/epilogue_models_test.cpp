// The stage epilogue's models set up at boot: the names beside the index file, their resource
// lists, the instances made for each model line, and the lines a failure leaves.
#include "game/mission/effects/model_instances.hpp"
#include "tests/support/boot_driver_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr {
namespace {

constexpr std::uint32_t kIndexWord = 0x3A8808;
constexpr std::uint32_t kIndex = 0x300000;
constexpr std::uint32_t kNames = kIndex + 0x40;

// Model instances made by a stand-in that records them, in force while it lives.
struct RecordedCreates {
    std::vector<InstanceCreate> calls;
    ScopedInstanceRoutines scoped{routines()};
    InstanceRoutines routines() {
        InstanceRoutines r;
        r.create = [this](BootImage&, const InstanceCreate& c) { calls.push_back(c); };
        return r;
    }
};

test::CdaArchiveBuilder epilogue_archive() {
    test::CdaArchiveBuilder a = test::BootDriverRig::default_archive();
    a.add("ab.tmd", std::string_view("TEX_DMY,d\nMDL,m1.mfb,m1.trk,m1.sub\n"));
    a.add("mm.tmd", std::string_view("MDL,m1.mfb\nMDL,gone.mfb\nMDL,m1.mfb\nMDL,m1.mfb\n"));
    a.add("nn.tmd", std::string_view("TEX_RES,t\n"));
    a.add("kk.tmd", std::string_view("MDL,m1.mfb,m1.trk\nMDL,m1.mfb\n"));
    a.add(std::string(64, 'q') + ".tmd", std::string_view("MDL,m1.mfb\n"));
    a.add("m1.mfb", std::string_view("model"));
    a.add("m1.trk", std::string_view("tracks"));
    a.add("m1.sub", std::string_view("sub"));
    return a;
}

struct EpilogueRig {
    test::BootDriverRig rig{GameOptions{}, test::MissionImageBuilder{}, epilogue_archive()};
    Game& game = *rig.game;
    BootImage& b = game.boot();
    std::size_t messages_before = game.messages().size();

    // Names of equal length one after another, each with its NUL.
    void names(const std::vector<std::string>& list) {
        b.write32(kIndexWord, kIndex);
        b.write32(kIndex + 4, kNames - kIndex);
        std::uint32_t at = kNames;
        for (const std::string& n : list) {
            b.write_string(at, n);
            at += static_cast<std::uint32_t>(n.size()) + 1;
        }
    }
    std::vector<std::string> new_messages() const {
        return {game.messages().begin() + static_cast<std::ptrdiff_t>(messages_before),
                game.messages().end()};
    }
};

TEST(EpilogueModels, NoIndexOrNoNamesGiveAnEmptyMap) {
    RecordedCreates creates;
    {
        EpilogueRig r;
        r.b.write32(kIndexWord, 0);
        EXPECT_TRUE(r.game.epilogue_models_setup().empty());
        EXPECT_TRUE(r.new_messages().empty());
    }
    {
        EpilogueRig r;
        r.names({""});
        EXPECT_TRUE(r.game.epilogue_models_setup().empty());
        EXPECT_TRUE(r.new_messages().empty());
    }
    EXPECT_TRUE(creates.calls.empty());
}

TEST(EpilogueModels, NamesOfLengthTwoLieThreeBytesApart) {
    RecordedCreates creates;
    EpilogueRig r;
    r.names({"ab", "cd", "nn"});
    const auto map = r.game.epilogue_models_setup();

    ASSERT_EQ(map.size(), 3u);
    ASSERT_EQ(map.at("ab").size(), 1u);
    EXPECT_TRUE(map.at("cd").empty()) << "no resource list";
    EXPECT_TRUE(map.at("nn").empty()) << "no model lines";
    ASSERT_EQ(creates.calls.size(), 1u);
    const InstanceCreate& c = creates.calls[0];
    EXPECT_EQ(c.instance, map.at("ab")[0]);
    EXPECT_NE(c.model, 0u);
    EXPECT_NE(c.animation, 0u);
    EXPECT_NE(c.sub_model, 0u);
    EXPECT_EQ(r.b.read_string(c.model, 5), "model");
    EXPECT_EQ(r.b.read_string(c.animation, 6), "tracks");
    EXPECT_EQ(r.b.read_string(c.sub_model, 3), "sub");
    EXPECT_EQ(r.new_messages(), (std::vector<std::string>{"stage epilogue ab: 1 of 1 models set up"}));
}

TEST(EpilogueModels, AnEmptySecondNameIsSkippedAndARepeatSetUpOnce) {
    RecordedCreates creates;
    EpilogueRig r;
    r.b.write32(kIndexWord, kIndex);
    r.b.write32(kIndex + 4, kNames - kIndex);
    r.b.write_string(kNames, "ab");
    r.b.write8(kNames + 3, 0);  // name 1 empty
    r.b.write_string(kNames + 6, "ab");
    const auto map = r.game.epilogue_models_setup();
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(creates.calls.size(), 1u);
}

TEST(EpilogueModels, AMissingModelFileEmptiesTheName) {
    RecordedCreates creates;
    EpilogueRig r;
    r.names({"mm"});
    const auto map = r.game.epilogue_models_setup();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_TRUE(map.at("mm").empty());
    EXPECT_EQ(creates.calls.size(), 1u) << "the first line's instance was made before the failure";
    EXPECT_EQ(r.new_messages(), (std::vector<std::string>{
                                    "stage epilogue mm: models not set up (CDA.PAK has no entry gone.mfb)",
                                    "stage epilogue mm: 0 of 4 models set up"}));
}

// Model instances made by a stand-in that, as the real routine does, takes blocks of its own from
// the heap (a bone array), and that fails on its call number `fail_at` (0: never) after taking them.
struct AllocatingCreates {
    int calls = 0;
    int fail_at = 0;
    ScopedInstanceRoutines scoped{routines()};
    InstanceRoutines routines() {
        InstanceRoutines r;
        r.create = [this](BootImage& b, const InstanceCreate& c) {
            b.write32(c.instance + kInstanceBones, b.alloc_zeroed(kBoneRecordSize, 16, 129));
            if (++calls == fail_at) throw std::runtime_error("model bone chain does not terminate");
        };
        return r;
    }
};

// A list that fails gives back every block it took (its instances, the files loaded for them and
// what their set-up made), whether it fails in a load or in the set-up itself; one that succeeds
// keeps exactly its own.
TEST(EpilogueModels, AFailedListGivesBackEveryBlockItTook) {
    const struct {
        const char* what;
        std::vector<std::string> names;
        int fail_at;
        std::vector<std::string> failed;  // the names set up with no instances
        std::size_t kept;                 // blocks kept: 5 for each of ab's one line
    } cases[] = {
        {"a model file missing on the second of four lines", {"mm"}, 0, {"mm"}, 0},
        {"the set-up failing on the only line", {"ab"}, 1, {"ab"}, 0},
        {"a second line's set-up failing after a good list", {"ab", "kk"}, 3, {"kk"}, 5},
        {"a good list, then a missing model file", {"ab", "mm"}, 0, {"mm"}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AllocatingCreates creates;
        creates.fail_at = c.fail_at;
        EpilogueRig r;
        r.names(c.names);
        const std::vector<std::uint32_t> before = r.b.heap.blocks_in_use();
        const auto map = r.game.epilogue_models_setup();
        const std::vector<std::uint32_t> after = r.b.heap.blocks_in_use();

        for (const std::string& name : c.failed) EXPECT_TRUE(map.at(name).empty()) << name;
        std::vector<std::uint32_t> kept;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(kept));
        EXPECT_EQ(kept.size(), c.kept);
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
        if (c.kept != 0) {
            ASSERT_EQ(map.at("ab").size(), 1u);
            const std::uint32_t instance = map.at("ab")[0];
            EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), instance));
            EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), r.b.read32(instance + kInstanceBones)));
        }
    }
}

TEST(EpilogueModels, ALongNameIsCutToSixtyFourBytes) {
    RecordedCreates creates;
    EpilogueRig r;
    r.names({std::string(70, 'q')});
    const auto map = r.game.epilogue_models_setup();
    // Name 0 is the first 64 bytes; name 1 starts 65 bytes on, inside the long name's tail.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(std::string(64, 'q')).size(), 1u);
    EXPECT_TRUE(map.at("qqqqq").empty());
}

}  // namespace
}  // namespace mr
