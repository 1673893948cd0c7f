#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Number and byte-text conversions that never consult the system locale: stored files, message
// texts and radio frames must read the same on every machine.
namespace bw {

// Fixed number of decimals with a decimal point ("46.05140"); non-finite values give "NaN",
// "Infinity" or "-Infinity".
QString formatFixed(double value, int decimals);

// Shortest text that reads back as the same double; an integral value keeps its fraction ("46.0").
// Magnitudes below 1e-6 or from 1e21 use an exponent ("1e-7", "1e+21").
QString formatDouble(double value);

// The same shortest digits, never with an exponent ("0.0000001", "100000000000000000000000.0").
QString formatDoublePlain(double value);

// Strict decimal parsing: an optional sign, digits with an optional decimal point and an optional
// exponent; nothing else (no blanks, "nan", "inf", hex floats, thousands separators or trailing
// text). Values that overflow a double are rejected, so the result is always finite.
std::optional<double> parseDouble(QStringView text);

// Strict integer parsing: an optional sign and decimal digits that fit in 64 bits.
std::optional<qint64> parseInt(QStringView text);

// Lower-case two-digit hex per byte, optionally joined by a separator ("0a:1b:2c").
QString toHex(const QByteArray &bytes, QStringView separator = {});
// Hex digits without separators, either case; nullopt for odd length or any other character.
std::optional<QByteArray> fromHex(QStringView text);

// RFC 4648 base64, standard alphabet, with padding.
QString toBase64(const QByteArray &bytes);
// nullopt for any character outside the alphabet or misplaced padding.
std::optional<QByteArray> fromBase64(QStringView text);

// User-perceived characters (extended grapheme clusters).
QStringList graphemes(const QString &text);
int graphemeCount(const QString &text);
QString firstGrapheme(const QString &text);
// The first `count` user-perceived characters (all of them when there are fewer).
QString leftGraphemes(const QString &text, int count);

} // namespace bw
