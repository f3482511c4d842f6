// The game's microprogram for lit, textured, fogged model triangles, run natively: transform,
// projection, bounds and facing tests, lighting and fog for a batch at TOP, then one kick of the
// packed output. Every operation is one single-precision operation in the caller's EE mode, in the
// order the microprogram computes it, so the output matches the interpreted program bit for bit.
// Data memory is read at the point of use: the output area can overlap later input records.
#include "game/gfx/vif1_vu1.hpp"
#include "game/gfx/vu1_ops.hpp"
#include "game/machine/ee_float.hpp"

namespace mr {

namespace {

bool negative(float v) { return (eefp::bits(v) >> 31) != 0; }

// lower < v < upper, decided by the signs of lower - v and v - upper.
bool inside(float lower, float v, float upper) { return negative(lower - v) && negative(v - upper); }

}  // namespace

void Vif1Vu1::run_program7(Vif1Vu1& vu, int bone, std::vector<GsTriangle>& out) {
    auto at = [&vu](std::uint32_t a) -> Qword& {  // reads are noted as writes too: restoring them costs little
        vu.note_data_write(a % kDataQwords);
        return vu.data[a % kDataQwords];
    };
    const auto& vf = vu.vf;
    const std::uint32_t top = vu.top;

    at(top + 252) = at(top);
    const std::uint32_t header = at(top).w[0];
    const std::uint32_t n = header & 0x7FFF;
    auto kept = static_cast<std::uint16_t>(header);
    vu.stats.p7_read += n;
    std::uint32_t o = top + 253;
    __m128 c = vu::load(vf[26]);

    for (std::uint32_t t = 0; t < n; ++t) {
        const std::uint32_t rec = top + 1 + 11 * t;
        at(o) = at(rec + 7);
        float xs[3] = {}, ys[3] = {};
        bool dropped = false;
        for (std::uint32_t k = 0; k < 3; ++k) {
            const Qword& pos = at(rec + k);
            const __m128 p =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(pos.f(0)), vu::load(vf[1])),
                                                 _mm_mul_ps(_mm_set1_ps(pos.f(1)), vu::load(vf[2]))),
                                      _mm_mul_ps(_mm_set1_ps(pos.f(2)), vu::load(vf[3]))),
                           vu::load(vf[4]));
            alignas(16) float xyzw[4];
            _mm_store_ps(xyzw, p);
            const float w = xyzw[3];
            const float q = vu_divide(1.0f, w);

            const Qword& nrm = at(rec + 3 + k);
            const __m128 light =
                vu::vmax(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(nrm.f(0)), vu::load(vf[5])),
                                                          _mm_mul_ps(_mm_set1_ps(nrm.f(1)), vu::load(vf[6]))),
                                               _mm_mul_ps(_mm_set1_ps(nrm.f(2)), vu::load(vf[7]))),
                                    vu::load(vf[8])),
                         _mm_setzero_ps());

            const __m128 screen = _mm_mul_ps(p, _mm_set1_ps(q));
            alignas(16) float s[4];
            _mm_store_ps(s, screen);

            Qword st;
            vu::store(st, _mm_mul_ps(_mm_set1_ps(q), vu::load(at(rec + 8 + k))));
            st.w[3] =
                static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(_mm_castps_si128(c), 0xFF)));
            at(o + 3 * k + 1) = st;

            const Qword& lo = at(12);
            const Qword& hi = at(13);
            const bool x_in = inside(lo.f(0), s[0], hi.f(0));
            const bool y_in = x_in && inside(lo.f(1), s[1], hi.f(1));
            if (!x_in || !y_in || !inside(lo.f(3), w, hi.f(3))) {
                ++vu.stats.p7_bounds_rejected;
                if (x_in && y_in && !negative(w - hi.f(3))) ++vu.stats.p7_far_rejected;
                --kept;
                dropped = true;
                break;
            }

            const Qword& material = at(rec + 6);
            __m128 rgb;
            if ((at(rec + 1).w[3] & 0xFFFF) == 0) {
                alignas(16) float l[4];
                _mm_store_ps(l, light);
                rgb = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(l[0]), vu::load(vf[9])),
                                                       _mm_mul_ps(_mm_set1_ps(l[1]), vu::load(vf[10]))),
                                            _mm_mul_ps(_mm_set1_ps(l[2]), vu::load(vf[11]))),
                                 _mm_mul_ps(_mm_set1_ps(l[3]), vu::load(vf[12])));
            } else {
                rgb = _mm_set1_ps(at(15).f(2));
            }
            __m128 colour = _mm_mul_ps(rgb, vu::load(material));
            colour = vu::select(vu::lane_mask(0xE), colour, vu::load(material));  // alpha is the material's
            colour = vu::vmin(colour, _mm_set1_ps(255.0f));

            const float fog_in = at(15).f(3) * q + vf[19].f(3);
            const float fog =
                _mm_cvtss_f32(vu::vmax(_mm_setzero_ps(), vu::vmin(_mm_set1_ps(255.0f), _mm_set1_ps(fog_in))));

            const __m128 rgba = vu::ftoi(colour, 1.0f);
            Qword xyzf;
            vu::store(xyzf, vu::ftoi(_mm_setr_ps(s[0], s[1], s[2], fog), 16.0f));
            vu::store(at(o + 3 * k + 2), rgba);
            at(o + 3 * k + 3) = xyzf;
            c = rgba;
            xs[k] = s[0];
            ys[k] = s[1];
        }
        if (dropped) continue;
        const float area = ((xs[0] * ys[1] - xs[1] * ys[0]) + (xs[1] * ys[2] - xs[2] * ys[1])) +
                           (xs[2] * ys[0] - xs[0] * ys[2]);
        if (negative(area)) {
            ++vu.stats.p7_back_facing;
            --kept;
            continue;
        }
        o += 10;
    }

    at(top + 252).w[0] = kept;
    vu::store(vu.vf[26], c);
    xgkick(vu, top + 252, bone, out);
}

}  // namespace mr
