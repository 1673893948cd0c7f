#pragma once

#include "core/geo.h"
#include "mapview/map_camera.h"

#include <QFlags>
#include <QMetaType>
#include <QPointF>

namespace bw::map {

// Which gestures the view answers. Taps, long presses and the pointer signals fire whatever is set.
enum class InteractionFlag {
    none = 0,
    drag = 1 << 0,              // one-finger or left-button pan
    flingAnimation = 1 << 1,    // the pan goes on after a quick release
    pinchMove = 1 << 2,         // two fingers move the map
    pinchZoom = 1 << 3,         // two fingers zoom
    doubleTapZoom = 1 << 4,     // double tap or double click zooms in by one, about the point
    doubleTapDragZoom = 1 << 5, // tap, then press and drag up or down to zoom
    scrollWheelZoom = 1 << 6,   // wheel zooms about the cursor
    rotate = 1 << 7,            // two-finger twist; on a desktop a right-button or Ctrl+left drag
    all = (1 << 8) - 1,
};
Q_DECLARE_FLAGS(InteractionFlags, InteractionFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(InteractionFlags)

enum class MapEventType {
    move,               // centre or zoom changed
    rotate,             // rotation changed
    moveStart,          // a user gesture begins to move the camera
    moveEnd,            // the user's camera move is over (after any fling or zoom animation)
    flingStart,
    flingEnd,
    doubleTapZoomStart,
    doubleTapZoomEnd,
    scrollWheelZoom,    // one wheel step zoomed the map
    tap,
    longPress,
    sizeChanged,        // the view was resized; the centre stays
};

enum class MapEventSource {
    initialization,
    mapController,
    fitCamera,
    sizeChanged,
    dragStart,
    onDrag,
    dragEnd,
    flingAnimation,
    multiFingerStart,
    onMultiFinger,
    multiFingerEnd,
    doubleTap,
    doubleTapZoomAnimation,
    doubleTapHold,
    scrollWheel,
    rotateDrag,
    tap,
    longPress,
};

struct MapEvent {
    MapEventType type = MapEventType::move;
    MapEventSource source = MapEventSource::mapController;
    MapCamera camera;    // after the change
    MapCamera oldCamera; // before it (equal to camera for events that move nothing)
    // Tap and long press: the screen point and the map position under it.
    QPointF screenPoint;
    LatLng position;
};

} // namespace bw::map

Q_DECLARE_METATYPE(bw::map::MapEvent)
