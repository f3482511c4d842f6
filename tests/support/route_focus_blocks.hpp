#pragma once
// The blocks a focus step of the ROUTE SETUP map reads, on the boot image's game heap: the work
// area with its camera control record, the camera (near 1, far 65536, looking down +z with +y up)
// and the focused record at (x, z), and the route view's matrix, list and fog blocks named by
// their EE words.

#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_view.hpp"
#include "game/machine/boot_image.hpp"

#include <cstdint>

namespace mr::test {

struct RouteFocusBlocks {
    std::uint32_t work = 0, control = 0, focus = 0, cam = 0, matrices = 0, list = 0, fog = 0;

    RouteFocusBlocks(BootImage& b, float x, float z) {
        work = b.alloc_zeroed(0x1000, 16, 65);
        control = b.alloc_zeroed(0x90, 16, 65);
        focus = b.alloc_zeroed(0x60, 16, 65);
        cam = b.alloc_zeroed(144, 16, 1);
        matrices = b.alloc_zeroed(576, 16, 7);
        list = b.alloc_zeroed(96, 16, 65);
        fog = b.alloc_zeroed(20, 16, 65);
        b.write32(route_view_ee::kMatrices, matrices);
        b.write32(route_view_ee::kList, list);
        b.write32(route_view_ee::kFog, fog);
        b.write32(work + route_ee::kWorkCameraControl, control);
        b.write32(work + route_ee::kWorkFocus, focus);
        b.write32(control + route_ee::camera_control::kCamera, cam);
        b.write_float(cam + route_view_ee::kCamNear, 1.0f);
        b.write_float(cam + route_view_ee::kCamFar, 65536.0f);
        b.write_float(cam + route_view_ee::kCamDirection + 8, 1.0f);
        b.write_float(cam + route_view_ee::kCamUp + 4, 1.0f);
        b.write_float(focus + route_ee::kFocusX, x);
        b.write_float(focus + route_ee::kFocusZ, z);
    }
};

}  // namespace mr::test
