/*
 * Lets the user edit three tracking thresholds on sliders and puts them into the tracking service
 * on Save. The service's values are clamped into a working copy held by the dialog's content;
 * slider signals change that copy alone, and the texts are rewritten from it. Save passes the copy
 * to a coroutine that fills the service, waits for the storing and then closes the dialog. As the
 * dialog can go away during that wait, it is reached through a QPointer.
 */
#include "widgets/tracking_config_dialog.h"

#include "core/logging.h"
#include "core/text_format.h"
#include "l10n/app_localizations.h"
#include "services/location_tracking_service.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/scroll_body.h"
#include "ui/slider.h"
#include "ui/typography.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace bw::ui;

// The minimum is settled first because it is the lower bound for the maximum: stored 80 and 20
// become 50 and 50. NaN has to be caught before the clamp, since every comparison with it is false
// and std::clamp would hand it back. A value that is not finite takes the struct's default, 5 or
// 100.
TrackingThresholds TrackingThresholds::clampedFrom(double minDistance, double maxDistance, int minTimeInterval)
{
    TrackingThresholds working;
    working.minDistance = std::isfinite(minDistance) ? std::clamp(minDistance, minDistanceLow, minDistanceHigh)
                                                     : TrackingThresholds{}.minDistance;
    const double maximum = std::isfinite(maxDistance) ? maxDistance : TrackingThresholds{}.maxDistance;
    // The minimum is at most 50 here, so the bounds stay in order, as std::clamp requires.
    working.maxDistance = std::clamp(maximum, working.minDistance, maxDistanceHigh);
    working.minTimeInterval = std::clamp(minTimeInterval, intervalLow, intervalHigh);
    return working;
}

int TrackingThresholds::maxDistanceDivisions() const { return int(std::trunc(maxDistanceHigh - minDistance)); }

namespace {

QString metres(double value) { return bw::formatFixed(value, 0) + QLatin1Char('m'); }

// The three sliders with their texts; the working values live here while the dialog is open.
class TrackingConfigContent : public ScrollBody {
public:
    // The localizations are kept by reference and must outlive this widget. formatDuration must be
    // callable, as the constructor already uses it through refreshTexts().
    TrackingConfigContent(const TrackingThresholds &start, const AppLocalizations &l10n,
                          std::function<QString(int)> formatDuration)
        : m_values(start), m_l10n(l10n), m_formatDuration(std::move(formatDuration))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *intro = makeLabel(l10n.configureWhenLocationBroadcasts(), TextStyle::bodySmall, this, false, true);
        intro->setTextColor(greyText());
        column->addWidget(intro);

        m_minText = addSection(column, l10n.minimumDistance(), m_minSlider, m_minEnds);
        m_minSlider->setObjectName(QStringLiteral("minDistanceSlider"));
        // 49 divisions from 1 to 50 make one metre a step.
        m_minSlider->setRange(TrackingThresholds::minDistanceLow, TrackingThresholds::minDistanceHigh, 49);
        m_minSlider->setValue(m_values.minDistance);
        m_minSlider->setLabelFormatter(metres);
        setEnds(m_minEnds, QStringLiteral("1m"), QStringLiteral("50m"));

        m_maxText = addSection(column, l10n.maximumDistance(), m_maxSlider, m_maxEnds);
        m_maxSlider->setObjectName(QStringLiteral("maxDistanceSlider"));
        m_maxSlider->setLabelFormatter(metres);
        placeMaxSlider();

        m_intervalText = addSection(column, l10n.minimumTimeInterval(), m_intervalSlider, m_intervalEnds);
        m_intervalSlider->setObjectName(QStringLiteral("intervalSlider"));
        // 59 divisions from 10 to 600 make ten seconds a step.
        m_intervalSlider->setRange(TrackingThresholds::intervalLow, TrackingThresholds::intervalHigh, 59);
        m_intervalSlider->setValue(m_values.minTimeInterval);
        m_intervalSlider->setLabelFormatter([this](double value) { return m_formatDuration(int(value)); });
        setEnds(m_intervalEnds, QStringLiteral("10s"), QStringLiteral("10min"));

        // Connected only after the sliders have their first values, so setting up runs no handler
        // and the working minimum and interval stay as they were passed in until the user moves a
        // slider.
        connect(m_minSlider, &Slider::valueChanged, this, [this](double value) {
            m_values.minDistance = value;
            // The maximum is pushed up with the minimum: with 20 as maximum, moving the minimum to
            // 30 makes both 30. Lowering the minimum leaves the maximum alone.
            if (m_values.maxDistance < value)
                m_values.maxDistance = value;
            // Needed on every move, as the minimum is also the lower end of the other slider's
            // range.
            placeMaxSlider();
            refreshTexts();
        });
        connect(m_maxSlider, &Slider::valueChanged, this, [this](double value) {
            m_values.maxDistance = value;
            refreshTexts();
        });
        connect(m_intervalSlider, &Slider::valueChanged, this, [this](double value) {
            m_values.minTimeInterval = int(value);
            refreshTexts();
        });
        refreshTexts();
    }

    const TrackingThresholds &values() const { return m_values; }

private:
    using Ends = std::pair<PlainLabel *, PlainLabel *>;

