#include "secrets/keychain.h"

#include "secrets/protected_preferences.h"

#include <QCoreApplication>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace bw {

namespace {

Keychain *g_installed = nullptr;

// Which QtKeychain failures mean that there is no keychain to use at all. Without a session bus
// libsecret cannot reach a Secret Service, and QtKeychain reports that as an "other" error.
KeychainError toError(const QKeychain::Job &job)
{
    const QString text = job.errorString();
    const bool unavailable = job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented
                             || text.contains(QLatin1String("D-Bus"), Qt::CaseInsensitive)
                             || text.contains(QLatin1String("DBus"), Qt::CaseInsensitive)
                             || text.contains(QLatin1String("org.freedesktop.secrets"));
    return KeychainError(unavailable ? KeychainError::Kind::unavailable : KeychainError::Kind::failed, text);
}

// The job is deleted after its signal has been taken (an auto-deleted job could go before the
// queued signal reaches the waiting coroutine).
template <class Job>
std::unique_ptr<Job, void (*)(Job *)> makeJob(const QString &service, const QString &key)
{
    auto job = std::unique_ptr<Job, void (*)(Job *)>(new Job(service), [](Job *j) { j->deleteLater(); });
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

} // namespace

Keychain &Keychain::instance()
{
    if (g_installed)
        return *g_installed;
    static SystemKeychain system(QCoreApplication::applicationName().isEmpty() ? QStringLiteral("brimwave")
                                                                              : QCoreApplication::applicationName());
    return system;
}

void Keychain::setInstance(Keychain *keychain)
{
    g_installed = keychain;
    // A keychain made later at the same address must not find this one's key.
    ProtectedPreferences::forgetSealingKey();
}

SystemKeychain::SystemKeychain(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QByteArray>> SystemKeychain::readSecret(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw toError(*job);
    co_return job->binaryData();
}

QCoro::Task<void> SystemKeychain::writeSecret(QString key, QByteArray secret)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setBinaryData(secret);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError)
        throw toError(*job);
}

} // namespace bw
