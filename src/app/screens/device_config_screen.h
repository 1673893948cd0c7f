#pragma once

#include <QWidget>

// The companion radio's configuration page, opened by the status bar's gear; no parameters.
class DeviceConfigScreen : public QWidget {
    Q_OBJECT
public:
    explicit DeviceConfigScreen(QWidget *parent = nullptr);
};
