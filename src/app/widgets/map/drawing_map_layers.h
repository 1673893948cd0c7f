#pragma once

#include "mapview/map_layers.h"

#include <functional>

class DrawingProvider;
class MessagesProvider;
class QWidget;

// The two drawing layers of the map tab, built from the holders at each rebuild.
struct DrawingMapLayers {
    bw::map::PolylineLayer strokes; // above the own trail, below the markers
    bw::map::MarkerLayer marks;     // above every other layer
};

// What the map tab hands the drawing layers: the shown drawings, the drawing in progress and the
// mode from the drawing holder, and the simple-mode flag. A confirmed delete removes the drawing
// from the holder; a tap on the sender label of a drawing that came from a message asks the
// messages tab to scroll to that message and then calls `onNavigateToMessages`. Dialogs open over
// `mapTab`.
DrawingMapLayers buildDrawingLayers(DrawingProvider &drawings, MessagesProvider &messages, bool isSimpleMode,
                                    QWidget *mapTab, std::function<void()> onNavigateToMessages);
