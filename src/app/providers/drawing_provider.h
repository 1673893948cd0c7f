#pragma once

#include "core/change_notifier.h"
#include "models/lat_lng.h"
#include "models/map_drawing.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What a tap on the map does.
enum class DrawingMode { none = 0, line = 1, rectangle = 2 };

// The map drawings, own and received, kept under "map_drawings", and the drawing editor: mode,
// colour, the line or rectangle being drawn and its preview, and two visibility switches. Only the
// drawing list is stored.
class DrawingProvider : public bw::ChangeNotifier {
    Q_OBJECT
public:
    static const QString storageKey; // "map_drawings"
    static const QString previewId;  // "preview"

    explicit DrawingProvider(QObject *parent = nullptr);

    // Reads the stored drawings. Drawings already held (added before the load) stay, after the
    // stored ones; a stored drawing whose id is already held is not added again, so loading twice
    // changes nothing.
    QCoro::Task<> initialize();

    DrawingMode drawingMode() const { return _drawingMode; }
    QRgb selectedColor() const { return _selectedColor; }
    bool receivedDrawingsVisible() const { return _receivedDrawingsVisible; }
    bool sarMarkersVisible() const { return _sarMarkersVisible; }
    std::optional<LatLng> rectangleStart() const { return _rectangleStart; }
    const std::optional<MapDrawing> &previewRectangle() const { return _previewRectangle; }

    // The drawings in the order added; received ones left out while they are switched off.
    QList<MapDrawing> drawings() const;
    QList<LatLng> currentLinePoints() const { return _linePoints; }
    std::optional<MapDrawing> getPreviewDrawing() const;
    // Among all drawings, whatever the switch.
    std::optional<MapDrawing> getDrawingById(const QString &id) const;
    // Own drawings not yet sent.
    QList<MapDrawing> getUnsharedDrawings() const;

    void setDrawingMode(DrawingMode mode);
    void exitDrawingMode();
    void setColor(QRgb color);
    void startLine(const LatLng &position);
    void addLinePoint(const LatLng &position);
    void completeLine();
    void startRectangle(const LatLng &position);
    void updateRectangleEndPoint(const LatLng &position);
    void completeRectangle(const LatLng &position);
    // The toolbar's undo: discards the drawing in progress.
    void cancelCurrentDrawing();
    void clearAllDrawings();
    // Removes every drawing with this id.
    void removeDrawing(const QString &id);
    // A drawing from a message; one whose id is already held is skipped.
    void addReceivedDrawing(const MapDrawing &drawing);
    void markDrawingAsShared(const QString &id);
    void toggleReceivedDrawings();
    void toggleSarMarkers();

private:
    static MapDrawing _createReceivedCopy(const MapDrawing &drawing);
    static MapDrawing _newDrawing(QString id, QRgb color, std::variant<LineDrawing, RectangleDrawing> shape);
    static RectangleDrawing _normalised(const LatLng &a, const LatLng &b);

    void _cancelCurrentDrawing();
    // Merges the stored drawings into the list; true when the whole list was read.
    bool _load();
    void _saveDrawings();
    bool _contains(const QString &id) const;

    DrawingMode _drawingMode = DrawingMode::none;
    QRgb _selectedColor = DrawingColors::red;
    bool _receivedDrawingsVisible = true;
    bool _sarMarkersVisible = true;
    QList<MapDrawing> _drawings;
    std::optional<MapDrawing> _previewRectangle;
    QList<LatLng> _linePoints;
    std::optional<LatLng> _rectangleStart;
    bool _loadAttempted = false;
};
