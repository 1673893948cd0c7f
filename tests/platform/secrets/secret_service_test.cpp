#include "secrets/keychain.h"
#include "secrets/protected_preferences.h"
#include "secrets/sealed_text.h"
#include "support/await_task.h"
#include "support/temp_preference_store.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

// The system keychain against a real Secret Service: the test runs itself again inside a private
// session bus (dbus-run-session) with gnome-keyring-daemon unlocked from a test password, so
// nothing of the user's own keyring is touched.

namespace {

using namespace bw;

constexpr const char *insideSessionVariable = "BW_SECRET_SERVICE_SESSION";
const QString kService = QStringLiteral("brimwave_secret_service_test");

// Starts the keyring on the private bus, waits until it owns the Secret Service name, runs the
// command given after the script and stops the keyring again. Exit 77: the keyring did not start.
const char *const sessionScript = R"(
printf '%s' "$BW_KEYRING_PASSWORD" | gnome-keyring-daemon --foreground --unlock --components=secrets >"$BW_KEYRING_LOG" 2>&1 &
keyring=$!
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$keyring" 2>/dev/null; then
    echo "gnome-keyring-daemon did not take the Secret Service name:"; cat "$BW_KEYRING_LOG"
    kill "$keyring" 2>/dev/null
    exit 77
  fi
  sleep 0.1
done
"$@"
status=$?
kill "$keyring" 2>/dev/null
wait "$keyring" 2>/dev/null
exit $status
)";

QString missingTool()
{
    for (const char *tool : {"dbus-run-session", "dbus-send", "gnome-keyring-daemon", "sh"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    return {};
}

// What runs inside the private session: seal through the keychain, then read the value back
// through a keychain object of its own, as a later start of the application would.
void sealThroughTheSecretService()
{
    test::TempPreferenceStore prefs;
    SystemKeychain keychain(kService);
    Keychain::setInstance(&keychain);
    const QString key = QStringLiteral("room_password_") + QString(64, QLatin1Char('c'));
    test::awaitTask(ProtectedPreferences::write(key, QStringLiteral("summit-42")), 30000);
    const std::optional<QString> stored = prefs->getString(key);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(sealed::isSealed(*stored));
    EXPECT_FALSE(stored->contains(QStringLiteral("summit")));

    SystemKeychain again(kService);
    const std::optional<QByteArray> sealingKey =
        test::awaitTask(again.readSecret(QString(ProtectedPreferences::sealingKeyName)), 30000);
    ASSERT_TRUE(sealingKey);
    EXPECT_EQ(sealingKey->size(), sealed::keyBytes);
    EXPECT_EQ(sealed::open(*sealingKey, *stored), QStringLiteral("summit-42"));
    Keychain::setInstance(&again);
    EXPECT_EQ(test::awaitTask(ProtectedPreferences::read(key), 30000), QStringLiteral("summit-42"));
    Keychain::setInstance(nullptr);
}

TEST(SecretService, SealsWithAKeyKeptInTheKeyring)
{
    if (qEnvironmentVariableIsSet(insideSessionVariable)) {
        sealThroughTheSecretService();
        return;
    }
    if (const QString tool = missingTool(); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed (scripts/install-deps installs it)";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(insideSessionVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("BW_KEYRING_PASSWORD"), QStringLiteral("test keyring password"));
    environment.insert(QStringLiteral("BW_KEYRING_LOG"), home.filePath(QStringLiteral("keyring.log")));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    QProcess session;
    session.setProcessEnvironment(environment);
    session.setProcessChannelMode(QProcess::MergedChannels);
    session.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(sessionScript),
                   QStringLiteral("sh"), QCoreApplication::applicationFilePath(),
                   QStringLiteral("--gtest_filter=SecretService.SealsWithAKeyKeptInTheKeyring")});
    ASSERT_TRUE(session.waitForStarted(10000)) << session.errorString().toStdString();
    if (!session.waitForFinished(120000)) {
        session.kill();
        session.waitForFinished(5000);
        FAIL() << "the private session did not finish:\n" << session.readAll().toStdString();
    }
    const std::string output = session.readAll().toStdString();
    if (session.exitCode() == 77)
        GTEST_SKIP() << "the Secret Service could not be started here:\n" << output;
    EXPECT_EQ(session.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(session.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Without any session bus the keychain counts as unavailable, which the room login turns into
// "not saved" instead of a plain-text fallback.
TEST(SecretService, WithoutASessionBusTheKeychainIsUnavailable)
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "this process has a session bus";
    SystemKeychain keychain(kService);
    try {
        test::awaitTask(keychain.readSecret(QStringLiteral("anything")), 30000);
        FAIL() << "a keychain answered without a session bus";
    } catch (const KeychainError &error) {
        EXPECT_EQ(error.kind(), KeychainError::Kind::unavailable) << error.text().toStdString();
    }
}

} // namespace