    // Builds one section and hands back the label for its current value; the slider and the two
    // end labels come back through the reference parameters. Range, value and texts are left to
    // the caller.
    PlainLabel *addSection(QVBoxLayout *column, const QString &heading, Slider *&slider, Ends &ends)
    {
        column->addSpacing(12);
        column->addWidget(makeLabel(heading, TextStyle::bodyMedium, this, true));
        auto *text = makeLabel(QString(), TextStyle::bodyMedium, this, false, true);
        column->addWidget(text);
        slider = new Slider(this);
        column->addWidget(slider);
        auto *row = new QHBoxLayout;
        ends = {makeLabel(QString(), TextStyle::bodySmall, this), makeLabel(QString(), TextStyle::bodySmall, this)};
        ends.first->setTextColor(greyText());
        ends.second->setTextColor(greyText());
        row->addWidget(ends.first);
        row->addStretch(1);
        row->addWidget(ends.second);
        column->addLayout(row);
        return text;
    }

    static void setEnds(Ends &ends, const QString &low, const QString &high)
    {
        setPlainText(ends.first, low);
        setPlainText(ends.second, high);
    }

    void placeMaxSlider()
    {
        // The range change may bring the value inside it, which comes back as valueChanged.
        const QSignalBlocker block(m_maxSlider);
        // The range goes first so that the value is set against the new bounds.
        m_maxSlider->setRange(m_values.minDistance, TrackingThresholds::maxDistanceHigh, m_values.maxDistanceDivisions());
        m_maxSlider->setValue(m_values.maxDistance);
        // Reads back what the slider holds after the range change; with its signals blocked, the
        // valueChanged handler would not report an adjustment.
        m_values.maxDistance = m_maxSlider->value();
        setEnds(m_maxEnds, metres(m_values.minDistance), QStringLiteral("500m"));
    }

    // Rewrites all three texts whichever slider moved, because a new minimum can change the
    // maximum too.
    void refreshTexts()
    {
        setPlainText(m_minText, m_l10n.broadcastAfterMoving(bw::formatFixed(m_values.minDistance, 0)));
        setPlainText(m_maxText, m_l10n.alwaysBroadcastAfterMoving(bw::formatFixed(m_values.maxDistance, 0)));
        setPlainText(m_intervalText, m_l10n.alwaysBroadcastEvery(m_formatDuration(m_values.minTimeInterval)));
    }

    // Keeps minDistance at or below maxDistance; Save reads it through values().
    TrackingThresholds m_values;
    const AppLocalizations &m_l10n;
    const std::function<QString(int)> m_formatDuration;
    Slider *m_minSlider = nullptr;
    Slider *m_maxSlider = nullptr;
    Slider *m_intervalSlider = nullptr;
    PlainLabel *m_minText = nullptr;
    PlainLabel *m_maxText = nullptr;
    PlainLabel *m_intervalText = nullptr;
    Ends m_minEnds;
    Ends m_maxEnds;
    Ends m_intervalEnds;
};

// The thresholds are taken by value so that they survive the dialog's content during the waits;
// the service is a reference and must outlive the coroutine. QCoro starts the task at once and
// lets it run on although the caller drops it.
QCoro::Task<> saveThresholds(QPointer<Dialog> dialog, LocationTrackingService &service, TrackingThresholds values,
                             std::function<void()> onSaved)
{
    // Set before saveSettings(), which gets no arguments and so depends on the service's own
    // members.
    service.minDistance = values.minDistance;
    service.maxDistance = values.maxDistance;
    service.minTimeInterval = values.minTimeInterval;
    service.distanceThreshold = values.minDistance;
    try {
        co_await service.saveSettings();
        // Asked after the save has finished, as tracking may have started or stopped in the
        // meantime.
        if (service.isTracking())
            co_await service.updateDistanceThreshold(values.minDistance);
    } catch (const std::exception &error) {
        // The dialog stays open; the thresholds already in the service apply until the next start.
        bw::logDebug(QStringLiteral("❌ [Settings] Tracking configuration not saved: ") + bw::errorText(error));
        co_return;
    }
    // Null when the dialog was destroyed during the save. The values are stored by then, so
    // onSaved runs all the same.
    if (dialog)
        dialog->closeWith();
    if (onSaved)
        onSaved();
}

} // namespace

Dialog *openTrackingConfigDialog(QWidget *context, LocationTrackingService &service, const AppLocalizations &l10n,
                                 std::function<QString(int)> formatDuration, std::function<void()> onSaved)
{
    auto *content = new TrackingConfigContent(
        TrackingThresholds::clampedFrom(service.minDistance, service.maxDistance, service.minTimeInterval), l10n,
        std::move(formatDuration));
    QPointer<TrackingConfigContent> working(content);
    // The Save action is built before Dialog::open() returns the dialog, so its lambda captures
    // this shared slot, which is filled afterwards.
    auto dialogHolder = std::make_shared<QPointer<Dialog>>();
    DialogSpec spec{.title = l10n.locationTrackingConfiguration(), .content = content};
    spec.actions.append(DialogAction{.text = l10n.cancel()});
    // Does not close by itself: saveThresholds() closes the dialog once the save has succeeded, so
    // the user can try again after a failure.
    spec.actions.append(DialogAction{.text = l10n.save(),
                                     .closes = false,
                                     .onTriggered = [working, dialogHolder, &service, onSaved] {
                                         if (working)
                                             saveThresholds(*dialogHolder, service, working->values(), onSaved);
                                     }});
    Dialog *dialog = Dialog::open(context, std::move(spec));
    *dialogHolder = dialog;
    return dialog;
}
