/*
 * Serialises texture bank records into one little-endian byte chain. Each record is a 16-byte
 * header followed by its optional CLUT and image transfers, and the header's offsets count from
 * the record's own start. A first pass lays the records out and a second fills in the links, which
 * need the next record's position. Tests can override the size and link fields to build malformed
 * banks.
 */
#include "tests/support/texture_bank_builder.hpp"

#include "tests/support/le_bytes.hpp"

namespace mr::test {

namespace {

// Appends a transfer and returns its header's offset from the record's start.
std::uint32_t append_transfer(std::vector<std::uint8_t>& out, std::size_t record_start,
                              const TibTransfer& t) {
    // Kept as an index, since growing the vector may move its storage.
    const std::size_t at = out.size();
    out.resize(at + 16);
    put_le16(out, at + 0, t.format);
    put_le16(out, at + 2, t.dbp);
    put_le16(out, at + 4, t.dsax);
    put_le16(out, at + 6, t.dsay);
    put_le16(out, at + 8, t.rrw);
    put_le16(out, at + 10, t.rrh);
    put_le32(out, at + 12, t.size_field.value_or(static_cast<std::uint32_t>(t.data.size())));
    out.insert(out.end(), t.data.begin(), t.data.end());
    return static_cast<std::uint32_t>(at - record_start);
}

}  // namespace

TibTransfer tib_transfer(std::uint16_t format, std::uint16_t dbp, std::uint16_t width, std::uint16_t height,
                         std::size_t bytes, std::uint8_t first) {
    TibTransfer t;
    t.format = format;
    t.dbp = dbp;
    t.rrw = width;
    t.rrh = height;
    // The bytes step by 7 and wrap at 256; as 7 is odd, no value repeats within 256 bytes. From 1
    // they run 1, 8, 15.
    for (std::size_t i = 0; i < bytes; ++i) t.data.push_back(static_cast<std::uint8_t>(first + i * 7));
    return t;
}

std::vector<std::uint8_t> build_texture_bank(const std::vector<TibRecord>& records,
                                             std::vector<std::uint32_t>* record_offsets) {
    std::vector<std::uint8_t> out;
    std::vector<std::size_t> starts;
    for (const TibRecord& record : records) {
        const std::size_t start = out.size();
        starts.push_back(start);
        // Offsets are appended; the caller's vector is not cleared first.
        if (record_offsets) record_offsets->push_back(static_cast<std::uint32_t>(start));
        out.resize(start + 16);
        put_le16(out, start + 0, record.psm);
        put_le16(out, start + 2, record.magic);
        // An absent transfer leaves its offset 0 from the resize. With a 64-byte CLUT, the CLUT's
        // header is at 16 and the image's at 16 + 16 + 64 = 96.
        if (record.clut) put_le32(out, start + 4, append_transfer(out, start, *record.clut));
        if (record.image) put_le32(out, start + 8, append_transfer(out, start, *record.image));
        // Pads with zeros so the next record starts on a 16-byte boundary: 100 becomes 112, while
        // 96 stays.
        out.resize((out.size() + 15) & ~std::size_t(15));
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::uint32_t layout_next =
            i + 1 < records.size() ? static_cast<std::uint32_t>(starts[i + 1] - starts[i]) : 0;
        // The link is the distance to the next record, 0 for the last, unless next_field replaces
        // it.
        put_le32(out, starts[i] + 12, records[i].next_field.value_or(layout_next));
    }
    return out;
}

std::vector<std::uint8_t> pack_nibbles(const std::vector<std::uint8_t>& indices) {
    std::vector<std::uint8_t> out((indices.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < indices.size(); ++i)
        out[i / 2] = static_cast<std::uint8_t>(out[i / 2] | (indices[i] & 0xF) << ((i & 1) * 4));
    return out;
}

}  // namespace mr::test
