// The raw deflate decoder of release archive members.
//
// Input: u16 output limit, u8 count of bytes already in the output vector, then the stream.
//
// What must hold: the output never grows past its limit and keeps the bytes it held; the decoder
// never reads past the stream (the input is a buffer of exactly its size); a stream decoded within
// a limit decodes to the same bytes with the limit set to exactly their count and fails with one
// byte less; a stream that fails within a limit gives, with room for the largest output a stream
// of its length can make, output that starts with what it gave before.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a stream decoded within its limit.
#include <algorithm>

#include "tests/fuzz/fuzz_check.hpp"
#include "update/inflate.hpp"

namespace {

struct Run {
    bool ok;
    std::vector<std::uint8_t> out;
    std::uint64_t input_pos;
};

Run inflate_with(const std::vector<std::uint8_t>& prefix, const std::vector<std::uint8_t>& stream,
                 std::uint64_t limit) {
    Run run{false, prefix, 0};
    mr::update::InflateState state;
    mr::update::inflate_init(state, stream.data(), stream.size(), run.out, limit);
    run.ok = mr::update::inflate_stream(state);
    run.input_pos = state.input_pos;
    FUZZ_CHECK(run.out.size() <= std::max<std::uint64_t>(limit, prefix.size()), "output past its limit");
    FUZZ_CHECK(std::equal(prefix.begin(), prefix.end(), run.out.begin()), "bytes before the output changed");
    FUZZ_CHECK(state.input_pos <= stream.size(), "read past the input");
    return run;
}

bool starts_with(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return a.size() >= b.size() && std::equal(b.begin(), b.end(), a.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const std::uint64_t limit_field = in.u16();
    const std::vector<std::uint8_t> prefix(in.u8() % 8, 0xA5);
    std::vector<std::uint8_t> stream = in.rest();
    stream.shrink_to_fit();
    const std::uint64_t limit = prefix.size() + limit_field;

    const Run first = inflate_with(prefix, stream, limit);
    if (first.ok) {
        mr::fuzz::reached();
        const Run exact = inflate_with(prefix, stream, first.out.size());
        FUZZ_CHECK(exact.ok && exact.out == first.out, "the exact limit gave another result");
        if (first.out.size() > prefix.size()) {
            const Run short_run = inflate_with(prefix, stream, first.out.size() - 1);
            FUZZ_CHECK(!short_run.ok, "a limit one byte short was not refused");
            FUZZ_CHECK(starts_with(first.out, short_run.out));
        }
    } else {
        // 258 bytes for every two bits is the most a deflate stream can make.
        const std::uint64_t most = prefix.size() + stream.size() * 1032 + 1024;
        const Run roomy = inflate_with(prefix, stream, most);
        FUZZ_CHECK(starts_with(roomy.out, first.out), "more room changed the bytes decoded");
    }
    return 0;
}
