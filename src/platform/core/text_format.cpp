/*
 * Converts numbers, bytes and text with rules that do not depend on the machine's locale. Numbers
 * go through std::to_chars and std::from_chars; the number parsers first check the UTF-16 input
 * themselves and copy it to an ASCII buffer, so the library sees only forms already accepted, and
 * bad input gives nullopt. The grapheme functions all walk the text with GraphemeBreaks, which
 * hands out the end offsets of successive characters in UTF-16 units. Its ICU iterator is shared
 * within a thread, so one walk has to finish before the next begins.
 */
#include "core/text_format.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace bw {

namespace {

// Expects a value already known not to be finite: any ordinary number would come out as an
// infinity.
QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

// to_chars writes no terminating NUL, so the end pointer sets the length.
QString fromChars(const char *begin, const char *end) { return QString::fromLatin1(begin, end - begin); }

} // namespace

QString formatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // The largest double has 309 digits before the point; with a sign, the point and at most 20
    // decimals that is 331 characters, so the buffer suffices. Raising the decimals limit means
    // checking this sum again.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                std::clamp(decimals, 0, 20));
    return fromChars(buffer, result.ptr);
}

// Takes the digits and the exponent apart and places the point by hand. 1234.5 arrives as
// 1.2345e+03, giving digits 12345 and exponent 3, so four digits stand before the point.
QString formatDoublePlain(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // The shortest digits come from the scientific form: fixed notation without a precision
    // minimises characters instead, and spells out every digit of a large whole number
    // (1e23 as 99999999999999991611392).
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::string out;
    if (text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits(1, text.front());
    // The e is at index 1 when there is a single digit, as in 1e+23; only a later e means that a
    // point and more digits come before it.
    if (e > 2)
        digits.append(text.substr(2, e - 2));
    std::string_view exponentText = text.substr(e + 1);
    // from_chars accepts a leading minus but not a plus.
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    const int integerDigits = exponent + 1;
    const auto digitCount = static_cast<int>(digits.size());
    // The number is below 1, and zeros go between the point and the digits: 1.5e-07 has
    // integerDigits -6, giving 0.00000015.
    if (integerDigits <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-integerDigits), '0') + digits;
    } else if (integerDigits >= digitCount) {
        // All digits stand before the point, and zeros fill up the rest: 1e+23 has one digit and
        // 24 places, so 23 zeros follow. Zero itself also comes here and gives 0.0.
        out += digits + std::string(static_cast<std::size_t>(integerDigits - digitCount), '0') + ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(integerDigits)) + '.'
            + digits.substr(static_cast<std::size_t>(integerDigits));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString formatDouble(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const double magnitude = std::fabs(value);
    // Zero is tested separately because it lies below 1e-6 and would otherwise be written with an
    // exponent.
    if (magnitude < 1e21 && (magnitude >= 1e-6 || value == 0))
        return formatDoublePlain(value);
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    QString text = fromChars(buffer, result.ptr);
    // "1.5e-07" -> "1.5e-7": the exponent carries no padding zeros.
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        // The scientific form has a sign after the e, plus included, so the exponent digits start
        // at index 1.
        QChar sign = exponent.front();
        QString digits = exponent.mid(1);
        // The last digit stays even if it is a zero, so the exponent is never left empty.
        while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
            digits.remove(0, 1);
        text = mantissa + QLatin1Char('e') + sign + digits;
    }
    return text;
}

