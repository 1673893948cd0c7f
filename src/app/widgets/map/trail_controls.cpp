/*
 * Opens a bottom sheet from a map button to show, hide, inspect and clear the recorded trail. A
 * click finds the MapProvider through the scope, fills a content widget and hands it to the sheet.
 * Flipping the switch changes the provider and then fills the same content widget again, while
 * clearing goes through a confirmation dialog that also closes the sheet. Handlers that run later
 * hold the content and the provider in QPointers and check them first.
 */
#include "widgets/map/trail_controls.h"

#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "providers/map_provider.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/divider.h"
#include "ui/icon_view.h"
#include "ui/list_tile.h"
#include "ui/surface.h"
#include "ui/switch.h"
#include "ui/typography.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// When bold is true it overrides weight; weight counts only for labels that are not bold.
bw::ui::PlainLabel *sizedLabel(const QString &text, int pixelSize, bool bold, QWidget *parent, int weight = QFont::Normal)
{
    auto *label = bw::ui::makeLabel(text, bw::ui::TextStyle::bodyMedium, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Weight(weight));
    label->setFont(font);
    return label;
}

// Empties a layout for reuse. takeAt hands over ownership of the item, so it is deleted here, but
// deleting an item does not delete its widget, which gets deleteLater of its own. Nested layouts
// are emptied first, since their widgets belong to the content widget and would otherwise stay on
// screen. Spacers need only the final delete.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

} // namespace

// The base gets an empty tooltip because the catalogue is looked up from this widget, which must
// be constructed first; the text is then set as both tooltip and accessible name.
TrailControls::TrailControls(QWidget *parent) : MapButton(QStringLiteral("timeline"), QString(), parent)
{
    const QString tip = LocalizationScope::catalogueOf(this).trailControls();
    setToolTip(tip);
    setAccessibleName(tip);
    connect(this, &QAbstractButton::clicked, this, [this] { _showTrailMenu(); });
}

// Below 1000 the distance is shown in whole metres, from there on in kilometres with two decimals:
// 850 gives "850 m" and 1500 gives "1.50 km". NaN and infinity count as 0.
QString TrailControls::_formatDistance(double metres)
{
    if (!std::isfinite(metres))
        metres = 0;
    if (metres < 1000)
        return bw::formatFixed(metres, 0) + QStringLiteral(" m");
    return bw::formatFixed(metres / 1000, 2) + QStringLiteral(" km");
}

// Fractions of a second are cut off and negative durations count as zero. Leading zero units are
// left out, but inner ones stay: 3725 seconds give 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5,
// so "1h 2m 5s", while 3600 seconds give "1h 0m 0s".
QString TrailControls::_formatDuration(std::chrono::milliseconds duration)
{
    const qint64 total = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    const qint64 h = total / 3600;
    const qint64 m = total / 60 % 60;
    const qint64 s = total % 60;
    if (h > 0)
        return QString::number(h) + QStringLiteral("h ") + QString::number(m) + QStringLiteral("m ") + QString::number(s)
            + QLatin1Char('s');
    if (m > 0)
        return QString::number(m) + QStringLiteral("m ") + QString::number(s) + QLatin1Char('s');
    return QString::number(s) + QLatin1Char('s');
}

void TrailControls::_showTrailMenu()
{
    bw::DependencyScope *scope = bw::findScope(this);
    if (!scope)
        return;
    MapProvider &mapProvider = scope->read<MapProvider>();
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("trailSheet"));
    // The layout must be there before _buildSheet runs, as that takes it from the widget and casts
    // it without a check.
    new QVBoxLayout(content);
    _buildSheet(content, mapProvider, l10n);
    m_sheet = bw::ui::BottomSheet::open(this, content, bw::ui::SheetOptions{.maxHeightFraction = 1.0});
}

QWidget *TrailControls::_buildStatRow(const QString &icon, const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *iconView = new bw::ui::IconView(icon, 18, bw::ui::material::blue(), row);
    layout->addWidget(iconView);
    layout->addWidget(sizedLabel(label, 14, false, row, QFont::Medium));
    // The stretch takes up the free width, so the values line up at the right edge.
    layout->addStretch(1);
    auto *valueLabel = sizedLabel(value, 14, true, row);
    valueLabel->setObjectName(QStringLiteral("trailStatValue"));
    layout->addWidget(valueLabel);
    return row;
}

