// A Windows source that includes <windows.h> before the scene renderer's header: the system
// headers' empty `far` and `near` macros must not break it, and the source keeps those macros.
#include <windows.h>

#include "game/gfx/scene_renderer.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

#define MR_MACRO_TEXT(x) MR_MACRO_TEXT_OF(x)
#define MR_MACRO_TEXT_OF(x) #x

TEST(WindowsHeaderFirst, TheSceneRendererHeaderReadsAndLeavesTheSystemMacrosAsTheyWere) {
    // Reading the header at all is the first half: ModelDraw has a member named `far`.
    EXPECT_STREQ(MR_MACRO_TEXT(far), "");
    EXPECT_STREQ(MR_MACRO_TEXT(near), "");
}

}  // namespace
}  // namespace mr
