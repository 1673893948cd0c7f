#pragma once

#include "models/lat_lng.h"
#include "ui/surface.h"

class QWidget;
namespace bw::ui {
class BottomSheet;
class PlainLabel;
} // namespace bw::ui

// A position as "46.05690, 14.50580" in a tappable box; a tap opens the location formats sheet,
// where the position stands in five coordinate formats, each copied with one tap.
class LocationDisplay : public bw::ui::Surface {
    Q_OBJECT
public:
    explicit LocationDisplay(const LatLng &location, QWidget *parent = nullptr);

    void setLocation(const LatLng &location);
    const LatLng &location() const { return m_location; }
    QString text() const;

    bw::ui::BottomSheet *_showLocationFormats();
    // One labelled, copyable row of the sheet.
    static QWidget *_buildFormatRow(QWidget *parent, const QString &label, const QString &value);

    // The five rows of the sheet, in order: label and value.
    static QList<std::pair<QString, QString>> formatRows(const LatLng &location);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    LatLng m_location;
    bw::ui::PlainLabel *m_text;
};
