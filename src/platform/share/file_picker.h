#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QWidget;

namespace bw {

// The open-file dialog. Asking never blocks the event loop: the answer comes after the dialog has
// closed, on a later turn of the loop.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // Paths of the picked files; empty when the dialog was cancelled or went away. `extensions`
    // are without the dot ("qelt"); an empty `title` leaves the platform's own.
    virtual QCoro::Task<QStringList> pickFiles(QWidget *parent, const QString &title, const QStringList &extensions) = 0;

    static FilePicker &instance();
    // Installs a picker (not owned); nullptr returns to the desktop dialog.
    static void setInstance(FilePicker *picker);
};

class DesktopFilePicker final : public FilePicker {
public:
    QCoro::Task<QStringList> pickFiles(QWidget *parent, const QString &title, const QStringList &extensions) override;

    // The dialog currently open, for tests and the page renderer; nullptr when none.
    static QWidget *currentDialog();
};

} // namespace bw
