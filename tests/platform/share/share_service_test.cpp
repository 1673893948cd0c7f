#include "share/share_service.h"

#include "support/await_task.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

void clickWhenShown(bw::DesktopShareService &service, const char *button)
{
    QTimer::singleShot(0, [&service, button] {
        QWidget *dialog = service.currentDialog();
        ASSERT_NE(dialog, nullptr);
        auto *target = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(target, nullptr) << button;
        target->click();
    });
}

QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("ble_packets_1.csv"));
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
