// The messages tab over 1000 stored messages: building the tab (the holder's hundred newest),
// scrolling it by one screen with a frame drawn, and one received message appended (rows follow
// one by one, no rebuild of the list). The bare list view with 1000 rows shows that the delegate's
// cost follows the rows on screen, not the rows in the list.

#include "bench_main.h"
#include "core/dependency_scope.h"
#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "prefs/preference_store.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/map_provider.h"
#include "providers/messages_provider.h"
#include "screens/messages_tab.h"
#include "widgets/messages/message_card.h"
#include "widgets/messages/message_list_model.h"
#include "widgets/messages/message_list_view.h"

#include <QApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int storedMessages = 1000;
const QSize surface(420, 800);

QByteArray keyOf(int seed)
{
    QByteArray key(32, '\0');
    for (int b = 0; b < key.size(); ++b)
        key[b] = static_cast<char>(seed * 31 + b * 7 + 1);
    return key;
}

// A mix as a field day gives it: channel chatter, direct messages both ways, SAR markers and
// system reports, some of them long.
Message sampleMessage(int i, qint64 nowSecs)
{
    const qint64 at = nowSecs - (storedMessages - i) * 30;
    const QString id = QStringLiteral("m") + QString::number(i);
    switch (i % 5) {
    case 0:
        return Message{.id = id, .messageType = MessageType::channel, .channelIdx = 0, .senderTimestamp = at,
                       .text = QStringLiteral("Team %1 at the ridge, all fine, moving on to the next sector").arg(i),
                       .receivedAt = QDateTime::fromSecsSinceEpoch(at), .senderName = QStringLiteral("Ana")};
    case 1:
        return Message{.id = id, .messageType = MessageType::contact, .senderPublicKeyPrefix = keyOf(i % 40).left(6),
                       .senderTimestamp = at, .text = QStringLiteral("ok"), .receivedAt = QDateTime::fromSecsSinceEpoch(at)};
    case 2:
        return Message{.id = id, .messageType = MessageType::channel, .channelIdx = 0, .senderTimestamp = at,
                       .text = QString::fromUtf8("S:🔥:0:46.05690,14.50580:Smoke above the valley"),
                       .receivedAt = QDateTime::fromSecsSinceEpoch(at), .senderName = QStringLiteral("Bo")};
    case 3:
        return Message{.id = id, .messageType = MessageType::contact, .senderPublicKeyPrefix = keyOf(99).left(6),
                       .senderTimestamp = at, .text = QString(150, QLatin1Char('x')),
                       .receivedAt = QDateTime::fromSecsSinceEpoch(at), .deliveryStatus = MessageDeliveryStatus::delivered,
                       .roundTripTimeMs = 1200, .recipientPublicKey = keyOf(i % 40)};
    default:
        return Message{.id = id, .messageType = MessageType::system, .senderTimestamp = at,
                       .text = QStringLiteral("SAR marker sent to room"), .receivedAt = QDateTime::fromSecsSinceEpoch(at),
                       .senderName = QStringLiteral("success")};
    }
}

// The holders the tab reads, on a preference store of its own, with 1000 stored messages and 40
// contacts.
struct Root {
    QTemporaryDir dir;
    std::unique_ptr<bw::PreferenceStore> store;
    bw::DependencyScope scope;
    QWidget host;

    Root()
    {
        store = std::make_unique<bw::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        bw::PreferenceStore::setInstance(store.get());
        scope.provide<ConnectionProvider>([](bw::DependencyScope &) { return std::make_unique<ConnectionProvider>(); },
                                          [](ConnectionProvider &c) { c.dispose(); });
        scope.provide<ContactsProvider>([](bw::DependencyScope &) { return std::make_unique<ContactsProvider>(); });
        scope.provide<MessagesProvider>([](bw::DependencyScope &) { return std::make_unique<MessagesProvider>(); },
                                        [](MessagesProvider &m) { m.dispose(); });
        scope.provide<MapProvider>([](bw::DependencyScope &) { return std::make_unique<MapProvider>(); });
        scope.provide<DrawingProvider>([](bw::DependencyScope &) { return std::make_unique<DrawingProvider>(); });
        for (int i = 0; i < 40; ++i) {
            scope.read<ContactsProvider>().addOrUpdateContact(
                Contact{.publicKey = keyOf(i), .type = ContactType::chat, .advName = QStringLiteral("Member %1").arg(i)});
        }
        QList<Message> list;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int i = 0; i < storedMessages; ++i)
            list << sampleMessage(i, now);
        scope.read<MessagesProvider>().addMessages(list);
        bw::attachScope(&host, &scope);
        LocalizationScope::attach(&host, &LocalizationScope::catalogueFor(QStringLiteral("en")));
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.resize(surface);
        host.show();
    }
    ~Root()
    {
        const QList<QWidget *> children = host.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        qDeleteAll(children);
        scope.clear();
        bw::PreferenceStore::setInstance(nullptr);
    }

    MessagesTab *openTab()
    {
        auto *tab = new MessagesTab([] {}, &host);
        host.layout()->addWidget(tab);
        QApplication::processEvents();
        return tab;
    }
};

