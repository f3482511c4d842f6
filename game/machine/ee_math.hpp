// The console game's maths library on the host: the single-precision trigonometric routines with
// their argument reduction (sums and quotients through the EE arithmetic of ee_float.hpp), and the
// game's own angle, distance and matrix routines. Angles are radians; matrices are 16 floats in
// row-major order with points as row vectors (p' = p x M, translation in row 3).
#pragma once

#include <cstdint>

namespace mr {

float ee_sinf(float x);
float ee_cosf(float x);
float ee_tanf(float x);

// Kernels on [-pi/4, pi/4]; x + y is the argument. iy = 0 when y is known to be zero.
float ee_kernel_sinf(float x, float y, int iy);
float ee_kernel_cosf(float x, float y);
// k = 1: tangent; k = -1: -1 / tangent.
float ee_kernel_tanf(float x, float y, int k);

// x reduced by multiples of pi/2: returns the quadrant n, y[0] + y[1] the remainder. Arguments of
// any size are reduced (large ones with the multi-word 2/pi table); infinity and NaN give n = 0 and
// a NaN remainder.
int rem_pio2f(float x, float y[2]);

float ee_atanf(float x);
float ee_atan2f(float y, float x);

// a = radius * cos(angle), b = radius * sin(angle), by the game's own polynomial.
void ee_sincos(float angle, float radius, float& a, float& b);

float wrap_angle(float a);                              // into [-pi, pi)
// Into [-pi, pi) by ee_sub / ee_add of 6.2831855, as the mission camera steps; NaN and infinities
// give NaN at once, and a magnitude of 2^24 or more takes the exact remainder first.
float ee_wrap_angle(float a);
float angle_delta(float a, float b);                    // signed shortest turn from a to b
int angle_compare(float a, float b);                    // -1, 0, 1 against b's nearer turn
float angle_step_toward(float a, float b, float step);  // short way, at most step
float step_toward(float a, float b, float step);        // at most step toward b
float distance_2d(float x1, float z1, float x2, float z2);
float heading_between(float x1, float z1, float fallback, float x2, float z2);
// Whole-unit distance test: +0 on the circle, x1 inside, -x1 outside.
float compare_distance_int(float x1, float z1, float x2, float z2, float r);

float* mat4_look_at(float out[16], const float eye[3], const float forward[3], const float up[3]);
// out = a x b; out must not be a or b.
float* mat4_mul(float out[16], const float a[16], const float b[16]);
float* mat4_rotate_x(float out[16], const float in[16], float angle);
float* mat4_rotate_y(float out[16], const float in[16], float angle);

}  // namespace mr
