/*
 * Builds the label, value and copy button of a coordinate row and carries out the copy.
 * DetailRowWithCopy takes its left column from makeDetailLabel, and its button passes the stored
 * label and value to copyCoordinateValue, which shows one transient bar for either outcome.
 */
#include "widgets/common/coordinate_widgets.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/transient_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>

#include <algorithm>

using namespace bw::ui;

QFont coordinateFont(TextStyle style, int weight)
{
    QFont font = textFont(style);
    font.setFamily(QStringLiteral("monospace"));
    // The style hint lets Qt pick another fixed-width font where no family of that name is
    // installed.
    font.setStyleHint(QFont::Monospace);
    font.setWeight(QFont::Weight(weight));
    return font;
}

void copyCoordinateValue(QWidget *context, const QString &label, const QString &value)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(value);
    // The platform may refuse the text without saying so; read it back.
    if (clipboard->text() != value) {
        showBar(context, QStringLiteral("Could not copy ") + label + QStringLiteral(" to the clipboard"),
                BarKind::error, 2000);
        return;
    }
    showBar(context, LocalizationScope::catalogueOf(context).copiedToClipboard(label), BarKind::neutral, 2000);
}

// Shrinks the font one pixel at a time until the widest word fits in 96 px, the column less its
// gap. If a word takes 110 px at 14 px, it needs about 102 at 13 and 94 at 12, so 12 is used. At
// 10 px the loop stops even if the word is still too wide.
PlainLabel *makeDetailLabel(const QString &label, QWidget *parent)
{
    constexpr int kColumnWidth = 100;
    constexpr int kSmallestPixelSize = 10;
    constexpr int kGap = 4; // keeps the word off the value beside it
    PlainLabel *name = makeLabel(label + QLatin1Char(':'), TextStyle::bodyMedium, parent, false, true);
    QFont font = name->font();
    // Set before measuring, since the weight changes the width of the words. The measured text
    // includes the colon.
    font.setWeight(QFont::Medium);
    // Word wrap breaks only between words: a longer word would be cut at the column's edge.
    const QStringList words = name->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto widest = [&words](const QFont &f) {
        const QFontMetrics metrics(f);
        int width = 0;
        for (const QString &word : words)
            width = std::max(width, metrics.horizontalAdvance(word));
        return width;
    };
    while (font.pixelSize() > kSmallestPixelSize && widest(font) > kColumnWidth - kGap)
        font.setPixelSize(font.pixelSize() - 1);
    name->setFont(font);
    name->setFixedWidth(kColumnWidth);
    name->setContentsMargins(0, 0, kGap, 0);
    return name;
}

DetailRowWithCopy::DetailRowWithCopy(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value)
{
    setObjectName(QStringLiteral("detailRowWithCopy"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    row->addWidget(makeDetailLabel(label, this), 0, Qt::AlignTop);
    auto *text = makeLabel(value, TextStyle::bodyMedium, this, false, true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1, Qt::AlignTop);
    auto *copy = new IconButton(QStringLiteral("content_copy"), label, this);
    copy->setObjectName(QStringLiteral("copyButton"));
    copy->setIconSizePx(16);
    copy->setIconColor(scheme().primary);
    row->addWidget(copy, 0, Qt::AlignTop);
    m_copyButton = copy;
    // The button has `this` as context, so the connection ends with the row.
    connect(copy, &IconButton::clicked, this, [this] { copyCoordinateValue(this, m_label, m_value); });
}
