/*
 * Covers two small sets of static functions that keep a user's choice in the preference store: the
 * app language, and the destination for messages. The tests create a TempPreferenceStore first,
 * call the functions through awaitTask, and compare the result with the raw keys. Absence has a
 * meaning in both: no stored value is returned as nullopt, and setting nullopt removes a key.
 * Unlike the message storage, these functions pass store errors on to the caller.
 */
#include "services/locale_preferences.h"
#include "services/message_destination_preferences.h"

#include "prefs/preference_store.h"
#include "support/await_task.h"
#include "support/temp_preference_store.h"

#include <gtest/gtest.h>

using bw::test::awaitTask;

TEST(LocalePreferences, StoresOnlyTheLanguageCode)
{
    bw::test::TempPreferenceStore prefs;
    EXPECT_EQ(awaitTask(LocalePreferences::getLocale()), std::nullopt);

    awaitTask(LocalePreferences::setLocale(AppLocale(QStringLiteral("de"))));
    const auto german = awaitTask(LocalePreferences::getLocale());
    // Guards the dereferences below, since an unset language is returned as an empty optional.
    ASSERT_TRUE(german);
    EXPECT_EQ(german->languageCode(), QStringLiteral("de"));
    EXPECT_TRUE(german->territoryCode().isEmpty());

    // The locale is Austrian German, yet just "de" is stored; the territory is lost on saving.
    awaitTask(LocalePreferences::setLocale(AppLocale::fromQLocale(QLocale(QLocale::German, QLocale::Austria))));
    EXPECT_EQ(prefs->getString(QStringLiteral("app_locale")), QStringLiteral("de"));

    // Going back to the system language removes the key, so the next read gives nullopt and not an
    // empty code.
    awaitTask(LocalePreferences::setLocale(std::nullopt));
    EXPECT_FALSE(prefs->containsKey(QStringLiteral("app_locale")));
}

TEST(LocalePreferences, TakesAStoredCodeUnchecked)
{
    bw::test::TempPreferenceStore prefs;
    // "tlh" has no entry among the display names tested below and is still returned as it was
    // stored.
    prefs->setString(QStringLiteral("app_locale"), QStringLiteral("tlh"));
    EXPECT_EQ(awaitTask(LocalePreferences::getLocale())->languageCode(), QStringLiteral("tlh"));
    // A deprecated code comes back in its current form.
    prefs->setString(QStringLiteral("app_locale"), QStringLiteral("iw"));
    EXPECT_EQ(awaitTask(LocalePreferences::getLocale())->languageCode(), QStringLiteral("he"));
}

TEST(LocalePreferences, DisplayNames)
{
    // Languages are named in their own words, and the territory plays no part, so de with AT gives
    // "Deutsch". A code without a name here is shown as the code itself, as for "ja" and "xx".
    // "iw" has already become "he" when it is displayed, and no locale at all stands for the
    // system setting.
    const std::pair<std::optional<AppLocale>, QString> cases[] = {
        {std::nullopt, QStringLiteral("System Default")},
        {AppLocale(QStringLiteral("en")), QStringLiteral("English")},
        {AppLocale(QStringLiteral("sl")), QStringLiteral("Slovenščina")},
        {AppLocale(QStringLiteral("hr")), QStringLiteral("Hrvatski")},
        {AppLocale(QStringLiteral("de"), QStringLiteral("AT")), QStringLiteral("Deutsch")},
        {AppLocale(QStringLiteral("es")), QStringLiteral("Español")},
        {AppLocale(QStringLiteral("fr")), QStringLiteral("Français")},
        {AppLocale(QStringLiteral("it")), QStringLiteral("Italiano")},
        {AppLocale(QStringLiteral("ja")), QStringLiteral("ja")},
        {AppLocale(QStringLiteral("xx")), QStringLiteral("xx")},
        {AppLocale(QStringLiteral("iw")), QStringLiteral("he")},
    };
    for (const auto &[locale, name] : cases)
        EXPECT_EQ(LocalePreferences::getDisplayName(locale), name) << name.toStdString();
    EXPECT_EQ(LocalePreferences::getNativeDisplayName(AppLocale(QStringLiteral("hr"))), QStringLiteral("Hrvatski"));
}

TEST(LocalePreferences, StoreFailuresReachTheCaller)
{
    bw::test::TempPreferenceStore prefs;
    prefs->setFailing(true);
    EXPECT_THROW(awaitTask(LocalePreferences::getLocale()), bw::PreferenceError);
    // Setting nullopt needs the store too, because it removes a key, so it fails just like a read.
    EXPECT_THROW(awaitTask(LocalePreferences::setLocale(std::nullopt)), bw::PreferenceError);
    prefs->setFailing(false);
    // The store works again by now, so the next error comes from the type: a number sits under a
    // key that is read as text.
    prefs->setInt(QStringLiteral("app_locale"), 7);
    EXPECT_THROW(awaitTask(LocalePreferences::getLocale()), bw::PreferenceError);
}

TEST(MessageDestinationPreferences, RemembersTypeAndKey)
{
    bw::test::TempPreferenceStore prefs;
    const QString key(64, QLatin1Char('a'));
    awaitTask(MessageDestinationPreferences::setDestination(QStringLiteral("contact"), key));
    EXPECT_EQ(awaitTask(MessageDestinationPreferences::getDestination()),
              (QMap<QString, QString>{{QStringLiteral("type"), QStringLiteral("contact")}, {QStringLiteral("publicKey"), key}}));

    // The channel has no key: the remembered one goes.
    awaitTask(MessageDestinationPreferences::setDestination(QStringLiteral("channel"), std::nullopt));
    EXPECT_FALSE(prefs->containsKey(QStringLiteral("message_recipient_public_key")));
    EXPECT_EQ(prefs->getString(QStringLiteral("message_destination_type")), QStringLiteral("channel"));
    // The result has no "publicKey" entry at all, instead of an entry with an empty value.
    EXPECT_EQ(awaitTask(MessageDestinationPreferences::getDestination()),
              (QMap<QString, QString>{{QStringLiteral("type"), QStringLiteral("channel")}}));

    awaitTask(MessageDestinationPreferences::clearDestination());
    EXPECT_EQ(awaitTask(MessageDestinationPreferences::getDestination()), std::nullopt);
    // An empty key list shows that clearing removes everything these functions wrote, not just the
    // type that getDestination looks at.
    EXPECT_TRUE(prefs->keys().isEmpty());
    // Clearing twice must do no harm. There is nothing to compare; an exception from this call
    // would fail the test.
    awaitTask(MessageDestinationPreferences::clearDestination());
}

TEST(MessageDestinationPreferences, AKeyWithoutATypeIsNoDestination)
{
    bw::test::TempPreferenceStore prefs;
    // Only the key is planted. The type decides whether there is a destination, so a leftover key
    // alone is ignored.
    prefs->setString(QStringLiteral("message_recipient_public_key"), QString(64, QLatin1Char('b')));
    EXPECT_EQ(awaitTask(MessageDestinationPreferences::getDestination()), std::nullopt);
    prefs->setFailing(true);
    EXPECT_THROW(awaitTask(MessageDestinationPreferences::getDestination()), bw::PreferenceError);
    EXPECT_THROW(awaitTask(MessageDestinationPreferences::setDestination(QStringLiteral("room"), std::nullopt)),
                 bw::PreferenceError);
}
