#pragma once

#include "models/ble_packet_log.h"
#include "screens/scoped_page.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class BrimwaveBleService;
class QAbstractItemModel;
class QAction;
class QListView;
class QStackedWidget;
class QVariantAnimation;

namespace bw::ui {
class AppBar;
class Button;
class IconButton;
class MenuButton;
class PlainLabel;
class TextField;
} // namespace bw::ui

// The diagnostic list of the radio link's packets: narrowed by direction and a search text,
// following the newest entry, exported as a CSV file or a text report through the share sheet,
// and cleared. It reads the facade's packet logs on every rebuild (after each action of the user
// here) and does not listen to the link. Texts are fixed English except the clear confirmation's
// title and buttons.
class PacketLogScreen : public ScopedPage {
    Q_OBJECT
public:
    explicit PacketLogScreen(BrimwaveBleService &bleService, QWidget *parent = nullptr);
    ~PacketLogScreen() override;

    bool autoScroll() const { return m_autoScroll; }
    const QString &searchQuery() const { return m_searchQuery; }
    const std::optional<PacketDirection> &directionFilter() const { return m_directionFilter; }

    // The facade's entries of the direction filter that match the search, in the facade's order.
    QList<BlePacketLog> _filteredLogs() const;
    QCoro::Task<> _exportLogs();
    QCoro::Task<> _exportAsText();
    QCoro::Task<> _clearLogs();

protected:
    void buildPage() override;

private:
    class LogModel;

    void build();
    void setDirectionFilter(std::optional<PacketDirection> direction);
    void clearFilters();
    void followNewest();
    QCoro::Task<> exportAs(bool csv);
    void showDetails(const BlePacketLog &log);

    QPointer<BrimwaveBleService> m_bleService;
    bool m_autoScroll = true;
    QString m_searchQuery;
    std::optional<PacketDirection> m_directionFilter;

    bw::ui::AppBar *m_appBar = nullptr;
    bw::ui::MenuButton *m_filterButton = nullptr;
    bw::ui::IconButton *m_autoScrollButton = nullptr;
    bw::ui::TextField *m_search = nullptr;
    QAction *m_clearSearch = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    LogModel *m_model = nullptr;
    bw::ui::PlainLabel *m_emptyText = nullptr;
    bw::ui::Button *m_clearFilters = nullptr;
    QPointer<QVariantAnimation> m_scrollAnimation;
};
