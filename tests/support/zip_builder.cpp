/*
 * Produces DEFLATE streams and ZIP archives in memory, with hooks for archives whose headers
 * disagree with their contents. The compressed paths turn the data into LZ77 tokens, cut these
 * into blocks, derive canonical Huffman codes from code lengths and send everything through one
 * BitWriter, whose partial byte carries over from block to block. build_zip compresses method 8
 * members with deflate_dynamic, then writes the local records, the central directory and the end
 * record. Overrides change only the header fields, while the bytes stay where the real sizes put
 * them.
 */
#include "tests/support/zip_builder.hpp"

#include "tests/support/le_bytes.hpp"

#include <algorithm>
#include <array>
#include <queue>

namespace mr::test {

// Bits go in lowest first and fill each byte from bit 0, the DEFLATE order for plain numbers. A
// count of 0 writes nothing, which the length and distance symbols without extra bits rely on.
void BitWriter::put(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        buffer_ |= ((value >> i) & 1u) << count_;
        if (++count_ == 8) {
            bytes_.push_back(static_cast<std::uint8_t>(buffer_));
            buffer_ = 0;
            count_ = 0;
        }
    }
}

// Huffman codes go in highest bit first, unlike plain numbers, so they are fed to put one bit at a
// time.
void BitWriter::put_code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put((code >> i) & 1u, 1);
}

void BitWriter::align_to_byte() {
    if (count_ > 0) put(0, 8 - count_);
}

// Bypasses the bit buffer, so the writer must be on a byte boundary; otherwise the byte would land
// ahead of the pending bits.
void BitWriter::put_byte(std::uint8_t b) { bytes_.push_back(b); }

// Moves the bytes out, so call it once, at the end.
Bytes BitWriter::finish() {
    align_to_byte();
    return std::move(bytes_);
}

