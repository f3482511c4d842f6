#pragma once
// The blocks a focus step of the ROUTE SETUP map reads, on the boot image's game heap: the work
// area with its camera control record, the camera (near 1, far 65536, looking down +z with +y up)
// and the focused record at (x, z), and the route view's matrix, list and fog blocks named by
// their EE words.

#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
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

    // Turns the camera to look straight down on the focus from `height` above the map's origin
    // (map x to the right, map z down the screen) with the screen distance `screen`, scale 1, the
    // GS screen centre (2048, 2048) and depths 16 .. 65000: a map point (x, 0, z) lies at pixel
    // offset (x, z) * screen / height from the centre.
    void look_down(BootImage& b, float height, float screen) const {
        const float eye[3] = {0, height, 0}, direction[3] = {0, -1, 0}, up[3] = {0, 0, 1};
        for (std::uint32_t k = 0; k < 3; ++k) {
            b.write_float(cam + route_view_ee::kCamEye + 4 * k, eye[k]);
            b.write_float(cam + route_view_ee::kCamDirection + 4 * k, direction[k]);
            b.write_float(cam + route_view_ee::kCamUp + 4 * k, up[k]);
        }
        b.write_float(cam + route_view_ee::kCamCentreX, 2048.0f);
        b.write_float(cam + route_view_ee::kCamCentreY, 2048.0f);
        b.write_float(route_view_ee::kProjection0, screen);
        b.write_float(kGlobalScaleX, 1.0f);
        b.write_float(kGlobalScaleY, 1.0f);
        b.write_float(route_view_ee::kDepthNear, 16.0f);
        b.write_float(kRectDepth, 65000.0f);
    }
};

}  // namespace mr::test
