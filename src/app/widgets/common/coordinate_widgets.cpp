#include "widgets/common/coordinate_widgets.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/transient_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>

using namespace bw::ui;

QFont coordinateFont(TextStyle style, int weight)
{
    QFont font = textFont(style);
    font.setFamily(QStringLiteral("monospace"));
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

DetailRowWithCopy::DetailRowWithCopy(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value)
{
    setObjectName(QStringLiteral("detailRowWithCopy"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    auto *name = makeLabel(label + QLatin1Char(':'), TextStyle::bodyMedium, this);
    QFont font = name->font();
    font.setWeight(QFont::Medium);
    name->setFont(font);
    name->setFixedWidth(100);
    name->setWordWrap(true);
    row->addWidget(name, 0, Qt::AlignTop);
    auto *text = makeLabel(value, TextStyle::bodyMedium, this, false, true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    auto *copy = new IconButton(QStringLiteral("content_copy"), label, this);
    copy->setObjectName(QStringLiteral("copyButton"));
    copy->setIconSizePx(16);
    copy->setIconColor(scheme().primary);
    row->addWidget(copy, 0, Qt::AlignTop);
    m_copyButton = copy;
    connect(copy, &IconButton::clicked, this, [this] { copyCoordinateValue(this, m_label, m_value); });
}
