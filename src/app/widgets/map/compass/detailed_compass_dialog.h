#pragma once

#include "heading/heading_source.h"
#include "location/location_service.h"
#include "models/contact.h"
#include "models/sar_marker.h"
#include "ui/surface.h"
#include "widgets/map/compass/compass_filters.h"
#include "widgets/map/compass/compass_geometry.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class CompassContactList;
class CompassHeader;
class CompassSarList;
class SelectedItemDetail;
namespace bw::ui {
class BottomSheet;
class IconView;
class PlainLabel;
} // namespace bw::ui

// The box above the compass that says how far the heading can be trusted; hidden when it can.
class HeadingAccuracyWarning : public bw::ui::Surface {
    Q_OBJECT
public:
    explicit HeadingAccuracyWarning(QWidget *parent = nullptr);

    void setInfo(const HeadingAccuracyInfo &info);
    QString message() const;
    HeadingAccuracySeverity severity() const { return m_severity; }

    struct Look {
        QColor background;
        QColor foreground; // icon, text and (for high) the edge
        QString icon;
    };
    static Look look(HeadingAccuracySeverity severity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HeadingAccuracySeverity m_severity = HeadingAccuracySeverity::low;
    bw::ui::IconView *m_icon;
    bw::ui::PlainLabel *m_text;
};

// The full compass view, shown in a tall bottom sheet: it follows the compass heading and the own
// position while it is open, says how far the heading can be trusted, filters the contacts and
// SAR markers it shows, and gives the distance, bearing and position of one selected target.
// The lists are taken at opening; nothing is stored when it goes.
class DetailedCompassDialog : public QWidget {
    Q_OBJECT
public:
    DetailedCompassDialog(std::optional<bw::Position> currentPosition, std::optional<double> currentHeading,
                          QList<Contact> contacts, QList<SarMarker> sarMarkers,
                          std::optional<Contact> initialContact = std::nullopt, QWidget *parent = nullptr);
    ~DetailedCompassDialog() override;

    // Opens the dialog in a sheet 90 % of the host's height over the page of `context`.
    static bw::ui::BottomSheet *open(QWidget *context, std::optional<bw::Position> currentPosition,
                                     std::optional<double> currentHeading, QList<Contact> contacts,
                                     QList<SarMarker> sarMarkers, std::optional<Contact> initialContact = std::nullopt);

    HeadingAccuracyInfo headingAccuracyInfo() const;
    // The heading the header, the compass and the lists show.
    std::optional<double> shownHeading() const;
    // False when the platform offers no compass heading stream.
    bool hasHeadingStream() const { return m_headingStream != nullptr; }

    QList<Contact> compassContacts() const;
    QList<SarMarker> compassSarMarkers() const;
    QList<SarMarker> _getFilteredSarMarkers() const;

    void _autoZoomForSelection();
    void _handleScaleStart();
    void _handleZoomUpdate(double scale);
    void _handleScaleEnd();

    void selectContact(const std::optional<Contact> &contact);
    void selectSarMarker(const std::optional<SarMarker> &marker);
    void clearSelection();

    double compassScale() const { return _compassScale; }
    const CompassFilterFlags &filterFlags() const { return m_flags; }
    const std::optional<Contact> &selectedContact() const { return _selectedContact; }
    const std::optional<SarMarker> &selectedSarMarker() const { return _selectedSarMarker; }
    const std::optional<bw::Position> &position() const { return _position; }

    CompassFilters *filters() const { return m_filters; }
    HeadingAccuracyWarning *accuracyWarning() const { return m_warning; }
    CompassHeader *header() const { return m_header; }
    SelectedItemDetail *detail() const { return m_detail; }
    CompassContactList *contactList() const { return m_contactList; }
    CompassSarList *sarList() const { return m_sarList; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void setFlags(CompassFilterFlags flags);

    QList<Contact> m_contacts;
    QList<SarMarker> m_sarMarkers;

    std::optional<double> _heading;
    std::optional<double> _headingAccuracy;
    std::optional<bw::Position> _position;
    std::unique_ptr<bw::HeadingSubscription> m_headingStream;
    std::unique_ptr<bw::PositionSubscription> m_positionStream;
    double _compassScale = 1.0;
    double _lastScale = 1.0;
    CompassFilterFlags m_flags;
    std::optional<Contact> _selectedContact;
    std::optional<SarMarker> _selectedSarMarker;
    bool m_firstShown = false;

    CompassFilters *m_filters;
    QWidget *m_warningBox;
    HeadingAccuracyWarning *m_warning;
    CompassHeader *m_header;
    SelectedItemDetail *m_detail;
    CompassContactList *m_contactList;
    CompassSarList *m_sarList;
};
