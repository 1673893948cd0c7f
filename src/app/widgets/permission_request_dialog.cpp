/*
 * Asks for access to the location and drives a dialog from the answer. open places the content in
 * a dialog and starts it on a later turn of the event loop; _checkAndRequestPermissions moves
 * through service state, present permission and, if need be, a request. Outcomes go through
 * _setState, whose two fields build turns into the progress ring, the red box and the dialog's
 * buttons. A grant closes the dialog; a failure keeps it open with buttons to skip, open settings
 * or, in some cases, retry.
 */
#include "widgets/permission_request_dialog.h"
#include "core/logging.h"

#include "location/location_service.h"
#include "ui/circular_progress.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icon_view.h"
#include "ui/typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Location Permission");
const QString kSkip = QStringLiteral("Skip");
const QString kOpenSettings = QStringLiteral("Open Settings");
const QString kRetry = QStringLiteral("Retry");

// The faint red box with a red border that holds the failure text.
class ErrorBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path, so the half pixel inset keeps the border inside the
        // widget: at width 100 the path runs from 0.5 to 99.5 and the stroke from 0 to 100.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(bw::ui::material::red(), 1));
        painter.setBrush(bw::ui::withOpacity(bw::ui::material::red(), 0.1));
        painter.drawRoundedRect(box, 8, 8);
    }
};

// Catching here keeps the exception from leaving a task that _openSettings does not await.
QCoro::Task<void> openLocationSettings()
{
    try {
        co_await bw::LocationService::instance().openLocationSettings();
    } catch (const std::exception &) {
        // Nothing to report: the dialog's message already tells the user what to do.
    }
}

} // namespace

PermissionRequestDialog::PermissionRequestDialog(std::function<void()> onPermissionsGranted,
                                                 std::function<void()> onPermissionDenied, QWidget *parent)
    : QWidget(parent), onPermissionsGranted(std::move(onPermissionsGranted)),
      onPermissionDenied(std::move(onPermissionDenied))
{
    setObjectName(QStringLiteral("permissionRequestDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(bw::ui::makeLabel(QStringLiteral("Brimwave SAR needs access to your location to:"),
                                        bw::ui::TextStyle::bodyMedium, this, true, true));
    column->addWidget(_buildPermissionReason(QStringLiteral("gps_fixed"),
                                             QStringLiteral("Track your position during search and rescue operations")));
    column->addWidget(_buildPermissionReason(QStringLiteral("share_location"),
                                             QStringLiteral("Share your location with team members via mesh network")));
    column->addWidget(
        _buildPermissionReason(QStringLiteral("map"), QStringLiteral("Display your location and trail on the map")));

    m_errorBox = new ErrorBox(this);
    m_errorBox->setObjectName(QStringLiteral("permissionError"));
    auto *errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(12, 12, 12, 12);
    errorRow->setSpacing(8);
    errorRow->addWidget(new bw::ui::IconView(QStringLiteral("error_outline"), 20, bw::ui::material::red(), m_errorBox),
                        0, Qt::AlignTop);
    m_errorText = bw::ui::makeLabel(QString(), bw::ui::TextStyle::bodyMedium, m_errorBox, false, true);
    m_errorText->setTextColor(bw::ui::readableOnTint(bw::ui::material::red(), 0.1));
    errorRow->addWidget(m_errorText, 1);
    column->addWidget(m_errorBox);

    m_progress = new bw::ui::CircularProgress(this);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    // Sets the first visibility from the two state fields; when no dialog surrounds the content
    // yet, build stops before the buttons.
    build();
}

bw::ui::Dialog *PermissionRequestDialog::open(QWidget *context, std::function<void()> onPermissionsGranted,
                                              std::function<void()> onPermissionDenied)
{
    auto *content = new PermissionRequestDialog(std::move(onPermissionsGranted), std::move(onPermissionDenied));
    auto *dialog = bw::ui::Dialog::open(context, bw::ui::DialogSpec{.title = kTitle,
                                                                    .titleIcon = QStringLiteral("location_on"),
                                                                    .content = content,
                                                                    .dismissible = false});
    // A check that finds the permission at once closes the dialog; it must be standing by then.
    QTimer::singleShot(0, content, [content] { content->start(); });
    return dialog;
}

QWidget *PermissionRequestDialog::_buildPermissionReason(const QString &iconName, const QString &text)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new bw::ui::IconView(iconName, 20, bw::ui::material::grey(600), row), 0, Qt::AlignTop);
    layout->addWidget(bw::ui::makeLabel(text, bw::ui::TextStyle::bodyMedium, row, false, true), 1);
    return row;
}

