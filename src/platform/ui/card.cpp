/*
 * Configures a Surface as a card, passing the fill as a function that reads the scheme when
 * called.
 */
#include "ui/card.h"

#include "ui/colors.h"

namespace bw::ui {

Card::Card(QWidget *parent) : Surface(parent)
{
    setObjectName(QStringLiteral("bwCard"));
    setProperty("card", true);
    setContentsMargins(2, 2, 2, 4);
    setFill([] { return scheme().surfaceContainerLow; });
    setCornerRadius(12);
    setElevation(1);
}

} // namespace bw::ui
