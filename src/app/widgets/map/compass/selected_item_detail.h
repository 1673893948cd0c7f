#pragma once

#include "location/location_service.h"
#include "models/contact.h"
#include "models/sar_marker.h"
#include "ui/card.h"

#include <QPointer>

#include <functional>
#include <optional>

class CompassValueCard;
class LocationDisplay;
class MapProvider;
class QVBoxLayout;
namespace bw::ui {
class IconButton;
class PlainLabel;
} // namespace bw::ui

// The compass dialog's card of the selected target: who or what it is, its distance, bearing and
// compass direction from the own position, and its position. A contact with an advert history
// of 2 or more positions gets the button that shows its path on the map.
class SelectedItemDetail : public QWidget {
    Q_OBJECT
public:
    explicit SelectedItemDetail(std::function<void()> onClose, QWidget *parent = nullptr);

    // Hidden unless there is an own position and a target.
    void setTarget(const std::optional<bw::Position> &position, const std::optional<Contact> &contact,
                   const std::optional<SarMarker> &marker);

    // "Voltage: 4.150V (88%)", "Battery: 88%", or nothing.
    static std::optional<QString> contactSubtitle(const Contact &contact);

    QString title() const;
    QString subtitle() const;
    CompassValueCard *distanceCard() const { return m_distance; }
    CompassValueCard *bearingCard() const { return m_bearing; }
    CompassValueCard *directionCard() const { return m_direction; }
    LocationDisplay *locationDisplay() const { return m_location; }
    bw::ui::IconButton *pathButton() const { return m_pathButton; }
    bw::ui::IconButton *closeButton() const { return m_closeButton; }

private:
    void build(const QColor &color);
    void refreshPathButton();

    std::function<void()> m_onClose;
    QString m_key; // the target the card was built for
    QString m_avatarIcon;
    std::optional<Contact> m_contact;
    QPointer<MapProvider> m_map;
    QVBoxLayout *m_outer;
    bw::ui::Card *m_card = nullptr;
    bw::ui::PlainLabel *m_title = nullptr;
    bw::ui::PlainLabel *m_subtitle = nullptr;
    bw::ui::IconButton *m_pathButton = nullptr;
    bw::ui::IconButton *m_closeButton = nullptr;
    QWidget *m_values = nullptr;
    CompassValueCard *m_distance = nullptr;
    CompassValueCard *m_bearing = nullptr;
    CompassValueCard *m_direction = nullptr;
    LocationDisplay *m_location = nullptr;
};