namespace {

// Entry i belongs to symbol 257 + i. Length 20 takes entry 12 (base 19), hence symbol 269 with 1
// in its two extra bits.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Entry i is distance symbol i: distance 100 takes entry 13 (base 97) with 3 in five extra bits.
constexpr std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header stores the code-length code's lengths; zeros at its end can
// be dropped.
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

struct Token {
    std::uint16_t length;  // 0 for a literal
    std::uint16_t value;   // the literal, or the distance
};

// Searches from the top, so 258 gets its own entry 28 without extra bits rather than entry 27. The
// length must be at least 3, or the index runs below 0.
int length_symbol(int length) {
    int i = 28;
    while (kLengthBase[i] > length) --i;
    return i;
}

int distance_symbol(int distance) {
    int i = 29;
    while (kDistBase[i] > distance) --i;
    return i;
}

// Greedy LZ77 with hash chains over a 32 KiB window.
std::vector<Token> lz77(std::string_view data) {
    std::vector<Token> tokens;
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
    const std::size_t n = data.size();
    constexpr std::size_t kWindow = 32768;
    // The chains of one thread, filled anew for each call: two fresh 256 KiB tables per member
    // would be mapped and faulted in again every time (the hostile-input tests build thousands).
    thread_local std::vector<std::int64_t> head, prev;
    // head holds the newest position for each hash and prev, indexed by position modulo the
    // window, the one before it; -1 ends a chain. Both must be reset, or positions from the
    // previous call's input would be followed.
    head.assign(1 << 15, -1);
    prev.assign(kWindow, -1);
    auto hash = [&](std::size_t i) { return ((p[i] << 10) ^ (p[i + 1] << 5) ^ p[i + 2]) & 0x7FFF; };
    auto insert = [&](std::size_t i) {
        // A hash needs three bytes, so the last two positions are not entered.
        if (i + 2 >= n) return;
        const auto h = hash(i);
        prev[i % kWindow] = head[h];
        head[h] = static_cast<std::int64_t>(i);
    };
    std::size_t i = 0;
    while (i < n) {
        std::size_t best_len = 0, best_dist = 0;
        if (i + 2 < n) {
            std::int64_t cand = head[hash(i)];
            // At most 32 candidates are tried, which bounds the time on repetitive input. Hashes
            // can collide, so the bytes are compared below.
            for (int depth = 0; depth < 32 && cand >= 0 && i - static_cast<std::size_t>(cand) <= kWindow;
                 ++depth) {
                const auto c = static_cast<std::size_t>(cand);
                std::size_t len = 0;
                // The match may run past i into its own output: "aaaa" becomes a literal and a
                // match of length 3 at distance 1.
                const std::size_t max = std::min<std::size_t>(258, n - i);
                while (len < max && p[c + len] == p[i + len]) ++len;
                // Only a strictly longer match replaces the best one, so among equals the nearest
                // wins.
                if (len > best_len) {
                    best_len = len;
                    best_dist = i - c;
                    if (len == max) break;
                }
                const std::int64_t next = prev[c % kWindow];
                // Chains run backwards. A later position may have reused the slot in prev, and the
                // link then no longer leads back, so the walk ends.
                if (next >= cand) break;
                cand = next;
            }
        }
        if (best_len >= 3) {
            tokens.push_back({static_cast<std::uint16_t>(best_len), static_cast<std::uint16_t>(best_dist)});
            // Positions inside the match are entered too, so later matches can start there.
            for (std::size_t k = 0; k < best_len; ++k) insert(i + k);
            i += best_len;
        } else {
            tokens.push_back({0, p[i]});
            insert(i);
            ++i;
        }
    }
    return tokens;
}

struct Codes {
    std::vector<std::uint8_t> lit_len, dist_len;
    std::vector<std::uint32_t> lit, dist;
};

// Writes length code, its extra bits, distance code, its extra bits, in the order a decoder reads
// them, and closes with symbol 256. The code tables must cover every symbol used in the range and
// 256 itself.
void write_tokens(BitWriter& w, const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                  const Codes& c) {
    for (std::size_t t = begin; t < end; ++t) {
        const Token& tok = tokens[t];
        if (tok.length == 0) {
            w.put_code(c.lit[tok.value], c.lit_len[tok.value]);
            continue;
        }
        const int ls = length_symbol(tok.length);
        w.put_code(c.lit[257 + ls], c.lit_len[257 + ls]);
        w.put(tok.length - kLengthBase[ls], kLengthExtra[ls]);
        const int ds = distance_symbol(tok.value);
        w.put_code(c.dist[ds], c.dist_len[ds]);
        w.put(tok.value - kDistBase[ds], kDistExtra[ds]);
    }
    w.put_code(c.lit[256], c.lit_len[256]);
}

// Token ranges whose decoded size is about `block_size` each; at least one (possibly empty) range.
std::vector<std::pair<std::size_t, std::size_t>> split_tokens(const std::vector<Token>& tokens,
                                                              std::size_t block_size) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t start = 0, bytes = 0;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        bytes += tokens[t].length == 0 ? 1 : tokens[t].length;
        // Tokens are not split, so a block can exceed block_size by up to 257 bytes. With size 4,
        // a literal, a match of 5 and a literal give the ranges [0,2) and [2,3). Size 0 puts each
        // token in its own block.
        if (bytes >= block_size) {
            ranges.emplace_back(start, t + 1);
            start = t + 1;
            bytes = 0;
        }
    }
    // Empty input still gets a range, because the stream needs a final block.
    if (start < tokens.size() || ranges.empty()) ranges.emplace_back(start, tokens.size());
    return ranges;
}

}  // namespace

// Codes of one length are consecutive in symbol order, and each length starts after the shorter
// codes, shifted left. Lengths {2, 1, 3, 3} give the codes 10, 0, 110, 111. Lengths must be below
// 16; 0 marks an unused symbol, which gets code 0 and takes up no code space.
std::vector<std::uint32_t> canonical_codes(const std::vector<std::uint8_t>& lengths) {
    std::array<std::uint32_t, 16> count{}, next{};
    for (const auto l : lengths) ++count[l];
    count[0] = 0;
    std::uint32_t code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    }
    return codes;
}

