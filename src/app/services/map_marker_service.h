#pragma once

#include "location/location_service.h"
#include "mapview/map_layers.h"
#include "models/contact.h"
#include "models/lat_lng.h"
#include "models/sar_marker.h"

#include <QColor>
#include <QList>

#include <functional>
#include <optional>

// Turns contacts, SAR markers and the own position into the map's markers, and gives the two
// pieces of geometry the map tab needs. Holds no state: every call works on its inputs and the
// clock. Services draw no widgets, so callers hand in the theme's primary colour instead of a
// page.
class MapMarkerService {
public:
    static constexpr QSizeF contactMarkerSize{80, 100};
    static constexpr QSizeF sarMarkerSize{90, 100};
    static constexpr QSizeF userLocationMarkerSize{40, 40};
    static constexpr double defaultCenterLatitude = 46.0569;
    static constexpr double defaultCenterLongitude = 14.5058;

    // The process-wide instance, made at first use.
    static MapMarkerService &instance();

    // One marker per contact with a shown position, in input order; each is counter-turned by
    // -mapRotation so that it stands upright on the map as it is turned now.
    QList<bw::map::Marker> generateContactMarkers(const QList<Contact> &contacts, const QColor &primaryColor,
                                                  std::function<void(const Contact &)> onTap,
                                                  double mapRotation) const;
    QList<bw::map::Marker> generateSarMarkers(const QList<SarMarker> &markers,
                                              std::function<void(const SarMarker &)> onTap, double mapRotation) const;
    std::optional<bw::map::Marker> generateUserLocationMarker(const QColor &primaryColor,
                                                              const std::optional<bw::Position> &fix) const;

    QColor getContactMarkerColor(const Contact &contact, const QColor &primaryColor) const;
    QColor getLocationAgeColor(const Contact &contact) const;
    static QColor sarMarkerColor(SarMarkerType type);
    // The Material icon of a contact's type.
    static QString contactTypeIcon(ContactType type);

    // Mean of the contacts' shown positions and the SAR markers' locations; positions that are not
    // on the globe are left out; (46.0569, 14.5058) when nothing is left.
    LatLng calculateCenter(const QList<Contact> &contacts, const QList<SarMarker> &sarMarkers) const;
    // Haversine metres between (lat1, lon1) and (lat2, lon2); note the order of the parameters.
    double calculateDistance(double lat1, double lat2, double lon1, double lon2) const;

private:
    MapMarkerService() = default;
    static MapMarkerService *_instance;
};
