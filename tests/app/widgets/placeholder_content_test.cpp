#include "widgets/placeholder_content.h"

#include "support/readable_labels.h"
#include "theme/app_theme.h"
#include "theme/apply_theme.h"
#include "ui/surface.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The faint title of a tab without content stands on the page of every theme.
TEST(PlaceholderContent, TheTitleReadsOnThePageOfEveryTheme)
{
    bw::test::ScopedAppLook look;
    for (AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark, AppThemeMode::sarRed, AppThemeMode::sarGreen,
                              AppThemeMode::sarNavyBlue}) {
        const ThemeData theme = AppTheme::getTheme(mode, Brightness::light);
        applyTheme(theme);
        bw::ui::Surface page;
        page.setFill(theme.pageBackground);
        (new QVBoxLayout(&page))->addWidget(buildPlaceholderContent(QStringLiteral("map"), QStringLiteral("No map"), &page));
        page.resize(360, 400);
        page.show();
        EXPECT_EQ(bw::test::unreadableLabels(&page), QStringList()) << appThemeModeName(mode).toStdString();
    }
}

} // namespace
