#pragma once

#include "screens/scoped_page.h"

class QVBoxLayout;

// The marker-template management page, opened from the settings page. It reaches the templates
// only through SarTemplateService, so it shows what every other user of the templates sees, and
// follows the service's changes while it is open.
class SarTemplateManagementScreen : public ScopedPage {
    Q_OBJECT
public:
    explicit SarTemplateManagementScreen(QWidget *parent = nullptr);

protected:
    void buildPage() override;

private:
    void refresh();

    QVBoxLayout *m_rows = nullptr;
};
