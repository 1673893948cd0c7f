#include "share/share_service.h"

#include "core/logging.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace bw {

namespace {

ShareService *g_override = nullptr;
QPointer<QDialog> g_currentDialog;

// Larger files are copied to the clipboard by path, not by content.
constexpr qint64 maxClipboardFileBytes = 4 * 1024 * 1024;

QString clipboardText(const QString &text, const QStringList &paths)
{
    if (paths.size() == 1) {
        QFile file(paths.front());
        if (file.size() <= maxClipboardFileBytes && file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    if (!paths.isEmpty())
        return paths.join(QLatin1Char('\n'));
    return text;
}

} // namespace

ShareService &ShareService::instance()
{
    if (g_override)
        return *g_override;
    static DesktopShareService desktop;
    return desktop;
}

void ShareService::setInstance(ShareService *service) { g_override = service; }

DesktopShareService::DesktopShareService()
{
    m_choosePath = [](QWidget *parent, const QString &suggestedName) {
        const QString start = QDir(QDir::homePath()).filePath(suggestedName);
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save a copy"), start);
    };
    m_openFolder = [](const QString &folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

QWidget *DesktopShareService::currentDialog() const { return g_currentDialog.data(); }

QCoro::Task<ShareStatus> DesktopShareService::shareText(const QString &text, const QString &subject)
{
    return run(subject, text, {});
}

QCoro::Task<ShareStatus> DesktopShareService::shareFiles(const QStringList &paths, const QString &text,
                                                         const QString &subject, const QRect &)
{
    return run(subject, text, paths);
}

QCoro::Task<ShareStatus> DesktopShareService::run(const QString &subject, const QString &text,
                                                  const QStringList &paths)
{
    if (g_currentDialog)
        g_currentDialog->reject();
    QWidget *parent = QApplication::activeWindow();
    if (parent && parent->objectName() == QLatin1String("shareDialog"))
        parent = parent->parentWidget(); // never a child of a dialog that is going away
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("shareDialog"));
    dialog->setWindowTitle(subject.isEmpty() ? QStringLiteral("Share") : subject);
    auto *layout = new QVBoxLayout(dialog);
    QString summary = paths.isEmpty() ? text : paths.join(QLatin1Char('\n'));
    auto *label = new QLabel(summary.left(2000), dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);

    // A copy that could not be saved is said here, in the dialog the user is looking at.
    auto *problem = new QLabel(dialog);
    problem->setObjectName(QStringLiteral("shareProblem"));
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    problem->hide();
    layout->addWidget(problem);

    auto shared = std::make_shared<bool>(false);
    auto *buttons = new QDialogButtonBox(dialog);
    auto *copy = buttons->addButton(QStringLiteral("Copy to clipboard"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("shareCopy"));
    QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, shared, text, paths] {
        QApplication::clipboard()->setText(clipboardText(text, paths));
        *shared = true;
        dialog->accept();
    });
    if (!paths.isEmpty()) {
        auto *save = buttons->addButton(QStringLiteral("Save as…"), QDialogButtonBox::ActionRole);
        save->setObjectName(QStringLiteral("shareSaveAs"));
        QObject::connect(save, &QPushButton::clicked, dialog, [this, dialog, problem, shared, paths] {
            bool any = false;
            QStringList failures;
            for (const QString &path : paths) {
                const QString target = m_choosePath(dialog, QFileInfo(path).fileName());
                if (target.isEmpty())
                    continue;
                QFile source(path);
                // The file itself chosen as the copy: it is saved already, and removing the
                // target first would delete it. (A file that is gone has no canonical path, and
                // neither has a new target: that is a failed copy, not this.)
                const QString sourceFile = QFileInfo(path).canonicalFilePath();
                if (!sourceFile.isEmpty() && QFileInfo(target).canonicalFilePath() == sourceFile) {
                    any = true;
                    continue;
                }
                QFile::remove(target); // a failure shows as the copy's
                if (source.copy(target)) {
                    any = true;
                } else {
                    failures.append(QStringLiteral("Could not save a copy to ") + target + QStringLiteral(": ") +
                                    source.errorString());
                    logDebug(QStringLiteral("❌ [Share] ") + failures.last());
                }
            }
            if (!failures.isEmpty()) {
                // The dialog stays open so that the user can choose another place.
                problem->setText(failures.join(QLatin1Char('\n')));
                problem->show();
                return;
            }
            if (any) {
                *shared = true;
                dialog->accept();
            }
        });
        auto *open = buttons->addButton(QStringLiteral("Open folder"), QDialogButtonBox::ActionRole);
        open->setObjectName(QStringLiteral("shareOpenFolder"));
        QObject::connect(open, &QPushButton::clicked, dialog, [this, dialog, shared, paths] {
            if (m_openFolder(QFileInfo(paths.front()).absolutePath())) {
                *shared = true;
                dialog->accept();
            }
        });
    }
    auto *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("shareClose"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    g_currentDialog = dialog;
    QPointer<QDialog> guard(dialog);
    dialog->open();
    // The dialog is deleted only after the wait: QCoro delivers the signal queued, and a deleted
    // sender would drop it and leave this coroutine suspended for ever.
    co_await qCoro(dialog, &QDialog::finished);
    if (guard)
        guard->deleteLater();
    co_return *shared ? ShareStatus::success : ShareStatus::dismissed;
}

} // namespace bw
