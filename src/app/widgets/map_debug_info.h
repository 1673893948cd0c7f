#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace bw::map {
class MapController;
}

// The translucent card over the map that shows the camera's zoom and the edges of the visible
// area, for diagnosis. It reads the controller's camera again after every map event; before the
// map has been drawn (or when the camera cannot be read) it is an empty box.
class MapDebugInfo : public QWidget {
    Q_OBJECT
public:
    explicit MapDebugInfo(bw::map::MapController *mapController, QWidget *parent = nullptr);

    // "Z: 13.00", "N: ...", "S: ...", "E: ...", "W: ..."; empty while the camera cannot be read.
    const QStringList &lines() const { return m_lines; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    static QFont monospaceFont();

    QPointer<bw::map::MapController> m_controller;
    QStringList m_lines;
};