std::vector<std::uint8_t> huffman_lengths(const std::vector<std::uint32_t>& freqs_in, int max_bits) {
    std::vector<std::uint32_t> freqs = freqs_in;
    const std::size_t n = freqs.size();
    std::size_t used = 0;
    for (const auto f : freqs) used += f != 0;
    // A lone symbol would be the tree's root with length 0, so unused symbols are added, lowest
    // first, until there are two.
    for (std::size_t s = 0; used < 2 && s < n; ++s) {
        if (freqs[s] == 0) {
            freqs[s] = 1;
            ++used;
        }
    }
    std::vector<std::uint8_t> lengths(n, 0);
    for (;;) {
        // Tree nodes: leaves 0..n-1, then inner nodes.
        std::vector<int> parent(2 * n, -1);
        using Item = std::pair<std::uint64_t, int>;
        // Smallest weight first; ties go to the lower node number, which keeps the result
        // reproducible.
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
        for (std::size_t s = 0; s < n; ++s) {
            if (freqs[s] != 0) queue.push({freqs[s], static_cast<int>(s)});
        }
        int next = static_cast<int>(n);
        while (queue.size() > 1) {
            const Item a = queue.top();
            queue.pop();
            const Item b = queue.top();
            queue.pop();
            parent[a.second] = next;
            parent[b.second] = next;
            queue.push({a.first + b.first, next++});
        }
        int longest = 0;
        for (std::size_t s = 0; s < n; ++s) {
            if (freqs[s] == 0) {
                lengths[s] = 0;
                continue;
            }
            int depth = 0;
            for (int node = static_cast<int>(s); parent[node] >= 0; node = parent[node]) ++depth;
            lengths[s] = static_cast<std::uint8_t>(depth);
            longest = std::max(longest, depth);
        }
        if (longest <= max_bits) return lengths;
        // Too deep: flatten the weights and rebuild. Rounding up keeps used symbols nonzero (5, 3,
        // 2, 1), and once all weights are 1 the tree is balanced, at most 9 deep for 286 symbols,
        // so the loop ends.
        for (auto& f : freqs) {
            if (f != 0) f = (f + 1) / 2;
        }
    }
}

Bytes deflate_stored(std::string_view data, std::size_t block_size) {
    BitWriter w;
    // A stored block's length field has 16 bits, hence the upper limit. A size of 0 would never
    // advance pos.
    block_size = std::min<std::size_t>(std::max<std::size_t>(block_size, 1), 65535);
    std::size_t pos = 0;
    // The body runs at least once, so empty data still yields a final block. 70000 bytes at the
    // largest size give blocks of 65535 and 4465.
    do {
        const std::size_t len = std::min(block_size, data.size() - pos);
        const bool last = pos + len == data.size();
        w.put(last ? 1 : 0, 1);
        w.put(0, 2);
        // The length fields and raw bytes start on a byte boundary; the two 16-bit fields keep it
        // for put_byte.
        w.align_to_byte();
        w.put(static_cast<std::uint32_t>(len), 16);
        // The complement of the length, which decoders check: 5 is followed by 0xFFFA.
        w.put(static_cast<std::uint32_t>(~len & 0xFFFF), 16);
        for (std::size_t i = 0; i < len; ++i) w.put_byte(static_cast<std::uint8_t>(data[pos + i]));
        pos += len;
    } while (pos < data.size());
    return w.finish();
}

Bytes deflate_fixed(std::string_view data, std::size_t block_size) {
    Codes c;
    // Symbols 286 and 287 are not emitted but must be counted: the 152 codes of eight bits start
    // at 48, so the nine-bit ones start at (48 + 152) * 2 = 400, as the format fixes.
    c.lit_len.resize(288);
    for (int s = 0; s < 288; ++s) c.lit_len[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    c.dist_len.assign(30, 5);
    c.lit = canonical_codes(c.lit_len);
    c.dist = canonical_codes(c.dist_len);
    const std::vector<Token> tokens = lz77(data);
    const auto ranges = split_tokens(tokens, block_size);
    BitWriter w;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        w.put(r + 1 == ranges.size() ? 1 : 0, 1);
        w.put(1, 2);
        write_tokens(w, tokens, ranges[r].first, ranges[r].second, c);
    }
    return w.finish();
}

