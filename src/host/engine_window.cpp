/*
 * Hosts the engine in a widget that stays hidden until the application's first frame. open()
 * creates the engine, registers the plugins, connects the view signal and only then runs the
 * application, whose root view reaches the layout through attachContent(). A start that fails
 * leaves the reason in m_lastError and no engine behind.
 */
#include "host/engine_window.h"

#include "host/plugins/native_plugins.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QVBoxLayout>

namespace bw::host {

EngineWindow::EngineWindow(engine::EngineProject project) : m_project(std::move(project))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

EngineWindow::~EngineWindow()
{
    // The application's view goes with the engine, before the window's own children.
    m_engine.reset();
}

bool EngineWindow::open(const QString &title, int x, int y, int width, int height)
{
    setWindowTitle(title);
    setGeometry(x, y, width, height);

    m_engine = std::make_unique<engine::Engine>(m_project);
    registerNativePlugins(*m_engine);
    // Connected before run(), so that a root view announced while the application starts is
    // attached too.
    connect(m_engine.get(), &engine::Engine::rootViewChanged, this, &EngineWindow::attachContent);
    if (!m_engine->run(&m_lastError)) {
        qCritical().noquote() << "Failed to start the application library:" << m_lastError;
        // After a failed start engine() returns null again, while lastError() keeps the reason.
        m_engine.reset();
        return false;
    }
    if (!m_engine->rootView()) {
        m_lastError = QStringLiteral("The application library showed no view");
        qCritical().noquote() << m_lastError;
        m_engine.reset();
        return false;
    }
    // The native window exists before the first frame, hidden, as the view's parent.
    winId();
    if (!windowHandle()) {
        m_lastError = QStringLiteral("The window could not be created");
        qCritical().noquote() << m_lastError;
        m_engine.reset();
        return false;
    }
    // Set before the redraw is asked for, so the frame which forceRedraw() brings about finds the
    // callback in place.
    m_engine->setNextFrameCallback([this] {
        show();
        qInfo().noquote() << "brimwave_sar_app: first frame shown";
    });
    m_engine->forceRedraw();
    return true;
}

void EngineWindow::attachContent(QWidget *view)
{
    if (!view)
        return;
    view->setParent(this);
    layout()->addWidget(view);
    // The application names the window through its root view's title.
    if (!view->windowTitle().isEmpty())
        setWindowTitle(view->windowTitle());
    // The title read above covers only what was set before the view arrived; this connection
    // follows later changes.
    connect(view, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    view->setFocus();
}

void EngineWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A close that was refused must not end the program, hence the look at the event after the
    // base class has handled it.
    if (event->isAccepted() && m_exitOnClose)
        QCoreApplication::exit(0);
}

// open() calls this ahead of run(), so the handlers exist before the application sends its first
// message.
void registerNativePlugins(engine::Engine &engine)
{
    registerLocationPlugin(engine.registrarForPlugin(locationPluginName));
    registerTileStoreRuntimePlugin(engine.registrarForPlugin(tileStoreRuntimePluginName));
    registerPermissionPlugin(engine.registrarForPlugin(permissionPluginName));
    registerSharePlugin(engine.registrarForPlugin(sharePluginName));
    registerUrlLauncherPlugin(engine.registrarForPlugin(urlLauncherPluginName));
}

} // namespace bw::host