std::optional<double> parseDouble(QStringView text)
{
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    std::string ascii;
    ascii.reserve(static_cast<size_t>(text.size()));
    qsizetype i = 0;
    // Reading past the end gives NUL, which is neither digit, sign nor point, so the loops below
    // need no bounds checks. A real NUL in the text stops them too and is then refused by the
    // check that everything was consumed.
    auto peek = [&](qsizetype at) -> char16_t { return at < text.size() ? text[at].unicode() : u'\0'; };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (peek(i) == u'+' || peek(i) == u'-') {
        // A leading plus is skipped and not copied, since from_chars would reject it.
        if (peek(i) == u'-')
            ascii.push_back('-');
        ++i;
    }
    // Counts digits on both sides of the point together: "5." and ".5" are accepted, a lone "." or
    // sign is not.
    int mantissaDigits = 0;
    while (isDigit(peek(i))) {
        ascii.push_back(static_cast<char>(peek(i)));
        ++i;
        ++mantissaDigits;
    }
    if (peek(i) == u'.') {
        ascii.push_back('.');
        ++i;
        while (isDigit(peek(i))) {
            ascii.push_back(static_cast<char>(peek(i)));
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (peek(i) == u'e' || peek(i) == u'E') {
        ascii.push_back('e');
        ++i;
        if (peek(i) == u'+' || peek(i) == u'-') {
            // Here the plus is copied as well: from_chars allows one in the exponent.
            ascii.push_back(static_cast<char>(peek(i)));
            ++i;
        }
        int exponentDigits = 0;
        while (isDigit(peek(i))) {
            ascii.push_back(static_cast<char>(peek(i)));
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    // Anything left over, such as a blank or a second point, makes the whole text invalid.
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const char *begin = ascii.data();
    const char *end = begin + ascii.size();
    auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // The form is already checked, so this mainly catches the range: 1e999 is well formed but does
    // not fit a double.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parseInt(QStringView text)
{
    // The longest 64-bit value has 20 characters with its sign; the limit leaves some room for
    // leading zeros.
    if (text.isEmpty() || text.size() > 24)
        return std::nullopt;
    std::string ascii;
    qsizetype i = 0;
    if (text[0] == u'+' || text[0] == u'-') {
        if (text[0] == u'-')
            ascii.push_back('-');
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A second sign is refused here too, so "+-5" does not pass as -5.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    qint64 value = 0;
    const char *begin = ascii.data();
    const char *end = begin + ascii.size();
    auto result = std::from_chars(begin, end, value);
    // 9223372036854775808 consists of digits only but is one too large, which from_chars reports
    // as an error.
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

QString toHex(const QByteArray &bytes, QStringView separator)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(bytes.size() * (2 + separator.size()));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out.append(separator);
        // With a signed char, bytes from 0x80 up would give a negative index into the digits.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out.append(QLatin1Char(digits[byte >> 4]));
        out.append(QLatin1Char(digits[byte & 0x0f]));
    }
    return out;
}

std::optional<QByteArray> fromHex(QStringView text)
{
    // The even length is what lets the loop read text[i + 1] without a check. Empty text passes
    // and gives an empty array, not nullopt.
    if (text.size() % 2 != 0)
        return std::nullopt;
    auto nibble = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i].unicode());
        const int low = nibble(text[i + 1].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the high half: "1b" gives 1 and 11, so 16 + 11 = 27.
        out.append(static_cast<char>((high << 4) | low));
    }
    return out;
}

QString toBase64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

std::optional<QByteArray> fromBase64(QStringView text)
{
    // Checked before toLatin1, which has no exact byte for characters beyond Latin-1.
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    // Without the abort flag Qt skips invalid characters and decodes the rest, so damaged text
    // would yield wrong bytes instead of nullopt.
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding |
                                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

namespace {

// ICU's character break iterator: Qt 6.4's own segmenter breaks before spacing marks and even
// inside a surrogate pair after a character outside the Basic Multilingual Plane. One iterator
// per thread, opened once (opening loads the rules) and pointed at each text in turn, so two of
// these must never be alive at once.
class GraphemeBreaks {
public:
    // Keeps a reference to the text, and ICU reads its buffer in place: the string must outlive
    // this object and not change during the walk.
    explicit GraphemeBreaks(const QString &text) : m_text(text)
    {
        // Opened at the first use in each thread and closed when the thread ends. If opening
        // fails, the null pointer stays, and that thread uses the code point fallback from then
        // on.
        static thread_local std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iterator{openIterator(),
                                                                                              &ubrk_close};
        // QString is UTF-16, as ICU's UChar; ICU counts in int32.
        if (!iterator || text.size() > std::numeric_limits<int32_t>::max())
            return;
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(iterator.get(), reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()),
                     &status);
        if (U_SUCCESS(status))
            m_iterator = iterator.get();
    }
    GraphemeBreaks(const GraphemeBreaks &) = delete;
    GraphemeBreaks &operator=(const GraphemeBreaks &) = delete;

    // The end of the next user-perceived character, or -1 at the end of the text. Where ICU
    // cannot serve, each code point counts as one, which still never splits a surrogate pair.
    qsizetype next()
    {
        if (m_iterator) {
            const int32_t end = ubrk_next(m_iterator);
            // ICU's end marker is mapped to -1 explicitly, so callers depend on one value for both
            // paths.
            return end == UBRK_DONE ? -1 : end;
        }
        if (m_position >= m_text.size())
            return -1;
        // A high surrogate counts as half of a pair only if a low one follows; a lone surrogate
        // advances by one unit.
        const bool pair = m_text[m_position].isHighSurrogate() && m_position + 1 < m_text.size()
            && m_text[m_position + 1].isLowSurrogate();
        m_position += pair ? 2 : 1;
        return m_position;
    }

private:
    static UBreakIterator *openIterator()
    {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator *opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            if (opened)
                ubrk_close(opened);
            return nullptr;
        }
        return opened;
    }

    const QString &m_text;
    // Borrowed from the thread's owner and never closed here; null selects the fallback in next().
    UBreakIterator *m_iterator = nullptr;
    qsizetype m_position = 0;
};

} // namespace

QStringList graphemes(const QString &text)
{
    QStringList out;
    GraphemeBreaks breaks(text);
    qsizetype start = 0;
    // Each end is the next start, so the pieces join up to the whole text. For e, a combining
    // accent and x, the ends are 2 and 3, giving two pieces.
    for (qsizetype end = breaks.next(); end != -1; end = breaks.next()) {
        out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

int graphemeCount(const QString &text)
{
    int count = 0;
    GraphemeBreaks breaks(text);
    while (breaks.next() != -1)
        ++count;
    return count;
}

QString firstGrapheme(const QString &text)
{
    GraphemeBreaks breaks(text);
    const qsizetype end = breaks.next();
    // Empty text has no first character and gives an empty string.
    return end == -1 ? QString() : text.left(end);
}

QString leftGraphemes(const QString &text, int count)
{
    if (count <= 0)
        return {};
    GraphemeBreaks breaks(text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = breaks.next();
        if (next == -1)
            break;
        // Remembers the last real boundary, so when the text runs out early the whole text is
        // returned and -1 never reaches left().
        end = next;
    }
    return text.left(end);
}

} // namespace bw
