/*
 * Runs bw::SystemColorScheme against a fake settings portal served from this same process over a
 * private dbus-daemon, so that answers, signals and read counts are in the test's hands.
 * PrivateBus starts the daemon, and two named connections let the portal and the source meet as
 * separate bus clients. A test offers its portal first, then builds the source and waits for its
 * changed signal, because both sides live in one thread and can talk only while the event loop
 * turns. The tests outside the fixture need no bus and use a connection that was never opened.
 */
#include "scheme/system_color_scheme.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// A settings portal of the current kind (ReadOne) ...
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // As the portal defines it, 0 states no preference, 1 prefers dark and 2 prefers light. The
    // setting travels as an unsigned 32-bit number, hence uint and not int.
    uint colorScheme = 0;
    // Refused keys count too, since the increment comes before the check.
    int reads = 0;

public slots:
    QDBusVariant ReadOne(const QString &group, const QString &key)
    {
        ++reads;
        // Once an error has been sent, Qt D-Bus ignores the slot's return value, so the caller
        // gets the error alone even though the code runs on to the return.
        if (group != kAppearance || key != kColorScheme)
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
        return QDBusVariant(QVariant::fromValue(colorScheme));
    }
};

// ... and one of the older kind, which answers Read only, with the value in a second variant.
class OldFakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 0;
    int reads = 0;

public slots:
    // There is no ReadOne slot here, so Qt itself answers such a call with an error and reads
    // counts the Read calls alone.
    QDBusVariant Read(const QString &, const QString &)
    {
        ++reads;
        // With colorScheme 1 the reply is a variant holding a variant holding 1, so the reader has
        // to unwrap twice to reach the number.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(colorScheme))));
    }
};

