#pragma once

#include "models/sar_template.h"
#include "screens/scoped_page.h"

#include <QList>

#include <qcoro/qcorotask.h>

class QStackedWidget;
class QVBoxLayout;
class TemplateListItem;

namespace bw::ui {
class MenuButton;
}

// The marker-template management page, opened from the settings page: lists the templates and lets
// the user add, edit and delete them (a row's delete button or a swipe, each confirmed), import
// them from the clipboard, export them all to it and restore the four built-in ones. It reaches
// the templates only through SarTemplateService and keeps no copy: the list is rebuilt from the
// service on every change notification, so it shows what every other user of the templates sees.
class SarTemplateManagementScreen : public ScopedPage {
    Q_OBJECT
public:
    explicit SarTemplateManagementScreen(QWidget *parent = nullptr);

    bool isLoading() const { return _isLoading; }
    QList<TemplateListItem *> rows() const { return m_rows; }
    bw::ui::MenuButton *menuButton() const { return m_menu; }

    // The page's actions: the floating button, a row's tap, its delete button, and the menu
    // entries "import", "export" and "reset".
    QCoro::Task<> _addTemplate();
    QCoro::Task<> _editTemplate(SarTemplate sarTemplate);
    QCoro::Task<> _deleteTemplate(SarTemplate sarTemplate);
    QCoro::Task<> _importFromClipboard();
    QCoro::Task<> _exportToClipboard();
    QCoro::Task<> _resetToDefaults();

protected:
    void buildPage() override;

private:
    QCoro::Task<> _initializeService();
    // The swipe of a row has completed: asks once, then deletes or lets the row slide back.
    QCoro::Task<> _deleteSwiped(SarTemplate sarTemplate, TemplateListItem *row);
    // The delete question; true only for Delete.
    QCoro::Task<bool> confirmDelete(const SarTemplate &sarTemplate);
    // Runs a change of the template service; a failure shows its text in a red bar.
    QCoro::Task<bool> runChange(QCoro::Task<> change);
    void onMenuChosen(const QVariant &value);
    void setLoading(bool loading);
    void refresh();

    bool _isLoading = false;
    QStackedWidget *m_states = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<TemplateListItem *> m_rows;
    bw::ui::MenuButton *m_menu = nullptr;
};
