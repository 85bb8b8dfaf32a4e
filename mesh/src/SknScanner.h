#pragma once
// The tokens of an SKN file, read from its bytes with the same results as formatted
// stream extraction in the classic locale: the same characters are consumed, the same
// tokens are refused, the same values come out.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelo {

namespace mesh_detail {

enum class Scan { Ok, End, Bad };

// Converts what from_chars reports out of range the way strtof does (underflow gives
// zero or a subnormal, overflow is refused). False when the stream would fail.
bool ConvertOutOfRange(const char* first, const char* last, float& out);

class SknScanner {
public:
    explicit SknScanner(std::string_view bytes)
        : m_p(bytes.data()), m_begin(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    // The classic locale's white space.
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

    // A run of non-space characters; its content is not examined.
    Scan Word() {
        SkipSpace();
        if (m_p == m_end) {
            return Scan::End;
        }
        while (m_p != m_end && !IsSpace(*m_p)) {
            ++m_p;
        }
        return Scan::Ok;
    }

    // Optional sign and decimal digits, every digit consumed, refused outside 32 bits.
    Scan Int(int32_t& out) {
        SkipSpace();
        if (m_p == m_end) {
            return Scan::End;
        }
        const char* q = m_p;
        const bool negative = *q == '-';
        if (*q == '-' || *q == '+') {
            ++q;
        }
        if (q == m_end || !IsDigit(*q)) {
            return Scan::Bad;
        }
        uint64_t value = 0;
        bool overflow = false;
        for (; q != m_end && IsDigit(*q); ++q) {
            if (value <= (uint64_t{1} << 32)) {
                value = value * 10 + static_cast<uint64_t>(*q - '0');
            } else {
                overflow = true;
            }
        }
        if (overflow || value > (negative ? uint64_t{2147483648} : uint64_t{2147483647})) {
            return Scan::Bad;
        }
        out = static_cast<int32_t>(negative ? -static_cast<int64_t>(value)
                                            : static_cast<int64_t>(value));
        m_p = q;
        return Scan::Ok;
    }

    // Optional sign, digits with an optional fraction, an optional exponent. The stream
    // takes no "inf", "nan" or hexadecimal form; an 'e' it has taken without exponent
    // digits after it fails the token; what follows the number stays for the next token.
    Scan Float(float& out) {
        SkipSpace();
        if (m_p == m_end) {
            return Scan::End;
        }
        const char* first = *m_p == '+' ? m_p + 1 : m_p;
        const char* afterSign = *m_p == '+' || *m_p == '-' ? m_p + 1 : m_p;
        if (afterSign == m_end || !(IsDigit(*afterSign) || *afterSign == '.')) {
            return Scan::Bad;
        }
        if (ShortDecimal(afterSign, *m_p == '-', out)) {
            return Scan::Ok;
        }
        auto [last, ec] = std::from_chars(first, m_end, out);
        if (ec == std::errc::invalid_argument) {
            return Scan::Bad;
        }
        if (last != m_end && (*last == 'e' || *last == 'E') && !HasExponent(first, last)) {
            return Scan::Bad;
        }
        if (ec == std::errc::result_out_of_range && !ConvertOutOfRange(first, last, out)) {
            return Scan::Bad;
        }
        m_p = last;
        return Scan::Ok;
    }

    void SkipSpace() {
        while (m_p != m_end && IsSpace(*m_p)) {
            ++m_p;
        }
    }
    // The next byte; only while Remaining() > 0.
    [[nodiscard]] char Peek() const { return *m_p; }
    [[nodiscard]] size_t Remaining() const { return static_cast<size_t>(m_end - m_p); }
    [[nodiscard]] size_t Offset() const { return static_cast<size_t>(m_p - m_begin); }
    // The text from here (after white space) to the next white space, at most `limit`
    // bytes of it, for messages. Looks no further than that, however long the token.
    [[nodiscard]] std::string_view TokenHere(size_t limit) const {
        const char* a = m_p;
        while (a != m_end && IsSpace(*a)) {
            ++a;
        }
        const char* b = a;
        while (b != m_end && !IsSpace(*b) && static_cast<size_t>(b - a) < limit) {
            ++b;
        }
        return {a, static_cast<size_t>(b - a)};
    }

private:
    // The common short form, digits with an optional fraction and no exponent, whose
    // digits as an integer m fit 24 bits: m and 10^k are then exact floats, so their one
    // quotient is the correctly rounded value, the same that strtof gives. Other forms
    // are left to the general conversion.
    bool ShortDecimal(const char* q, bool negative, float& out) {
        static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                            1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
        uint64_t m = 0;
        int digits = 0;
        for (; q != m_end && IsDigit(*q); ++q, ++digits) {
            m = m * 10 + static_cast<uint64_t>(*q - '0');
        }
        int fraction = 0;
        if (q != m_end && *q == '.') {
            for (++q; q != m_end && IsDigit(*q); ++q, ++fraction) {
                m = m * 10 + static_cast<uint64_t>(*q - '0');
            }
        }
        if (digits + fraction == 0 || digits + fraction > 18 || fraction > 10 ||
            m > (uint64_t{1} << 24) || (q != m_end && (*q == 'e' || *q == 'E'))) {
            return false;
        }
        const float value = static_cast<float>(m) / kPowers[fraction];
        out = negative ? -value : value;
        m_p = q;
        return true;
    }

    static bool HasExponent(const char* first, const char* last) {
        for (; first != last; ++first) {
            if (*first == 'e' || *first == 'E') {
                return true;
            }
        }
        return false;
    }

    const char* m_p;
    const char* m_begin;
    const char* m_end;
};

}  // namespace mesh_detail

}  // namespace kelo
