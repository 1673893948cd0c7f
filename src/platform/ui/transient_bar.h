#pragma once

#include "core/clock.h"
#include "ui/surface.h"

#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;

namespace bw::ui {

class PlainLabel;

// neutral is the toolkit's default bar (the scheme's inverse surface); the others are the fixed
// signal colours, the same in every theme and the same as the application style sheet's: error
// red #D32F2F, success green #2E7D32 and info blue #1565C0 with white text, warning orange
// #F57C00 with black text.
enum class BarKind { neutral, error, success, warning, info };

struct BarAction {
    QString text;
    std::function<void()> onPressed;
};

// A transient message at the bottom of the page (a "snack bar"): one line or two of plain text and
// an optional action. It hides itself after its duration on bw::Clock (default 4 s; 0 or less
// keeps it until it is replaced or dismissed); a new bar replaces the one shown at once; pressing
// the action hides the bar and then runs the action. Bars belong to the navigator (or window), so
// one outlives the page that showed it, and a shell reset takes it away. It sits above the bottom
// bar of the current page's Scaffold.
//
// Style sheet names: objectName "bwTransientBar"; property "bwKind" = "neutral", "error",
// "success", "warning" or "info", and "transientBar" = "default", "red", "green", "orange" or
// "blue" (the application style sheet's bar rules); the text "bwTransientBarText" (a QLabel), the
// action "bwTransientBarAction" (a Button, so a QPushButton). The fill is painted from the kind
// unless a style-sheet rule targets the bar.
class TransientBar : public Surface {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultDurationMs = 4000;

    // The bar shown over the host of `context`, or nullptr.
    static TransientBar *current(const QWidget *context);
    static void hideCurrent(const QWidget *context);

    static QColor backgroundColor(BarKind kind);
    static QColor textColor(BarKind kind);

    QString text() const;
    BarKind kind() const { return m_kind; }
    qint64 durationMs() const { return m_durationMs; }
    QAbstractButton *actionButton() const { return m_actionButton; }
    bool isDismissed() const { return m_dismissed; }

    // Hides the bar now (idempotent).
    void dismiss();

    // Keeps `widget` (inside a page's scroll area) in sight above the bar while it shows: the
    // scrolled content gets room below it as tall as the part of the viewport the bar covers,
    // and is scrolled so that `widget` ends above the bar. The room goes with the bar. For the
    // result bar of an action whose buttons sit at the end of a list.
    void keepClear(QWidget *widget);

signals:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend TransientBar *showBar(QWidget *, const QString &, BarKind, qint64, std::optional<BarAction>);
    TransientBar(QWidget *host, const QString &text, BarKind kind, qint64 durationMs, std::optional<BarAction> action);
    void place();

    QPointer<QWidget> m_host;
    PlainLabel *m_label = nullptr;
    QAbstractButton *m_actionButton = nullptr;
    BarKind m_kind;
    qint64 m_durationMs;
    OneShotTimer m_timer;
    bool m_dismissed = false;
};

// Shows a bar over the page that holds `context`, replacing the one shown.
TransientBar *showBar(QWidget *context, const QString &text, BarKind kind = BarKind::neutral,
                      qint64 durationMs = TransientBar::kDefaultDurationMs, std::optional<BarAction> action = {});

} // namespace bw::ui
