/*
 * Builds the fixed rows of the menu once and rebuilds the list of drawings below them whenever it
 * changes. Each change signal of the provider leads to refresh(), which sets both switches and
 * compares the provider's list with m_shownDrawings before it calls rebuildSection(). The mode
 * rows and the share, delete and clear actions go through closeThen(), which closes the sheet and
 * hands the toolbar to the action. The two switches call the provider directly and leave the menu
 * open.
 */
#include "widgets/map/drawing_menu.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "providers/drawing_provider.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/divider.h"
#include "ui/icon_view.h"
#include "ui/list_tile.h"
#include "ui/switch.h"
#include "ui/typography.h"
#include "widgets/map/drawing_summary.h"
#include "widgets/map/drawing_toolbar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace bw::ui;

namespace {

const QColor sharedGreen(0x38, 0x8E, 0x3C);

ListTile *switchRow(const QString &title, QWidget *parent, std::function<void()> onFlip)
{
    auto *row = new ListTile(title, QString(), parent);
    Switch *toggle = row->useSwitch();
    // clicked comes from the user's press and not from setChecked(), so when refresh() sets the
    // switch it does not flip the provider again and start a loop.
    QObject::connect(toggle, &QAbstractButton::clicked, row, [onFlip = std::move(onFlip)] { onFlip(); });
    return row;
}

void setSwitch(ListTile *row, bool on, const QString &subtitle, const QString &icon)
{
    if (auto *toggle = qobject_cast<Switch *>(row->trailingWidget()))
        toggle->setChecked(on);
    row->setSubtitle(subtitle);
    // The row remembers its icon name in a dynamic property, so the icon is set again only when it
    // differs. A new row has no such property, which makes the first call set it.
    if (row->property("bwDrawingIcon").toString() != icon) {
        row->setProperty("bwDrawingIcon", icon);
        row->setLeadingIcon(icon);
    }
}

IconButton *smallIconButton(const QString &icon, const QColor &color, const QString &toolTip, QWidget *parent)
{
    auto *button = new IconButton(icon, toolTip, parent);
    button->setIconSizePx(20);
    button->setIconColor(color);
    return button;
}

} // namespace

