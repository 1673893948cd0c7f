#pragma once

#include "mapview/map_layers.h"
#include "models/map_drawing.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The tappable marks on the map's drawings, above every other layer. While a drawing mode is on,
// every drawing carries a round delete handle (a confirmed delete calls onDeleteDrawing); otherwise
// each received drawing with a sender name carries a label with that name (outside simple mode),
// and a tap on it calls onDrawingTap when the drawing came from a message. A value: the map tab
// builds it anew at every rebuild.
struct DrawingMarkersLayer {
    static constexpr QSizeF handleSize{40, 40};
    static constexpr QSizeF labelSize{120, 30};

    QList<MapDrawing> drawings;
    std::function<void(const QString &id)> onDeleteDrawing;
    std::function<void(const MapDrawing &drawing)> onDrawingTap;
    bool isDrawingMode = false;
    bool isSimpleMode = false;

    // The markers; the delete dialog opens over `dialogContext` (the map tab). No drawing with a
    // mark: an empty layer.
    bw::map::MarkerLayer build(QWidget *dialogContext) const;

    // Where a drawing's mark sits: the point at index n / 2 of a line (the second of two), the
    // middle of a rectangle; nothing for a drawing without a position the map can show.
    static std::optional<LatLng> _getCenterPoint(const MapDrawing &drawing);
    // "Delete this line?" with Cancel and Delete; Delete calls onDeleteDrawing with the id.
    void _showDeleteDialog(QWidget *context, const MapDrawing &drawing) const;
};
