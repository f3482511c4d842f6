#!/usr/bin/env python3
"""Prints the upper-case table of update/name_case.cpp: the simple upper-case mapping of every
UTF-16 code unit (the Basic Multilingual Plane), as Windows compares file names without regard to
case, one unit at a time. Made from Python's Unicode database; runs of code units with the same
distance to their upper case, every unit or every other unit, become one row
{first, last, step, delta}."""
import unicodedata


def upper_of(c):
    ch = chr(c)
    u = ch.upper()
    if len(u) != 1:
        # The full mapping is longer (for example U+00DF); the title-case form is the simple
        # mapping where it is one character (the Greek letters with iota below).
        t = ch.title()
        u = t if len(t) == 1 else ch
    return ord(u)


def rows():
    mapped = []
    for c in range(0x10000):
        if 0xD800 <= c <= 0xDFFF:
            continue
        u = upper_of(c)
        if u != c and u < 0x10000:
            mapped.append((c, u - c))
    out, i = [], 0
    while i < len(mapped):
        first, delta = mapped[i]
        best_last, best_step, best_end = first, 1, i
        for step in (1, 2):
            j, last = i, first
            while j + 1 < len(mapped) and mapped[j + 1] == (last + step, delta):
                j, last = j + 1, last + step
            if last > best_last:
                best_last, best_step, best_end = last, step, j
        out.append((first, best_last, best_step, delta))
        i = best_end + 1
    return out


def main():
    print(f"// Unicode {unicodedata.unidata_version}: scripts/name_case_table.py")
    for first, last, step, delta in rows():
        print(f"    {{0x{first:04X}, 0x{last:04X}, {step}, {delta}}},")


if __name__ == "__main__":
    main()
