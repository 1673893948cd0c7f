/*
 * Holds the list of map drawings and the one shape being drawn, and turns taps into finished
 * drawings. A start call sets the first point, further calls extend the shape, and a complete call
 * appends it to the list, saves and notifies. The mode gates these steps, so a line call in
 * rectangle mode adds nothing. Changes to the list go through _saveDrawings(), which makes sure
 * the stored list was read once before it is written. Mode, colour and the visibility switches
 * only notify.
 */
#include "providers/drawing_provider.h"

#include "core/clock.h"
#include "core/logging.h"
#include "services/stored_list.h"
#include "core/stored_json.h"

#include <QSet>

#include <algorithm>
#include <exception>

const QString DrawingProvider::storageKey = QStringLiteral("map_drawings");
const QString DrawingProvider::previewId = QStringLiteral("preview");

DrawingProvider::DrawingProvider(QObject *parent) : bw::ChangeNotifier(parent) {}

QCoro::Task<> DrawingProvider::initialize()
{
    // Listeners are told only when the stored list was read in full; with nothing stored the list
    // has not changed.
    if (_load())
        notifyListeners();
    co_return;
}

bool DrawingProvider::_load()
{
    // Set before reading, so a read that fails is not repeated by each later save.
    _loadAttempted = true;
    // Starts with the ids already held and grows with each accepted entry, so it drops both a
    // stored copy of a held drawing and a second stored entry with the same id. With A held and A,
    // B, B stored, only B is loaded, giving B, A.
    QSet<QString> ids;
    for (const MapDrawing &drawing : std::as_const(_drawings))
        ids.insert(drawing.id);
    QList<MapDrawing> loaded;
    // A list that cannot be read is kept aside by the reader before anything here saves over it.
    const auto outcome = stored_list::read(
        storageKey, {.absentLine = {}, .errorPrefix = QStringLiteral("Error loading drawings: ")},
        [&](const bw::stored_json::Json &element) {
            if (!element.is_object())
                throw bw::stored_json::ReadError("a drawing entry is not a JSON object");
            auto drawing = MapDrawing::fromJson(element);
            // An entry that gives no drawing is skipped without ending the read.
            if (!drawing || ids.contains(drawing->id))
                return;
            ids.insert(drawing->id);
            loaded.append(std::move(*drawing));
        });
    // Any other outcome still merges the entries accepted so far, even when the result is not a
    // full read.
    if (outcome == stored_list::ReadOutcome::absent)
        return false;
    // Drawings that arrived before the load keep their place after the stored ones.
    _drawings = loaded + _drawings;
    return outcome == stored_list::ReadOutcome::read;
}

QList<MapDrawing> DrawingProvider::drawings() const
{
    if (_receivedDrawingsVisible)
        return _drawings;
    QList<MapDrawing> visible;
    std::copy_if(_drawings.cbegin(), _drawings.cend(), std::back_inserter(visible),
                 [](const MapDrawing &drawing) { return !drawing.isReceived; });
    return visible;
}

std::optional<MapDrawing> DrawingProvider::getPreviewDrawing() const
{
    // The line preview is built anew on each call from the current points, while the rectangle
    // preview was stored by updateRectangleEndPoint(). Both carry previewId, which marks them as
    // not part of the list.
    switch (_drawingMode) {
    case DrawingMode::line:
        // One point makes no line, so the preview appears with the second point.
        if (_linePoints.size() >= 2)
            return _newDrawing(previewId, _selectedColor, LineDrawing{.points = _linePoints});
        return std::nullopt;
    case DrawingMode::rectangle:
        return _previewRectangle;
    case DrawingMode::none:
        break;
    }
    return std::nullopt;
}

std::optional<MapDrawing> DrawingProvider::getDrawingById(const QString &id) const
{
    const auto found = std::find_if(_drawings.cbegin(), _drawings.cend(),
                                    [&](const MapDrawing &drawing) { return drawing.id == id; });
    if (found == _drawings.cend())
        return std::nullopt;
    return *found;
}

QList<MapDrawing> DrawingProvider::getUnsharedDrawings() const
{
    // Tests the full list, not drawings(), so the visibility switch has no influence here.
    QList<MapDrawing> unshared;
    std::copy_if(_drawings.cbegin(), _drawings.cend(), std::back_inserter(unshared),
                 [](const MapDrawing &drawing) { return !drawing.isShared && !drawing.isReceived; });
    return unshared;
}

void DrawingProvider::setDrawingMode(DrawingMode mode)
{
    // Choosing the current mode again keeps the shape in progress; only a real change discards it,
    // so points of one mode never carry over into another.
    if (mode == _drawingMode)
        return;
    _cancelCurrentDrawing();
    _drawingMode = mode;
    notifyListeners();
}

void DrawingProvider::exitDrawingMode()
{
    _cancelCurrentDrawing();
    _drawingMode = DrawingMode::none;
    notifyListeners();
}

void DrawingProvider::setColor(QRgb color)
{
    _selectedColor = color;
    notifyListeners();
}

void DrawingProvider::startLine(const LatLng &position)
{
    if (_drawingMode != DrawingMode::line)
        return;
    // Replaces any points already there, so a second start begins a new line.
    _linePoints = {position};
    notifyListeners();
}

void DrawingProvider::addLinePoint(const LatLng &position)
{
    // A line must have been started; points that come before startLine() are ignored.
    if (_drawingMode != DrawingMode::line || _linePoints.isEmpty())
        return;
    _linePoints.append(position);
    notifyListeners();
}

