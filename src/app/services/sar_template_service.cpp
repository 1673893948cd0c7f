/*
 * Keeps the SAR template list in memory, mirrors it to the preference store and exchanges it as
 * lines of marker text. initialize() loads or seeds the list and then gives SarMarker a lookup
 * that reads this same list. The editing methods share one order: any check first, then the change
 * in memory, the save, and last the notification. Importing from the clipboard only fetches the
 * text; importFromText() does the work and saves once for all lines.
 */
#include "services/sar_template_service.h"

#include "core/logging.h"
#include "models/sar_marker.h"
#include "services/stored_list.h"
#include "utils/sar_message_parser.h"
#include "core/stored_json.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>

#include <exception>

namespace {


QClipboard &clipboard()
{
    // The clipboard belongs to QGuiApplication. With a plain QCoreApplication, or no application
    // object at all, the cast gives null and the caller gets a SarTemplateError, so the clipboard
    // is never asked for without a GUI.
    QClipboard *board = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                        : nullptr;
    if (!board)
        throw SarTemplateError(QStringLiteral("No clipboard available"));
    return *board;
}

void requireValidColor(const SarTemplate &sarTemplate)
{
    if (!sarTemplate.hasValidColor())
        throw SarTemplateFormatError(QStringLiteral("Invalid color: ") + sarTemplate.colorHex);
}

} // namespace

const QString SarTemplateService::storageKey = QStringLiteral("sar_templates");

SarTemplateService &SarTemplateService::instance()
{
    // Never destroyed: the records' template lookup may be asked until the process ends.
    static auto *service = new SarTemplateService();
    return *service;
}

SarTemplateService::SarTemplateService(QObject *parent) : bw::ChangeNotifier(parent) {}

void SarTemplateService::installNameResolver()
{
    // SarMarker keeps this function beyond the call. The QPointer becomes null when the service is
    // destroyed, so a later lookup answers none and does not touch freed memory.
    SarMarker::setTemplateNameResolver([service = QPointer(this)](const QString &emoji) -> std::optional<QString> {
        if (!service || !service->m_isInitialized)
            return std::nullopt;
        // Reads the current list at each lookup, so edits need no new installation. When two
        // templates share an emoji, the one earlier in the list gives the name.
        for (const SarTemplate &sarTemplate : service->m_templates) {
            if (sarTemplate.emoji == emoji)
                return sarTemplate.name;
        }
        return std::nullopt;
    });
}

void SarTemplateService::_saveTemplates()
{
    try {
        // The limit is the list's own length, so nothing is cut off.
        stored_list::writeLast(storageKey, m_templates, m_templates.size(),
                               [](const SarTemplate &sarTemplate) { return sarTemplate.toJson(); });
        bw::logDebug(QStringLiteral("Saved ") + QString::number(m_templates.size())
                     + QStringLiteral(" SAR templates to storage"));
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("Error saving SAR templates: ") + bw::errorText(error));
        // Passed on so that the editing methods stop before they notify.
        throw;
    }
}

QCoro::Task<> SarTemplateService::initialize()
{
    if (m_isInitialized)
        co_return;
    QList<SarTemplate> loaded;
    const auto outcome = stored_list::read(storageKey, {.errorPrefix = QStringLiteral("Error initializing SAR templates: ")},
                                           [&](const bw::stored_json::Json &element) {
                                               // An exception thrown here ends the whole read as
                                               // unreadable. One bad template therefore sets the
                                               // entire stored list aside, and the built-in ones
                                               // take its place below.
                                               loaded.append(SarTemplate::fromJson(element));
                                           });
    bool failed = outcome == stored_list::ReadOutcome::unreadable;
    if (outcome == stored_list::ReadOutcome::absent) {
        loaded = SarTemplate::defaults();
        // _saveTemplates() writes m_templates, so the list has to be in place before the call.
        m_templates = loaded;
        try {
            _saveTemplates();
        } catch (const std::exception &error) {
            bw::logDebug(QStringLiteral("Error initializing SAR templates: ") + bw::errorText(error));
            // The list is the built-in one either way; here the flag only suppresses the success
            // line at the end.
            failed = true;
        }
    } else if (outcome == stored_list::ReadOutcome::read) {
        // A built-in template the user deleted is offered again; an edited copy keeps its place.
        QSet<QString> builtInIds;
        // Only templates marked isDefault count as present. A user's template that happens to
        // carry the same id does not keep the built-in one from returning.
        for (const SarTemplate &sarTemplate : loaded) {
            if (sarTemplate.isDefault)
                builtInIds.insert(sarTemplate.id);
        }
        for (const SarTemplate &builtIn : SarTemplate::defaults()) {
            // Prepending one by one reverses the order of the restored ones: with built-ins A, B,
            // C, D and a stored list B, D, the result is C, A, B, D. The restored templates are
            // not written here; they reach the store with the next save.
            if (!builtInIds.contains(builtIn.id))
                loaded.prepend(builtIn);
        }
    }
    m_templates = failed ? SarTemplate::defaults() : loaded;
    // Set before the lookup is installed and listeners run, since the lookup answers none while
    // this is false.
    m_isInitialized = true;
    installNameResolver();
    notifyListeners();
    if (!failed)
        bw::logDebug(QStringLiteral("SarTemplateService initialized with ") + QString::number(m_templates.size())
                     + QStringLiteral(" templates"));
}

