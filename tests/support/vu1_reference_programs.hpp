#pragma once
// Reference microprograms written with the micro-assembler, for checking native code against the
// interpreter and for benchmarks.

#include "tests/support/vu1_assembler.hpp"

namespace mr::test {

// The lit, textured, fogged triangle batch that the native program 7 serves, step for step in the
// same operand order: header at TOP, records of 11 quadwords from TOP + 1, the header copied to
// TOP + 252 with the kept count, 10 quadwords per kept triangle from TOP + 253, one XGKICK. It keeps
// no statistics. The bounds and scale quadwords (12, 13, 15) are read once at the start.
VuAssembler program7_reference();

// Lit, textured, fogged triangles with one normal and per-vertex colours: records of 11 quadwords
// from TOP + 1, 10 quadwords per kept triangle from TOP + 253. Pairs: 10 to set up, per triangle 33,
// 64 or 99 when a vertex falls outside the bounds, 122 when kept or back-facing, one more per lit
// vertex, 7 to end.
VuAssembler program11_reference();

// The same scheme for quads: a header word at TOP + 1, records of 14 quadwords from TOP + 2, 14
// quadwords per kept quad; the winding test on vertices 0, 1 and 2. Pairs: 11 to set up, per quad
// 33, 64, 95 or 130 when a vertex falls outside, 154 when kept or back-facing, one more per lit
// vertex, 7 to end.
VuAssembler program12_reference();

// The lit model programs of one per-vertex scheme (records from TOP + 1 or, for quads with a PRIM
// word at TOP + 1, TOP + 2; the tag copied to TOP + 252 with the kept count, the kept primitives
// from TOP + 253, one XGKICK), with their pair counts per primitive (dropped at vertex A, B, C, D;
// all vertices passed), L = 1 for a lit primitive: 04 textured quads, one normal, one colour made
// once: 11 to set up, 33, 67 + L, 96 + L, 130 + L, 154 + L, 7 to end. 05 triangles, a normal per
// vertex: 10, 33, 68 + L, 103 + 2L, 126 + 3L, 7. 06 quads, a normal per vertex: 11, 33, 68 + L,
// 104 + 2L, 140 + 3L, 163 + 4L, 7. 07 textured triangles, a normal per vertex: 10, 33, 68 + L,
// 104 + 2L, 127 + 3L, 7. 08 textured quads, a normal per vertex: 11, 33, 68 + L, 103 + 2L,
// 139 + 3L, 162 + 4L, 7. 09 triangles, one normal, a colour per vertex: 10, 33, 64 + L, 99 + 2L,
// 122 + 3L, 7.
VuAssembler program04_reference();
VuAssembler program05_reference();
VuAssembler program06_reference();
VuAssembler program07_reference();
VuAssembler program08_reference();
VuAssembler program09_reference();

// Lit, fogged triangles with one normal and one colour per vertex, no texture: records of 9
// quadwords from TOP + 1, 6 quadwords per kept triangle from TOP + 253. Pairs: 10 to set up, per
// triangle 33, 71 or 106 when a vertex falls outside the bounds, 129 when kept or back-facing, one
// more per lit vertex, 7 to end.
VuAssembler program13_reference();

// The same with texture coordinates: records of 13 quadwords from TOP + 1 (a GIF quadword and the
// texture coordinates after the colours), 10 quadwords per kept triangle. Pairs: 10 to set up, per
// triangle 33, 68 or 104 when a vertex falls outside, 127 when kept or back-facing, one more per
// lit vertex, 7 to end.
VuAssembler program15_reference();

// Flat-shaded, lit, fogged triangles: records of 5 quadwords from TOP + 1 (corners A, B with the
// flag word in its w, C, the normal, the colour), 4 quadwords per kept triangle from TOP + 253
// (RGBAQ, three XYZF2). Pairs: 10 to set up, per triangle 34, 64 or 99 when a corner falls
// outside, 118 when kept or back-facing, one more when lit and past corner A, 7 to end.
VuAssembler program00_reference();

// The same with texture coordinates: records of 10 quadwords from TOP + 1 (a copied quadword at +5,
// the texture coordinates at +6..+8), 10 quadwords per kept triangle (the copied quadword, then ST,
// RGBAQ, XYZF2 per corner). Pairs: 10 to set up, per triangle 33, 66 or 95 when a corner falls
// outside, 114 when kept or back-facing, one more when lit and past corner A, 7 to end.
VuAssembler program03_reference();

// Flat-lit quads with a colour per corner: the PRIM word at TOP + 1, records of 9 quadwords from
// TOP + 2 (corners P0..P3, the flag word in P1's w, the normal, four colours), 9 quadwords per kept
// quad (the PRIM word, then RGBAQ and XYZF2 per corner); the back-face test on P0, P1, P2. Pairs:
// 11 to set up, per quad 33, 64, 95 or 130 when a corner falls outside, 153 when kept or
// back-facing, one more per lit corner coloured, 7 to end.
VuAssembler program10_reference();

}  // namespace mr::test

namespace mr::test {

// Flat-lit, untextured quads (one normal and one colour per quad): a header word at TOP + 1,
// records of 6 quadwords from TOP + 2, 6 quadwords per kept quad (header word, RGBAQ, 4 XYZF2);
// the winding test on vertices 0, 1 and 2. Pairs: 11 to set up, per quad 33, 64, 93 or 127 when a
// vertex falls outside, 150 when kept or back-facing, one more when lit, 7 to end.
VuAssembler program02_reference();

// Smooth-lit, untextured quads (a normal and a colour per vertex): records of 12 quadwords from
// TOP + 2, 9 quadwords per kept quad (header word, 4 x (RGBAQ, XYZF2)); the winding test on
// vertices 0, 1 and 3. Pairs: 11 to set up, per quad 33, 68, 103 or 140 when a vertex falls
// outside, 163 when kept or back-facing, one more per lit vertex coloured, 7 to end.
VuAssembler program14_reference();

// Flat-lit quads with a colour per corner: the PRIM word at TOP + 1, records of 9 quadwords from
// TOP + 2 (corners P0..P3, the flag word in P1's w, the normal, four colours), 9 quadwords per kept
// quad (the PRIM word, then RGBAQ and XYZF2 per corner); the back-face test on P0, P1, P2. Pairs:
// 11 to set up, per quad 33, 64, 95 or 130 when a corner falls outside, 153 when kept or
// back-facing, one more per lit corner coloured, 7 to end.
VuAssembler program10_reference();

}  // namespace mr::test
