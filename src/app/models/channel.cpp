/*
 * Builds a channel's diagnostic text, writing "null" for unset flags to distinguish them from 0.
 */
#include "models/channel.h"

QString Channel::toString() const
{
    return QStringLiteral("Channel(index: ") + QString::number(index) + QStringLiteral(", name: ") + name
        + QStringLiteral(", flags: ") + (flags ? QString::number(*flags) : QStringLiteral("null")) + QLatin1Char(')');
}