// Fills the content widget from the provider's present state. It can run again on the same widget,
// because it clears the layout first, and it expects that layout to be a QVBoxLayout. The figures
// are a snapshot taken at this call.
void TrailControls::_buildSheet(QWidget *content, MapProvider &mapProvider, const AppLocalizations &l10n)
{
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    clearLayout(layout);
    layout->setContentsMargins(16, 16, 16, 16);
    // With no automatic spacing, each gap between the parts is an explicit addSpacing.
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *headerIcon = new bw::ui::IconView(QStringLiteral("timeline"), 24, {}, content);
    header->addWidget(headerIcon);
    header->addWidget(sizedLabel(l10n.locationTrail(), 20, true, content));
    header->addStretch(1);
    layout->addLayout(header);
    layout->addSpacing(20);

    const bool visible = mapProvider.isTrailVisible();
    auto *visibility = new bw::ui::ListTile(l10n.showTrailOnMap(), visible ? l10n.trailVisible() : l10n.trailHiddenRecording(),
                                            content);
    visibility->setLeadingIcon(QStringLiteral("visibility"));
    bw::ui::Switch *toggle = visibility->useSwitch();
    // Set before the handler is connected, so showing the initial state does not toggle the
    // provider.
    toggle->setChecked(visible);
    QPointer<QWidget> guard(content);
    QPointer<MapProvider> provider(&mapProvider);
    // The content widget is the context object, so the connection ends with it. The signal's value
    // is ignored: the provider flips its own state, and the rebuild reads the result back.
    connect(toggle, &bw::ui::Switch::toggled, content, [this, guard, provider, &l10n](bool) {
        if (!guard || !provider)
            return;
        provider->toggleTrailVisibility();
        // Built again on a later turn: the switch that was flipped is part of what goes.
        QMetaObject::invokeMethod(guard, [this, guard, provider, &l10n] {
            if (guard && provider)
                _buildSheet(guard, *provider, l10n);
        }, Qt::QueuedConnection);
    });
    layout->addWidget(visibility);
    layout->addWidget(new bw::ui::Divider(content));
    layout->addSpacing(8);

    const std::optional<LocationTrail> &trail = mapProvider.currentTrail();
    // One point is enough for the statistics and the clear button, although the map draws a line
    // only from two points on.
    const bool hasPoints = trail && !trail->points.isEmpty();
    if (hasPoints) {
        auto *box = new bw::ui::Surface(content);
        box->setObjectName(QStringLiteral("trailStats"));
        box->setFill(bw::ui::withOpacity(bw::ui::material::blue(), 0.1));
        box->setCornerRadius(8);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 12, 12, 12);
        boxLayout->setSpacing(8);
        boxLayout->addWidget(_buildStatRow(QStringLiteral("straighten"), l10n.distance(),
                                           _formatDistance(mapProvider.totalTrailDistance()), box));
        boxLayout->addWidget(_buildStatRow(QStringLiteral("schedule"), l10n.duration(),
                                           _formatDuration(mapProvider.trailDuration()), box));
        boxLayout->addWidget(_buildStatRow(QStringLiteral("place"), l10n.points(), QString::number(trail->points.size()), box));
        layout->addWidget(box);
    }
    layout->addSpacing(16);
    if (hasPoints) {
        auto *clear = new bw::ui::Button(l10n.clearTrail(), bw::ui::Button::Variant::filled, content);
        clear->setIconName(QStringLiteral("delete"));
        clear->setColor(bw::ui::material::red());
        clear->setMinimumHeight(48);
        connect(clear, &QAbstractButton::clicked, content, [this, guard, provider, &l10n] {
            if (guard && provider)
                _showClearConfirmation(guard, *provider, l10n);
        });
        layout->addWidget(clear);
    } else {
        // These labels sit in a nested layout but have the content widget as parent, which is the
        // case clearLayout's recursion handles on a rebuild.
        auto *empty = new QVBoxLayout;
        empty->setContentsMargins(16, 16, 16, 16);
        empty->setSpacing(8);
        auto *emptyIcon = new bw::ui::IconView(QStringLiteral("timeline"), 48, bw::ui::material::grey(), content);
        empty->addWidget(emptyIcon, 0, Qt::AlignHCenter);
        auto *title = sizedLabel(l10n.noTrailRecorded(), 16, false, content);
        title->setTextColor(bw::ui::greyText());
        title->setAlignment(Qt::AlignCenter);
        empty->addWidget(title);
        auto *hint = sizedLabel(l10n.startTrackingToRecord(), 12, false, content);
        hint->setTextColor(bw::ui::greyText());
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        empty->addWidget(hint);
        layout->addLayout(empty);
    }
    layout->addSpacing(8);
    auto *close = new bw::ui::Button(l10n.close(), bw::ui::Button::Variant::text, content);
    connect(close, &QAbstractButton::clicked, content, [guard] {
        // The sheet is looked up at the click, not when the button is made: on the first build the
        // content is not in a sheet yet.
        if (guard && bw::ui::BottomSheet::of(guard))
            bw::ui::BottomSheet::of(guard)->closeWith();
    });
    layout->addWidget(close);
    content->adjustSize();
}

// Asks before clearing. Cancel has no handler and so leaves the trail as it is.
void TrailControls::_showClearConfirmation(QWidget *sheetContext, MapProvider &mapProvider, const AppLocalizations &l10n)
{
    QPointer<QWidget> sheetContent(sheetContext);
    QPointer<MapProvider> provider(&mapProvider);
    bw::ui::Dialog::open(
        sheetContext,
        bw::ui::DialogSpec{
            .title = l10n.clearTrailQuestion(),
            .text = l10n.clearTrailConfirmation(),
            .actions = {bw::ui::DialogAction{.text = l10n.cancel()},
                        bw::ui::DialogAction{.text = l10n.clearTrail(),
                                             .style = bw::ui::ActionStyle::destructive,
                                             .onTriggered =
                                                 [provider, sheetContent] {
                                                     // This runs when the user answers, by which time
                                                     // either object may have gone. The two are checked
                                                     // separately, so the trail is cleared even if the
                                                     // sheet's content no longer exists. Closing the
                                                     // sheet also removes the old figures, so no rebuild
                                                     // is needed.
                                                     if (provider)
                                                         provider->clearCurrentTrail();
                                                     if (sheetContent && bw::ui::BottomSheet::of(sheetContent))
                                                         bw::ui::BottomSheet::of(sheetContent)->closeWith();
                                                 }}}});
}
