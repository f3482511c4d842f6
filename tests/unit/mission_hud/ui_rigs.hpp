#pragma once
// The two memories' rigs as a typed test's parameters, named in the test names.
#include "tests/support/ui_layer_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace mr::test {

using UiRigs = ::testing::Types<FrontUiRig, MissionUiRig>;
struct UiRigName {
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, FrontUiRig> ? "FrontEnd" : "Mission";
    }
};

}  // namespace mr::test
