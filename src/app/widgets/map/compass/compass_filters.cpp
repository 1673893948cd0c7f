/*
 * Shows a filter button and the dialog of switches it opens. The switches own no setting: a click
 * calls the callback for that filter, and the rows then reload their state from the flags in
 * CompassFilters or, for the trail, from the map provider. New flags have to come back through
 * setFlags, whose signal also refreshes an open dialog. Until they do, a clicked row goes back to
 * its old value.
 */
#include "widgets/map/compass/compass_filters.h"

#include "core/scope_lookup.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "providers/map_provider.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/divider.h"
#include "ui/icon_view.h"
#include "ui/painting.h"
#include "ui/scroll_body.h"
#include "ui/typography.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <stdexcept>

using namespace bw::ui;

// Gives null both when no scope is found and when the scope cannot supply the provider, so a
// caller needs a single check. Exceptions other than std::logic_error pass through.
MapProvider *compassMapProvider(const QObject *from)
{
    bw::DependencyScope *scope = bw::findScope(from);
    if (!scope)
        return nullptr;
    try {
        return &scope->read<MapProvider>();
    } catch (const std::logic_error &) {
        return nullptr; // a scope without the map holder
    }
}

// A row reports a wish and does not change m_value itself; that happens only in setValue. There
// are two ways in: the check box reports the state it has just taken, and a click elsewhere on the
// row reports the opposite of m_value. An empty onChanged is allowed and makes clicks do nothing.
CompactFilterItem::CompactFilterItem(const QString &icon, const QColor &color, const QString &label, bool value,
                                     std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("compactFilterItem"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(0);
    row->addWidget(new IconView(icon, 20, color, this));
    row->addSpacing(12);
    row->addWidget(makeLabel(label, TextStyle::bodyMedium, this), 1);
    m_checkBox = new QCheckBox(this);
    m_checkBox->setChecked(value);
    m_checkBox->setAccessibleName(label);
    row->addWidget(m_checkBox);
    // Listens to clicked and not toggled, because clicked comes from the user and is not emitted
    // by setChecked, so setValue cannot call back into m_onChanged.
    connect(m_checkBox, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_onChanged)
            m_onChanged(checked);
    });
}

// Brings m_value and the check box to the same state. This also undoes the tick that a click has
// already put in the check box when the owner did not accept the change.
void CompactFilterItem::setValue(bool value)
{
    m_value = value;
    const QSignalBlocker blocker(m_checkBox);
    m_checkBox->setChecked(value);
}

void CompactFilterItem::paintEvent(QPaintEvent *)
{
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, stateLayer(scheme().onSurface, true, false));
}

void CompactFilterItem::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must still be inside the row, so a press can be cancelled by dragging away. A
    // row whose m_value is true asks for false here and goes on showing true until setValue is
    // called.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onChanged)
        m_onChanged(!m_value);
    QWidget::mouseReleaseEvent(event);
}

void CompactFilterItem::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void CompactFilterItem::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

