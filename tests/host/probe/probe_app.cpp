/*
 * An application entry point that reports what the host gives it, as JSON records on standard
 * output. It first prints the arguments and plugin names, then installs a view and sends a fixed
 * list of channel calls. After it returns, the remaining records come from the view's paint and
 * show events and from the replies. The view's count of outstanding answers joins these paths: the
 * window closes once it has been shown and the count is zero.
 */
#include "engine/engine.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

using bw::engine::Messenger;

// Compact JSON holds no raw line breaks, so a record is always one line. The flush passes it on at
// once, even when standard output is a pipe.
void report(const QJsonObject &line)
{
    std::printf("probe %s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// Tells whether the window was still hidden when the first frame was drawn, and closes the window
// once it has shown and every channel has answered.
class ProbeView : public QWidget {
public:
    // Raised before each call is sent and lowered by its reply.
    int pendingAnswers = 0;

    void answered()
    {
        --pendingAnswers;
        closeWhenDone();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x20, 0x40, 0x60));
        if (!m_painted) {
            m_painted = true;
            // window() is the top-level window around this view, so the value tells whether the
            // host had already shown that window.
            report({{QStringLiteral("firstFrameWhileVisible"), window()->isVisible()}});
        }
    }
    bool event(QEvent *event) override
    {
        // A widget can be shown more than once; only the first time is reported.
        if (event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            report({{QStringLiteral("shownAfterFirstFrame"), m_painted}});
            closeWhenDone();
        }
        return QWidget::event(event);
    }

private:
    // Called from both sides, because the last answer may come before or after the show event. The
    // zero-delay timer lets the running handler return before the window closes, and it is dropped
    // if the view is destroyed first.
    void closeWhenDone()
    {
        if (m_shown && pendingAnswers == 0)
            QTimer::singleShot(0, this, [this] { window()->close(); });
    }

    bool m_painted = false;
    bool m_shown = false;
};

} // namespace

BW_APP_EXPORT int brimwave_app_main(bw::engine::Engine *engine)
{
    QJsonArray arguments;
    for (const std::string &argument : engine->project().entryPointArguments)
        arguments.append(QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size())));
    QJsonArray plugins;
    for (const QString &name : engine->pluginNames())
        plugins.append(name);
    report({{QStringLiteral("arguments"), arguments}, {QStringLiteral("plugins"), plugins}});

    auto *view = new ProbeView;
    engine->setRootView(view);

    // Each channel asked what the application side may ask, and something it must refuse.
    struct Ask {
        const char *channel;
        const char *method;
        QVariantMap arguments;
    };
    const Ask asks[] = {
        {"brimwave/location", "isLocationServiceEnabled", {}},
        {"brimwave/location", "getCurrentPosition", {{QStringLiteral("timeLimitMs"), QStringLiteral("soon")}}},
        {"brimwave/location", "noSuchMethod", {}},
        {"brimwave/tile_store_runtime", "runtimeInfo", {}},
        {"brimwave/tile_store_runtime", "noSuchMethod", {}},
        {"brimwave/permissions", "checkPermissionStatus", {{QStringLiteral("permission"), QStringLiteral("notification")}}},
        {"brimwave/permissions", "noSuchMethod", {}},
        {"brimwave/share", "shareFiles", {{QStringLiteral("paths"), QStringList{QStringLiteral("/no/such/file")}}}},
        {"brimwave/share", "noSuchMethod", {}},
        {"brimwave/url_launcher", "canLaunch", {{QStringLiteral("url"), QStringLiteral("https://example.org/")}}},
        {"brimwave/url_launcher", "launch", {{QStringLiteral("url"), QStringLiteral("file:///bin/sh")}}},
        {"brimwave/url_launcher", "noSuchMethod", {}},
    };
    for (const Ask &ask : asks) {
        // Counted before the call, so that a reply delivered within invokeMethod cannot take the
        // count below zero.
        ++view->pendingAnswers;
        const QString channel = QString::fromLatin1(ask.channel);
        const QString method = QString::fromLatin1(ask.method);
        // The names are captured by value, because the loop's variables are gone when a reply
        // comes later.
        engine->messenger().invokeMethod(channel, method, ask.arguments, [view, channel, method](const Messenger::Reply &reply) {
            report({{QStringLiteral("channel"), channel},
                    {QStringLiteral("method"), method},
                    {QStringLiteral("error"), reply.errorCode},
                    {QStringLiteral("value"), QJsonValue::fromVariant(reply.value)}});
            view->answered();
        });
    }
    return 0;
}
