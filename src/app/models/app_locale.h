#pragma once

#include <QLocale>
#include <QString>

// A language choice of the user interface: a language code and, where a platform locale supplies
// one, a territory. The language code is kept in its canonical form: a deprecated code the
// platform knows is replaced by its current one ("iw" gives "he"); a code it does not know is
// kept as given, so a stored choice survives unchanged.
class AppLocale {
public:
    explicit AppLocale(const QString &languageCode, const QString &territoryCode = {});
    // The language and territory of a platform locale ("de_AT" gives "de" and "AT").
    static AppLocale fromQLocale(const QLocale &locale);

    const QString &languageCode() const { return m_languageCode; }
    const QString &territoryCode() const { return m_territoryCode; } // empty when none
    QLocale toQLocale() const;

    friend bool operator==(const AppLocale &, const AppLocale &) = default;

private:
    QString m_languageCode;
    QString m_territoryCode;
};
