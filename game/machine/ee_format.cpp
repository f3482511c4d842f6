/*
 * Formats 32-bit values by printf's rules without calling the host's printf. Both entry points
 * parse a conversion into a Spec, have emit or emit_padded turn it and the value into text, and
 * collect that in a CutText, which enforces a length limit. format_ee_printf is lenient: it takes
 * a list of arguments, gets strings through a callback and skips conversions it does not know.
 * format_ee_integer demands exactly one integer conversion and throws otherwise.
 */
#include "game/machine/ee_format.hpp"

#include <algorithm>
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
        // The text never grows past max_, since both overloads cap what they append, so this
        // subtraction cannot wrap below zero.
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

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    std::size_t width = 0;
    // Kept apart from the value because a precision of 0 differs from none: it hides the digits of
    // a zero and turns off zero padding.
    bool has_precision = false;
    std::size_t precision = 0;
    char conversion = 0;
};

// Leaves i on the first byte that is not a digit. No digits give 0, so "%.d" has precision 0. The
// limit is tested after each digit, which also keeps n far from overflow: 100000 passes, 100001 is
// refused.
std::size_t parse_number(std::string_view format, std::size_t& i) {
    std::size_t n = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        n = n * 10 + static_cast<std::size_t>(format[i] - '0');
        if (n > kMaxField) refuse("field width or precision too large");
        ++i;
    }
    return n;
}

