/*
 * Lays out a page's top bar as one row: back button, title block, action widgets. Changes that can
 * move the title end in placeTitle(), which works out alignment and padding afresh from the
 * current sizes instead of keeping a position. It is reached from the setters, from showing and
 * resizing, from layout requests and from the theme's change signal. updateLeading() settles
 * whether the back button is visible, and has to run before placeTitle(), which counts that
 * button's width.
 */
#include "ui/app_bar.h"

#include "ui/button.h"
#include "ui/colors.h"
#include "ui/navigator.h"
#include "ui/typography.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace bw::ui {

namespace {
constexpr int kHeight = 64;
constexpr int kTitleInset = 12;

// One flag shared by all bars, returned by reference so that the setter can write through it.
// Writing it moves nothing by itself: a bar reads the new value the next time placeTitle() runs,
// for example on ThemeState::changed.
bool &centerByDefault()
{
    static bool center = false;
    return center;
}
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
    // The handler is looked up at the click, so setOnBack() works at any time after construction.
    // A handler replaces the pop entirely; it has to remove the page itself if that is wanted.
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_onBack)
            m_onBack();
        else
            Navigator::popPageOf(this);
    });
    m_layout->addWidget(m_back);

    m_titleBlock = new QWidget(this);
    auto *titleLayout = new QVBoxLayout(m_titleBlock);
    titleLayout->setContentsMargins(kTitleInset, 0, 0, 0);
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
    // The stretch gives the title block the width the back button and the actions leave over,
    // which is the width placeTitle() measures its free space against.
    m_layout->addWidget(m_titleBlock, 1);

    m_actions = new QHBoxLayout;
    m_actions->setSpacing(0);
    m_layout->addLayout(m_actions);

    connect(&ThemeState::instance(), &ThemeState::changed, this, &AppBar::placeTitle);
    placeTitle();
}

void AppBar::setCenterTitleByDefault(bool center) { centerByDefault() = center; }
bool AppBar::centerTitleByDefault() { return centerByDefault(); }

void AppBar::setCenterTitle(std::optional<bool> center)
{
    m_centerTitle = center;
    placeTitle();
}

bool AppBar::centersTitle() const { return m_centerTitle.value_or(centerByDefault()); }

void AppBar::placeTitle()
{
    const bool center = centersTitle();
    const Qt::Alignment alignment = (center ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    m_title->setAlignment(alignment);
    m_subtitle->setAlignment(alignment);
    int left = kTitleInset;
    int right = 0;
    if (center) {
        // Centred on the whole bar: the side with less in it gets the difference as padding, as
        // far as the text leaves room for it.
        const QMargins outer = m_layout->contentsMargins();
        const int spacing = m_layout->spacing();
        // isVisibleTo() asks whether the button would show if the bar did, so the sum is also
        // right before the bar is on screen.
        const int leading = outer.left() + (m_back->isVisibleTo(this) ? m_back->sizeHint().width() + spacing : 0);
        const int trailing = outer.right() + (m_actions->count() > 0 ? m_actions->sizeHint().width() + spacing : 0);
        int text = m_title->sizeHint().width();
        if (m_subtitle->isVisibleTo(this))
            text = std::max(text, m_subtitle->sizeHint().width());
        const int free = std::max(0, m_titleBlock->width() - text);
        // Example: a back button 40 wide gives leading 4 + 40 + 4 = 48, and no actions give
        // trailing 8, so the shift is -40 and the block gets 40 on its right. With only 30 free
        // the shift stops at -30: the title sits a little off centre but loses no text.
        const int shift = std::clamp(trailing - leading, -free, free);
        left = std::max(0, shift);
        right = std::max(0, -shift);
    }
    const QMargins margins(left, 0, right, 0);
    // New margins can cause another layout request, which event() answers by calling this method
    // again. Leaving equal margins alone lets that come to rest.
    if (m_titleBlock->layout()->contentsMargins() != margins)
        m_titleBlock->layout()->setContentsMargins(margins);
}

void AppBar::setTitle(const QString &title)
{
    m_title->setText(title);
    placeTitle();
}
QString AppBar::title() const { return m_title->text(); }

void AppBar::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    placeTitle();
}

void AppBar::setTitleWidget(QWidget *widget)
{
    // Setting the same widget again has to stop here, or the code below would schedule it for
    // deletion and then put it back in the bar.
    if (m_titleWidget == widget)
        return;
    if (m_titleWidget) {
        m_layout->removeWidget(m_titleWidget);
        // Deletion waits for the event loop, so the old widget is hidden now; out of the layout,
        // it would otherwise stay painted at its last place. The delay also lets the call come
        // from one of that widget's own signals.
        m_titleWidget->hide();
        m_titleWidget->deleteLater();
    }
    m_titleWidget = widget;
    m_titleBlock->setVisible(!widget);
    // Goes in right behind the hidden title block with the same stretch, so the actions stay at
    // the right end.
    if (widget)
        m_layout->insertWidget(m_layout->indexOf(m_titleBlock) + 1, widget, 1);
}

void AppBar::addActionWidget(QWidget *widget)
{
    m_actions->addWidget(widget, 0, Qt::AlignVCenter);
    placeTitle();
}

void AppBar::clearActionWidgets()
{
    // takeAt() hands over the layout item but not the widget in it, so the two are disposed of
    // separately. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_actions->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    placeTitle();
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
    // The navigator is searched for at each show, because the bar may be placed in its page, or
    // the page moved in the stack, after construction.
    updateLeading();
    placeTitle();
}

void AppBar::resizeEvent(QResizeEvent *event)
{
    Surface::resizeEvent(event);
    placeTitle();
}

bool AppBar::event(QEvent *event)
{
    // Buttons shown or hidden (the back button, actions added to a shown bar) ask for a layout.
    if (event->type() == QEvent::LayoutRequest)
        placeTitle();
    return Surface::event(event);
}

void AppBar::updateLeading()
{
    bool show = false;
    if (m_implyLeading) {
        if (Navigator *navigator = Navigator::of(this)) {
            QWidget *page = navigator->pageOf(this);
            // Index 0 is the root page and -1 a page not in the list; both leave the button
            // hidden.
            show = page && navigator->pages().indexOf(page) > 0;
        }
    }
    m_back->setVisible(show);
}


} // namespace bw::ui
