#pragma once

#include <QString>

#include <stdexcept>

// Misuse of a service, carrying the sentence shown to the user or logged
// ("TileCacheService not initialized. Call initialize() first."). Its text, as pages show it, is
// "Bad state: " followed by the sentence.
class StateError : public std::logic_error {
public:
    explicit StateError(const QString &message)
        : std::logic_error((QStringLiteral("Bad state: ") + message).toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