// Both fields are replaced together, so passing nullopt also clears an earlier error.
void PermissionRequestDialog::_setState(bool requesting, std::optional<QString> errorMessage)
{
    _isRequesting = requesting;
    _errorMessage = std::move(errorMessage);
    build();
}

void PermissionRequestDialog::build()
{
    m_errorBox->setVisible(_errorMessage.has_value());
    m_errorText->setText(_errorMessage.value_or(QString()));
    m_progress->setVisible(_isRequesting);
    bw::ui::Dialog *dialog = bw::ui::Dialog::of(this);
    if (!dialog)
        return;
    // The list starts empty and is handed over even then, so buttons from an earlier failure
    // vanish while a new check runs.
    QList<bw::ui::DialogAction> actions;
    if (_errorMessage && !_isRequesting) {
        // closes is false because the handlers decide: _skip closes the dialog itself,
        // _openSettings leaves it open, and a retry closes it on a grant.
        actions.append({.text = kSkip, .closes = false, .onTriggered = [this] { _skip(); }});
        actions.append({.text = kOpenSettings,
                        .style = bw::ui::ActionStyle::filled,
                        .closes = false,
                        .onTriggered = [this] { _openSettings(); }});
        // The wording is the switch: the deniedForever message contains "permanently denied" and
        // gets no Retry, while "Location permission denied." lacks the phrase and gets one.
        // Changing that text in _checkAndRequestPermissions changes the buttons.
        if (!_errorMessage->contains(QStringLiteral("permanently denied")))
            actions.append({.text = kRetry,
                            .style = bw::ui::ActionStyle::filled,
                            .closes = false,
                            .onTriggered = [this] { _checkAndRequestPermissions(); }});
    }
    dialog->setActions(actions);
}

QCoro::Task<void> PermissionRequestDialog::_checkAndRequestPermissions()
{
    // One check at a time: a second call during a wait returns without effect.
    if (_isRequesting)
        co_return;
    // The widget can be destroyed during any co_await, so self is tested after each one before a
    // member is touched.
    QPointer<PermissionRequestDialog> self(this);
    _setState(true, std::nullopt);
    try {
        auto &location = bw::LocationService::instance();
        const bool enabled = co_await location.isLocationServiceEnabled();
        if (!self)
            co_return;
        // Disabled services are not a refusal: the dialog shows the message and onPermissionDenied
        // is not called.
        if (!enabled) {
            _setState(false, QStringLiteral("Location services are disabled. Please enable location services in "
                                            "your device settings."));
            co_return;
        }
        bw::LocationPermission permission = co_await location.checkPermission();
        if (!self)
            co_return;
        // Only denied leads to a request; deniedForever skips it and falls to its own branch
        // below.
        if (permission == bw::LocationPermission::denied) {
            permission = co_await location.requestPermission();
            if (!self)
                co_return;
        }
        if (permission == bw::LocationPermission::denied) {
            _setState(false, QStringLiteral("Location permission denied. This app requires location access to track "
                                            "your position and share it with your team."));
            // State first, callback last: nothing of this object is used after onPermissionDenied
            // returns.
            if (onPermissionDenied)
                onPermissionDenied();
            co_return;
        }
        if (permission == bw::LocationPermission::deniedForever) {
            _setState(false, QStringLiteral("Location permission permanently denied. Please enable location access "
                                            "in your device settings."));
            if (onPermissionDenied)
                onPermissionDenied();
            co_return;
        }
        _setState(false, std::nullopt);
        bw::ui::Dialog *dialog = bw::ui::Dialog::of(this);
        // A dialog that was closed during the waits ends the check here, without the granted
        // callback.
        if (!dialog || dialog->isClosing())
            co_return;
        // The callback is copied into the coroutine frame because closing the dialog may destroy
        // this widget and its member with it.
        const auto granted = onPermissionsGranted;
        dialog->closeWith();
        if (granted)
            granted();
    } catch (const std::exception &error) {
        if (self)
            _setState(false, QStringLiteral("Error requesting permissions: ") + bw::errorText(error));
    }
}

void PermissionRequestDialog::_skip()
{
    // Copied before closing, for the same reason as the granted callback; calling it last means
    // its code runs with the dialog already told to close.
    const auto denied = onPermissionDenied;
    if (bw::ui::Dialog *dialog = bw::ui::Dialog::of(this))
        dialog->closeWith();
    if (denied)
        denied();
}

void PermissionRequestDialog::_openSettings()
{
    // The dialog stays as it is; Retry checks again when the user comes back.
    openLocationSettings();
}
