/*
 * Converts between UTF-8 and UTF-16 held in wide strings, and builds the path conversions on top
 * of that. Each direction walks its input once, assembles a code point and passes it to the append
 * function for the other encoding; ASCII bytes and replacements for bad UTF-8 are pushed directly.
 * Malformed input does not stop a conversion: U+FFFD takes its place and decoding goes on behind
 * it.
 */
#include "common/text.hpp"

#include <cstdint>

namespace mr {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points from 0x10000 up become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
// bits give 0xD83D and whose low ten bits give 0xDE00.
void append_utf16(std::wstring& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(cp));
    }
}

}  // namespace

std::wstring utf8_to_utf16(std::string_view bytes) {
    std::wstring out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        // Sequence length and the allowed range of the second byte (rejects overlong forms,
        // surrogates and code points above U+10FFFF).
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b == 0xE0) {
            len = 3;
            cp = 0;
            // A second byte below 0xA0 would encode a value under U+0800, which fits in two bytes.
            lo = 0xA0;
        } else if (b >= 0xE1 && b <= 0xEC) {
            len = 3;
            cp = b & 0x0F;
        } else if (b == 0xED) {
            len = 3;
            cp = 0x0D;
            // A second byte above 0x9F would give a surrogate, U+D800 to U+DFFF.
            hi = 0x9F;
        } else if (b >= 0xEE && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b == 0xF0) {
            len = 4;
            cp = 0;
            lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            len = 4;
            cp = b & 0x07;
        } else if (b == 0xF4) {
            len = 4;
            cp = 4;
            hi = 0x8F;
        } else {
            // Continuation bytes, 0xC0, 0xC1 and 0xF5 upwards cannot start a sequence.
            out.push_back(static_cast<wchar_t>(kReplacement));
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 1; k < len; ++k, ++j) {
            const unsigned char c = j < n ? p[j] : 0;
            const unsigned char min = k == 1 ? lo : 0x80;
            const unsigned char max = k == 1 ? hi : 0xBF;
            if (j >= n || c < min || c > max) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            // The maximal valid prefix is replaced by one U+FFFD; the offending byte starts anew.
            out.push_back(static_cast<wchar_t>(kReplacement));
            // j is at least i + 1, so the loop moves on. In E2 82 41 it stops at 41, which is then
            // decoded as a plain A.
            i = j;
            continue;
        }
        append_utf16(out, cp);
        i = j;
    }
    return out;
}

std::string utf16_to_utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The mask keeps one 16-bit unit where wchar_t is wider, and drops any sign extension.
        const char32_t u = static_cast<char32_t>(text[i]) & 0xFFFF;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const char32_t v = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
            if (v >= 0xDC00 && v <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                // The low surrogate is used up with the high one; the loop's own step then passes
                // the pair.
                ++i;
                continue;
            }
        }
        // An unpaired surrogate of either kind ends up here, including a high one at the very end
        // of the text.
        append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::filesystem::path to_fs_path(std::wstring_view wide) {
#if defined(_WIN32)
    return std::filesystem::path(std::wstring(wide));
#else
    // POSIX paths are byte strings, so the UTF-8 is stored as it is.
    return std::filesystem::path(utf16_to_utf8(wide));
#endif
}

std::wstring from_fs_path(const std::filesystem::path& path) {
#if defined(_WIN32)
    return path.wstring();
#else
    // Bytes that are not valid UTF-8 become U+FFFD, so such a name does not convert back to the
    // same path.
    return utf8_to_utf16(path.string());
#endif
}

}  // namespace mr