namespace {

// The filter dialog's items. It reads the flags from the filter button and the trail switch from
// the map holder again after every change.
class FilterDialogContent : public ScrollBody {
public:
    // The five marker rows start as false and get their real values from the refresh at the end.
    // That call must stay after the last row is created, because refresh uses these five pointers
    // without a check and they have no initial value.
    FilterDialogContent(CompassFilters *filters, CompassFilterCallbacks callbacks, MapProvider *map,
                        const AppLocalizations &l10n)
        : m_filters(filters), m_map(map)
    {
        setObjectName(QStringLiteral("compassFilterDialog"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Wraps a callback so that the rows are read again right after it. If the callback sets
        // showFire to false through setFlags, the refresh shows the fire row off; if it leaves the
        // flags alone, the row returns to on. An empty callback still gets the refresh.
        const auto then = [this](std::function<void(bool)> change) {
            return [this, change = std::move(change)](bool value) {
                if (change)
                    change(value);
                refresh();
            };
        };
        const auto addGap = [column] { column->addSpacing(4); };
        const auto addDivider = [this, column] {
            // A gap of 4 each side of a divider 8 high with its line in the middle.
            column->addSpacing(8);
            column->addWidget(new Divider(this));
            column->addSpacing(7);
        };
        // Without a map provider there is no trail row and m_trail stays null, which refresh
        // allows for.
        if (m_map) {
            m_trail = new CompactFilterItem(QStringLiteral("timeline"), QColor(0x2196F3),
                                            QStringLiteral("Location Trail"), m_map->isTrailVisible(),
                                            then([this](bool) {
                                                if (m_map)
                                                    m_map->toggleTrailVisibility();
                                            }),
                                            this);
            column->addWidget(m_trail);
            addDivider();
        }
        m_teamMembers = new CompactFilterItem(QStringLiteral("person"), scheme().primary, l10n.contactsFilter(), false,
                                              then(callbacks.onTeamMembersChanged), this);
        column->addWidget(m_teamMembers);
        addGap();
        m_repeaters = new CompactFilterItem(QStringLiteral("router"), QColor(0x9C27B0), l10n.repeatersFilter(), false,
                                            then(callbacks.onRepeatersChanged), this);
        column->addWidget(m_repeaters);
        addDivider();
        auto *section = makeLabel(l10n.sarMarkers(), TextStyle::labelLarge, this, true);
        section->setContentsMargins(8, 4, 0, 8);
        column->addWidget(section);
        m_foundPerson = new CompactFilterItem(QStringLiteral("location_history"), material::green(), l10n.foundPerson(),
                                              false, then(callbacks.onFoundPersonChanged), this);
        column->addWidget(m_foundPerson);
        addGap();
        m_fire = new CompactFilterItem(QStringLiteral("local_fire_department"), material::red(), l10n.fire(), false,
                                       then(callbacks.onFireChanged), this);
        column->addWidget(m_fire);
        addGap();
        m_stagingArea = new CompactFilterItem(QStringLiteral("home_work"), material::orange(), l10n.stagingArea(),
                                              false, then(callbacks.onStagingAreaChanged), this);
        column->addWidget(m_stagingArea);
        refresh();
    }

    void refresh()
    {
        // The trail comes before the check on m_filters, as it depends only on the map provider
        // and can still be updated when the filter button is gone.
        if (m_trail && m_map)
            m_trail->setValue(m_map->isTrailVisible());
        if (!m_filters)
            return;
        const CompassFilterFlags &flags = m_filters->flags();
        m_teamMembers->setValue(flags.showTeamMembers);
        m_repeaters->setValue(flags.showRepeaters);
        m_foundPerson->setValue(flags.showFoundPerson);
        m_fire->setValue(flags.showFire);
        m_stagingArea->setValue(flags.showStagingArea);
    }

private:
    // Both are QPointers because the dialog content does not own these objects; they turn null if
    // the object is destroyed while the content still exists.
    QPointer<CompassFilters> m_filters;
    QPointer<MapProvider> m_map;
    CompactFilterItem *m_trail = nullptr;
    CompactFilterItem *m_teamMembers;
    CompactFilterItem *m_repeaters;
    CompactFilterItem *m_foundPerson;
    CompactFilterItem *m_fire;
    CompactFilterItem *m_stagingArea;
};

} // namespace

CompassFilters::CompassFilters(CompassFilterFlags flags, CompassFilterCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_flags(flags), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("compassFilters"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new IconButton(QStringLiteral("filter_list"), LocalizationScope::catalogueOf(this).filterMarkersTooltip(),
                              this);
    layout->addWidget(m_button);
    connect(m_button, &IconButton::clicked, this, [this] { _showFilterDialog(); });
}

// Stores the flags before emitting, since the open dialog reads them back through flags() during
// the signal. The signal is sent even when the flags are unchanged.
void CompassFilters::setFlags(const CompassFilterFlags &flags)
{
    m_flags = flags;
    emit flagsChanged();
}

Dialog *CompassFilters::filterDialog() const { return m_dialog; }

Dialog *CompassFilters::_showFilterDialog()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *content = new FilterDialogContent(this, m_callbacks, compassMapProvider(this), l10n);
    // With content as the context object, the connection ends when the content is destroyed, so a
    // later setFlags cannot reach a deleted dialog.
    connect(this, &CompassFilters::flagsChanged, content, [content] { content->refresh(); });
    // Copied so that the action's lambda does not need this object. The action leaves the dialog
    // open, and the rows change only when the callback leads to setFlags and so to flagsChanged.
    const std::function<void()> showAll = m_callbacks.onShowAll;
    m_dialog = Dialog::open(this, DialogSpec{
                                      .title = l10n.filterMarkers(),
                                      .titleIcon = QStringLiteral("filter_list"),
                                      .content = content,
                                      .actions = {DialogAction{.text = l10n.showAll(),
                                                               .closes = false,
                                                               .onTriggered =
                                                                   [showAll] {
                                                                       if (showAll)
                                                                           showAll();
                                                                   }},
                                                  DialogAction{.text = l10n.close()}},
                                  });
    return m_dialog;
}
