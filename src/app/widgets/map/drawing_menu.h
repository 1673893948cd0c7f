#pragma once

#include "models/map_drawing.h"

#include <QPointer>
#include <QWidget>

class AppLocalizations;
class DrawingProvider;
class DrawingToolbar;
class QVBoxLayout;

namespace bw::ui {
class ListTile;
}

// The drawing menu, the content of the toolbar's bottom sheet: the two drawing modes, the switches
// for received drawings and SAR markers, the list of shown drawings with share and delete, sharing
// of all unshared drawings and clearing all. It follows the drawing holder while open. Every action
// closes the menu first and then runs on the toolbar, so what it opens appears over the map.
class DrawingMenu : public QWidget {
    Q_OBJECT
public:
    DrawingMenu(DrawingProvider &provider, DrawingToolbar *toolbar, QWidget *parent = nullptr);

    bw::ui::ListTile *lineRow() const { return m_lineRow; }
    bw::ui::ListTile *rectangleRow() const { return m_rectangleRow; }
    bw::ui::ListTile *receivedRow() const { return m_receivedRow; }
    bw::ui::ListTile *sarMarkersRow() const { return m_sarRow; }
    // The drawing section (nullptr while there are no drawings) and its rows.
    QWidget *drawingSection() const { return m_section; }
    bw::ui::ListTile *shareAllRow() const { return m_shareAllRow; }
    bw::ui::ListTile *clearAllRow() const { return m_clearAllRow; }

private:
    void refresh();
    void rebuildSection();
    // Closes the menu, then runs `action` on the toolbar if it is still there.
    void closeThen(std::function<void(DrawingToolbar &toolbar)> action);

    QPointer<DrawingProvider> m_provider;
    QPointer<DrawingToolbar> m_toolbar;
    const AppLocalizations &m_l10n;
    QVBoxLayout *m_column = nullptr;
    bw::ui::ListTile *m_lineRow = nullptr;
    bw::ui::ListTile *m_rectangleRow = nullptr;
    bw::ui::ListTile *m_receivedRow = nullptr;
    bw::ui::ListTile *m_sarRow = nullptr;
    QWidget *m_section = nullptr;
    bw::ui::ListTile *m_shareAllRow = nullptr;
    bw::ui::ListTile *m_clearAllRow = nullptr;
    QList<MapDrawing> m_shownDrawings;
    bool m_closing = false;
};
