#pragma once

#include "models/lat_lng.h"
#include "models/message.h"
#include "models/sar_marker.h"

#include <QString>

#include <optional>

// A decoded "S:" marker text.
struct SarMarkerInfo {
    SarMarkerType type = SarMarkerType::unknown;
    LatLng location;
    QString emoji; // exactly as written
    std::optional<QString> notes;
    std::optional<int> colorIndex; // 0-7

    // Diagnostic text form.
    QString toString() const;
};

// The SAR marker text that travels inside ordinary messages:
//   "S:" emoji ":" colour digit ":" latitude "," longitude [":"] notes, further lines = more notes.
// An older layout without the colour digit is still read; only the current one is written.
// Every function is pure and never throws.
class SarMessageParser {
public:
    SarMessageParser() = delete;

    // Mesh texts are short; anything longer than this (UTF-16 code units) is not taken for a
    // marker, which bounds the work spent on a hostile text.
    static constexpr qsizetype maxTextLength = 4096;

    static std::optional<SarMarkerInfo> parse(const QString &text);

    // The message with its SAR fields filled from its text, or the message itself when the text is
    // no marker. Empty notes or colour keep the old values (copyWith never clears).
    static Message enhanceMessage(const Message &message);

    // The first line has the shape of either layout; coordinate ranges are not checked.
    static bool isSarMessage(const QString &text);

    // Why the text is no marker of the older layout, or nothing; for texts that parse() rejected.
    static std::optional<QString> getFormatError(const QString &text);

    // The lines after the first, joined by "\n" and trimmed; nothing for a one-line text.
    static std::optional<QString> extractNotes(const QString &text);

    // The current layout: coordinates with exactly 5 decimals and a decimal point in every locale,
    // and the ":" before the notes also when they are empty. A colour index outside 0-7 is written
    // as 0, so the text always keeps its shape.
    static QString createSarMessage(const QString &emoji, int colorIndex, const LatLng &location,
                                    const QString &notes = QString());
};
