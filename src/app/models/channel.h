#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// The radio's record of one group channel. Equal when index and name are equal.
struct Channel {
    int index = 0; // the radio's channel slot
    QString name;
    std::optional<int> flags;

    // Diagnostic text form.
    QString toString() const;

    friend bool operator==(const Channel &a, const Channel &b) { return a.index == b.index && a.name == b.name; }
    friend size_t qHash(const Channel &channel, size_t seed = 0) { return qHashMulti(seed, channel.index, channel.name); }
};
