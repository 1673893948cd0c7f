/*
 * Builds the content of a share sheet once, in the constructor, and reports taps through a
 * callback; it sends nothing itself. The rows are stacked from the top: header, channel row, then
 * one row per room in the order given. Each row carries its own destination, so the callback
 * learns from the room it receives where to send, with none standing for the public channel.
 */
#include "widgets/map/drawing_share_sheet.h"

#include "l10n/app_localizations.h"
#include "ui/colors.h"
#include "ui/divider.h"
#include "ui/list_tile.h"
#include "ui/typography.h"
#include "widgets/map/drawing_summary.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace bw::ui;

DrawingShareSheet::DrawingShareSheet(Kind kind, const QString &title, const QList<Contact> &rooms,
                                     const AppLocalizations &l10n, OnChosen onChosen, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("drawingShareSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);

    column->addLayout(drawingSheetHeader(QStringLiteral("share"), title, this));
    column->addWidget(new Divider(this));

    const bool oneDrawing = kind == Kind::oneDrawing;
    const auto addRow = [&](const QString &icon, const QColor &color, const QString &name, const QString &subtitle,
                            std::optional<Contact> room) {
        auto *row = new ListTile(name, subtitle, this);
        row->setLeadingIcon(icon, color);
        column->addWidget(row);
        const QPointer<DrawingShareSheet> self(this);
        // Everything is captured by value because the click comes long after this constructor and
        // its reference arguments have ended. Each row holds its own copy of `onChosen`.
        connect(row, &ListTile::clicked, this, [self, row, onChosen, room] {
            // A disabled row reports nothing, which lets the receiver block repeated taps by
            // disabling the row while its pass runs.
            if (self && onChosen && row->isEnabled())
                onChosen(self, row, room);
        });
        return row;
    };
    m_channelRow = addRow(QStringLiteral("public"), material::blue(), l10n.publicChannel(),
                          oneDrawing ? l10n.shareWithAllNearbyDevices() : l10n.broadcastToAll(), std::nullopt);
    if (oneDrawing && !rooms.isEmpty()) {
        column->addWidget(new Divider(this));
        auto *label = makeLabel(l10n.shareToRoom(), TextStyle::labelMedium, this, true);
        label->setTextColor(greyText());
        label->setContentsMargins(16, 8, 16, 4);
        column->addWidget(label);
    }
    for (const Contact &room : rooms) {
        m_roomRows.append(addRow(QStringLiteral("meeting_room"), oneDrawing ? material::orange() : material::green(),
                                 room.advName, oneDrawing ? l10n.sendToPersistentStorage() : l10n.storedPermanently(),
                                 room));
    }
}
