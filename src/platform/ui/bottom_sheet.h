#pragma once

#include "ui/overlay.h"

#include <QPointer>
#include <QVariantAnimation>

namespace bw::ui {

struct SheetOptions {
    // A tap on the scrim and the back action close the sheet with no result.
    bool dismissible = true;
    // Dragging the panel down by more than half its height (or flinging it) closes it.
    bool enableDrag = true;
    bool showDragHandle = true;
    // The content sits in a scroll area, for lists longer than the panel.
    bool scrollable = false;
    // A panel that follows its content's height stops at this fraction of the host's height
    // (9/16 by default; 1.0 lets it take the whole height).
    double maxHeightFraction = 9.0 / 16.0;
    // Above 0: the panel is exactly this fraction of the host's height (0.9 for the tall sheets).
    double heightFraction = 0.0;
    // Opens above a sheet that is already open instead of closing it (a sheet opened from inside
    // another sheet); closing the upper one shows the lower one again.
    bool stackOnOpenSheet = false;
};

// A modal bottom sheet: a scrim over the current page and a panel that slides up from the bottom
// edge (at most 640 wide, centred), with rounded top corners and a drag handle. Only one sheet is
// open on a host at a time: opening a new one first closes the open one (no result), unless it is
// opened with stackOnOpenSheet. The content
// closes the sheet with BottomSheet::of(this)->closeWith(value); the result arrives after the
// sheet has closed, and a sheet destroyed by a shell reset delivers no result.
//
// Style sheet names: the scrim layer "bwBottomSheet", the panel "bwBottomSheetPanel" with property
// "bottomSheet" = true (painted with surfaceContainerLow unless a style-sheet rule targets it), the
// handle strip "bwSheetDragHandle" holding the 32 x 4 pill with "sheetHandle" = true, the scroll
// area "bwSheetScrollArea".
class BottomSheet : public Overlay {
    Q_OBJECT
public:
    // Opens `content` (the sheet takes ownership) over the page that holds `context`.
    static BottomSheet *open(QWidget *context, QWidget *content, SheetOptions options = {},
                             ResultCallback onResult = {});
    static QCoro::Task<QVariant> openAndWait(QWidget *context, QWidget *content, SheetOptions options = {});

    // The open sheet on the host of `context`, or nullptr.
    static BottomSheet *current(const QWidget *context);
    // The sheet holding `widget`, or nullptr.
    static BottomSheet *of(const QWidget *widget);

    QWidget *content() const { return m_content; }
    QWidget *panel() const override { return m_panel; }
    const SheetOptions &options() const { return m_options; }
    // How far the panel is pulled down by a drag, in pixels.
    int dragOffset() const { return m_dragOffset; }

protected:
    void layoutPanel() override;
    void animateClose(std::function<void()> done) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BottomSheet(QWidget *context, QWidget *content, SheetOptions options);
    friend class SheetPanel;
    void dragStart(qreal globalY, qint64 timestamp);
    void dragMove(qreal globalY, qint64 timestamp);
    void dragEnd(qreal globalY, qint64 timestamp);
    int panelHeight(int width) const;
    void animateTo(double progress, int durationMs, std::function<void()> done = {});

    SheetOptions m_options;
    QWidget *m_panel = nullptr;
    QWidget *m_handle = nullptr;
    QPointer<QWidget> m_content;
    QWidget *m_scrollArea = nullptr;
    QVariantAnimation m_animation;
    double m_progress = 0.0;
    bool m_dragging = false;
    qreal m_dragStartY = 0;
    int m_dragOffset = 0;
    qreal m_lastY = 0;
    qint64 m_lastTime = 0;
    double m_velocity = 0.0;
};

} // namespace bw::ui
