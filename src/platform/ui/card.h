#pragma once

#include "ui/surface.h"

namespace bw::ui {

// A Material card: a rounded (12) surface on surfaceContainerLow with a faint shadow. Put a layout
// on it like on any QFrame; setFill() changes its colour.
//
// Style sheet names: objectName "bwCard"; property "card" = true (the application style sheet's
// card rule, which then draws it).
class Card : public Surface {
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);
};

} // namespace bw::ui
