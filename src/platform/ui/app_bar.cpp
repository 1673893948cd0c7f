#include "ui/app_bar.h"

#include "ui/button.h"
#include "ui/colors.h"
#include "ui/navigator.h"
#include "ui/typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace bw::ui {

namespace {
constexpr int kHeight = 64;
} // namespace

AppBar::AppBar(const QString &title, QWidget *parent) : Surface(parent)
{
    setObjectName(QStringLiteral("bwAppBar"));
    setProperty("appBar", true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 0, 8, 0);
    m_layout->setSpacing(4);
    m_back = new IconButton(QStringLiteral("arrow_back"), QString(), this);
    m_back->setObjectName(QStringLiteral("bwAppBarBack"));
    m_back->hide();
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_onBack)
            m_onBack();
        else
            Navigator::popPageOf(this);
    });
    m_layout->addWidget(m_back);

    m_titleBlock = new QWidget(this);
    auto *titleLayout = new QVBoxLayout(m_titleBlock);
    titleLayout->setContentsMargins(12, 0, 0, 0);
    titleLayout->setSpacing(0);
    m_title = makeLabel(title, TextStyle::titleLarge, m_titleBlock);
    m_title->setObjectName(QStringLiteral("bwAppBarTitle"));
    m_title->setProperty("appBarTitle", true);
    m_title->setElided(true);
    m_subtitle = makeLabel(QString(), TextStyle::bodySmall, m_titleBlock);
    m_subtitle->setObjectName(QStringLiteral("bwAppBarSubtitle"));
    m_subtitle->setElided(true);
    m_subtitle->hide();
    titleLayout->addStretch(1);
    titleLayout->addWidget(m_title);
    titleLayout->addWidget(m_subtitle);
    titleLayout->addStretch(1);
    m_layout->addWidget(m_titleBlock, 1);

    m_actions = new QHBoxLayout;
    m_actions->setSpacing(0);
    m_layout->addLayout(m_actions);
}

void AppBar::setTitle(const QString &title) { m_title->setText(title); }
QString AppBar::title() const { return m_title->text(); }

void AppBar::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void AppBar::setTitleWidget(QWidget *widget)
{
    if (m_titleWidget == widget)
        return;
    if (m_titleWidget) {
        m_layout->removeWidget(m_titleWidget);
        m_titleWidget->hide();
        m_titleWidget->deleteLater();
    }
    m_titleWidget = widget;
    m_titleBlock->setVisible(!widget);
    if (widget)
        m_layout->insertWidget(m_layout->indexOf(m_titleBlock) + 1, widget, 1);
}

void AppBar::addActionWidget(QWidget *widget) { m_actions->addWidget(widget, 0, Qt::AlignVCenter); }

void AppBar::clearActionWidgets()
{
    while (QLayoutItem *item = m_actions->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void AppBar::setAutomaticallyImplyLeading(bool imply)
{
    m_implyLeading = imply;
    updateLeading();
}

void AppBar::setBackToolTip(const QString &text)
{
    m_back->setToolTip(text);
    m_back->setAccessibleName(text);
}

void AppBar::setOnBack(std::function<void()> handler) { m_onBack = std::move(handler); }

QSize AppBar::sizeHint() const { return {Surface::sizeHint().width(), kHeight}; }

void AppBar::showEvent(QShowEvent *event)
{
    Surface::showEvent(event);
    updateLeading();
}

void AppBar::updateLeading()
{
    bool show = false;
    if (m_implyLeading) {
        if (Navigator *navigator = Navigator::of(this)) {
            QWidget *page = navigator->pageOf(this);
            show = page && navigator->pages().indexOf(page) > 0;
        }
    }
    m_back->setVisible(show);
}


} // namespace bw::ui
