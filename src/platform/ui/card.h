#pragma once

#include "ui/surface.h"

namespace bw::ui {

// A Material card: a rounded (12) surface on surfaceContainerLow with a faint shadow. Put a layout
// on it like on any QFrame; setFill() changes its colour.
//
// Style sheet names: objectName "bwCard".
class Card : public Surface {
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);
};

} // namespace bw::ui
