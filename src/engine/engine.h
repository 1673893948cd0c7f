#pragma once

#include "engine/messenger.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    std::vector<std::string> entryPointArguments; // UTF-8, the program's arguments after its name
    // Two further engine preferences; this engine reads neither, the project carries them as given.
    std::array<std::int32_t, 2> enginePreferences{0, 0};

    // The project of the shipped program: everything in `folder` beside the program.
    static EngineProject forFolder(const QString &folder);
};

// What a plugin component gets to register itself: the engine's channels, and a place to keep
// its objects, which live as long as the engine and go before its channels do.
class PluginRegistrar {
public:
    PluginRegistrar(Engine &engine, QString name) : m_engine(engine), m_name(std::move(name)) {}
    ~PluginRegistrar()
    {
        // Later objects may use earlier ones: they go first.
        while (!m_components.empty())
            m_components.pop_back();
    }
    Messenger &messenger();
    const QString &name() const { return m_name; }
    template <class T>
    T *keep(std::unique_ptr<T> component)
    {
        T *raw = component.get();
        m_components.push_back(std::shared_ptr<T>(std::move(component)));
        return raw;
    }

private:
    Engine &m_engine;
    QString m_name;
    std::vector<std::shared_ptr<void>> m_components;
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
    Messenger &messenger() { return *m_messenger; }
    // For callers that may outlive the engine: empty once the engine has gone.
    std::weak_ptr<Messenger> messengerHandle() const { return m_messenger; }
    PluginRegistrar &registrarForPlugin(const QString &name);
    // The plugin names in the order their registrars were first asked for.
    const std::vector<QString> &pluginNames() const { return m_pluginOrder; }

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
    std::shared_ptr<Messenger> m_messenger = std::make_shared<Messenger>();
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
    std::vector<QString> m_pluginOrder;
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
