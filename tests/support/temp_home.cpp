/*
 * Builds a folder tree and rewrites the process environment to match, so it has to run before
 * anything reads those variables.
 */
#include "support/temp_home.h"

#include <QDir>

namespace bw::test {

TempHome::TempHome()
{
    const QString root = m_dir.path();
    const auto point = [&](const char *variable, const QString &sub) {
        const QString path = root + sub;
        QDir().mkpath(path);
        qputenv(variable, path.toUtf8());
    };
    point("HOME", QString());
    point("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    point("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    point("XDG_CACHE_HOME", QStringLiteral("/.cache"));
    point("XDG_RUNTIME_DIR", QStringLiteral("/.runtime"));
    // The XDG rules want the runtime folder closed to everyone but its owner.
    QFile::setPermissions(root + QStringLiteral("/.runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace bw::test
