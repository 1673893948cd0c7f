#pragma once

#include "ui/bottom_sheet.h"
#include "widgets/map/map_button.h"

#include <QPointer>

#include <chrono>

class AppLocalizations;
class MapProvider;
class QVBoxLayout;


// The map's trail button: opens the trail sheet, which shows and hides the trail, gives its length,
// duration and number of points, and clears it after a confirmation. The sheet shows the values of
// the moment it was built; a switch flip builds it again.
class TrailControls : public MapButton {
    Q_OBJECT
public:
    explicit TrailControls(QWidget *parent = nullptr);

    // "999 m", "1.50 km".
    static QString _formatDistance(double metres);
    // "45s", "5m 0s", "1h 0m 5s".
    static QString _formatDuration(std::chrono::milliseconds duration);

    // The open sheet, if any (tests).
    bw::ui::BottomSheet *sheet() const { return m_sheet; }

    void _showTrailMenu();

private:
    void _buildSheet(QWidget *content, MapProvider &mapProvider, const AppLocalizations &l10n);
    void _showClearConfirmation(QWidget *sheetContext, MapProvider &mapProvider, const AppLocalizations &l10n);
    static QWidget *_buildStatRow(const QString &icon, const QString &label, const QString &value, QWidget *parent);

    QPointer<bw::ui::BottomSheet> m_sheet;
};
