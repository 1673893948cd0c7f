#pragma once

#include "ui/bottom_sheet.h"

// Opens a sheet of the compass views: top corners rounded 20, on the theme's surface colour.
bw::ui::BottomSheet *openCompassSheet(QWidget *context, QWidget *content, bw::ui::SheetOptions options);