QCoro::Task<> SarTemplateService::addTemplate(SarTemplate sarTemplate)
{
    requireValidColor(sarTemplate);
    // Ids are not compared. After adding a second template with the same id, updateTemplate()
    // changes the first one only, while deleteTemplate() removes both.
    m_templates.append(sarTemplate);
    _saveTemplates();
    notifyListeners();
    bw::logDebug(QStringLiteral("Added SAR template: ") + sarTemplate.name);
    co_return;
}

QCoro::Task<> SarTemplateService::updateTemplate(QString id, SarTemplate sarTemplate)
{
    const auto it = std::find_if(m_templates.begin(), m_templates.end(),
                                 [&](const SarTemplate &candidate) { return candidate.id == id; });
    if (it == m_templates.end())
        throw SarTemplateError(QStringLiteral("Template with id ") + id + QStringLiteral(" not found"));
    // Comes after the search, so an unknown id is reported first, and before the assignment, so a
    // refused colour leaves the old template in place.
    requireValidColor(sarTemplate);
    *it = sarTemplate;
    _saveTemplates();
    notifyListeners();
    bw::logDebug(QStringLiteral("Updated SAR template: ") + sarTemplate.name);
    co_return;
}

QCoro::Task<> SarTemplateService::deleteTemplate(QString id)
{
    const auto it = std::find_if(m_templates.cbegin(), m_templates.cend(),
                                 [&](const SarTemplate &candidate) { return candidate.id == id; });
    if (it == m_templates.cend())
        throw SarTemplateError(QStringLiteral("Template with id ") + id + QStringLiteral(" not found"));
    // Copied because removeIf() invalidates the iterator and the log line below still needs the
    // name.
    const QString name = it->name;
    m_templates.removeIf([&](const SarTemplate &candidate) { return candidate.id == id; });
    _saveTemplates();
    notifyListeners();
    bw::logDebug(QStringLiteral("Deleted SAR template: ") + name);
    co_return;
}

QCoro::Task<> SarTemplateService::resetToDefaults()
{
    // Drops the user's own templates as well as edits to the built-in ones.
    m_templates = SarTemplate::defaults();
    _saveTemplates();
    notifyListeners();
    bw::logDebug(QStringLiteral("Reset to default SAR templates"));
    co_return;
}

QCoro::Task<> SarTemplateService::exportToClipboard()
{
    try {
        QStringList lines;
        for (const SarTemplate &sarTemplate : m_templates)
            lines.append(sarTemplate.toSarMessage());
        // importFromText() splits at the same character, so each exported template comes back as a
        // line of its own.
        clipboard().setText(lines.join(QLatin1Char('\n')));
        bw::logDebug(QStringLiteral("Exported ") + QString::number(lines.size())
                     + QStringLiteral(" templates to clipboard"));
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("Error exporting to clipboard: ") + bw::errorText(error));
        throw;
    }
    co_return;
}

QCoro::Task<int> SarTemplateService::importFromClipboard()
{
    try {
        const QString text = clipboard().text();
        // Without this check blank text would pass as a successful import of 0 templates.
        if (text.trimmed().isEmpty())
            throw SarTemplateError(QStringLiteral("Exception: Clipboard is empty"));
        // Awaited inside the try block, so that a failed save during the import is logged below
        // too.
        co_return co_await importFromText(text);
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("Error importing from clipboard: ") + bw::errorText(error));
        throw;
    }
}

QCoro::Task<int> SarTemplateService::importFromText(QString text)
{
    QStringList errors;
    int added = 0;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        // Also removes the "\r" that text with Windows line endings leaves after the split.
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        // Lines without the prefix are reported with their text; those that have it but do not
        // parse get the parser's own reason further down.
        if (!line.startsWith(QStringLiteral("S:"))) {
            errors.append(QStringLiteral("Invalid format: ") + line);
            continue;
        }
        if (SarMessageParser::isSarMessage(line) && SarMessageParser::parse(line)) {
            try {
                const SarTemplate imported = SarTemplate::fromSarMessage(line);
                // The list already contains what earlier lines of this text added, so a marker
                // line that occurs twice is added once.
                const bool known = std::any_of(m_templates.cbegin(), m_templates.cend(), [&](const SarTemplate &t) {
                    return t.emoji == imported.emoji && t.name == imported.name;
                });
                if (!known) {
                    m_templates.append(imported);
                    ++added;
                }
            } catch (const std::exception &error) {
                // Caught per line, so the remaining lines are still imported.
                errors.append(QStringLiteral("Error parsing line: ") + line + QStringLiteral(" - ") + bw::errorText(error));
            }
            continue;
        }
        errors.append(SarMessageParser::getFormatError(line).value_or(QStringLiteral("Invalid SAR message format")));
    }
    // When nothing was added, the store is not written and listeners are not notified.
    if (added > 0) {
        try {
            _saveTemplates();
        } catch (const std::exception &error) {
            bw::logDebug(QStringLiteral("Error importing templates: ") + bw::errorText(error));
            throw;
        }
        notifyListeners();
    }
    // The caller sees only the number added: 0 can mean that every template was already known or
    // that no line was valid, and the log tells which.
    if (!errors.isEmpty())
        bw::logDebug(QStringLiteral("Import errors: ") + errors.join(QStringLiteral(", ")));
    bw::logDebug(QStringLiteral("Imported ") + QString::number(added) + QStringLiteral(" SAR templates"));
    co_return added;
}
