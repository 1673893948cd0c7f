#pragma once

#include "ui/card.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>

class QPainter;

// The rose of the compass card: a faint circle and the letters N, E, S, W. Always the same picture;
// the card turns it.
class CompassRosePainter {
public:
    static constexpr const char *letters[] = {"N", "E", "S", "W"};

    static void paint(QPainter &painter, const QSizeF &size);
    // Where letter `index` (0 = "N" ... 3 = "W") is centred, in the drawing's own coordinates.
    static QPointF letterCentre(int index, const QSizeF &size);
};

// The small compass card over the map: a rose turned against the heading (so its "N" points
// north), a fixed arrow for the direction the device points in, red while a heading is known, and
// the heading in whole degrees ("--" without one). It holds no state of its own: the map tab sets
// the heading it knows and opens the detailed compass on tapped().
class CompassWidget : public bw::ui::Card {
    Q_OBJECT
public:
    static constexpr int cardSize = 56;
    static constexpr int innerMargin = 8;
    static constexpr int roseSize = 40;

    explicit CompassWidget(double heading = 0, bool hasHeading = false, QWidget *parent = nullptr);

    // A heading that is not a finite number counts as none.
    void setHeading(double heading, bool hasHeading);
    double heading() const { return m_heading; }
    bool hasHeading() const { return m_hasHeading; }

    // "47°", or "--" without a heading.
    QString headingText() const;
    QColor arrowColor() const;
    // From the rose's own coordinates (0 to roseSize) to the card's: centred, turned by -heading.
    QTransform roseTransform() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF innerRect() const;

    double m_heading = 0;
    bool m_hasHeading = false;
};
