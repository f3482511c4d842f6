// Runs one VU1 model program on a saved data memory and prints everything it left.
//
//   mr_vu1_probe NN FILE [--start S] [--check]
//
// FILE: 16,384 bytes of data memory, then TOP (32-bit little-endian). The context is reset, takes
// that memory and TOP, and VF01..VF12 and VF19 from quadwords 0..11 and 14 as the model draw loads
// them; the run is under the EE floating-point mode. Plain: the native program NN with start S
// (default 0), further argument 0. --check: the reference microprogram of NN bound to the native
// one through a table of its own, one MSCAL in check mode (native program 7 off, TOP as given).
// Output, one item a line: ran, pairs, mac, each changed quadword, each triangle and its vertices,
// every register; with --check last "check ok" or the error text (exit 1).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "common/file_bytes.hpp"
#include "game/gfx/vif1_vu1.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/machine/ee_float.hpp"
#include "tests/support/vu1_check_harness.hpp"
#include "tests/support/vu1_reference_programs.hpp"

namespace {

// The native program under check, and whether it ran (it may decline the start address).
mr::Vu1ProgramFn g_native = nullptr;
bool g_ran = false;
bool recorded(mr::Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<mr::GsTriangle>& out) {
    g_ran = g_native(vu, start, further, out);
    return g_ran;
}

int usage() {
    std::fprintf(stderr, "usage: mr_vu1_probe NN FILE [--start S] [--check]\n");
    return 2;
}

bool reference_of(int program, mr::test::VuAssembler& a) {
    switch (program) {
        case 0:
        case 1:
            a = mr::test::program00_reference();
            return true;
        case 3:
            a = mr::test::program03_reference();
            return true;
        case 10:
            a = mr::test::program10_reference();
            return true;
        case 11:
            a = mr::test::program11_reference();
            return true;
        case 12:
            a = mr::test::program12_reference();
            return true;
        case 4:
            a = mr::test::program04_reference();
            return true;
        case 5:
            a = mr::test::program05_reference();
            return true;
        case 6:
            a = mr::test::program06_reference();
            return true;
        case 7:
            a = mr::test::program07_reference();
            return true;
        case 8:
            a = mr::test::program08_reference();
            return true;
        case 9:
            a = mr::test::program09_reference();
            return true;
        case 13:
            a = mr::test::program13_reference();
            return true;
        case 15:
            a = mr::test::program15_reference();
            return true;
        case 2:
            a = mr::test::program02_reference();
            return true;
        case 14:
            a = mr::test::program14_reference();
            return true;
        default:
            return false;
    }
}

void print_state(const mr::Vif1Vu1& before, const mr::Vif1Vu1& vu, const std::vector<mr::GsTriangle>& out) {
    std::printf("pairs %u\n", vu.stats.micro_instructions - before.stats.micro_instructions);
    std::printf("mac %04x\n", vu.mac_flags);
    for (std::size_t k = 0; k < mr::Vif1Vu1::kDataQwords; ++k) {
        const auto& q = vu.data[k];
        if (q != before.data[k])
            std::printf("qw %zu %08x %08x %08x %08x\n", k, q.w[0], q.w[1], q.w[2], q.w[3]);
    }
    for (std::size_t t = 0; t < out.size(); ++t) {
        std::printf("tri %zu %u\n", t, out[t].prim);
        for (const mr::GsVertex& v : out[t].v)
            std::printf("%u %u %u %u %u %u %u %u\n", v.x, v.y, v.z, v.f, v.r, v.g, v.b, v.a);
    }
    for (std::size_t r = 0; r < 32; ++r) {
        const auto& q = vu.vf[r];
        std::printf("vf %02zu %08x %08x %08x %08x\n", r, q.w[0], q.w[1], q.w[2], q.w[3]);
    }
    for (std::size_t r = 0; r < 16; ++r) std::printf("vi %02zu %04x\n", r, vu.vi[r]);
    std::printf("acc %08x %08x %08x %08x\n", vu.acc.w[0], vu.acc.w[1], vu.acc.w[2], vu.acc.w[3]);
    std::printf("q %08x\n", mr::eefp::bits(vu.q));
    std::printf("i %08x\n", mr::eefp::bits(vu.i));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    char* end = nullptr;
    const long program = std::strtol(argv[1], &end, 10);
    if (*end || program < 0 || program > 15) return usage();
    std::uint32_t start = 0;
    bool check = false;
    for (int k = 3; k < argc; ++k) {
        if (std::strcmp(argv[k], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[k], "--start") == 0 && k + 1 < argc) {
            start = static_cast<std::uint32_t>(std::strtoul(argv[++k], &end, 0));
            if (*end) return usage();
        } else {
            return usage();
        }
    }
    constexpr std::size_t kMemory = mr::Vif1Vu1::kDataQwords * 16;
    std::vector<std::uint8_t> bytes;
    if (mr::read_whole_file(argv[2], bytes, kMemory + 4) != mr::FileRead::ok) {
        std::fprintf(stderr, "mr_vu1_probe: cannot read %s\n", argv[2]);
        return 2;
    }
    if (bytes.size() != kMemory + 4) {
        std::fprintf(stderr, "mr_vu1_probe: %s: expected %zu bytes\n", argv[2], kMemory + 4);
        return 2;
    }

    mr::Vif1Vu1 vu;
    vu.reset();
    std::memcpy(vu.data.data(), bytes.data(), kMemory);
    std::uint32_t top = 0;
    for (int b = 3; b >= 0; --b) top = top << 8 | bytes[kMemory + static_cast<std::size_t>(b)];
    for (std::size_t k = 1; k <= 12; ++k) vu.vf[k] = vu.data[k - 1];
    vu.vf[19] = vu.data[14];
    vu.top = top;

    std::vector<mr::GsTriangle> out;
    if (!check) {
        const mr::Vif1Vu1 before = vu;
        bool ran;
        {
            mr::EeFpuScope ee;
            ran = mr::translated_vu1_programs()[static_cast<std::size_t>(program)].translation(vu, start, 0,
                                                                                               out);
        }
        std::printf("ran %d\n", ran ? 1 : 0);
        print_state(before, vu, out);
        return 0;
    }

    mr::test::VuAssembler reference;
    if (!reference_of(static_cast<int>(program), reference)) {
        std::fprintf(stderr, "mr_vu1_probe: no reference program %02ld\n", program);
        return 2;
    }
    g_native = mr::translated_vu1_programs()[static_cast<std::size_t>(program)].translation;
    mr::test::bind_translation(vu, reference, recorded, static_cast<std::size_t>(program));
    vu.current_program = static_cast<std::int32_t>(program);
    vu.program_loaded = true;
    vu.tops = top;
    const mr::Vif1Vu1 before = vu;
    std::string failure;
    try {
        mr::EeFpuScope ee;
        mr::Vif1Vu1::mscal(vu, static_cast<std::int32_t>(start & 0xFFFF), 0, out);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::printf("ran %d\n", g_ran ? 1 : 0);
    print_state(before, vu, out);
    std::printf("%s\n", failure.empty() ? "check ok" : failure.c_str());
    return failure.empty() ? 0 : 1;
}
