#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace bw::ui {
class CircularProgress;
class Dialog;
class PlainLabel;
} // namespace bw::ui

// Explains why the application needs the location permission, checks it and requests it once
// when it is denied. It is the content of a dialog that neither the back action nor a tap beside
// it closes: it closes itself when the permission is found granted, or with Skip. Its texts are
// fixed English texts.
class PermissionRequestDialog : public QWidget {
    Q_OBJECT
public:
    PermissionRequestDialog(std::function<void()> onPermissionsGranted, std::function<void()> onPermissionDenied,
                            QWidget *parent = nullptr);

    // Opens the dialog over the page that holds `context` and starts the check on the next turn
    // of the event loop, once the dialog stands.
    static bw::ui::Dialog *open(QWidget *context, std::function<void()> onPermissionsGranted,
                                std::function<void()> onPermissionDenied);

    // Runs the check (and request); a second start while one runs does nothing.
    void start() { _checkAndRequestPermissions(); }

    bool isRequesting() const { return _isRequesting; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }

    // Called after the permission was found granted and the dialog has closed.
    const std::function<void()> onPermissionsGranted;
    // Called when the permission ends denied or denied forever, and when Skip is pressed.
    const std::function<void()> onPermissionDenied;

private:
    QCoro::Task<void> _checkAndRequestPermissions();
    void _setState(bool requesting, std::optional<QString> errorMessage);
    void build();
    QWidget *_buildPermissionReason(const QString &iconName, const QString &text);
    void _skip();
    void _openSettings();

    bool _isRequesting = false;
    std::optional<QString> _errorMessage;

    QWidget *m_errorBox = nullptr;
    bw::ui::PlainLabel *m_errorText = nullptr;
    bw::ui::CircularProgress *m_progress = nullptr;
};
