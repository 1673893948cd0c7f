#pragma once

#include "location/location_service.h"

#include <QHash>
#include <QPointer>
#include <QScroller>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppProvider;
class ContactsProvider;
class ContactTile;
class QScrollArea;
class QVBoxLayout;

namespace bw::ui {
class CircularProgress;
}

// A section's title row: its icon, the title in bold and the count in a small pill.
class ContactsSectionHeader : public QWidget {
    Q_OBJECT
public:
    ContactsSectionHeader(const QString &title, int count, const QString &iconName, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    int count() const { return m_count; }

private:
    QString m_title;
    int m_count;
};

// The contacts tab, tab 1 of the home screen: the contacts of the mesh in sections by kind (team
// members, repeaters, rooms and, outside simple mode, channels), one card each, with the distance
// from the own position. Pulling the list down past its top (or F5) refreshes the contacts from
// the radio and the own position. Opening the tab marks the contacts as viewed.
//
// It keeps no state while another tab is shown: the home screen makes a new one each time it is
// shown. Build it with its parent so that it finds the dependency scope and the catalogue from its
// constructor on.
class ContactsTab : public QWidget {
    Q_OBJECT
public:
    // How far the list must be pulled past its top to refresh.
    static constexpr int pullToRefreshDistance = 80;

    explicit ContactsTab(std::function<void()> onNavigateToMap, QWidget *parent = nullptr);
    ~ContactsTab() override;

    // Handed to each contact card, which calls it after handing MapProvider a contact's position.
    std::function<void()> onNavigateToMap;

    const std::optional<bw::Position> &currentPosition() const { return m_currentPosition; }
    bool isRefreshing() const { return m_refreshing; }
    bool showsEmptyState() const;
    // The cards and section headers in the order shown (tests and the page renderer).
    QList<ContactTile *> tiles() const;
    QList<ContactsSectionHeader *> sectionHeaders() const;
    QScrollArea *list() const { return m_scrollArea; }

    // Asks for the own position once; a failure keeps the old one.
    QCoro::Task<void> _getCurrentLocation();
    // Contacts from the radio, then the own position.
    QCoro::Task<void> _handleRefresh();
    // Haversine on a sphere of radius 6 371 000 m.
    static double _calculateDistanceInMeters(double lat1, double lon1, double lat2, double lon2);
    // "850m", "2.35km", "12.4km".
    static QString _formatDistance(double meters);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void onScrollerStateChanged(QScroller::State state);
    void placeRefreshIndicator();

    QPointer<AppProvider> m_appProvider;
    QPointer<ContactsProvider> m_contacts;
    std::optional<bw::Position> m_currentPosition;
    QWidget *m_emptyState = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_listBody = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    bw::ui::CircularProgress *m_refreshIndicator = nullptr;
    QHash<QString, QPointer<ContactTile>> m_tiles;
    bool m_rebuildScheduled = false;
    bool m_refreshing = false;
    bool m_firstFrameDrawn = false;
    // How far the current drag has pulled the list past its top.
    qreal m_pull = 0;
    QScroller::State m_scrollerState = QScroller::Inactive;
};