Bytes deflate_dynamic(std::string_view data, std::size_t block_size) {
    const std::vector<Token> tokens = lz77(data);
    const auto ranges = split_tokens(tokens, block_size);
    BitWriter w;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        std::vector<std::uint32_t> lit_freq(286, 0), dist_freq(30, 0);
        for (std::size_t t = ranges[r].first; t < ranges[r].second; ++t) {
            if (tokens[t].length == 0) {
                ++lit_freq[tokens[t].value];
            } else {
                ++lit_freq[257 + length_symbol(tokens[t].length)];
                ++dist_freq[distance_symbol(tokens[t].value)];
            }
        }
        // No token carries the end symbol, yet write_tokens emits it in each block, so it needs a
        // code.
        lit_freq[256] = 1;
        Codes c;
        c.lit_len = huffman_lengths(lit_freq, 15);
        c.dist_len = huffman_lengths(dist_freq, 15);
        c.lit = canonical_codes(c.lit_len);
        c.dist = canonical_codes(c.dist_len);

        // Trailing unused symbols are trimmed, but the header cannot express fewer than 257
        // literal/length or 1 distance lengths.
        int hlit = 286, hdist = 30;
        while (hlit > 257 && c.lit_len[hlit - 1] == 0) --hlit;
        while (hdist > 1 && c.dist_len[hdist - 1] == 0) --hdist;
        // Both sets form one sequence, so a run may cross from the first into the second.
        std::vector<std::uint8_t> all(c.lit_len.begin(), c.lit_len.begin() + hlit);
        all.insert(all.end(), c.dist_len.begin(), c.dist_len.begin() + hdist);

        // Run-length code the lengths with 16 (repeat previous), 17 and 18 (zeros).
        struct Rle {
            std::uint8_t symbol, extra;
        };
        std::vector<Rle> rle;
        for (std::size_t i = 0; i < all.size();) {
            std::size_t run = 1;
            while (i + run < all.size() && all[i + run] == all[i]) ++run;
            if (all[i] == 0 && run >= 3) {
                // 150 zeros become symbol 18 for 138 (extra 127) and again for 12 (extra 1).
                const std::size_t take = std::min<std::size_t>(run, 138);
                if (take >= 11)
                    rle.push_back({18, static_cast<std::uint8_t>(take - 11)});
                else
                    rle.push_back({17, static_cast<std::uint8_t>(take - 3)});
                i += take;
            } else if (all[i] != 0 && run >= 4) {
                // Symbol 16 repeats what came before, so the length is written once first. A run
                // of 8 becomes one length, a repeat of 6 and one plain length.
                rle.push_back({all[i], 0});
                const std::size_t take = std::min<std::size_t>(run - 1, 6);
                rle.push_back({16, static_cast<std::uint8_t>(take - 3)});
                i += 1 + take;
            } else {
                rle.push_back({all[i], 0});
                ++i;
            }
        }
        std::vector<std::uint32_t> cl_freq(19, 0);
        for (const auto& e : rle) ++cl_freq[e.symbol];
        // These lengths are stored in three bits each, hence the limit of 7.
        const std::vector<std::uint8_t> cl_len = huffman_lengths(cl_freq, 7);
        const std::vector<std::uint32_t> cl_code = canonical_codes(cl_len);
        int hclen = 19;
        while (hclen > 4 && cl_len[kCodeLengthOrder[hclen - 1]] == 0) --hclen;

        w.put(r + 1 == ranges.size() ? 1 : 0, 1);
        w.put(2, 2);
        w.put(static_cast<std::uint32_t>(hlit - 257), 5);
        w.put(static_cast<std::uint32_t>(hdist - 1), 5);
        w.put(static_cast<std::uint32_t>(hclen - 4), 4);
        for (int i = 0; i < hclen; ++i) w.put(cl_len[kCodeLengthOrder[i]], 3);
        for (const auto& e : rle) {
            w.put_code(cl_code[e.symbol], cl_len[e.symbol]);
            if (e.symbol == 16) w.put(e.extra, 2);
            if (e.symbol == 17) w.put(e.extra, 3);
            if (e.symbol == 18) w.put(e.extra, 7);
        }
        write_tokens(w, tokens, ranges[r].first, ranges[r].second, c);
    }
    return w.finish();
}

