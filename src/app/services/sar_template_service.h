#pragma once

#include "core/change_notifier.h"
#include "models/sar_template.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

// A change asked of the template list that cannot be made ("Template with id x not found"), or an
// import from an empty clipboard. The text is what the pages show.
class SarTemplateError : public std::runtime_error {
public:
    explicit SarTemplateError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The process-wide keeper of the SAR marker templates, stored under "sar_templates"; the four
// built-in templates are always offered. Listeners are notified after every change.
//
// Every change updates the list at once and then writes it through to the store; a failed write
// (logged) is passed on to the caller after the in-memory change, without notification. The
// export and the imports pass their failures on as well. Only initialize() never fails.
class SarTemplateService : public bw::ChangeNotifier {
    Q_OBJECT
public:
    static const QString storageKey; // "sar_templates"

    // The one instance of the application, created at first use.
    static SarTemplateService &instance();
    // Separate instances are for tests; the application uses instance().
    explicit SarTemplateService(QObject *parent = nullptr);

    // A copy of the list, in display order.
    QList<SarTemplate> templates() const { return m_templates; }
    bool isInitialized() const { return m_isInitialized; }

    // Loads the stored list once (missing built-in templates go back to the front), or stores the
    // four built-in ones when nothing is stored; falls back to the built-in ones on any failure.
    // Then installs the template-name lookup of SarMarker and notifies.
    QCoro::Task<> initialize();

    // Appends the template. A template whose colour is not "#" and six hex digits is refused with
    // SarTemplateFormatError before anything changes.
    QCoro::Task<> addTemplate(SarTemplate sarTemplate);
    // Replaces the first template with that id in place; SarTemplateError when there is none.
    QCoro::Task<> updateTemplate(QString id, SarTemplate sarTemplate);
    // Removes every template with that id; SarTemplateError when there is none.
    QCoro::Task<> deleteTemplate(QString id);
    QCoro::Task<> resetToDefaults();

    // The marker line of every template, joined with "\n", onto the clipboard.
    QCoro::Task<> exportToClipboard();
    // Imports the clipboard's text; "Exception: Clipboard is empty" when it is empty or blank.
    QCoro::Task<int> importFromClipboard();
    // One template per valid marker line, skipping any with the emoji and name of one already in
    // the list; gives the number added. Line errors are only logged.
    QCoro::Task<int> importFromText(QString text);

private:
    void _saveTemplates();
    void installNameResolver();

    QList<SarTemplate> m_templates;
    bool m_isInitialized = false;
};
