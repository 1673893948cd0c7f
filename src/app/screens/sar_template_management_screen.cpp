/*
 * Builds a page with three stacked states and keeps it in step with SarTemplateService, whose
 * change signal leads to refresh(). The add, edit, delete and reset actions are coroutines that
 * first wait for a dialog, then start a service change and hand its task to runChange(), which
 * turns an exception into an error bar. Success bars are shown by the actions themselves. Import
 * and export call the service directly and report their own failures. After a wait, the page is
 * used only once a guard or QPointer shows that it is still there.
 */
#include "screens/sar_template_management_screen.h"

#include "core/logging.h"
#include "l10n/app_localizations.h"
#include "services/sar_template_service.h"
#include "ui/app_bar.h"
#include "ui/bottom_sheet.h"
#include "ui/circular_progress.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/floating_action_button.h"
#include "ui/icon_view.h"
#include "ui/popup_menu.h"
#include "ui/scaffold.h"
#include "ui/scroll_body.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"
#include "widgets/sar/sar_template_edit_dialog.h"
#include "widgets/sar/template_list_item.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

using namespace bw::ui;

namespace {

// The values double as page indexes of m_states, so the insertWidget() calls in buildPage() must
// keep this order: 0 loading, 1 list, 2 empty.
enum State { loadingState, listState, emptyState };

const QString kImport = QStringLiteral("import");
const QString kExport = QStringLiteral("export");
const QString kReset = QStringLiteral("reset");

// Opens the edit dialog and waits until it has closed; gives the template saved in it, if any.
QCoro::Task<std::optional<SarTemplate>> editInDialog(QWidget *context, std::optional<SarTemplate> sarTemplate)
{
    // The save callback and this coroutine share the result on the heap, so neither depends on how
    // long the other lives. If the callback does not run, the inner optional stays empty and the
    // caller sees that nothing was saved.
    auto saved = std::make_shared<std::optional<SarTemplate>>();
    BottomSheet *sheet =
        SarTemplateEditDialog::open(context, std::move(sarTemplate), [saved](SarTemplate built) { *saved = built; });
    co_await sheet->result();
    co_return *saved;
}

} // namespace

SarTemplateManagementScreen::SarTemplateManagementScreen(QWidget *parent) : ScopedPage(parent)
{
    // Without a parent the constructor builds nothing.
    if (parent)
        ensureBuilt();
}

