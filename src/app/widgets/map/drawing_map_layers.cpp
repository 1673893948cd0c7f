/*
 * Reads the drawing holder once per call and builds strokes and marks from the same list, so both
 * layers describe the same drawings. The mark callbacks run later, on a tap, and reach back into
 * the holders to remove a drawing or to move to its message.
 */
#include "widgets/map/drawing_map_layers.h"

#include "providers/drawing_provider.h"
#include "providers/messages_provider.h"
#include "widgets/map/drawing_layer.h"
#include "widgets/map/drawing_markers_layer.h"

#include <QPointer>

DrawingMapLayers buildDrawingLayers(DrawingProvider &drawings, MessagesProvider &messages, bool isSimpleMode,
                                    QWidget *mapTab, std::function<void()> onNavigateToMessages)
{
    const QList<MapDrawing> shown = drawings.drawings();
    // The layers outlive this rebuild inside the map view: they hold the holders only by QPointer.
    const QPointer<DrawingProvider> drawingHolder(&drawings);
    const QPointer<MessagesProvider> messagesHolder(&messages);
    const DrawingLayer strokes{.drawings = shown, .previewDrawing = drawings.getPreviewDrawing(), .isSimpleMode = isSimpleMode};
    const DrawingMarkersLayer marks{
        .drawings = shown,
        .onDeleteDrawing =
            [drawingHolder](const QString &id) {
                if (drawingHolder)
                    drawingHolder->removeDrawing(id);
            },
        .onDrawingTap =
            [messagesHolder, onNavigateToMessages = std::move(onNavigateToMessages)](const MapDrawing &drawing) {
                // Without a message id or a living holder the tab callback is skipped too, so the
                // user does not land on a tab that was given nothing to scroll to.
                if (!drawing.messageId || !messagesHolder)
                    return;
                messagesHolder->navigateToMessage(*drawing.messageId);
                if (onNavigateToMessages)
                    onNavigateToMessages();
            },
        .isDrawingMode = drawings.drawingMode() != DrawingMode::none,
        .isSimpleMode = isSimpleMode};
    return {strokes.build(), marks.build(mapTab)};
}
