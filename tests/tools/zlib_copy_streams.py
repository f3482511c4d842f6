#!/usr/bin/env python3
"""Writes tests/unit/update_formats/zlib_copy_streams.hpp: raw deflate streams made by zlib itself
(Python's zlib module, level 9) for the inflater's table of overlapping copies.

    python3 tests/tools/zlib_copy_streams.py > tests/unit/update_formats/zlib_copy_streams.hpp

Each case is the data prefix + unit x repeat + suffix. The release archives are made by zlib, not by
the tests' own encoder, so these streams hold the matches zlib really emits: a short unit repeated
is one copy from `len(unit)` bytes back, overlapping the bytes it produces whenever it is longer
than the distance. The script decodes every stream's symbols and stops when a case does not hold
the copy it is meant to show (a match at that distance, and of that length when one is named) or
the block kind it names, so the table keeps testing what its names say if zlib's choices change.
"""

import sys
import zlib



def letters(n):
    """n letters of a 16-letter alphabet from a fixed generator: skewed enough that zlib codes them
    in a dynamic block, with few matches of their own."""
    x, out = 1, bytearray()
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(b"etaoinshrdlucmfw"[(x >> 16) & 15])
    return bytes(out)


# name, block kind (1 fixed, 2 dynamic), prefix, unit, repeat, suffix, the match the stream must
# hold (distance, length).
CASES = [
    ("distance 1, length 3", 1, b"xy", b"a", 4, b"z", (1, 3)),
    ("distance 1, length 10", 1, b"xy", b"a", 11, b"z", (1, 10)),
    ("distance 1, length 258", 1, b"xy", b"a", 259, b"z", (1, 258)),
    ("distance 1, runs past 258", 1, b"", b"a", 700, b"", (1, 258)),
    ("distance 2, length 3", 1, b"xy", b"ab", 2, b"az", (2, 3)),
    ("distance 2, length 4", 1, b"xy", b"ab", 3, b"z", (2, 4)),
    ("distance 2, length 9", 1, b"xy", b"ab", 5, b"az", (2, 9)),
    ("distance 2, length 258", 1, b"xy", b"ab", 130, b"z", (2, 258)),
    ("distance 2, runs past 258", 1, b"", b"ab", 400, b"", (2, 258)),
    ("distance 3, length 3", 1, b"xy", b"abc", 2, b"z", (3, 3)),
    ("distance 3, length 5", 1, b"xy", b"abc", 2, b"abz", (3, 5)),
    ("distance 3, length 101", 1, b"xy", b"abc", 34, b"abz", (3, 101)),
    ("distance 4, length 3 (apart)", 1, b"xy", b"abcd", 1, b"abcz", (4, 3)),
    ("distance 4, length 11", 1, b"xy", b"abcd", 3, b"abcz", (4, 11)),
    ("distance 7, length 3 (apart)", 1, b"xy", b"abcdefg", 1, b"abcz", (7, 3)),
    ("distance 7, length 30", 1, b"xy", b"abcdefg", 5, b"abz", (7, 30)),
    ("distance 8, length 3 (apart)", 1, b"xy", b"abcdefgh", 1, b"abcz", (8, 3)),
    ("distance 8, length 40", 1, b"xy", b"abcdefgh", 6, b"z", (8, 40)),
    ("distance 9, length 3 (apart)", 1, b"xy", b"abcdefghi", 1, b"abcz", (9, 3)),
    ("distance 9, length 50", 1, b"xy", b"abcdefghi", 6, b"abcdez", (9, 50)),
    ("distance 2 at the very end", 1, b"xyz", b"ab", 20, b"", (2, 38)),
    ("distance 9 at the very end", 1, b"xyz", b"abcdefghi", 4, b"", (9, 27)),
    ("dynamic block: distance 2, then 1, after 1,500 letters", 2, letters(1500), b"ab", 200,
     b"Q" + b"a" * 300 + b"!", (2, 258)),
]

LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115,
               131, 163, 195, 227, 258]
LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0]
DIST_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537,
             2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577]
DIST_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12,
              13, 13]
ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]


class Bits:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def get(self, n):
        v = 0
        for i in range(n):
            v |= ((self.data[self.pos >> 3] >> (self.pos & 7)) & 1) << i
            self.pos += 1
        return v


def decoder(lengths):
    """Code (as read bit by bit, first bit highest) and length to symbol."""
    table, code = {}, 0
    for length in range(1, 16):
        for sym, l in enumerate(lengths):
            if l == length:
                table[(code, length)] = sym
                code += 1
        code <<= 1
    return table


