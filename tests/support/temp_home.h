#pragma once

#include <QString>
#include <QTemporaryDir>

namespace bw::test {

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object.
class TempHome {
public:
    TempHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace bw::test
