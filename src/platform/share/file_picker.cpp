/*
 * Opens a file dialog and hands its result to a waiting coroutine. The dialog's finished and
 * destroyed signals both go through one queued answer; pickFiles() resumes from it and then
 * schedules the dialog's deletion. A process-wide pointer tracks the latest dialog, so a new
 * request cancels one that is still open.
 */
#include "share/file_picker.h"

#include "core/completion.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>

namespace bw {

namespace {

FilePicker *g_override = nullptr;
// Becomes null by itself when the dialog is deleted, also when its parent takes it along.
QPointer<QFileDialog> g_currentDialog;

} // namespace

FilePicker &FilePicker::instance()
{
    if (g_override)
        return *g_override;
    static DesktopFilePicker desktop;
    return desktop;
}

void FilePicker::setInstance(FilePicker *picker) { g_override = picker; }

QWidget *DesktopFilePicker::currentDialog() { return g_currentDialog.data(); }

QCoro::Task<QStringList> DesktopFilePicker::pickFiles(QWidget *parent, const QString &title, const QStringList &extensions)
{
    // Rejecting answers the earlier request with an empty list, so its caller is not left waiting.
    if (g_currentDialog)
        g_currentDialog->reject();
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("openFileDialog"));
    if (!title.isEmpty())
        dialog->setWindowTitle(title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString &extension : extensions)
            patterns << QStringLiteral("*.") + extension;
        // The extensions "qelt" and "txt" become one filter, "*.qelt *.txt".
        dialog->setNameFilter(patterns.join(u' '));
    }

    Completion<QStringList> picked;
    // Answered on a later turn, so the caller never resumes inside the dialog's own signal.
    const auto answer = [picked](const QStringList &files) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [picked, files]() mutable { picked.complete(files); }, Qt::QueuedConnection);
    };
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        answer(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    // A window that closes under the dialog takes it along: that counts as cancelled.
    QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(), [answer] { answer({}); });
    g_currentDialog = dialog;
    // A pointer of its own: when the wait ends, g_currentDialog may already name a newer dialog,
    // and this one may be gone.
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    const QStringList files = co_await picked;
    if (guard)
        guard->deleteLater();
    co_return files;
}

} // namespace bw
