/*
 * Drives ChannelShareService with a Messenger whose handler is played by the test, and checks how
 * each reply ends the awaited task. The three known words become a ShareStatus; an unknown word or
 * an error reply becomes a std::runtime_error.
 */
#include "engine/messenger.h"
#include "share/channel_share_service.h"
#include "share/share_channel.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

using bw::engine::Messenger;

TEST(ChannelShareService, AnswersBecomeStatusesAndAnythingElseAnError)
{
    struct Case {
        Messenger::Reply answer;
        std::optional<bw::ShareStatus> status; // nothing: an error
    };
    // The "shared" case is a successful reply with a word that is no status, so it has to fail
    // just like the error reply below it.
    const Case cases[] = {
        {Messenger::success(QStringLiteral("success")), bw::ShareStatus::success},
        {Messenger::success(QStringLiteral("dismissed")), bw::ShareStatus::dismissed},
        {Messenger::success(QStringLiteral("unavailable")), bw::ShareStatus::unavailable},
        {Messenger::success(QStringLiteral("shared")), std::nullopt},
        {Messenger::error(QStringLiteral("invalidArgument"), QStringLiteral("No such file: x")), std::nullopt},
    };
    for (const Case &c : cases) {
        auto messenger = std::make_shared<Messenger>();
        QVariant asked;
        // The handler captures locals of this round by reference, which holds because the task is
        // awaited before the round ends.
        messenger->setMethodHandler(bw::share_channel::methods, [&](const QString &, const QVariant &arguments, auto reply) {
            asked = arguments;
            reply(c.answer);
        });
        bw::ChannelShareService service(messenger);
        if (c.status) {
            EXPECT_EQ(bw::test::awaitTask(service.shareText(QStringLiteral("t"), QStringLiteral("s"))), *c.status);
            EXPECT_EQ(asked.toMap().value(QStringLiteral("subject")), QStringLiteral("s"));
        } else {
            EXPECT_THROW(bw::test::awaitTask(service.shareText(QStringLiteral("t"), {})), std::runtime_error);
        }
    }
    auto gone = std::make_shared<Messenger>();
    bw::ChannelShareService service(gone);
    gone.reset();
    // The test's own reference is gone and no handler was ever set, so the call has to fail and
    // not wait for a reply.
    EXPECT_THROW(bw::test::awaitTask(service.shareFiles({QStringLiteral("/tmp/x")}, {}, {})), std::runtime_error);
}
