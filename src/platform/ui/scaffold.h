#pragma once

#include <QPointer>
#include "ui/surface.h"

namespace bw::ui {

// The frame of a page: an app bar on top, the body filling the middle, an optional bottom bar
// (a BottomNavBar, a composer) and an optional floating action button at the bottom right above
// the bottom bar (and above a transient bar while one shows). Transient bars sit above the
// bottom bar. Replacing a part deletes the old one.
//
// Style sheet names: objectName "bwScaffold" (painted with the scheme's surface unless a
// style-sheet rule targets it).
class Scaffold : public Surface {
    Q_OBJECT
public:
    explicit Scaffold(QWidget *parent = nullptr);

    void setAppBar(QWidget *appBar);
    QWidget *appBar() const { return m_appBar; }
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    void setBottomBar(QWidget *bottomBar);
    QWidget *bottomBar() const { return m_bottomBar; }
    void setFloatingActionButton(QWidget *button);
    QWidget *floatingActionButton() const { return m_fab; }
    // Places the floating button above the bottom bar and above a transient bar shown over it
    // (called by the parts that move; pages need not).
    void placeFloatingActionButton();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void replace(QPointer<QWidget> &slot, QWidget *widget);

    QPointer<QWidget> m_appBar;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_bottomBar;
    QPointer<QWidget> m_fab;
};

} // namespace bw::ui