// Bit-by-bit CRC-32 with the reflected polynomial, needing no table. The cast keeps bytes above
// 0x7F from sign-extending into the upper bits. Empty input gives 0.
std::uint32_t reference_crc32(std::string_view data) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : data) {
        c ^= static_cast<std::uint8_t>(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

Bytes build_zip(const std::vector<ZipMember>& members, const ZipOptions& options) {
    Bytes zip, central;
    for (const ZipMember& m : members) {
        std::string payload;
        if (m.payload) {
            // A given payload is used as it is; the method field still comes from the member.
            payload = *m.payload;
        } else if (m.method == 8) {
            const Bytes d = deflate_dynamic(m.data);
            payload.assign(d.begin(), d.end());
        } else {
            payload = m.data;
        }
        // The checksum and the uncompressed size describe m.data, even when the payload was
        // supplied separately.
        const std::uint32_t crc = m.crc32.value_or(reference_crc32(m.data));
        const std::uint32_t csize = m.compressed_size.value_or(static_cast<std::uint32_t>(payload.size()));
        const std::uint32_t usize = m.uncompressed_size.value_or(static_cast<std::uint32_t>(m.data.size()));
        // Taken before the local header is appended. With a one-letter name, no extra field and 5
        // payload bytes, the first record takes 30 + 1 + 5 bytes, so the second starts at 36.
        const std::uint32_t offset = m.local_header_offset.value_or(static_cast<std::uint32_t>(zip.size()));

        append_le32(zip, 0x04034b50);
        append_le16(zip, 20);
        append_le16(zip, m.flags);
        append_le16(zip, m.method);
        append_le32(zip, 0);  // time and date
        append_le32(zip, crc);
        append_le32(zip, csize);
        append_le32(zip, usize);
        append_le16(zip, static_cast<std::uint32_t>(m.name.size()));
        append_le16(zip, static_cast<std::uint32_t>(m.local_extra.size()));
        zip.insert(zip.end(), m.name.begin(), m.name.end());
        zip.insert(zip.end(), m.local_extra.begin(), m.local_extra.end());
        zip.insert(zip.end(), payload.begin(), payload.end());

        append_le32(central, 0x02014b50);
        append_le16(central, 20);
        append_le16(central, 20);
        append_le16(central, m.flags);
        append_le16(central, m.method);
        append_le32(central, 0);
        append_le32(central, crc);
        append_le32(central, csize);
        append_le32(central, usize);
        append_le16(central, static_cast<std::uint32_t>(m.name.size()));
        append_le16(central, static_cast<std::uint32_t>(m.central_extra.size()));
        append_le16(central, static_cast<std::uint32_t>(m.comment.size()));
        append_le16(central, 0);
        append_le16(central, 0);
        append_le32(central, 0);
        // An overridden offset changes only this directory entry, not where the local record lies.
        append_le32(central, offset);
        central.insert(central.end(), m.name.begin(), m.name.end());
        central.insert(central.end(), m.central_extra.begin(), m.central_extra.end());
        central.insert(central.end(), m.comment.begin(), m.comment.end());
    }
    // Must be read before the directory is appended, as it is the directory's start. With no
    // members it is 0 and the archive is just the end record.
    const auto cd_offset = static_cast<std::uint32_t>(zip.size());
    zip.insert(zip.end(), central.begin(), central.end());
    const auto count = static_cast<std::uint16_t>(members.size());
    append_le32(zip, 0x06054b50);
    append_le16(zip, 0);
    append_le16(zip, 0);
    append_le16(zip, options.disk_entries.value_or(count));
    append_le16(zip, options.total_entries.value_or(count));
    append_le32(zip, options.directory_size.value_or(static_cast<std::uint32_t>(central.size())));
    append_le32(zip, options.directory_offset.value_or(cd_offset));
    append_le16(zip, static_cast<std::uint32_t>(options.comment.size()));
    zip.insert(zip.end(), options.comment.begin(), options.comment.end());
    return zip;
}

}  // namespace mr::test
