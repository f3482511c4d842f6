// A stage epilogue's resource list (".tmd" from the disc).
//
// Input: the file.
//
// What must hold: at most ten names and model lines of each kind come out; no token is longer than
// 49 bytes or holds a space, tab, comma or line end; the same bytes with CR LF line ends in place
// of LF give the same list.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a list with a name or model line.
#include "game/mission/flow/resource_list.hpp"
#include "tests/fuzz/fuzz_check.hpp"

#include <string>
#include <vector>

namespace {

void check_token(const std::string& token) {
    FUZZ_CHECK(token.size() <= 49);
    FUZZ_CHECK(token.find_first_of(" \t,\r\n") == std::string::npos, token);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const mr::ResourceList list = mr::parse_resource_list(bytes);
    FUZZ_CHECK(list.dummy_textures.size() + list.textures.size() <= 10);
    FUZZ_CHECK(list.models.size() <= 10);
    for (const std::string& t : list.dummy_textures) check_token(t);
    for (const std::string& t : list.textures) check_token(t);
    for (const mr::ResourceList::ModelLine& m : list.models) {
        check_token(m.t1);
        check_token(m.t2);
        check_token(m.t3);
    }

    std::vector<std::uint8_t> crlf;
    for (const std::uint8_t c : bytes) {
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
    }
    const mr::ResourceList again = mr::parse_resource_list(crlf);
    FUZZ_CHECK(again.dummy_textures == list.dummy_textures);
    FUZZ_CHECK(again.textures == list.textures);
    FUZZ_CHECK(again.models == list.models);
    if (!list.dummy_textures.empty() || !list.textures.empty() || !list.models.empty()) mr::fuzz::reached();
    return 0;
}