def decode(bits, table):
    code = 0
    for length in range(1, 16):
        code = code << 1 | bits.get(1)
        if (code, length) in table:
            return table[(code, length)]
    raise ValueError("no code")


def matches(stream):
    """The (distance, length) of every copy in the stream, and the kind of each block."""
    bits, found, kinds = Bits(stream), [], []
    while True:
        final, kind = bits.get(1), bits.get(2)
        kinds.append(kind)
        if kind == 0:
            bits.pos = (bits.pos + 7) & ~7
            n = bits.get(16)
            bits.get(16)
            bits.pos += 8 * n
        else:
            if kind == 1:
                lit = decoder([8] * 144 + [9] * 112 + [7] * 24 + [8] * 8)
                dist = decoder([5] * 30)
            else:
                hlit, hdist, hclen = bits.get(5) + 257, bits.get(5) + 1, bits.get(4) + 4
                cl = [0] * 19
                for i in range(hclen):
                    cl[ORDER[i]] = bits.get(3)
                clt, lengths = decoder(cl), []
                while len(lengths) < hlit + hdist:
                    s = decode(bits, clt)
                    if s < 16:
                        lengths.append(s)
                    elif s == 16:
                        lengths += [lengths[-1]] * (3 + bits.get(2))
                    elif s == 17:
                        lengths += [0] * (3 + bits.get(3))
                    else:
                        lengths += [0] * (11 + bits.get(7))
                lit, dist = decoder(lengths[:hlit]), decoder(lengths[hlit:])
            while True:
                s = decode(bits, lit)
                if s == 256:
                    break
                if s > 256:
                    length = LENGTH_BASE[s - 257] + bits.get(LENGTH_EXTRA[s - 257])
                    d = decode(bits, dist)
                    found.append((DIST_BASE[d] + bits.get(DIST_EXTRA[d]), length))
        if final:
            return found, kinds


def c_bytes(data, indent):
    rows = [", ".join(f"0x{b:02X}" for b in data[i:i + 16]) for i in range(0, len(data), 16)]
    return (",\n" + indent).join(rows)


def c_text(data, indent):
    """Printable ASCII as string literals of at most 96 characters each."""
    text = data.decode("ascii")
    if not text.isprintable() or '"' in text or "\\" in text:
        sys.exit("the data must be printable ASCII without quotes or backslashes")
    return ("\n" + indent).join(f'"{text[i:i + 96]}"' for i in range(0, max(len(text), 1), 96))


def main():
    out = sys.stdout
    out.write("// Written by tests/tools/zlib_copy_streams.py from Python's zlib " + zlib.ZLIB_RUNTIME_VERSION +
              " (raw deflate, level 9):\n")
    out.write("//     python3 tests/tools/zlib_copy_streams.py > tests/unit/update_formats/zlib_copy_streams.hpp\n")
    out.write("// `copies` lists each stream's matches from fewer than 10 bytes back as (distance, length), as the\n// script decoded them.\n")
    out.write("#pragma once\n\n#include <cstdint>\n#include <string>\n#include <vector>\n\nnamespace mr::test {\n\n")
    out.write("struct ZlibCopyStream {\n    const char* what;\n    const char* copies;\n"
              "    std::string data;\n    std::vector<std::uint8_t> stream;\n};\n\n")
    out.write("inline const std::vector<ZlibCopyStream>& zlib_copy_streams() {\n")
    out.write("    static const std::vector<ZlibCopyStream> streams = {\n")
    indent = " " * 12
    for name, want_kind, prefix, unit, repeat, suffix, (want_d, want_len) in CASES:
        data = prefix + unit * repeat + suffix
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        stream = c.compress(data) + c.flush()
        if zlib.decompress(stream, -15) != data:
            sys.exit(f"{name}: zlib does not give the data back")
        found, kinds = matches(stream)
        if kinds != [want_kind]:
            sys.exit(f"{name}: the stream's blocks are of kinds {kinds}, not one of kind {want_kind}")
        if (want_d, want_len) not in found:
            sys.exit(f"{name}: the stream's copies are {found}, not one of distance {want_d} length {want_len}")
        short = [(d, n) for d, n in found if d < 10]
        copies = " ".join(f"({d}, {n})" for d, n in short)
        if len(short) < len(found):
            copies += f" and {len(found) - len(short)} from further back"
        out.write(f'        {{"{name}",\n         "{copies}",\n         {c_text(data, indent)},\n'
                  f'         {{{c_bytes(stream, indent)}}}}},\n')
    out.write("    };\n    return streams;\n}\n\n}  // namespace mr::test\n")


if __name__ == "__main__":
    main()