// A private session bus with nothing on it, so no real portal is reached or activated.
class PrivateBus : public ::testing::Test {
protected:
    // A skip or a failed assertion in here keeps the test body from running, but TearDown still
    // runs and must cope with a daemon that was never started.
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(m_dir.isValid());
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // No service directory is listed, which leaves the daemon nothing to activate. The socket
        // goes into the temporary folder, and the policy has to allow owning names or the fake
        // portal could not take its own.
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                                    "<busconfig><type>session</type><listen>unix:tmpdir=%1</listen><auth>EXTERNAL</auth>"
                                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>")
                         .arg(m_dir.path())
                         .toUtf8());
        // Closing flushes the text to disk before the daemon reads it.
        config.close();
        // Without --nofork the daemon could detach from this QProcess, and the kill in TearDown
        // would miss it. The printed address is the only way to learn which socket it chose.
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        // Output may arrive in pieces, so wait for a whole line. A daemon that exits or stays
        // silent for five seconds fails the assertion and ends the loop.
        while (!m_daemon.canReadLine())
            ASSERT_TRUE(m_daemon.waitForReadyRead(5000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
    }

    void TearDown() override
    {
        // Qt keeps connections by name. If these stayed, the next test would be handed the old
        // connection to a dead daemon instead of one to its own address.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    // A repeated call returns the connection already open under this name, which is how
    // signalChange sends from the same client that owns the service name.
    QDBusConnection portalBus() { return QDBusConnection::connectToBus(m_address, QStringLiteral("portal")); }
    QDBusConnection clientBus() { return QDBusConnection::connectToBus(m_address, QStringLiteral("client")); }

    // The object is registered before the name, so whoever sees the name finds the object behind
    // it. The caller keeps ownership and must keep the portal alive while it is used.
    void offer(QObject *portal)
    {
        QDBusConnection bus = portalBus();
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerObject(kPath, portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(kService));
    }

    // The value is wrapped in a QDBusVariant because SettingChanged carries two strings and a
    // variant, not a bare number.
    void signalChange(const QString &group, const QString &key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        ASSERT_TRUE(portalBus().send(signal));
    }

    // The source's first read of a portal preferring dark makes it dark, but only after its
    // construction has returned.
    template <typename Portal>
    void expectDarkAfterFirstRead()
    {
        Portal portal;
        portal.colorScheme = 1;
        offer(&portal);
        bw::SystemColorScheme source(clientBus());
        // The portal's slot needs this thread's event loop, which has not turned yet, so its
        // answer cannot have arrived.
        EXPECT_FALSE(source.isDark());
        QSignalSpy changed(&source, &bw::SystemColorScheme::changed);
        ASSERT_TRUE(changed.wait(5000));
        EXPECT_TRUE(source.isDark());
        // For the older portal this counts the fallback to Read, not the failed ReadOne before it.
        EXPECT_EQ(portal.reads, 1);
    }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

TEST_F(PrivateBus, PortalPreferringDarkTurnsTheSourceDarkWithoutHoldingUpItsConstruction)
{
    expectDarkAfterFirstRead<FakePortal>();
}

TEST_F(PrivateBus, ChangesOfTheColourSchemeSettingAreFollowedLive)
{
    FakePortal portal;
    portal.colorScheme = 0;
    offer(&portal);
    bw::SystemColorScheme source(clientBus());
    QSignalSpy changed(&source, &bw::SystemColorScheme::changed);
    // The source subscribes before it reads, so once the read is in, signals reach it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.reads == 1; }, 5000));

    // The first two signals carry 1 as well, but one names another key and the other another
    // group. Only the third names the setting that is followed.
    signalChange(kAppearance, QStringLiteral("accent-color"), 1);
    signalChange(QStringLiteral("org.gnome.desktop.interface"), kColorScheme, 1);
    signalChange(kAppearance, kColorScheme, 1);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(source.isDark());
    EXPECT_EQ(changed.count(), 1);

    signalChange(kAppearance, kColorScheme, 2);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(source.isDark());
}

// The platform's own source joins the session bus only once the first window has been drawn,
// and takes the portal's answer then.
TEST_F(PrivateBus, ThePlatformSourceAsksThePortalAfterTheFirstWindowIsDrawn)
{
    FakePortal portal;
    portal.colorScheme = 1;
    offer(&portal);
    // The session bus is the test's private one; no earlier test of this program has joined it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    bw::SystemColorScheme source;
    // A few turns of the loop give a read made too early the chance to show up in the count.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(portal.reads, 0);
    EXPECT_FALSE(source.isDark());

    QSignalSpy changed(&source, &bw::SystemColorScheme::changed);
    QWindow window;
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(source.isDark());
    EXPECT_EQ(portal.reads, 1);
    // TearDown closes only the two named connections, so the shared session connection is dropped
    // here before its daemon is killed.
    QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
}

TEST_F(PrivateBus, OlderPortalIsReadThroughRead)
{
    expectDarkAfterFirstRead<OldFakePortal>();
}

TEST_F(PrivateBus, BusWithoutPortalMeansLight)
{
    bw::SystemColorScheme source(clientBus());
    QSignalSpy changed(&source, &bw::SystemColorScheme::changed);
    // The wait has to run out: a read that finds no portal must not announce a change.
    EXPECT_FALSE(changed.wait(300));
    EXPECT_FALSE(source.isDark());
}

TEST(SystemColorScheme, NoBusMeansLightAtOnce)
{
    // Looking up a name nobody connected gives a disconnected QDBusConnection.
    bw::SystemColorScheme source(QDBusConnection(QStringLiteral("never connected")));
    EXPECT_FALSE(source.isDark());
}

TEST(SystemColorScheme, OverrideWinsUntilCleared)
{
    bw::SystemColorScheme source(QDBusConnection(QStringLiteral("never connected")));
    QSignalSpy changed(&source, &bw::SystemColorScheme::changed);
    source.setOverride(true);
    EXPECT_TRUE(source.isDark());
    // Setting the same override again changes nothing, so the count stays at 1.
    source.setOverride(true);
    EXPECT_EQ(changed.count(), 1);
    // Without the override the source falls back to light, as there is no bus to ask, and that is
    // the second change.
    source.setOverride(std::nullopt);
    EXPECT_FALSE(source.isDark());
    EXPECT_EQ(changed.count(), 2);
}

} // namespace

#include "system_color_scheme_test.moc"
