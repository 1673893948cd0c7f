#pragma once

#include "core/clock.h"
#include "models/contact.h"
#include "models/map_drawing.h"
#include "providers/drawing_provider.h"
#include "widgets/map/drawing_sharing.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppLocalizations;
class ConnectionProvider;
class QAbstractButton;

namespace bw::ui {
class IconButton;
class IconView;
class PlainLabel;
}

// The map's control for the drawing editor that DrawingProvider holds. In mode none a small round
// pen button that opens the drawing menu; in line or rectangle mode a floating panel with the
// mode's title, the eight-colour palette and the editing actions (undo, complete a line, clear
// all). It has no state of its own and follows the holder. It also runs the flows the menu starts:
// the clear-all and delete confirmations and the share sheets. Build it with its parent (it reads
// the holder from the scope above it).
class DrawingToolbar : public QWidget {
    Q_OBJECT
public:
    // Between closing the menu and opening a share sheet.
    static constexpr qint64 menuPauseMs = 100;

    explicit DrawingToolbar(QWidget *parent);

    static QString _getTitleForMode(DrawingMode mode, const AppLocalizations &l10n);

    void _showDrawingMenu();
    void _showClearAllDialog();
    void _showDeleteSingleDrawingDialog(const MapDrawing &drawing);
    // Check the radio and the drawings, then open the share sheet for all unshared drawings or for
    // one drawing.
    void _showShareDrawingsDialog();
    void _showShareSingleDrawingDialog(const MapDrawing &drawing);
    // One pass over `drawings` (DrawingSharing::share).
    static QCoro::Task<DrawingSharing::Outcome> _shareDrawingsToChannel(QPointer<QObject> context,
                                                                        QList<MapDrawing> drawings,
                                                                        QPointer<ConnectionProvider> connection,
                                                                        QString senderName);
    static QCoro::Task<DrawingSharing::Outcome> _shareDrawingsToRoom(QPointer<QObject> context,
                                                                     QList<MapDrawing> drawings,
                                                                     QPointer<ConnectionProvider> connection,
                                                                     QString senderName, Contact room);
    // Runs `then` 100 ms after the menu closed, unless the toolbar has gone by then.
    void _afterMenuPause(std::function<void(DrawingToolbar &toolbar)> then);

    // The parts, for tests and the renderer.
    bw::ui::IconButton *menuButton() const { return m_menuButton; }
    QWidget *panel() const { return m_panel; }
    QList<QAbstractButton *> swatches() const { return m_swatches; }
    bw::ui::IconButton *undoButton() const { return m_undo; }
    bw::ui::IconButton *completeButton() const { return m_complete; }
    bw::ui::IconButton *clearAllButton() const { return m_clearAll; }
    bw::ui::PlainLabel *titleLabel() const { return m_title; }

private:
    void refresh();
    ConnectionProvider *connection() const;

    QPointer<DrawingProvider> m_provider;
    const AppLocalizations &m_l10n;
    bw::ui::IconButton *m_menuButton = nullptr;
    QWidget *m_panel = nullptr;
    bw::ui::IconView *m_modeIcon = nullptr;
    bw::ui::PlainLabel *m_title = nullptr;
    QList<QAbstractButton *> m_swatches;
    bw::ui::IconButton *m_undo = nullptr;
    bw::ui::IconButton *m_complete = nullptr;
    bw::ui::IconButton *m_clearAll = nullptr;
    bw::OneShotTimer m_menuPause;
};
