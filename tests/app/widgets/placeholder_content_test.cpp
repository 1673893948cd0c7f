#include "widgets/placeholder_content.h"

#include "support/readable_labels.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The faint title of a tab without content stands on the page of every theme.
TEST(PlaceholderContent, TheTitleReadsOnThePageOfEveryTheme)
{
    const auto fill = [](QWidget *page, const ThemeData &) {
        (new QVBoxLayout(page))->addWidget(buildPlaceholderContent(QStringLiteral("map"), QStringLiteral("No map"), page));
    };
    EXPECT_EQ(bw::test::unreadableInEveryTheme(fill), QStringList());
}

} // namespace
