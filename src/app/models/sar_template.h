#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>

class AppLocalizations;

// A template's text that does not have the required form: a colour without six hex digits after
// its "#", or a marker line that is no template. The text is what the pages show.
class SarTemplateFormatError : public std::runtime_error {
public:
    explicit SarTemplateFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A reusable kind of SAR marker: emoji, name, optional description and colour. Equal when the ids
// are equal.
struct SarTemplate {
    // The SAR palette whose index 0-7 the "S:" text carries: red, blue, green, amber, orange,
    // purple, pink, cyan.
    static const QList<QString> palette;

    QString id; // a built-in id, "custom_" + epoch ms, or emoji + "_" + epoch ms when imported
    QString emoji;
    QString name;
    QString description; // empty when none
    QString colorHex;    // "#" and six hex digits, upper case as the system writes it; kept as read
    bool isDefault = false; // built-in templates and edited copies of them

    // The four built-in templates in their order: found person, fire, staging area, object.
    static QList<SarTemplate> defaults();

    // {"id", "emoji", "name", "description", "colorHex", "isDefault"} in this order.
    nlohmann::ordered_json toJson() const;
    // Requires "id", "emoji", "name" and "colorHex" as strings and a readable colour;
    // "description" and "isDefault" may be null or missing. Throws for anything else.
    static SarTemplate fromJson(const nlohmann::ordered_json &object);

    // "S:" + emoji + ":" + colour index + ":0,0", then ":" + description when there is one.
    QString toSarMessage() const;
    // The palette index of the colour: the equal entry (any case), else the nearest by squared
    // RGB distance, the lower index on a tie. SarTemplateFormatError for a malformed colour.
    int getColorIndex() const;
    // The colour, opaque. SarTemplateFormatError for a malformed colour.
    QColor color() const;
    // With every "#" dropped, the text starts with six hex digits (what follows is not read).
    bool hasValidColor() const;
    // The catalogue's marker label for the four built-in ids (whatever the stored name), otherwise
    // the name; the name too when no catalogue is given.
    QString getLocalizedName(const AppLocalizations *l10n) const;

    // A template from one marker line, either layout; named by the description, or by the emoji
    // when there is none; coloured by the emoji (the line's colour index is not used).
    // SarTemplateFormatError when the line is no marker line.
    static SarTemplate fromSarMessage(const QString &text);
    // The colour an imported template gets for its emoji; grey for an emoji not in the table.
    static QString colorForEmoji(const QString &emoji);

    // Diagnostic text form.
    QString toString() const;

    friend bool operator==(const SarTemplate &a, const SarTemplate &b) { return a.id == b.id; }
};
