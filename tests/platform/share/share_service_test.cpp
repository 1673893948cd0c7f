/*
 * Plays the user of DesktopShareService's dialog. A share call opens the dialog and its task ends
 * with the status of the button that closed it, so each test queues its clicks on the event loop
 * first and then awaits the share, which lets them run. Save paths come from a chooser set by the
 * test, so no file dialog appears.
 */
#include "share/share_service.h"

#include "support/await_task.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The zero timer fires once awaitTask turns the event loop, when the dialog is already there.
// Several calls before one share fire in the order they were queued. The service is captured by
// reference and the button name as a pointer, so both must outlive the timer.
void clickWhenShown(bw::DesktopShareService &service, const char *button)
{
    QTimer::singleShot(0, [&service, button] {
        QWidget *dialog = service.currentDialog();
        ASSERT_NE(dialog, nullptr);
        // A dialog that has ended cannot be clicked: a second end would resume its wait twice.
        ASSERT_TRUE(dialog->isVisible()) << button;
        auto *target = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(target, nullptr) << button;
        target->click();
    });
}

QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("ble_packets_1.csv"));
    // The file is flushed and closed when this object goes out of scope on return, so callers can
    // read the content at once.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

} // namespace

TEST(DesktopShareService, CopyPutsAFilesTextOnTheClipboard)
{
    QTemporaryDir dir;
    bw::DesktopShareService service;
    const QString path = writeFile(dir, "Timestamp,Direction\n1,rx\n");
    clickWhenShown(service, "shareCopy");
    EXPECT_EQ(bw::test::awaitTask(service.shareFiles({path}, QStringLiteral("log"), QStringLiteral("Packets"))),
              bw::ShareStatus::success);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Timestamp,Direction\n1,rx\n"));
}

TEST(DesktopShareService, SaveAsCopiesTheFileAndCloseIsDismissed)
{
    QTemporaryDir dir;
    bw::DesktopShareService service;
    const QString path = writeFile(dir, "data");
    const QString target = dir.filePath(QStringLiteral("saved.csv"));
    // The name offered for the copy is the file's own, without its folder.
    service.setSavePathChooser([&](QWidget *, const QString &name) {
        EXPECT_EQ(name, QStringLiteral("ble_packets_1.csv"));
        return target;
    });
    clickWhenShown(service, "shareSaveAs");
    EXPECT_EQ(bw::test::awaitTask(service.shareFiles({path}, {}, {})), bw::ShareStatus::success);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("data"));

    clickWhenShown(service, "shareClose");
    EXPECT_EQ(bw::test::awaitTask(service.shareText(QStringLiteral("hello"), {})), bw::ShareStatus::dismissed);
}

// Removing the target before the copy would delete the file itself.
TEST(DesktopShareService, SavingAsTheFileItselfKeepsIt)
{
    QTemporaryDir dir;
    bw::DesktopShareService service;
    const QString path = writeFile(dir, "data");
    // Source and target are the same path here.
    service.setSavePathChooser([&](QWidget *, const QString &) { return path; });
    clickWhenShown(service, "shareSaveAs");
    EXPECT_EQ(bw::test::awaitTask(service.shareFiles({path}, {}, {})), bw::ShareStatus::success);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("data"));
}

// Each round clicks save, looks at the dialog and then closes it. The save must fail in view,
// leaving the dialog open for another try.
TEST(DesktopShareService, ACopyThatCannotBeSavedIsSaidInTheDialogWhichStaysOpen)
{
    struct Case {
        const char *what;
        bool sourceThere;
        // Relative to the round's temporary folder.
        const char *target;
    };
    const Case cases[] = {
        {"a folder that is not there", true, "no such folder/saved.csv"},
        {"a file that has gone since", false, "saved.csv"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        bw::DesktopShareService service;
        // The second case names a file that is never created, which to the service looks like one
        // that has vanished.
        const QString path = c.sourceThere ? writeFile(dir, "data") : dir.filePath(QStringLiteral("gone.csv"));
        const QString target = dir.filePath(QString::fromLatin1(c.target));
        service.setSavePathChooser([&](QWidget *, const QString &) { return target; });
        QString shown;
        bool stillOpen = false;
        clickWhenShown(service, "shareSaveAs");
        // Queued between the two clicks, so it sees the dialog after the failed save and before
        // the close.
        QTimer::singleShot(0, [&] {
            QWidget *dialog = service.currentDialog();
            ASSERT_NE(dialog, nullptr);
            stillOpen = dialog->isVisible();
            auto *problem = dialog->findChild<QLabel *>(QStringLiteral("shareProblem"));
            ASSERT_NE(problem, nullptr);
            if (!problem->isHidden())
                shown = problem->text();
        });
        clickWhenShown(service, "shareClose");
        // The failed save ends nothing; the status comes from the close button.
        EXPECT_EQ(bw::test::awaitTask(service.shareFiles({path}, {}, {})), bw::ShareStatus::dismissed) << c.what;
        EXPECT_TRUE(stillOpen) << c.what;
        // Only the part up to the reason is compared; the reason itself is free to differ.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Could not save a copy to ") + target + QStringLiteral(": ")))
            << c.what << ": " << shown.toStdString();
        // A failed save must not leave an empty or partial file behind.
        EXPECT_FALSE(QFile::exists(target)) << c.what;
    }
}
