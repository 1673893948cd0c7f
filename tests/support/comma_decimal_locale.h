#pragma once

#include <QLocale>

#include <clocale>
#include <string>

namespace bw::test {

// Switches the C library and Qt to a locale whose decimal separator is "," (German, else French)
// and restores both when it goes; writers of stored files and message texts must not notice.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() : m_qtDefault(QLocale())
    {
        const char *current = std::setlocale(LC_ALL, nullptr);
        m_previous = current ? current : "C";
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr || std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        QLocale::setDefault(m_qtDefault);
    }
    CommaDecimalLocale(const CommaDecimalLocale &) = delete;
    CommaDecimalLocale &operator=(const CommaDecimalLocale &) = delete;

    bool active() const { return m_active; }

private:
    std::string m_previous;
    QLocale m_qtDefault;
    bool m_active = false;
};

} // namespace bw::test
