#include "tests/support/unit_world_builder.hpp"

#include "tests/support/le_bytes.hpp"
#include "tests/support/stage_fixture.hpp"

namespace mr::test {

namespace {

void put_name(std::vector<std::uint8_t>& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

void align(std::vector<std::uint8_t>& out, std::size_t n) {
    while (out.size() % n != 0) out.push_back(0);
}

}  // namespace

std::vector<std::uint8_t> type_data_file(const TypeFileSpec& spec) {
    std::vector<std::uint8_t> f(16, 0);
    put_le32(f, 0, 16);
    for (const std::string& name : spec.names) put_name(f, name);
    if (spec.bundle_form) {
        f.push_back(static_cast<std::uint8_t>(spec.model_member));
        f.push_back(static_cast<std::uint8_t>(spec.sub_model_member));
    }
    for (int k = 0; k < 3; ++k) {
        align(f, 16);
        put_le32(f, 4 + 4 * static_cast<std::size_t>(k), static_cast<std::uint32_t>(f.size()));
        f.insert(f.end(), spec.blocks[static_cast<std::size_t>(k)].begin(), spec.blocks[static_cast<std::size_t>(k)].end());
    }
    return f;
}

std::uint32_t type_block_offset(const TypeFileSpec& spec, int k) {
    const std::vector<std::uint8_t> f = type_data_file(spec);
    return static_cast<std::uint32_t>(f[4 + 4 * k] | f[5 + 4 * k] << 8 | f[6 + 4 * k] << 16 | f[7 + 4 * k] << 24);
}

std::vector<std::uint8_t> loadout_catalogue_file(const std::array<std::vector<LoadoutSource>, 10>& sections) {
    std::vector<std::uint8_t> f(40, 0);
    for (std::size_t s = 0; s < sections.size(); ++s) {
        put_le32(f, 4 * s, static_cast<std::uint32_t>(f.size()));
        f.push_back(static_cast<std::uint8_t>(sections[s].size()));
        for (const LoadoutSource& row : sections[s]) {
            put_name(f, row.bank);
            put_name(f, row.display);
            f.push_back(static_cast<std::uint8_t>(row.record));
        }
    }
    return f;
}

std::vector<std::uint8_t> loadout_record_file(const std::vector<LoadoutRecord>& records) {
    std::vector<std::vector<std::uint8_t>> members;
    for (const LoadoutRecord& r : records) {
        std::vector<std::uint8_t> m(16, 0);
        put_le32(m, 0, 16);
        for (const std::string& name : r.names) put_name(m, name);
        align(m, 4);
        put_le32(m, 8, static_cast<std::uint32_t>(m.size()));
        const std::size_t p = m.size();
        m.resize(p + 76, 0);
        put_le32(m, p + 16, static_cast<std::uint32_t>(r.p16));
        put_le32(m, p + 20, static_cast<std::uint32_t>(r.p20));
        put_le32(m, p + 72, static_cast<std::uint32_t>(r.p72));
        members.push_back(m);
    }
    return build_member_file(members);
}

std::vector<std::uint8_t> stage_name_list(const std::vector<std::string>& names) {
    std::vector<std::uint8_t> out(2, 0);
    put_le16(out, 0, static_cast<std::uint16_t>(names.size()));
    for (const std::string& name : names) put_name(out, name);
    return out;
}

std::vector<std::uint8_t> stage_indexed_list(const std::vector<std::pair<std::string, std::int8_t>>& names) {
    std::vector<std::uint8_t> out(2, 0);
    put_le16(out, 0, static_cast<std::uint16_t>(names.size()));
    for (const auto& [name, index] : names) {
        put_name(out, name);
        out.push_back(static_cast<std::uint8_t>(index));
    }
    return out;
}

}  // namespace mr::test
