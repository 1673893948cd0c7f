/*
 * Exercises the list of SAR templates that the service keeps in memory, stores as JSON and
 * announces through a change signal. A Fixture pairs a new store with a new service; tests plant
 * text if they need it, call initialize, and then compare ids, stored text, log lines and signal
 * counts. Loading merges the four built-in templates into the stored list, or falls back to them
 * if the list cannot be read. Later tests change the list directly or import it from text and the
 * clipboard, and check what remains when saving fails.
 */
#include "services/sar_template_service.h"

#include "core/logging.h"
#include "models/sar_marker.h"
#include "support/await_task.h"
#include "support/temp_preference_store.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using bw::test::awaitTask;

namespace {

const QString key = QStringLiteral("sar_templates");

// Keys stand in the order in which the service writes them, so this text serves both as stored
// input and as the expected end of the stored list.
const QString tentJson = QStringLiteral(
    R"({"id":"custom_1","emoji":"⛺","name":"Tent","description":"","colorHex":"#FF9800","isDefault":false})");

// Reduces a list to its ids with the order kept, because the position of the templates is part of
// what is tested.
QStringList ids(const QList<SarTemplate> &templates)
{
    QStringList out;
    for (const SarTemplate &t : templates)
        out.append(t.id);
    return out;
}

// Finds copies of unreadable lists by the beginning of their key, as the ending is not known to
// the tests.
QStringList backupKeys(bw::test::TempPreferenceStore &prefs)
{
    QStringList out;
    for (const QString &k : prefs->keys()) {
        if (k.startsWith(QStringLiteral("sar_templates_unreadable_")))
            out.append(k);
    }
    return out;
}

// A fresh service over a fresh store; the records' name lookup goes with it.
struct Fixture {
    // Declared before the service, so the store exists when the service is constructed and is
    // destroyed after it.
    bw::test::TempPreferenceStore prefs;
    SarTemplateService service;
    // The name lookup is static and would outlive this object, changing the marker names seen by
    // later tests. A destructor body runs before the members are destroyed, so the lookup is
    // removed while the service still exists.
    ~Fixture() { SarMarker::setTemplateNameResolver({}); }

    void store(const QString &text) { prefs->setString(key, text); }
    // Loading is a separate step, which lets a test plant text or make the store fail before the
    // service looks at it.
    void initialize() { awaitTask(service.initialize()); }
};

// The order matters: these ids are compared as a list, and loading goes through the built-ins in
// this order when it puts missing ones back.
const QStringList builtInIds{QStringLiteral("default_found_person"), QStringLiteral("default_fire"),
                             QStringLiteral("default_staging_area"), QStringLiteral("default_object")};

} // namespace

TEST(SarTemplateService, FirstStartStoresTheBuiltInTemplates)
{
    Fixture f;
    // Connected before initialize so that its signal is counted. The count is still 1 after the
    // second call, which shows that loading is not repeated.
    QSignalSpy changed(&f.service, &bw::ChangeNotifier::changed);
    bw::LogCapture log;
    EXPECT_FALSE(f.service.isInitialized());
    f.initialize();
    EXPECT_TRUE(f.service.isInitialized());
    EXPECT_EQ(ids(f.service.templates()), builtInIds);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Saved 4 SAR templates to storage")));
    EXPECT_TRUE(log.contains(QStringLiteral("SarTemplateService initialized with 4 templates")));
    EXPECT_EQ(f.prefs->getString(key),
              QStringLiteral(R"([{"id":"default_found_person","emoji":"🧑","name":"Found Person","description":"","colorHex":"#4CAF50","isDefault":true},)"
                             R"({"id":"default_fire","emoji":"🔥","name":"Fire","description":"","colorHex":"#F44336","isDefault":true},)"
                             R"({"id":"default_staging_area","emoji":"🏕️","name":"Staging Area","description":"","colorHex":"#FF9800","isDefault":true},)"
                             R"({"id":"default_object","emoji":"📦","name":"Object","description":"","colorHex":"#9C27B0","isDefault":true}])"));
    // A second call does nothing.
    f.initialize();
    EXPECT_EQ(changed.count(), 1);
}

TEST(SarTemplateService, MissingBuiltInTemplatesGoBackToTheFront)
{
    {
        Fixture f;
        // Only the fire template is missing. It goes to the very front, not back to its usual
        // second place, and the custom template keeps its position among the others.
        f.store(QStringLiteral(R"([{"id":"default_found_person","emoji":"🧑","name":"Person","colorHex":"#4CAF50","isDefault":true},)")
                + tentJson
                + QStringLiteral(R"(,{"id":"default_staging_area","emoji":"🏕️","name":"Staging Area","colorHex":"#FF9800","isDefault":true},)"
                                 R"({"id":"default_object","emoji":"📦","name":"Object","colorHex":"#9C27B0","isDefault":true}])"));
        // Noted before loading, to show that putting a template back changes the list in memory
        // and not the stored text.
        const QString stored = *f.prefs->getString(key);
        f.initialize();
        EXPECT_EQ(ids(f.service.templates()),
                  (QStringList{QStringLiteral("default_fire"), QStringLiteral("default_found_person"), QStringLiteral("custom_1"),
                               QStringLiteral("default_staging_area"), QStringLiteral("default_object")}));
        // An edited built-in keeps its name; the list is not saved by loading it.
        EXPECT_EQ(f.service.templates()[1].name, QStringLiteral("Person"));
        EXPECT_EQ(f.prefs->getString(key), stored);
    }
    {
        Fixture f;
        // All four built-ins are missing. Each is inserted at the front in turn, so they end up
        // reversed: found person first, then fire before it, then staging area, then object, with
        // custom_1 last.
        f.store(QLatin1Char('[') + tentJson + QLatin1Char(']'));
        f.initialize();
        EXPECT_EQ(ids(f.service.templates()),
                  (QStringList{QStringLiteral("default_object"), QStringLiteral("default_staging_area"), QStringLiteral("default_fire"),
                               QStringLiteral("default_found_person"), QStringLiteral("custom_1")}));
    }
    {
        // A template with a built-in id that is not marked built-in does not stand for it.
        Fixture f;
        // The list then holds the id default_fire twice: the built-in one that was put back, and
        // this one at the end. An id is therefore not unique in the list.
        f.store(QStringLiteral(R"([{"id":"default_fire","emoji":"🔥","name":"Campfire","colorHex":"#F44336","isDefault":false}])"));
        f.initialize();
        EXPECT_EQ(ids(f.service.templates()),
                  (QStringList{QStringLiteral("default_object"), QStringLiteral("default_staging_area"), QStringLiteral("default_fire"),
                               QStringLiteral("default_found_person"), QStringLiteral("default_fire")}));
    }
}

TEST(SarTemplateService, AnUnreadableListFallsBackAndIsKeptAside)
{
    // One bad element makes the whole list unreadable here, while the message storage drops just
    // the bad element.
    const QString texts[] = {
        QStringLiteral(R"([{"id":"custom_1","emoji":"⛺","name":"Tent"}])"),                   // no colour
        QStringLiteral(R"([{"id":"custom_1","emoji":"⛺","name":"Tent","colorHex":"#FF98"}])"), // malformed colour
        QStringLiteral("[null]"),
        QStringLiteral("[{"),
    };
    for (const QString &text : texts) {
        // A new store for each text, so the count of one backup belongs to this text alone.
        Fixture f;
        f.store(text);
        QSignalSpy changed(&f.service, &bw::ChangeNotifier::changed);
        bw::LogCapture log;
        // Must not throw. The failure is visible in the log, and the service still counts as
        // initialized and sends its one signal.
        f.initialize();
        EXPECT_TRUE(f.service.isInitialized());
        EXPECT_EQ(ids(f.service.templates()), builtInIds) << text.toStdString();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error initializing SAR templates: "))) << text.toStdString();
        EXPECT_EQ(f.prefs->getString(key), text) << "not saved by the fallback";
        const QStringList backups = backupKeys(f.prefs);
        ASSERT_EQ(backups.size(), 1);
        EXPECT_EQ(f.prefs->getString(backups.front()), text);
        // Every colour in the list can be painted.
        for (const SarTemplate &t : f.service.templates())
            EXPECT_NO_THROW(t.color());
    }
}

TEST(SarTemplateService, ReadsAStoredTemplateWithoutDescription)
{
    Fixture f;
    f.store(QStringLiteral(R"([{"id":"custom_1","emoji":"⛺","name":"Tent","colorHex":"#FF9800"}])"));
    f.initialize();
    // One stored template plus the four built-ins put in front of it, which is why back() is the
    // stored one.
    ASSERT_EQ(f.service.templates().size(), 5);
    // A missing description is read as empty text, and a missing isDefault as false, while a
    // missing colour makes the list unreadable.
    EXPECT_EQ(f.service.templates().back().description, QString());
    EXPECT_FALSE(f.service.templates().back().isDefault);
}

TEST(SarTemplateService, AColourWithoutHashLoadsAndIsWrittenBackAsRead)
{
    Fixture f;
    f.store(QStringLiteral(R"([{"id":"custom_1","emoji":"⛺","name":"Tent","colorHex":"4CAF50"}])"));
    f.initialize();
    ASSERT_EQ(f.service.templates().size(), 5);
    const SarTemplate tent = f.service.templates().back();
    EXPECT_EQ(tent.id, QStringLiteral("custom_1"));
    // The colour is understood without its hash: index 2 is also what the built-in "#4CAF50"
    // template gets in the clipboard export.
    EXPECT_EQ(tent.getColorIndex(), 2);
    // Any change would do here. Loading does not save, so a template is added just to have the
    // whole list written out.
    awaitTask(f.service.addTemplate(SarTemplate::defaults().front()));
    EXPECT_TRUE(f.prefs->getString(key)->contains(QStringLiteral(R"("colorHex":"4CAF50")")));
}

TEST(SarTemplateService, InstallsTheMarkerNameLookupOnceLoaded)
{
    Fixture f;
    f.store(QLatin1Char('[') + tentJson + QLatin1Char(']'));
    const SarMarker marker{.id = QStringLiteral("m"), .type = SarMarkerType::stagingArea, .customEmoji = QStringLiteral("⛺")};
    // Starts without a lookup, so the first name comes from the marker's type and not from a
    // template.
    SarMarker::setTemplateNameResolver({});
    EXPECT_EQ(marker.displayName(), QStringLiteral("Staging Area"));
    f.initialize();
    // The marker itself is unchanged, so its name is looked up when asked for. The match is made
    // by the emoji, which the marker shares with the stored Tent template.
    EXPECT_EQ(marker.displayName(), QStringLiteral("Tent"));
}

TEST(SarTemplateService, ChangesAreSavedAndAnnounced)
{
    Fixture f;
    f.initialize();
    // Created after initialize, so the signal for loading is not counted and the totals below
    // cover just the changes.
    QSignalSpy changed(&f.service, &bw::ChangeNotifier::changed);
    bw::LogCapture log;

    const SarTemplate tent = SarTemplate::fromJson(nlohmann::ordered_json::parse(tentJson.toStdString()));
    awaitTask(f.service.addTemplate(tent));
    EXPECT_TRUE(log.contains(QStringLiteral("Added SAR template: Tent")));
    // A new template goes to the end of the list, and the service writes it exactly as tentJson
    // has it.
    EXPECT_TRUE(f.prefs->getString(key)->endsWith(QLatin1Char(',') + tentJson + QLatin1Char(']')));

    SarTemplate renamed = tent;
    renamed.name = QStringLiteral("Big tent");
    awaitTask(f.service.updateTemplate(QStringLiteral("custom_1"), renamed));
    EXPECT_EQ(f.service.templates().back().name, QStringLiteral("Big tent"));
    EXPECT_TRUE(log.contains(QStringLiteral("Updated SAR template: Big tent")));

    // Built-in templates can be deleted like others, but as loading puts missing ones back, this
    // one would return at the next start.
    awaitTask(f.service.deleteTemplate(QStringLiteral("default_fire")));
    EXPECT_TRUE(log.contains(QStringLiteral("Deleted SAR template: Fire")));
    // Four built-ins plus the tent, less the fire template. The three changes so far have sent one
    // signal each.
    EXPECT_EQ(f.service.templates().size(), 4);
    EXPECT_EQ(changed.count(), 3);

    try {
        awaitTask(f.service.updateTemplate(QStringLiteral("nope"), renamed));
        // Reached only if the call above did not throw, which would be a failure.
        ADD_FAILURE() << "no error";
    } catch (const SarTemplateError &error) {
        EXPECT_STREQ(error.what(), "Template with id nope not found");
    }
    EXPECT_THROW(awaitTask(f.service.deleteTemplate(QStringLiteral("nope"))), SarTemplateError);
    SarTemplate badColour = tent;
    badColour.colorHex = QStringLiteral("orange");
    // The colour is checked before the list is touched: size and signal count below are the same
    // as before the three rejected calls.
    EXPECT_THROW(awaitTask(f.service.addTemplate(badColour)), SarTemplateFormatError);
    EXPECT_EQ(f.service.templates().size(), 4);
    EXPECT_EQ(changed.count(), 3);

    // Drops the renamed tent and restores the deleted fire template, with a single signal for the
    // whole change.
    awaitTask(f.service.resetToDefaults());
    EXPECT_EQ(ids(f.service.templates()), builtInIds);
    EXPECT_TRUE(log.contains(QStringLiteral("Reset to default SAR templates")));
    EXPECT_EQ(changed.count(), 4);
}

TEST(SarTemplateService, AFailedSaveChangesMemoryButNotifiesNobody)
{
    Fixture f;
    f.initialize();
    QSignalSpy changed(&f.service, &bw::ChangeNotifier::changed);
    bw::LogCapture log;
    // Set after initialize, so that loading works and the deletion is the first call to meet the
    // failure.
    f.prefs->setFailing(true);
    EXPECT_THROW(awaitTask(f.service.deleteTemplate(QStringLiteral("default_fire"))), bw::PreferenceError);
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error saving SAR templates: ")));
    // The template is already gone from memory when the save fails, and it is not put back.
    // Listeners are not told, so they may still show the old list.
    EXPECT_EQ(f.service.templates().size(), 3);
    EXPECT_EQ(changed.count(), 0);
}

TEST(SarTemplateService, AFailingStoreAtStartGivesTheBuiltInTemplates)
{
    Fixture f;
    // Set before initialize, so there is not even a stored text to read. In contrast to a failed
    // change, a failed start does not reach the caller.
    f.prefs->setFailing(true);
    bw::LogCapture log;
    f.initialize();
    EXPECT_TRUE(f.service.isInitialized());
    EXPECT_EQ(ids(f.service.templates()), builtInIds);
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error initializing SAR templates: ")));
    // The service counts as initialized, but the line that reports a normal start is left out.
    EXPECT_FALSE(log.containsPrefix(QStringLiteral("SarTemplateService initialized")));
}

TEST(SarTemplateService, ExportAndImportThroughTheClipboard)
{
    Fixture f;
    f.initialize();
    QClipboard *clipboard = QGuiApplication::clipboard();
    bw::LogCapture log;
    awaitTask(f.service.exportToClipboard());
    // Each line holds the emoji, the colour index and the position 0,0, as a template has no
    // place. The staging area's "#FF9800" is written as 4, for example.
    EXPECT_EQ(clipboard->text(), QStringLiteral("S:🧑:2:0,0\nS:🔥:0:0,0\nS:🏕️:4:0,0\nS:📦:5:0,0"));
    EXPECT_TRUE(log.contains(QStringLiteral("Exported 4 templates to clipboard")));

    // The lines carry no names, so the templates come back named by their emoji.
    QSignalSpy changed(&f.service, &bw::ChangeNotifier::changed);
    // All four count as new although their emojis are already in the list, so an equal emoji alone
    // does not make a duplicate.
    EXPECT_EQ(awaitTask(f.service.importFromClipboard()), 4);
    EXPECT_EQ(changed.count(), 1);
    const QList<SarTemplate> all = f.service.templates();
    ASSERT_EQ(all.size(), 8);
    EXPECT_EQ(all[4].name, QStringLiteral("🧑"));
    // Index 6 is the third imported line, the staging area. Its colour index 4 is turned back into
    // the colour it was exported from.
    EXPECT_EQ(all[6].colorHex, QStringLiteral("#FF9800"));
    EXPECT_TRUE(log.contains(QStringLiteral("Imported 4 SAR templates")));

    // The same text again matches the templates from the first import, so nothing is added and no
    // signal is sent.
    EXPECT_EQ(awaitTask(f.service.importFromClipboard()), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.service.templates().size(), 8);
    // Stored with the rest.
    EXPECT_EQ(nlohmann::ordered_json::parse(f.prefs->getString(key)->toStdString()).size(), 8u);

    // Blanks and line breaks alone count as an empty clipboard and give an error, unlike the
    // repeated import, which returns 0.
    clipboard->setText(QStringLiteral("  \n "));
    log.clear();
    try {
        awaitTask(f.service.importFromClipboard());
        ADD_FAILURE() << "no error";
    } catch (const SarTemplateError &error) {
        EXPECT_STREQ(error.what(), "Exception: Clipboard is empty");
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Error importing from clipboard: Exception: Clipboard is empty")));
}

TEST(SarTemplateService, ImportCountsNewTemplatesAndLogsLineErrors)
{
    Fixture f;
    f.initialize();
    bw::LogCapture log;
    // The empty line is skipped, and the third line equals the first once its blanks are trimmed.
    // Four lines are rejected: "hello", latitude 91, latitude 95 and the one with a plus sign.
    // That leaves the helicopter and the drop as the two new templates.
    const QString text = QStringLiteral("S:🚁:1:46.1,14.5:LZ north\n\n  S:🚁:1:46.1,14.5:LZ north  \nhello\n"
                                        "S:🔥:91,14.5\nS:🔥:1:95,14.5:x\nS:🔥:+46.1,14.5:x\nS:💧:46.1,14.5");
    EXPECT_EQ(awaitTask(f.service.importFromText(text)), 2);
    const QList<SarTemplate> all = f.service.templates();
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all[4].name, QStringLiteral("LZ north"));
    // The helicopter line carries colour index 1, which gives this colour. The drop line has
    // neither an index nor a name and takes its emoji as its name.
    EXPECT_EQ(all[4].colorHex, QStringLiteral("#2196F3"));
    EXPECT_EQ(all[5].name, QStringLiteral("💧"));
    // The errors are joined into one line in the order of the rejected lines, and they do not stop
    // the valid lines around them.
    EXPECT_TRUE(log.contains(QStringLiteral("Import errors: Invalid format: hello, Latitude must be between -90 and 90, "
                                            "Coordinates must be separated by comma, Invalid SAR message format")));
    EXPECT_TRUE(log.contains(QStringLiteral("Imported 2 SAR templates")));

    // A failed save is passed on after logging.
    f.prefs->setFailing(true);
    log.clear();
    // The tree is not in the list yet, so there is something to add and the import gets as far as
    // the save.
    EXPECT_THROW(awaitTask(f.service.importFromText(QStringLiteral("S:🌲:46.1,14.5"))), bw::PreferenceError);
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error importing templates: ")));
}
