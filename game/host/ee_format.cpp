/*
 * Formats one 32-bit value by walking the format once: literal characters go straight to a
 * CutText, and a conversion is parsed into a Spec that emit turns into padded text. Errors leave
 * through refuse as exceptions, so a caller gets either the result, cut to the limit, or nothing.
 * Parsing goes on after the limit is reached, so a bad format is refused even when its faulty part
 * would have been cut off.
 */
#include "game/host/ee_format.hpp"

#include <stdexcept>

namespace mr {

namespace {

// Widths and precisions above this make printf fail; they are refused the same way.
constexpr std::size_t kMaxField = 100000;

[[noreturn]] void refuse(const char* why) { throw std::runtime_error(std::string("format_into: ") + why); }

// Appends up to the length limit and drops the rest.
class CutText {
public:
    explicit CutText(std::size_t max) : max_(max) {}
    void put(char c, std::size_t count = 1) {
        // text_ never grows past max_, so this unsigned subtraction cannot wrap; with max_ 5 and 3
        // characters held, room is 2.
        const std::size_t room = max_ - text_.size();
        text_.append(count < room ? count : room, c);
    }
    void put(std::string_view s) {
        const std::size_t room = max_ - text_.size();
        text_.append(s.substr(0, room));
    }
    std::string take() { return std::move(text_); }

private:
    std::size_t max_;
    std::string text_;
};

// One parsed conversion; has_precision is kept apart from precision because "%.0d" and "%d" print
// a zero value differently.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    std::size_t width = 0;
    bool has_precision = false;
    std::size_t precision = 0;
    char conversion = 0;
};

// Leaves i on the first character that is no digit, and gives 0 when there are no digits, so "%.d"
// has precision 0. Testing the limit after each digit keeps n far from overflow.
std::size_t parse_number(std::string_view format, std::size_t& i) {
    std::size_t n = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        n = n * 10 + static_cast<std::size_t>(format[i] - '0');
        if (n > kMaxField) refuse("field width or precision too large");
        ++i;
    }
    return n;
}

std::string digits_of(std::uint32_t magnitude, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string reversed;
    // Digits come out lowest first, hence the reversal; the loop runs at least once so that 0
    // gives "0".
    do {
        reversed.push_back(set[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    return std::string(reversed.rbegin(), reversed.rend());
}

void emit(CutText& out, const Spec& spec, std::uint32_t value) {
    if (spec.conversion == 'c') {
        // %c uses only the width and '-': "%3c" of 65 gives two spaces and an A.
        const std::size_t pad = spec.width > 1 ? spec.width - 1 : 0;
        if (!spec.left) out.put(' ', pad);
        out.put(static_cast<char>(value & 0xFF));
        if (spec.left) out.put(' ', pad);
        return;
    }

    std::string sign;
    std::uint32_t magnitude = value;
    unsigned base = 10;
    switch (spec.conversion) {
        case 'd':
        case 'i': {
            const auto signed_value = static_cast<std::int32_t>(value);
            if (signed_value < 0) {
                sign = "-";
                // Unsigned negation also works for the lowest int32: 0x80000000 gives 2147483648,
                // which no int32 could hold.
                magnitude = 0u - value;
            } else if (spec.plus) {
                sign = "+";
            } else if (spec.space) {
                sign = " ";
            }
            break;
        }
        case 'o':
            base = 8;
            break;
        case 'x':
        case 'X':
            base = 16;
            break;
        default:
            break;  // 'u'
    }

    std::string digits;
    // A zero value with precision 0 has no digits, as in printf.
    if (!(spec.has_precision && spec.precision == 0 && magnitude == 0))
        digits = digits_of(magnitude, base, spec.conversion == 'X');
    if (spec.has_precision && digits.size() < spec.precision)
        digits.insert(0, spec.precision - digits.size(), '0');

    std::string prefix = sign;
    // Runs after the precision zeros are in place, so "%#.3o" of 8 stays 010 without a further 0,
    // while "%#o" of 8 gains one and also gives 010.
    if (spec.alt && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(0, 1, '0');
    if (spec.alt && base == 16 && magnitude != 0) prefix += spec.conversion == 'X' ? "0X" : "0x";

    const std::size_t body = prefix.size() + digits.size();
    const std::size_t pad = spec.width > body ? spec.width - body : 0;
    if (spec.left) {
        out.put(prefix);
        out.put(digits);
        out.put(' ', pad);
    } else if (spec.zero && !spec.has_precision) {
        // Zero padding goes between the sign or 0x and the digits: "%05d" of -42 gives -0042. A
        // '-' flag or a precision switches it off.
        out.put(prefix);
        out.put('0', pad);
        out.put(digits);
    } else {
        out.put(' ', pad);
        out.put(prefix);
        out.put(digits);
    }
}

}  // namespace

std::string format_ee_integer(std::string_view format, std::uint32_t value, std::size_t max_length) {
    CutText out(max_length);
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out.put(format[i]);
            continue;
        }
        if (++i == format.size()) refuse("the format ends inside a conversion");
        if (format[i] == '%') {
            out.put('%');
            continue;
        }
        Spec spec;
        // Flags may come in any order and repeat. A leading 0 is taken here as a flag, so "%05d"
        // has zero padding and width 5.
        for (bool more = true; more && i < format.size();) {
            switch (format[i]) {
                case '-':
                    spec.left = true;
                    ++i;
                    break;
                case '+':
                    spec.plus = true;
                    ++i;
                    break;
                case ' ':
                    spec.space = true;
                    ++i;
                    break;
                case '#':
                    spec.alt = true;
                    ++i;
                    break;
                case '0':
                    spec.zero = true;
                    ++i;
                    break;
                default:
                    more = false;
                    break;
            }
        }
        spec.width = parse_number(format, i);
        if (i < format.size() && format[i] == '.') {
            ++i;
            spec.has_precision = true;
            spec.precision = parse_number(format, i);
        }
        if (i == format.size()) refuse("the format ends inside a conversion");
        switch (format[i]) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
            case 'c':
                break;
            default:
                refuse("unsupported conversion (one of d i u o x X c is allowed)");
        }
        spec.conversion = format[i];
        // Counted before emit, so a second conversion is refused before it adds text.
        if (++conversions > 1) refuse("the format holds more than one conversion");
        emit(out, spec, value);
    }
    if (conversions != 1) refuse("the format holds no conversion");
    return out.take();
}

}  // namespace mr
