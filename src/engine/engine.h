#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

// The embedding contract between the host program and the application library: the host builds an
// Engine from an EngineProject, registers its plugin components, and the engine loads the
// application library and runs its entry point, which hands back the root view.
namespace bw::engine {

class Engine;

// Signature of the application library's entry point.
using EntryPoint = int (*)(Engine *engine);
// Symbol run when the project names no entry point.
inline constexpr const char *defaultEntryPointName = "brimwave_app_main";

struct EngineProject {
    QString assetsPath;           // relative to the program's folder
    QString icuDataPath;          // relative to the program's folder
    QString applicationLibrary;   // relative to the program's folder
    QString entryPointName;       // empty: defaultEntryPointName
    QStringList entryPointArguments;

    // The project of the shipped program: everything in `folder` beside the program.
    static EngineProject forFolder(const QString &folder);
};

// Named message channels between the application and the plugin components. Replies always arrive
// on a later turn of the event loop, as they would from a native component.
class Messenger {
public:
    struct Reply {
        QVariant value;
        QString errorCode; // empty on success
        QString errorMessage;
        bool ok() const { return errorCode.isEmpty(); }
    };
    using ReplyCallback = std::function<void(const Reply &)>;
    using MethodHandler = std::function<void(const QString &method, const QVariant &arguments, ReplyCallback reply)>;
    using EventSink = std::function<void(const QVariant &event)>;
    struct StreamHandler {
        std::function<void(const QVariant &arguments, EventSink sink)> onListen;
        std::function<void()> onCancel;
    };

    void setMethodHandler(const QString &channel, MethodHandler handler);
    void setStreamHandler(const QString &channel, StreamHandler handler);
    bool hasMethodHandler(const QString &channel) const { return m_methods.count(channel) > 0; }

    // A channel without a handler answers with the error code "notImplemented".
    void invokeMethod(const QString &channel, const QString &method, const QVariant &arguments, ReplyCallback reply);
    // Starts the channel's stream; false when no component serves it.
    bool listen(const QString &channel, const QVariant &arguments, EventSink sink);
    void cancel(const QString &channel);

private:
    std::map<QString, MethodHandler> m_methods;
    std::map<QString, StreamHandler> m_streams;
};

class PluginRegistrar {
public:
    PluginRegistrar(Engine &engine, QString name) : m_engine(engine), m_name(std::move(name)) {}
    Messenger &messenger();
    const QString &name() const { return m_name; }

private:
    Engine &m_engine;
    QString m_name;
};

class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(EngineProject project, QObject *parent = nullptr);
    ~Engine() override;

    // Loads the application library (resolved against the program's folder, never the current
    // folder) and runs its entry point. False with `error` set when either fails.
    bool run(QString *error = nullptr);

    const EngineProject &project() const { return m_project; }
    Messenger &messenger() { return m_messenger; }
    PluginRegistrar &registrarForPlugin(const QString &name);

    // Called by the application's entry point with the view the host shows.
    void setRootView(QWidget *view);
    QWidget *rootView() const { return m_rootView; }

    // One-shot callback after the root view's next painted frame.
    void setNextFrameCallback(std::function<void()> callback);
    void forceRedraw();

signals:
    void rootViewChanged(QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EngineProject m_project;
    Messenger m_messenger;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
    QPointer<QWidget> m_rootView;
    std::function<void()> m_nextFrame;
};

} // namespace bw::engine

// The application library exports this with C linkage.
#if defined(_WIN32)
#define BW_APP_EXPORT extern "C" __declspec(dllexport)
#else
#define BW_APP_EXPORT extern "C" __attribute__((visibility("default")))
#endif
