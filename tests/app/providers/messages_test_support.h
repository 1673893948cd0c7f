/*
 * Builds ready-made messages and contacts for provider tests and supplies a fixture that runs a
 * real MessagesProvider against a temporary preference store, a manual clock and fake
 * notifications. SetUp initialises the notification service first, then creates and loads the
 * provider, and clears the log last. The provider and its replacements share one store, so
 * restart() shows what survives a stop and a new load. Saves are left to the event loop, so call
 * flushSaves() before checking what was stored.
 */
#pragma once

#include "core/clock.h"
#include "core/logging.h"
#include "models/contact.h"
#include "models/message.h"
#include "providers/messages_provider.h"
#include "services/notification_service.h"
#include "support/await_task.h"
#include "support/fake_notifications.h"
#include "support/scoped_notification_service.h"
#include "support/temp_preference_store.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace messages_test {

// Lets the holder's save of this turn (and the store's file write) run.
inline void flushSaves()
{
    // The second pass gives a turn to work that was queued while the first one ran.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Repeats one byte six times, so prefixOf('\x0a') is 0a0a0a0a0a0a; different bytes stand for
// different senders.
inline QByteArray prefixOf(char byte) { return QByteArray(6, byte); }

// Calls that keep the defaults share sender and send time, so pass another prefix or timestamp
// when those must differ. The default of 1700000000 seconds is the same instant as receivedAt,
// 1700000000000 milliseconds.
inline Message receivedDirect(const QString &id, const QString &text, qint64 senderTimestamp = 1700000000,
                              const QByteArray &prefix = prefixOf('\x0a'))
{
    return Message{
        .id = id,
        .messageType = MessageType::contact,
        .senderPublicKeyPrefix = prefix,
        .senderTimestamp = senderTimestamp,
        .text = text,
        .receivedAt = QDateTime::fromMSecsSinceEpoch(1700000000000),
        .senderName = QStringLiteral("Alpha"),
        .deliveryStatus = MessageDeliveryStatus::received,
    };
}

inline Message receivedChannel(const QString &id, const QString &text, int channel = 0,
                               qint64 senderTimestamp = 1700000000, const QString &senderName = QStringLiteral("Alpha"))
{
    return Message{
        .id = id,
        .messageType = MessageType::channel,
        .channelIdx = channel,
        .senderTimestamp = senderTimestamp,
        .text = text,
        .receivedAt = QDateTime::fromMSecsSinceEpoch(1700000000000),
        .senderName = senderName,
        .deliveryStatus = MessageDeliveryStatus::received,
    };
}

// The channel index follows the type: a channel message gets 0, any other type gets nullopt. The
// status starts as sending.
inline Message outgoing(const QString &id, const QString &text, MessageType type = MessageType::contact,
                        qint64 senderTimestamp = 1700000000)
{
    return Message{
        .id = id,
        .messageType = type,
        .senderPublicKeyPrefix = prefixOf('\x77'),
        .channelIdx = type == MessageType::channel ? std::optional(0) : std::nullopt,
        .senderTimestamp = senderTimestamp,
        .text = text,
        .receivedAt = QDateTime::fromMSecsSinceEpoch(1700000000000),
        .deliveryStatus = MessageDeliveryStatus::sending,
    };
}

inline Contact contactWithRoute(int outPathLen)
{
    return Contact{
        .publicKey = QByteArray(32, '\x42'),
        .type = ContactType::chat,
        .outPathLen = outPathLen,
        .advName = QStringLiteral("Bravo"),
    };
}

// Preference store, virtual clock, fake notifications (initialised, permission granted) and a
// loaded holder, torn down in reverse order.
class MessagesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        bw::test::awaitTask(notifications.service.initialize());
        provider = makeProvider();
        // Drops the lines written during start-up, so a test sees just what it caused itself.
        log.clear();
    }
    void TearDown() override { dropProvider(); }

    std::unique_ptr<MessagesProvider> makeProvider()
    {
        auto made = std::make_unique<MessagesProvider>();
        bw::test::awaitTask(made->initialize());
        return made;
    }
    void dropProvider()
    {
        // A test may already have dropped the provider, and TearDown comes through here again.
        if (provider)
            provider->dispose();
        provider.reset();
    }
    // Stops the holder the way the scope does and starts a new one on the same store.
    void restart()
    {
        // The pending save has to reach the store before the old provider goes, or the new one
        // would load older data.
        flushSaves();
        dropProvider();
        provider = makeProvider();
    }
    int changesDuring(const std::function<void()> &action)
    {
        // Counts signals emitted while the action runs; later ones are missed unless the action
        // flushes. The connection stays with the current provider, so an action must not call
        // restart(). It is cut before returning because the lambda refers to the local count.
        int count = 0;
        auto connection = QObject::connect(provider.get(), &bw::ChangeNotifier::changed, [&] { ++count; });
        action();
        QObject::disconnect(connection);
        return count;
    }

    // Members are destroyed in reverse order, so each object that refers to another is declared
    // after it: scopedClock after clock, notifications after platform, provider last.
    bw::test::TempPreferenceStore prefs;
    bw::ManualClock clock;
    bw::ScopedClock scopedClock{clock};
    bw::test::FakeNotifications platform;
    bw::test::ScopedNotificationService notifications{platform};
    bw::LogCapture log;
    std::unique_ptr<MessagesProvider> provider;
};

} // namespace messages_test
