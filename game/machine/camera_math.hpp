#pragma once
// The console game's camera arithmetic that the front end's route view and the mission's epilogue
// camera share: a row vector through a matrix, and the view-screen matrix of a camera record's
// projection values. EE rounding throughout (callers run under EeFpuScope).

namespace mr {

// out := v x m for a row vector, with the sums of mat4_mul.
void vec4_times_mat4(float out[4], const float v[4], const float m[16]);

// The view-screen matrix X x Y of a camera: X = rows (p, 0, 0, 0), (0, p, 0, 0), (0, 0, 0, 1),
// (0, 0, 1, 0) with p the projection distance; Y = rows (scale x, 0, 0, 0), (0, scale y, 0, 0),
// (0, 0, A, 0), (cx, cy, B, 1) with A = n f (z1 - z0) / (f - n) and B = (f z0 - n z1) / (f - n),
// z0 and z1 the depths at the near and far distances n and f.
void camera_view_screen(float out[16], float p, float scale_x, float scale_y, float cx, float cy, float z0,
                        float z1, float n, float f);

}  // namespace mr
