// The GS-emulating HLSL programs of the Direct3D 11 renderer, compiled at start-up for shader model
// 4.0: `vs_main` / `ps_main` draw GS primitives (texture function, fog, alpha test, and the
// destination-alpha marking pass), `ov_vs` / `ov_ps` copy a whole texture into the viewport, and
// `gl_vs` / `gl_ps` add the impact glare.
//
// Colours are GS integers 0..255 throughout (128 = 1.0): every step floors as the GS does, so the
// program's integer results match the console's and the software rasterizer's.
//
// Written in the HLSL that Wine's compiler (vkd3d-shader 1.6) accepts as well, so that the one
// program runs alike on Windows and under Wine: no ternary operator, no literal suffixes, no
// interpolation modifiers, no SampleLevel, and no `discard` or `clip`, which that compiler refuses.
// A pixel that the GS would not write (a failing alpha test, a pixel of the destination-alpha
// marking pass without alpha bit 7) is left out through the depth test instead: `vs_main` keeps
// every depth in the lower half of the range (the buffer is cleared to 0.5, its far end), `ps_main`
// writes such a pixel's depth as 1.0, and every state that draws `ps_main`'s pixels tests depth
// with less-or-equal, which 1.0 never passes.

#include "game/gfx/win/d3d11_impl.hpp"

namespace mr {

namespace {

constexpr char kGsShaderText[] = R"hlsl(
cbuffer Frame : register(b0) {
    float4 fogcol;  // GS FOGCOL rgb as 0..255
    float4 screen;  // 2 / base width, 2 / base height, stencil-pass switch, depth-off switch
};
cbuffer Glare : register(b1) {
    float4 gcol;  // colour and alpha bytes / 128
    float4 gxf;   // zoom
};
Texture2D tex0 : register(t0);
SamplerState smp0 : register(s0);

struct VSIn {
    float2 pos : POSITION;
    float depth : DEPTH;
    float3 stq : TEXCOORD;
    float4 col : COLOR;
    float fog : FOG;
    uint flags : FLAGS;
    float4 box : BOX;
};

// Every position has w = 1, so the plain interpolation is linear in screen space, as the GS's
// (no perspective correction); the integer flags are never interpolated. The texel box (the
// smallest S/Q and T/Q, then the largest) is the same in the three vertices, and a plane through
// three equal values gives that value exactly.
struct PSIn {
    float4 pos : SV_Position;
    float3 stq : TEXCOORD0;
    float4 col : COLOR0;
    float fog : FOG0;
    uint flags : FLAGS0;
    float4 box : BOX0;
};

PSIn vs_main(VSIn v) {
    PSIn o;
    // The pixel centre samples the GS point (x, y). Depth d is drawn at d / 2 (exact in floats, so
    // the order and equality of depths are kept); 1.0 is left to the pixels `ps_main` drops.
    o.pos = float4((v.pos.x + 0.5) * screen.x - 1.0, 1.0 - (v.pos.y + 0.5) * screen.y, v.depth * 0.5, 1.0);
    o.stq = v.stq;
    o.col = v.col;
    o.fog = v.fog;
    o.flags = v.flags;
    o.box = v.box;
    return o;
}

struct PSOut {
    float4 col : SV_Target;
    float depth : SV_Depth;
};

PSOut ps_main(PSIn p) {
    uint f = p.flags;
    float live = 1.0;  // 0 where the alpha test leaves the pixel out
    float3 c = floor(p.col.rgb + 0.0001);
    float a = floor(p.col.a + 0.0001);
    // Sampled outside the branch, where the derivatives are defined, at a point kept inside the
    // primitive's texel box: the GS samples only inside it, and a pixel on the primitive's edge
    // interpolates to its edge give or take a rounding error, which on a texel's edge would pick
    // the texel beside it.
    float2 at = clamp(p.stq.xy / p.stq.z, p.box.xy, p.box.zw);
    float4 t = round(tex0.Sample(smp0, at) * 255.0);
    if ((f & 1) != 0) {
        // The decoder stores GS alpha a as 255 when a >= 128, else as 2a.
        float ta = floor(t.a * 0.5);
        if (t.a >= 255.0) ta = 128.0;
        uint tfx = (f >> 4) & 3;
        bool tcc = (f & 8) != 0;
        if (tfx == 0) {  // MODULATE
            c = min(255.0, floor(t.rgb * c / 128.0));
            if (tcc) a = min(255.0, floor(ta * a / 128.0));
        } else if (tfx == 1) {  // DECAL
            c = t.rgb;
            if (tcc) a = ta;
        } else {  // HIGHLIGHT, HIGHLIGHT2
            c = min(255.0, floor(t.rgb * c / 128.0) + a);
            if (tcc) {
                if (tfx == 2) a = min(255.0, ta + a);
                else a = ta;
            }
        }
    }
    if ((f & 2) != 0) {
        float fo = floor(p.fog + 0.0001);
        c = floor((fo * c + (255.0 - fo) * fogcol.rgb) / 256.0);
    }
    if ((f & 64) != 0) {
        uint atst = (f >> 7) & 7;
        float aref = (float)((f >> 10) & 255);
        uint afail = (f >> 18) & 3;
        bool passed = false;
        if (atst == 1) passed = true;
        else if (atst == 2) passed = a < aref;
        else if (atst == 3) passed = a <= aref;
        else if (atst == 4) passed = a == aref;
        else if (atst == 5) passed = a >= aref;
        else if (atst == 6) passed = a > aref;
        else if (atst == 7) passed = a != aref;
        // KEEP and ZB_ONLY write no colour; FB_ONLY and RGB_ONLY draw as if it had passed.
        if (!passed && (afail == 0 || afail == 2)) live = 0.0;
    }
    // The destination-alpha marking pass keeps only pixels with the GS alpha bit 7.
    if (screen.z > 0.5 && a < 128.0) live = 0.0;
    PSOut o;
    o.col = float4(c / 255.0, saturate(a / 128.0));
    // A kept pixel keeps its depth (0 where the draw stands for one without a depth test); a dropped
    // one goes to 1.0, behind everything the buffer can hold, and fails the depth test. live is 0
    // or 1, so the kept depth passes through unchanged.
    float kept_depth = p.pos.z * (1.0 - screen.w);
    o.depth = kept_depth * live + (1.0 - live);
    return o;
}

struct OvOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

// One triangle over the whole viewport: (0,0), (2,0), (0,2) in texture space.
OvOut ov_vs(uint i : SV_VertexID) {
    OvOut o;
    o.uv = float2((i << 1) & 2, i & 2);
    o.pos = float4(2.0 * o.uv.x - 1.0, 1.0 - 2.0 * o.uv.y, 0.0, 1.0);
    return o;
}

float4 ov_ps(OvOut p) : SV_Target {
    return tex0.Sample(smp0, p.uv);
}

// The frame as a strip of four vertices, scaled by the zoom about the centre.
OvOut gl_vs(uint i : SV_VertexID) {
    OvOut o;
    o.uv = float2(i & 1, i >> 1);
    o.pos = float4((2.0 * o.uv.x - 1.0) * gxf.x, (1.0 - 2.0 * o.uv.y) * gxf.x, 0.0, 1.0);
    return o;
}

float4 gl_ps(OvOut p) : SV_Target {
    float4 t = tex0.Sample(smp0, p.uv);
    return float4(min(1.0, t.rgb * gcol.rgb), saturate(gcol.a));
}
)hlsl";

}  // namespace

std::string_view gs_shader_text() { return {kGsShaderText, sizeof(kGsShaderText) - 1}; }

}  // namespace mr
