#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace bw {

enum class ShareStatus { success, dismissed, unavailable };

// The share sheet. A desktop has none, so the desktop form offers what a user does with a file
// or text there: copy it, save a copy elsewhere, or open its folder.
class ShareService {
public:
    virtual ~ShareService() = default;

    virtual QCoro::Task<ShareStatus> shareText(const QString &text, const QString &subject) = 0;
    // `origin` is where the sheet points from on platforms that anchor it; ignored elsewhere.
    virtual QCoro::Task<ShareStatus> shareFiles(const QStringList &paths, const QString &text, const QString &subject,
                                                const QRect &origin = {}) = 0;

    static ShareService &instance();
    // Installs a service (not owned); nullptr returns to the desktop form.
    static void setInstance(ShareService *service);
};

class DesktopShareService final : public ShareService {
public:
    // Chooses where "Save as" writes; the default asks with a file dialog. Empty: cancelled.
    using SavePathChooser = std::function<QString(QWidget *parent, const QString &suggestedName)>;
    // Opens a folder in the desktop's file manager; the default uses QDesktopServices.
    using FolderOpener = std::function<bool(const QString &folder)>;

    DesktopShareService();
    void setSavePathChooser(SavePathChooser chooser) { m_choosePath = std::move(chooser); }
    void setFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }

    QCoro::Task<ShareStatus> shareText(const QString &text, const QString &subject) override;
    QCoro::Task<ShareStatus> shareFiles(const QStringList &paths, const QString &text, const QString &subject,
                                        const QRect &origin = {}) override;

    // The dialog currently shown, for tests; nullptr when none.
    QWidget *currentDialog() const;

private:
    QCoro::Task<ShareStatus> run(const QString &subject, const QString &text, const QStringList &paths);

    SavePathChooser m_choosePath;
    FolderOpener m_openFolder;
};

} // namespace bw
