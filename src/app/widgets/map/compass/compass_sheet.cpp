#include "widgets/map/compass/compass_sheet.h"

#include "ui/colors.h"
#include "ui/surface.h"

#include <QStyle>

bw::ui::BottomSheet *openCompassSheet(QWidget *context, QWidget *content, bw::ui::SheetOptions options)
{
    bw::ui::BottomSheet *sheet = bw::ui::BottomSheet::open(context, content, options);
    if (auto *panel = qobject_cast<bw::ui::Surface *>(sheet->panel())) {
        // Out of the style sheet's sheet rule, so the panel paints its own fill and corners.
        panel->setProperty("bottomSheet", false);
        panel->style()->unpolish(panel);
        panel->style()->polish(panel);
        panel->setFill([] { return bw::ui::scheme().surface; });
        panel->setCornerRadius(20, true);
    }
    return sheet;
}