// The catalogue is looked up from the parent, or from the toolbar when there is no parent, so at
// least one of them must be given. m_l10n is a reference, and the catalogue must outlive the menu.
DrawingMenu::DrawingMenu(DrawingProvider &provider, DrawingToolbar *toolbar, QWidget *parent)
    : QWidget(parent), m_provider(&provider), m_toolbar(toolbar),
      m_l10n(LocalizationScope::catalogueOf(parent ? static_cast<QObject *>(parent) : toolbar))
{
    setObjectName(QStringLiteral("drawingMenu"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 16, 0, 16);
    m_column->setSpacing(0);

    m_column->addLayout(drawingSheetHeader(QStringLiteral("edit"), m_l10n.drawingTools(), this));
    m_column->addWidget(new Divider(this));

    const auto modeRow = [this](const QString &icon, const QString &title, const QString &subtitle, DrawingMode mode) {
        auto *row = new ListTile(title, subtitle, this);
        row->setLeadingIcon(icon);
        connect(row, &ListTile::clicked, this, [this, mode] {
            // Captures the provider pointer instead of the menu, because the action runs after the
            // sheet was told to close. The QPointer turns null if the provider is destroyed.
            closeThen([provider = m_provider, mode](DrawingToolbar &) {
                if (provider)
                    provider->setDrawingMode(mode);
            });
        });
        m_column->addWidget(row);
        return row;
    };
    m_lineRow = modeRow(QStringLiteral("show_chart"), m_l10n.drawLine(), m_l10n.drawLineDesc(), DrawingMode::line);
    m_rectangleRow = modeRow(QStringLiteral("crop_square"), m_l10n.drawRectangle(), m_l10n.drawRectangleDesc(),
                             DrawingMode::rectangle);
    m_column->addWidget(new Divider(this));

    m_receivedRow = switchRow(m_l10n.showReceivedDrawings(), this, [this] {
        if (m_provider)
            m_provider->toggleReceivedDrawings();
    });
    m_column->addWidget(m_receivedRow);
    m_sarRow = switchRow(m_l10n.showSarMarkers(), this, [this] {
        if (m_provider)
            m_provider->toggleSarMarkers();
    });
    m_column->addWidget(m_sarRow);
    // This stretch must stay the last item of the column: rebuildSection() inserts the section at
    // count() - 1, directly before it.
    m_column->addStretch();

    connect(&provider, &bw::ChangeNotifier::changed, this, [this] { refresh(); });
    // The rows have no switch state or subtitle yet, and the section does not exist; this first
    // call fills them in without waiting for a change signal.
    refresh();
}

void DrawingMenu::refresh()
{
    if (!m_provider)
        return;
    const bool received = m_provider->receivedDrawingsVisible();
    setSwitch(m_receivedRow, received, received ? m_l10n.showingAllDrawings() : m_l10n.showingOnlyYourDrawings(),
              received ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
    const bool markers = m_provider->sarMarkersVisible();
    setSwitch(m_sarRow, markers, markers ? m_l10n.showingSarMarkers() : m_l10n.hidingSarMarkers(),
              markers ? QStringLiteral("location_on") : QStringLiteral("location_off"));
    const QList<MapDrawing> drawings = m_provider->drawings();
    // A change that leaves the list equal, such as flipping the SAR markers alone, updates the
    // switches but keeps the section's widgets. The copy is stored before the rebuild because
    // rebuildSection() reads only m_shownDrawings.
    if (drawings != m_shownDrawings || (!m_section && !drawings.isEmpty())) {
        m_shownDrawings = drawings;
        rebuildSection();
    }
}

void DrawingMenu::rebuildSection()
{
    if (m_section) {
        // A button of the old section may be the sender of what led here.
        m_section->hide();
        // Deletion waits for the event loop, while hide() takes the old section out of view at
        // once, so it does not show beside its replacement.
        m_section->deleteLater();
        m_section = nullptr;
        // Both rows are children of the section and are deleted with it. Clearing the pointers
        // keeps the accessors from returning dead rows when the list has become empty and the
        // function returns below.
        m_shareAllRow = nullptr;
        m_clearAllRow = nullptr;
    }
    if (m_shownDrawings.isEmpty())
        return;
    const int count = int(m_shownDrawings.size());
    m_section = new QWidget(this);
    m_section->setObjectName(QStringLiteral("drawingMenuSection"));
    auto *column = new QVBoxLayout(m_section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Divider(m_section));

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 8);
    header->setSpacing(12);
    header->addWidget(new IconView(QStringLiteral("layers"), 20, {}, m_section));
    header->addWidget(makeLabel(m_l10n.yourDrawingsCount(count), TextStyle::titleSmall, m_section, true), 1);
    column->addLayout(header);

    for (const MapDrawing &drawing : std::as_const(m_shownDrawings)) {
        auto *card = new DrawingSummaryCard(drawing, m_l10n, m_section);
        if (drawing.isShared) {
            // Each insertion goes in at count() - 1, before the last item of the row. The order of
            // the calls is therefore the order on screen: the gap, the check mark, then the label,
            // with the former last item still at the end.
            card->detailsRow()->insertSpacing(card->detailsRow()->count() - 1, 8);
            card->detailsRow()->insertWidget(card->detailsRow()->count() - 1,
                                             new IconView(QStringLiteral("check_circle"), 14, sharedGreen, card));
            auto *shared = makeLabel(m_l10n.shared(), TextStyle::labelMedium, card, true);
            shared->setTextColor(readableOnSurfaces(sharedGreen));
            card->detailsRow()->insertWidget(card->detailsRow()->count() - 1, shared);
        } else {
            auto *share = smallIconButton(QStringLiteral("share"), material::blue(), QStringLiteral("Share"), card);
            // The drawing is captured by value, since the loop variable refers into
            // m_shownDrawings, which a later refresh() replaces.
            connect(share, &QAbstractButton::clicked, this, [this, drawing] {
                closeThen([drawing](DrawingToolbar &toolbar) {
                    // The outer lambda receives the toolbar from closeThen(), the inner one from
                    // _afterMenuPause(). Both capture only the drawing, so neither depends on the
                    // menu still being there when the dialog is shown.
                    toolbar._afterMenuPause([drawing](DrawingToolbar &shown) { shown._showShareSingleDrawingDialog(drawing); });
                });
            });
            card->trailing()->addWidget(share);
        }
        // Unlike the share button, delete is added to shared and unshared drawings alike.
        auto *remove = smallIconButton(QStringLiteral("delete"), material::red(), QStringLiteral("Delete"), card);
        connect(remove, &QAbstractButton::clicked, this, [this, drawing] {
            closeThen([drawing](DrawingToolbar &toolbar) { toolbar._showDeleteSingleDrawingDialog(drawing); });
        });
        card->trailing()->addWidget(remove);
        auto *place = new QVBoxLayout;
        place->setContentsMargins(16, 4, 16, 4);
        place->addWidget(card);
        column->addLayout(place);
    }

    column->addWidget(new Divider(m_section));
    const QString suffix = drawingPluralSuffix(count);
    m_shareAllRow = new ListTile(m_l10n.shareDrawings(), m_l10n.broadcastDrawingsToTeam(count, suffix), m_section);
    m_shareAllRow->setLeadingIcon(QStringLiteral("share"), material::blue());
    connect(m_shareAllRow, &ListTile::clicked, this, [this] {
        // Nothing is captured here: the dialog call gets no list from the menu, so m_shownDrawings
        // need not outlive the close.
        closeThen([](DrawingToolbar &toolbar) {
            toolbar._afterMenuPause([](DrawingToolbar &shown) { shown._showShareDrawingsDialog(); });
        });
    });
    column->addWidget(m_shareAllRow);
    m_clearAllRow = new ListTile(m_l10n.clearAllDrawings(), m_l10n.removeAllDrawings(count, suffix), m_section);
    m_clearAllRow->setLeadingIcon(QStringLiteral("delete_sweep"), material::red());
    connect(m_clearAllRow, &ListTile::clicked, this, [this] {
        closeThen([](DrawingToolbar &toolbar) { toolbar._showClearAllDialog(); });
    });
    column->addWidget(m_clearAllRow);
    // Before the closing stretch.
    m_column->insertWidget(m_column->count() - 1, m_section);
}

void DrawingMenu::closeThen(std::function<void(DrawingToolbar &toolbar)> action)
{
    // The flag is never reset, as a menu closes only once. A second click that arrives while the
    // sheet is still closing is dropped, so two actions cannot both run.
    if (m_closing)
        return;
    m_closing = true;
    // Copied to a local before the close, so that the lines after closeWith() read no member of
    // the menu. As a QPointer it also turns null if the toolbar goes away in the meantime.
    const QPointer<DrawingToolbar> toolbar = m_toolbar;
    // When no sheet is found there is nothing to close, yet the action still runs.
    if (BottomSheet *sheet = BottomSheet::of(this))
        sheet->closeWith();
    if (toolbar)
        action(*toolbar);
}