void SarTemplateManagementScreen::buildPage()
{
    const AppLocalizations &l10n = localizations();
    Scaffold *scaffold = makeScaffold(l10n.sarTemplates());
    // The cast is unchecked and relies on makeScaffold() having installed a bw::ui::AppBar.
    auto *appBar = static_cast<AppBar *>(scaffold->appBar());
    m_menu = new MenuButton(QStringLiteral("more_vert"), QStringLiteral("More options"), appBar);
    m_menu->setObjectName(QStringLiteral("templateMenu"));
    // The values are what onMenuChosen() compares against; a new entry needs a branch there too.
    m_menu->setEntries({
        MenuEntry{.value = kImport, .text = l10n.importFromClipboard(), .iconName = QStringLiteral("download")},
        MenuEntry{.value = kExport, .text = l10n.exportToClipboard(), .iconName = QStringLiteral("upload")},
        MenuEntry{.value = kReset,
                  .text = l10n.resetToDefaults(),
                  .iconName = QStringLiteral("restart_alt"),
                  .separatorBefore = true},
    });
    connect(m_menu, &MenuButton::chosen, this, &SarTemplateManagementScreen::onMenuChosen);
    appBar->addActionWidget(m_menu);

    m_states = new QStackedWidget(scaffold);
    auto *loading = new QWidget(m_states);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new CircularProgress(loading), 0, Qt::AlignCenter);
    m_states->insertWidget(loadingState, loading);

    auto *body = new ScrollBody;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 88);
    // Rows get a layout of their own, so refresh() can simply append to it while the stretch added
    // to the outer column stays below them.
    m_list = new QVBoxLayout;
    m_list->setSpacing(0);
    column->addLayout(m_list);
    column->addStretch(1);
    m_states->insertWidget(listState, makeScrollArea(body, m_states, QStringLiteral("templateList")));

    auto *empty = new QWidget(m_states);
    empty->setObjectName(QStringLiteral("templatesEmpty"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new IconView(QStringLiteral("location_searching"), 80,
                                        withOpacity(material::grey(), 0.4), empty),
                           0, Qt::AlignHCenter);
    PlainLabel *none = makeLabel(l10n.noTemplates(), TextStyle::titleMedium, empty);
    none->setTextColor(greyText());
    emptyColumn->addWidget(none, 0, Qt::AlignHCenter);
    PlainLabel *hint = makeLabel(l10n.tapAddToCreate(), TextStyle::bodyMedium, empty);
    hint->setTextColor(greyText());
    emptyColumn->addWidget(hint, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_states->insertWidget(emptyState, empty);
    scaffold->setBody(m_states);

    auto *add = new FloatingActionButton(QStringLiteral("add"), l10n.addTemplate(), scaffold);
    add->setObjectName(QStringLiteral("addTemplate"));
    add->setText(l10n.addTemplate());
    // The returned task is dropped; the coroutine carries on by itself, so it has to deal with its
    // own failures.
    connect(add, &QAbstractButton::clicked, this, [this] { _addTemplate(); });
    scaffold->setFloatingActionButton(add);

    // Subscribed before loading starts, so changes signalled during the load are heard. With the
    // page as context object the connection ends when the page is destroyed.
    connect(&SarTemplateService::instance(), &bw::ChangeNotifier::changed, this, [this] { refresh(); });
    // Both calls need m_states and m_list in place. When the service is already initialized the
    // first returns without drawing anything, and the refresh() after it fills the list; otherwise
    // the first has already switched to the spinner by the time it suspends.
    _initializeService();
    refresh();
}

QCoro::Task<> SarTemplateManagementScreen::_initializeService()
{
    SarTemplateService &service = SarTemplateService::instance();
    if (service.isInitialized())
        co_return;
    // The page may be built before it is pushed: its own state is reset whenever it still exists.
    QPointer<SarTemplateManagementScreen> self(this);
    // Set before the wait, so the page shows the spinner instead of the "no templates" view while
    // the service loads.
    setLoading(true);
    co_await service.initialize();
    if (self)
        setLoading(false);
}

void SarTemplateManagementScreen::setLoading(bool loading)
{
    _isLoading = loading;
    refresh();
}

void SarTemplateManagementScreen::refresh()
{
    // A row may be in the middle of its own event (the tap or swipe that led here).
    for (TemplateListItem *row : std::as_const(m_rows)) {
        m_list->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    // The flag outranks the service's contents: a change notification during a load or import
    // leaves the spinner up, and the rows come back with setLoading(false).
    if (_isLoading) {
        m_states->setCurrentIndex(loadingState);
        return;
    }
    const QList<SarTemplate> templates = SarTemplateService::instance().templates();
    for (const SarTemplate &sarTemplate : templates) {
        // Each callback holds its own copy of the template, since the local list ends with this
        // method. The parent is the scroll body, which is what parentWidget() gives for the nested
        // layout.
        auto *row = new TemplateListItem(
            sarTemplate, [this, sarTemplate] { _editTemplate(sarTemplate); },
            [this, sarTemplate] { _deleteTemplate(sarTemplate); },
            [this, sarTemplate](TemplateListItem *swiped) { _deleteSwiped(sarTemplate, swiped); },
            m_list->parentWidget());
        m_list->addWidget(row);
        m_rows.append(row);
    }
    m_states->setCurrentIndex(templates.isEmpty() ? emptyState : listState);
}

void SarTemplateManagementScreen::onMenuChosen(const QVariant &value)
{
    // A value that matches none of the three actions is ignored.
    const QString action = value.toString();
    if (action == kImport)
        _importFromClipboard();
    else if (action == kExport)
        _exportToClipboard();
    else if (action == kReset)
        _resetToDefaults();
}

// A QCoro task starts running when it is created, so the change is already under way when it
// arrives here. Its exception is kept in the task and rethrown by the co_await, which is why the
// try block belongs around that line.
QCoro::Task<bool> SarTemplateManagementScreen::runChange(QCoro::Task<> change)
{
    PageGuard guard(this);
    std::optional<QString> failure;
    try {
        co_await std::move(change);
    } catch (const std::exception &error) {
        failure = bw::errorText(error);
    }
    // True says only that the change went through, not that the page is still there, so callers
    // test their own guard before showing a bar.
    if (!failure)
        co_return true;
    // The service logged it; without a bar the user would not know the list was not saved.
    if (guard.shown()) {
        // Redraws from the service's current templates, which also brings back a row that
        // _deleteSwiped() has hidden.
        refresh();
        showBar(this, *failure, BarKind::error);
    }
    co_return false;
}

QCoro::Task<> SarTemplateManagementScreen::_addTemplate()
{
    PageGuard guard(this);
    std::optional<SarTemplate> none;
    const std::optional<SarTemplate> saved = co_await editInDialog(this, std::move(none));
    // Empty means the dialog closed without saving: no change is made and no bar appears.
    if (!saved)
        co_return;
    // Saved in the dialog: stored even if the page has gone meanwhile.
    QCoro::Task<> change = SarTemplateService::instance().addTemplate(*saved);
    if (co_await runChange(std::move(change)) && guard.shown())
        showBar(this, localizations().templateAdded(), BarKind::success);
}

QCoro::Task<> SarTemplateManagementScreen::_editTemplate(SarTemplate sarTemplate)
{
    PageGuard guard(this);
    // The id is copied before the template is moved into the dialog's argument. The update is
    // addressed by this original id, whatever id the saved template carries.
    const QString id = sarTemplate.id;
    std::optional<SarTemplate> edited(std::move(sarTemplate));
    const std::optional<SarTemplate> saved = co_await editInDialog(this, std::move(edited));
    if (!saved)
        co_return;
    QCoro::Task<> change = SarTemplateService::instance().updateTemplate(id, *saved);
    if (co_await runChange(std::move(change)) && guard.shown())
        showBar(this, localizations().templateUpdated(), BarKind::success);
}

// The reference must outlive the question. Both callers meet this by passing a template held in
// their own coroutine frame while they await the answer.
QCoro::Task<bool> SarTemplateManagementScreen::confirmDelete(const SarTemplate &sarTemplate)
{
    const AppLocalizations &l10n = localizations();
    // Arguments of a co_await are built beforehand: g++ 12 destroys some temporaries there twice.
    ConfirmSpec spec{.title = l10n.deleteTemplate(),
                     .text = l10n.deleteTemplateConfirmation(sarTemplate.getLocalizedName(&l10n)),
                     .confirmText = l10n.delete_(),
                     .cancelText = l10n.cancel(),
                     .destructive = true};
    const std::optional<bool> answer = co_await confirm(this, std::move(spec));
    // An empty answer counts as no, just like false, so only an explicit yes deletes.
    co_return answer == true;
}

QCoro::Task<> SarTemplateManagementScreen::_deleteTemplate(SarTemplate sarTemplate)
{
    PageGuard guard(this);
    const bool yes = co_await confirmDelete(sarTemplate);
    // Unlike a saved edit, a confirmed delete is dropped when the page is no longer shown.
    if (!yes || !guard.shown())
        co_return;
    QCoro::Task<> change = SarTemplateService::instance().deleteTemplate(sarTemplate.id);
    if (co_await runChange(std::move(change)) && guard.shown())
        showBar(this, localizations().templateDeleted(), BarKind::warning);
}

QCoro::Task<> SarTemplateManagementScreen::_deleteSwiped(SarTemplate sarTemplate, TemplateListItem *row)
{
    PageGuard guard(this);
    // A change notification during the question makes refresh() replace the rows, so this one may
    // be deleted before the answer comes.
    QPointer<TemplateListItem> swiped(row);
    const bool yes = co_await confirmDelete(sarTemplate);
    if (!guard.shown())
        co_return;
    if (!yes) {
        if (swiped)
            swiped->slideBack();
        co_return;
    }
    // Takes the row away at once instead of leaving it swiped aside until the service reports the
    // change.
    if (swiped)
        swiped->hide();
    QCoro::Task<> change = SarTemplateService::instance().deleteTemplate(sarTemplate.id);
    if (co_await runChange(std::move(change)) && guard.shown())
        showBar(this, localizations().templateDeleted(), BarKind::warning);
}

QCoro::Task<> SarTemplateManagementScreen::_importFromClipboard()
{
    PageGuard guard(this);
    const AppLocalizations &l10n = localizations();
    setLoading(true);
    // Stays empty on failure, which keeps "failed" apart from "nothing added". An import of 3
    // gives a success bar, one of 0 a warning, and an exception the error bar with its text.
    std::optional<int> added;
    QString failure;
    try {
        added = co_await SarTemplateService::instance().importFromClipboard();
    } catch (const std::exception &error) {
        failure = bw::errorText(error);
    }
    if (!guard.shown())
        co_return;
    if (added)
        showBar(this, l10n.templatesImported(*added), *added == 0 ? BarKind::warning : BarKind::success);
    else
        showBar(this, l10n.importFailed(failure), BarKind::error);
    // Clears the flag and redraws, which is when imported rows become visible.
    setLoading(false);
}

QCoro::Task<> SarTemplateManagementScreen::_exportToClipboard()
{
    PageGuard guard(this);
    const AppLocalizations &l10n = localizations();
    SarTemplateService &service = SarTemplateService::instance();
    // Taken before the wait, so the read-back and the count in the bar refer to the same list even
    // if the templates change meanwhile.
    const QList<SarTemplate> exported = service.templates();
    std::optional<QString> failure;
    try {
        co_await service.exportToClipboard();
        // The platform may refuse the text without saying so; read it back.
        QStringList lines;
        for (const SarTemplate &sarTemplate : exported)
            lines.append(sarTemplate.toSarMessage());
        // The expected text is one message per template, joined by line feeds without one at the
        // end: templates A and B must read back as A, a line feed, B. It has to match the format
        // exportToClipboard() writes, or a good export would be reported as failed.
        if (QGuiApplication::clipboard()->text() != lines.join(QLatin1Char('\n')))
            failure = QStringLiteral("The clipboard did not take the text");
    } catch (const std::exception &error) {
        failure = bw::errorText(error);
    }
    if (!guard.shown())
        co_return;
    if (failure)
        showBar(this, l10n.exportFailed(*failure), BarKind::error);
    else
        showBar(this, l10n.templatesExported(int(exported.size())), BarKind::success, TransientBar::kDefaultDurationMs,
                BarAction{.text = l10n.ok(), .onPressed = [] {}});
}

QCoro::Task<> SarTemplateManagementScreen::_resetToDefaults()
{
    PageGuard guard(this);
    const AppLocalizations &l10n = localizations();
    ConfirmSpec spec{.title = l10n.resetToDefaults(),
                     .text = l10n.resetToDefaultsConfirmation(),
                     .confirmText = l10n.reset(),
                     .cancelText = l10n.cancel(),
                     .destructive = true};
    const std::optional<bool> answer = co_await confirm(this, std::move(spec));
    // Comparing with true turns away both a refusal and an empty answer, so the reset starts only
    // on a clear yes with the page still shown.
    if (answer != true || !guard.shown())
        co_return;
    QCoro::Task<> change = SarTemplateService::instance().resetToDefaults();
    if (co_await runChange(std::move(change)) && guard.shown())
        showBar(this, l10n.resetComplete(), BarKind::success);
}