// Digits come out lowest first and are reversed at the end: 26 in base 16 yields 'a', then '1',
// returned as "1a". The loop runs once even for 0, giving "0".
std::string digits_of(std::uint32_t magnitude, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string reversed;
    do {
        reversed.push_back(set[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    return std::string(reversed.rbegin(), reversed.rend());
}

// A text field padded with spaces to the width (printf's %c and %s ignore '0', '+', ' ' and '#').
void emit_padded(CutText& out, const Spec& spec, std::string_view text) {
    const std::size_t pad = spec.width > text.size() ? spec.width - text.size() : 0;
    if (!spec.left) out.put(' ', pad);
    out.put(text);
    if (spec.left) out.put(' ', pad);
}

// Keeps prefix, digits and padding apart until the end, so that the padding can go before, between
// or after them. The caller must have set spec.conversion; a letter not matched here prints as
// unsigned decimal.
void emit(CutText& out, const Spec& spec, std::uint32_t value) {
    if (spec.conversion == 'c') {
        const char c = static_cast<char>(value & 0xFF);
        emit_padded(out, spec, std::string_view(&c, 1));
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
                // Unsigned negation also holds for the lowest value: 0x80000000 gives magnitude
                // 2147483648, where a signed negation would overflow.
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
    if (!(spec.has_precision && spec.precision == 0 && magnitude == 0))
        digits = digits_of(magnitude, base, spec.conversion == 'X');
    if (spec.has_precision && digits.size() < spec.precision)
        digits.insert(0, spec.precision - digits.size(), '0');

    std::string prefix = sign;
    // Runs after the precision zeros, so a leading zero they supplied is enough: 8 becomes "010"
    // under "%#o", and under "%#.3o" it is "010" already.
    if (spec.alt && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(0, 1, '0');
    if (spec.alt && base == 16 && magnitude != 0) prefix += spec.conversion == 'X' ? "0X" : "0x";

    const std::size_t body = prefix.size() + digits.size();
    const std::size_t pad = spec.width > body ? spec.width - body : 0;
    if (spec.left) {
        out.put(prefix);
        out.put(digits);
        out.put(' ', pad);
    } else if (spec.zero && !spec.has_precision) {
        out.put(prefix);
        out.put('0', pad);
        out.put(digits);
    } else {
        out.put(' ', pad);
        out.put(prefix);
        out.put(digits);
    }
}

// The flags, width and precision of a conversion collected by the game's printf. The game
// passes any order of the accepted bytes; a flag met after the width or the precision still counts
// as a flag, and a second '.' starts no new field. Fields saturate at kPrintfFieldCap, above every
// length a conversion can show.
constexpr std::size_t kPrintfFieldCap = 1000;

Spec parse_collected(std::string_view collected) {
    Spec spec;
    bool in_number = false;
    for (const char c : collected) {
        // A '0' is a flag only before the first width digit or '.'; later it is a digit, so "010"
        // sets zero and width 10. After a '.' digits keep going to the precision: "1.2.3" gives
        // width 1 and precision 23.
        if (c >= '0' && c <= '9' && (c != '0' || in_number || spec.has_precision)) {
            std::size_t& field = spec.has_precision ? spec.precision : spec.width;
            // Capped at each digit, so however many follow, the sum before the cap stays at or
            // below 10009.
            field = std::min(kPrintfFieldCap, field * 10 + static_cast<std::size_t>(c - '0'));
            in_number = true;
            continue;
        }
        switch (c) {
            case '-':
                spec.left = true;
                break;
            case '+':
                spec.plus = true;
                break;
            case ' ':
                spec.space = true;
                break;
            case '#':
                spec.alt = true;
                break;
            case '0':
                spec.zero = true;
                break;
            case '.':
                spec.has_precision = true;
                break;
            default:
                break;
        }
    }
    return spec;
}

bool is_integer_conversion(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X' || c == 'c';
}

}  // namespace

std::string format_ee_printf(std::string_view format, std::span<const std::uint32_t> arguments,
                             const std::function<std::string(std::uint32_t)>& read_string) {
    std::string out;
    std::size_t next_argument = 0;
    // Once the arguments run out, further conversions read 0 instead of going past the span.
    const auto take_argument = [&]() -> std::uint32_t {
        return next_argument < arguments.size() ? arguments[next_argument++] : 0;
    };
    for (std::size_t i = 0; i < format.size() && format[i] != '\0'; ++i) {
        if (format[i] != '%') {
            out.push_back(format[i]);
            continue;
        }
        std::string collected;
        for (++i;; ++i) {
            if (i >= format.size() || format[i] == '\0') return out;  // unfinished: nothing more
            const char c = format[i];
            if (c == 'l' || c == 'h') continue;
            if (std::string_view("-+ #0123456789.").find(c) != std::string_view::npos) {
                collected.push_back(c);
                continue;
            }
            // Whatever was collected is discarded, so "%5%" prints a single '%' and takes no
            // argument.
            if (c == '%') {
                out.push_back('%');
                break;
            }
            // The conversion letter. Its text is a C string of at most 127 bytes.
            const std::uint32_t argument = take_argument();
            // The argument is already taken, so an unknown letter prints nothing yet still uses
            // one up.
            if (c != 's' && !is_integer_conversion(c)) break;
            Spec spec = parse_collected(collected);
            spec.conversion = c;
            // A new buffer for each conversion: the limit bounds one conversion's text, padding
            // included, not the whole output.
            CutText text(kEePrintfConversionMax);
            if (c == 's') {
                const std::string s = read_string(argument);
                std::string_view shown(s.data(), std::min(s.size(), kEePrintfStringMax));
                if (spec.has_precision && spec.precision < shown.size())
                    shown = shown.substr(0, spec.precision);
                emit_padded(text, spec, shown);
            } else {
                emit(text, spec, argument);
            }
            const std::string piece = text.take();
            // A zero byte ends the piece: "%3c" of 0 leaves two spaces, "%-3c" of 0 leaves
            // nothing.
            out.append(piece, 0, piece.find('\0'));
            break;
        }
    }
    return out;
}

// max_length limits only what is kept: the rest of the format is still parsed, so a bad conversion
// beyond the cut throws too.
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
        // Counted before emit, so a second conversion is refused before the one value can be
        // printed again.
        if (++conversions > 1) refuse("the format holds more than one conversion");
        emit(out, spec, value);
    }
    if (conversions != 1) refuse("the format holds no conversion");
    return out.take();
}

}  // namespace mr