void DrawingProvider::completeLine()
{
    // With fewer than two points, or in another mode, nothing is added or saved and the shape in
    // progress is dropped.
    if (_drawingMode != DrawingMode::line || _linePoints.size() < 2) {
        _cancelCurrentDrawing();
        return;
    }
    // The points are copied into the drawing before they are cleared. The mode stays as it is, so
    // the next line can start at once.
    _drawings.append(_newDrawing(MapDrawing::generateId(), _selectedColor, LineDrawing{.points = _linePoints}));
    _linePoints.clear();
    _saveDrawings();
    notifyListeners();
}

void DrawingProvider::startRectangle(const LatLng &position)
{
    if (_drawingMode != DrawingMode::rectangle)
        return;
    _rectangleStart = position;
    notifyListeners();
}

void DrawingProvider::updateRectangleEndPoint(const LatLng &position)
{
    if (_drawingMode != DrawingMode::rectangle || !_rectangleStart)
        return;
    // Measured from the fixed start corner each time, so the user may drag in any direction, even
    // back across the start.
    _previewRectangle = _newDrawing(previewId, _selectedColor, _normalised(*_rectangleStart, position));
    notifyListeners();
}

void DrawingProvider::completeRectangle(const LatLng &position)
{
    if (_drawingMode != DrawingMode::rectangle || !_rectangleStart) {
        _cancelCurrentDrawing();
        return;
    }
    // The final corner comes from this call and not from the preview, so a rectangle can be
    // completed without any updateRectangleEndPoint() before it.
    _drawings.append(_newDrawing(MapDrawing::generateId(), _selectedColor, _normalised(*_rectangleStart, position)));
    _rectangleStart.reset();
    _previewRectangle.reset();
    _saveDrawings();
    notifyListeners();
}

void DrawingProvider::cancelCurrentDrawing()
{
    _cancelCurrentDrawing();
    notifyListeners();
}

void DrawingProvider::clearAllDrawings()
{
    _drawings.clear();
    _cancelCurrentDrawing();
    _saveDrawings();
    notifyListeners();
}

void DrawingProvider::removeDrawing(const QString &id)
{
    _drawings.removeIf([&](const MapDrawing &drawing) { return drawing.id == id; });
    _saveDrawings();
    notifyListeners();
}

void DrawingProvider::addReceivedDrawing(const MapDrawing &drawing)
{
    // The first copy wins: a repeated message changes neither the held drawing nor its flags, and
    // causes no save.
    if (_contains(drawing.id)) {
        bw::logDebug(QStringLiteral("Drawing ") + drawing.id + QStringLiteral(" already exists, skipping"));
        return;
    }
    _drawings.append(_createReceivedCopy(drawing));
    _saveDrawings();
    notifyListeners();
}

void DrawingProvider::markDrawingAsShared(const QString &id)
{
    const auto found = std::find_if(_drawings.begin(), _drawings.end(),
                                    [&](const MapDrawing &drawing) { return drawing.id == id; });
    // An unknown id leaves the list alone, with no save or notification. A drawing that is marked
    // no longer appears in getUnsharedDrawings().
    if (found == _drawings.end())
        return;
    MapDrawing shared = *found;
    shared.isShared = true;
    *found = std::move(shared);
    _saveDrawings();
    notifyListeners();
}

void DrawingProvider::toggleReceivedDrawings()
{
    _receivedDrawingsVisible = !_receivedDrawingsVisible;
    notifyListeners();
}

void DrawingProvider::toggleSarMarkers()
{
    _sarMarkersVisible = !_sarMarkersVisible;
    notifyListeners();
}

MapDrawing DrawingProvider::_createReceivedCopy(const MapDrawing &drawing)
{
    MapDrawing copy = drawing;
    copy.isReceived = true;
    return copy;
}

MapDrawing DrawingProvider::_newDrawing(QString id, QRgb color, std::variant<LineDrawing, RectangleDrawing> shape)
{
    return MapDrawing{
        .id = std::move(id),
        .color = color,
        .createdAt = bw::Clock::instance().now(),
        .shape = std::move(shape),
    };
}

RectangleDrawing DrawingProvider::_normalised(const LatLng &a, const LatLng &b)
{
    // The corners are sorted per axis, so the order of the taps does not matter. Taps at (46.2,
    // 14.5) and (46.1, 14.9) give topLeft (46.1, 14.5) and bottomRight (46.2, 14.9).
    return RectangleDrawing{
        .topLeft = {std::min(a.latitude, b.latitude), std::min(a.longitude, b.longitude)},
        .bottomRight = {std::max(a.latitude, b.latitude), std::max(a.longitude, b.longitude)},
    };
}

void DrawingProvider::_cancelCurrentDrawing()
{
    // Clears the state of both shapes whatever the mode, and leaves notifying to the caller.
    _linePoints.clear();
    _rectangleStart.reset();
    _previewRectangle.reset();
}

void DrawingProvider::_saveDrawings()
{
    // A change before the load must not write over drawings that were never read.
    if (!_loadAttempted)
        _load();
    try {
        // The limit is the list's own size, so no drawing is cut off.
        stored_list::writeLast(storageKey, _drawings, _drawings.size(),
                               [](const MapDrawing &drawing) { return drawing.toJson(); });
    } catch (const std::exception &error) {
        // A failed save is only logged; the change stays in memory and the next save writes the
        // whole list again.
        bw::logDebug(QStringLiteral("Error saving drawings: ") + bw::errorText(error));
    }
}

bool DrawingProvider::_contains(const QString &id) const { return getDrawingById(id).has_value(); }
