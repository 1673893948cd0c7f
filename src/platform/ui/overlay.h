#pragma once

#include "ui/completion.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace bw::ui {

// A modal layer over a window's navigator (or over the window when there is no navigator): a
// scrim that blocks the page below and a panel (the sheet or the dialog card). Keyboard focus
// stays inside the topmost overlay while it is open; Escape (or Back) closes a dismissible one and
// is swallowed by one that is not. Closing delivers one result (see ResultSink):
// what closeWith() is given, or no result when the overlay is dismissed or destroyed.
//
// objectName of the scrim layer: set by the subclass ("bwBottomSheet", "bwDialog").
class Overlay : public QWidget {
    Q_OBJECT
public:
    ~Overlay() override;

    // Where an overlay opened from `context` goes: the navigator holding it, else its window.
    static QWidget *hostFor(const QWidget *context);
    // The overlay that holds `widget`, or nullptr.
    static Overlay *of(const QWidget *widget);
    // Overlays open on `host` (closing ones left out), bottom to top.
    static QList<Overlay *> openOn(const QWidget *host);
    static Overlay *topmost(const QWidget *host);

    QWidget *host() const { return m_host; }
    // The navigator page that was shown when the overlay opened (nullptr without a navigator).
    QWidget *ownerPage() const { return m_ownerPage; }

    // Dismissible: a tap on the scrim and the back action close it with no result.
    bool isDismissible() const { return m_dismissible; }
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }

    bool isClosing() const { return m_closing; }
    // Closes with `result` (animated when animations are on); later calls are ignored.
    void closeWith(const QVariant &result = {});
    // Closes at once, without animation.
    void closeNow(const QVariant &result = {});

    // Registers a receiver of the result (several may be).
    void onResult(ResultCallback callback);
    // co_await overlay->result(): the result, after the overlay has closed.
    QCoro::Task<QVariant> result();

signals:
    // Emitted once, when closing starts.
    void closing(const QVariant &result);

protected:
    Overlay(const QWidget *context, double scrimOpacity);

    // The panel: presses outside it hit the scrim.
    virtual QWidget *panel() const = 0;
    // Places the panel for the current host size.
    virtual void layoutPanel() = 0;
    // Plays the closing animation and then calls `done`; the default calls it at once.
    virtual void animateClose(std::function<void()> done) { done(); }

    // Opacity of the scrim, 0 to 1, times the scrim's full opacity (for slide and drag).
    void setScrimLevel(double level);
    // Raises the overlay, lays it out and moves focus into it; subclasses call it when built.
    void present();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void finish(const QVariant &result);

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_ownerPage;
    QPointer<QWidget> m_previousFocus;
    double m_scrimOpacity;
    double m_scrimLevel = 1.0;
    bool m_dismissible = true;
    bool m_closing = false;
    bool m_finished = false;
    QVariant m_pendingResult;
};

} // namespace bw::ui
