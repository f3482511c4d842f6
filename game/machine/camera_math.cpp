/*
 * Builds camera transforms from the shared 4 x 4 product, so that they round exactly as it does.
 */
#include "game/machine/camera_math.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"

namespace mr {

void vec4_times_mat4(float out[4], const float v[4], const float m[16]) {
    // The vector is row 0 of an otherwise zero matrix, so row 0 of the product is the answer. The
    // local product lets `out` overlap `v` or `m`.
    const float row[16] = {v[0], v[1], v[2], v[3], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    float product[16];
    mat4_mul(product, row, m);
    for (int j = 0; j < 4; ++j) out[j] = product[j];
}

void camera_view_screen(float out[16], float p, float scale_x, float scale_y, float cx, float cy, float z0,
                        float z1, float n, float f) {
    const float span = ee_sub(f, n);
    // With n = 1, f = 2, z0 = 0 and z1 = 1, a is 2 and b is -1. After the divide by w, depth is a
    // / z + b: 1 at n and 0 at f.
    const float a = ee_div(eefp::mulss(eefp::mulss(n, f), ee_sub(z1, z0)), span);
    const float b = ee_div(ee_sub(eefp::mulss(f, z0), eefp::mulss(n, z1)), span);
    const float x[16] = {p, 0, 0, 0, 0, p, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
    const float y[16] = {scale_x, 0, 0, 0, 0, scale_y, 0, 0, 0, 0, a, 0, cx, cy, b, 1};
    mat4_mul(out, x, y);
}

}  // namespace mr