void drawFrame(QWidget &widget, QImage &image)
{
    QPainter painter(&image);
    widget.render(&painter);
}

// Making the tab over the stored messages and drawing its first frame.
void BM_BuildTab(benchmark::State &state)
{
    Root root;
    QImage image(surface, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        MessagesTab *tab = root.openTab();
        drawFrame(root.host, image);
        state.PauseTiming();
        delete tab;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildTab)->Unit(benchmark::kMillisecond);

// One screen up or down (turning at the ends) and the frame that shows it.
void scrollFrames(benchmark::State &state, MessageListView &view, QWidget &frame)
{
    QImage image(frame.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = view.verticalScrollBar();
    int direction = -1;
    for (auto _ : state) {
        int next = bar->value() + direction * view.viewport()->height();
        if (next < bar->minimum() || next > bar->maximum()) {
            direction = -direction;
            next = bar->value() + direction * view.viewport()->height();
        }
        bar->setValue(std::clamp(next, bar->minimum(), bar->maximum()));
        drawFrame(frame, image);
    }
    state.counters["rows"] = view.model()->rowCount();
}

void BM_ScrollTabOneScreen(benchmark::State &state)
{
    Root root;
    MessagesTab *tab = root.openTab();
    scrollFrames(state, *tab->listView(), root.host);
}
BENCHMARK(BM_ScrollTabOneScreen)->Unit(benchmark::kMicrosecond);

// A received message while the tab shows: the holder's add and the tab's rows updated, with the
// frame that shows it (frame:1) or without (frame:0, the update alone).
void BM_AppendReceivedMessage(benchmark::State &state)
{
    const bool withFrame = state.range(0) != 0;
    Root root;
    MessagesTab *tab = root.openTab();
    MessagesProvider &messages = root.scope.read<MessagesProvider>();
    int resets = 0;
    QObject::connect(tab->listModel(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QImage image(surface, QImage::Format_ARGB32_Premultiplied);
    int next = 0;
    for (auto _ : state) {
        Message message = sampleMessage(0, QDateTime::currentSecsSinceEpoch() + next);
        message.id = QStringLiteral("new") + QString::number(next++);
        message.text += QString::number(next);
        messages.addMessage(message);
        if (withFrame) {
            drawFrame(root.host, image);
        } else {
            state.PauseTiming();
            drawFrame(root.host, image);
            state.ResumeTiming();
        }
    }
    state.counters["list_rebuilds"] = resets;
    state.counters["stored"] = static_cast<double>(messages.messages().size());
}
BENCHMARK(BM_AppendReceivedMessage)->ArgName("frame")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The list view alone over 1000 rows (the tab shows at most 100).
void BM_ScrollThousandRows(benchmark::State &state)
{
    Root root;
    MessagesProvider &messages = root.scope.read<MessagesProvider>();
    QList<Message> all = messages.messages();
    std::reverse(all.begin(), all.end());
    MessageListModel model;
    const CardContext context({}, root.scope.read<ContactsProvider>().contacts(), nullptr,
                              LocalizationScope::catalogueFor(QStringLiteral("en")));
    model.setMessages(all, context);
    auto *view = new MessageListView(&root.host);
    view->setMessageModel(&model);
    root.host.layout()->addWidget(view);
    QApplication::processEvents();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    scrollFrames(state, *view, root.host);
}
BENCHMARK(BM_ScrollThousandRows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    bw::bench::useOffscreenUnlessSet();
    QApplication application(argc, argv);
    // The cards write their diagnostic lines on every build; they would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("brimwave.debug=false"));
    return bw::bench::runBenchmarks(argc, argv);
}
