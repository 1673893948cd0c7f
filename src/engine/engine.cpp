#include "engine/engine.h"

#include "core/library_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLibrary>
#include <QTimer>

namespace bw::engine {

EngineProject EngineProject::forFolder(const QString &folder)
{
    EngineProject project;
    project.assetsPath = folder + QStringLiteral("/assets");
    project.icuDataPath = folder + QStringLiteral("/icudtl.dat");
#if defined(_WIN32)
    project.applicationLibrary = folder + QStringLiteral("/app.dll");
#else
    project.applicationLibrary = folder + QStringLiteral("/app.so");
#endif
    return project;
}

Messenger &PluginRegistrar::messenger() { return m_engine.messenger(); }

Engine::Engine(EngineProject project, QObject *parent) : QObject(parent), m_project(std::move(project)) {}

Engine::~Engine()
{
    // The application's view and everything it owns go first, then the plugin components (the
    // application may still cancel their streams while it goes), then the channels.
    delete m_rootView.data();
    m_registrars.clear();
    m_messenger.reset();
}

bool Engine::run(QString *error)
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString libraryPath = programFolder.absoluteFilePath(m_project.applicationLibrary);
    if (const auto problem = checkApplicationLibrary(libraryPath)) {
        if (error)
            *error = *problem;
        return false;
    }
    // Never unloaded: the application's objects live until the process ends.
    QLibrary library(libraryPath);
    if (!library.load()) {
        if (error)
            *error = library.errorString();
        return false;
    }
    const QString name = m_project.entryPointName.isEmpty() ? QString::fromLatin1(defaultEntryPointName)
                                                            : m_project.entryPointName;
    auto entry = reinterpret_cast<EntryPoint>(library.resolve(name.toLatin1().constData()));
    if (!entry) {
        if (error)
            *error = QStringLiteral("Entry point not found: ") + name;
        return false;
    }
    const int result = entry(this);
    if (result != 0) {
        if (error)
            *error = QStringLiteral("Entry point failed with code ") + QString::number(result);
        return false;
    }
    return true;
}

PluginRegistrar &Engine::registrarForPlugin(const QString &name)
{
    auto &slot = m_registrars[name];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(*this, name);
        m_pluginOrder.push_back(name);
    }
    return *slot;
}

void Engine::setRootView(QWidget *view)
{
    if (m_rootView == view)
        return;
    if (m_rootView)
        m_rootView->removeEventFilter(this);
    m_rootView = view;
    if (view)
        view->installEventFilter(this);
    emit rootViewChanged(view);
}

void Engine::setNextFrameCallback(std::function<void()> callback) { m_nextFrame = std::move(callback); }

void Engine::forceRedraw()
{
    if (!m_rootView)
        return;
    if (m_rootView->isVisible()) {
        m_rootView->update();
        return;
    }
    // A hidden view gets no paint events, so a host that shows its window at the first frame
    // would wait for ever. One frame pass over the view (polish, layout, paint) clipped to a
    // single pixel is that frame: the view is painted in it even where children cover it, as
    // nothing of a hidden view counts as covered. The whole picture is painted once the window
    // shows, into the window itself: rendering all of it off screen first cost a window-sized
    // image and a second paint of every widget before the user saw anything.
    QTimer::singleShot(0, this, [this] {
        if (!m_rootView)
            return;
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        m_rootView->render(&pixel, QPoint(), QRegion(0, 0, 1, 1));
    });
}

bool Engine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rootView && event->type() == QEvent::Paint && m_nextFrame) {
        // Run after the paint has finished, once.
        auto callback = std::move(m_nextFrame);
        m_nextFrame = nullptr;
        QTimer::singleShot(0, this, [callback] { callback(); });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace bw::engine
