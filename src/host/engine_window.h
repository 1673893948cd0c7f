#pragma once

#include "engine/engine.h"

#include <QWidget>

#include <memory>

namespace bw::host {

// The main window: it starts the engine with the application library, registers the native plugin
// components, takes the application's root view as its only child and shows itself once the
// application has drawn its first frame.
class EngineWindow : public QWidget {
    Q_OBJECT
public:
    explicit EngineWindow(engine::EngineProject project);
    ~EngineWindow() override;

    // Creates the engine and its view; false when the application library cannot be started.
    // Position and size are logical pixels; Qt scales them to the screen.
    bool open(const QString &title, int x, int y, int width, int height);
    void setExitOnClose(bool exitOnClose) { m_exitOnClose = exitOnClose; }
    engine::Engine *engine() const { return m_engine.get(); }
    const QString &lastError() const { return m_lastError; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void attachContent(QWidget *view);

    engine::EngineProject m_project;
    std::unique_ptr<engine::Engine> m_engine;
    bool m_exitOnClose = false;
    QString m_lastError;
};

// Registers the native plugin components with the engine, each under its fixed name.
void registerNativePlugins(engine::Engine &engine);

} // namespace bw::host
