/*
 * Gives the application's pages their display texts in one of seven languages. A page takes the
 * nearest catalogue from AppLocalizations::of, or owns one made by lookupAppLocalizations, and
 * calls an accessor on it. An inline accessor without parameters returns the text of its key; an
 * inline one with parameters turns them into strings and passes them to format. The language
 * classes declare just a constructor, so pages work through the base class, whose lookups rest on
 * a read-only table. Run resolveLanguageCode before a lookup: it yields a supported code, while
 * the lookup throws for a language outside the seven.
 */
#pragma once

#include "l10n/catalogue_keys.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>

// One text of a language's catalogue: "{name}" marks where a parameter goes.
struct CatalogueEntry {
    // The key travels with the text, so a language's entries can leave out messages that it does
    // not translate; the position in the array does not identify a message. A language that
    // supplied two entries, for cancel and save, would give the English wording for the remaining
    // keys.
    CatalogueKey key;
    // UTF-16 text behind a plain pointer: the entry neither owns nor copies the characters, so
    // they have to outlive it. A string literal with the u prefix fits, because it lives as long
    // as the program. No length is stored beside the pointer, so the text has to end in a zero
    // character.
    const char16_t *text;
};

// Raised by lookupAppLocalizations for a language outside the seven.
class LocalizationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message catalogue: one operation per key. Every language answers every key; a key that a
// language does not translate gives its English text.
class AppLocalizations {
public:
    // Catalogues are deleted through the base type, as with the unique_ptr that
    // lookupAppLocalizations returns, so the destructor has to be virtual. Declaring it also stops
    // the compiler from adding move operations, and the const canonicalLocale member rules out
    // assignment. To change language, put another catalogue in place instead of assigning to the
    // one in use.
    virtual ~AppLocalizations() = default;

    // "en", "sl", "hr", "de", "es", "fr" or "it"; selects the plural rules.
    const QString canonicalLocale;

    // The text of `key` in this language, parameters still marked as "{name}".
    QString text(CatalogueKey key) const;
    // Tells a translated key from one that falls back. Since text gives a string in both cases,
    // its result alone cannot show where the wording came from. For a key that Italian leaves out,
    // this answers false while text still gives the English wording.
    bool hasOwnText(CatalogueKey key) const;
    // Static, so the English wording can be had without a catalogue object and whatever language
    // is in use. It gets no table from a caller, which keeps the fallback independent of the texts
    // a language supplies.
    static QString englishText(CatalogueKey key);
    // Static because the name of a key is the same in all languages. The same goes for its
    // parameter names: keyParameters takes the key alone, so a translation has to use those names
    // inside its braces, although it may place them in another order within the sentence.
    static QString keyName(CatalogueKey key);
    // The parameter names of `key`, in call order.
    static QStringList keyParameters(CatalogueKey key);

    // Plural category of a whole count under this language's rules: "one" or "other" are the
    // categories the catalogue's texts distinguish.
    bool isPluralOne(int count) const;

    // The catalogue of the nearest localization scope at `context` or above it (the shell's root
    // holds one; see l10n/localization_scope.h); nullptr outside any scope.
    static const AppLocalizations *of(const QObject *context);

    // Shared labels (several pages)
    QString cancel() const { return text(CatalogueKey::cancel); }
    // The accessors hand out a QString by value, not a live link to the catalogue. A label that a
    // page has stored stays in the old language after a switch until the page calls the accessor
    // again on the new catalogue.
    QString clear() const { return text(CatalogueKey::clear); }
    QString close() const { return text(CatalogueKey::close); }
    // The trailing underscore is needed because delete is a C++ keyword, which neither a method
    // nor an enumerator may be called. The key carries the same underscore, so the two spellings
    // match.
    QString delete_() const { return text(CatalogueKey::delete_); }
    QString deviceNotConnected() const { return text(CatalogueKey::deviceNotConnected); }
    QString distance() const { return text(CatalogueKey::distance); }
    QString publicChannel() const { return text(CatalogueKey::publicChannel); }
    QString rooms() const { return text(CatalogueKey::rooms); }
    QString save() const { return text(CatalogueKey::save); }
    QString settings() const { return text(CatalogueKey::settings); }
    QString type() const { return text(CatalogueKey::type); }
    QString unknown() const { return text(CatalogueKey::unknown); }
    // Home screen and status bar
    QString appTitle() const { return text(CatalogueKey::appTitle); }
    // AppLocalizations has no base class, so connect and disconnect are plain text accessors here.
    // If the class were derived from QObject, these two names would hide the signal functions of
    // QObject inside it, and calls to them would need the QObject qualifier.
    QString connect() const { return text(CatalogueKey::connect); }
    QString contactsTabLabel() const { return text(CatalogueKey::contactsTabLabel); }
    // The braces build a list of one QString for format. The list lasts until the call ends, so
    // format may read it but must not keep it. The error text goes in as the caller has it: if it
    // comes from the system in English, a German sentence will hold an English cause.
    QString dataNotSaved(const QString &error) const { return format(CatalogueKey::dataNotSaved, {error}); }
    QString defaultPinInfo() const { return text(CatalogueKey::defaultPinInfo); }
    QString disconnect() const { return text(CatalogueKey::disconnect); }
    QString failedToAdvertise(const QString &error) const { return format(CatalogueKey::failedToAdvertise, {error}); }
    // This message has no parameter for a cause, whereas failedToGetLocation takes an error text.
    // They are two keys, so a caller that knows the cause has to choose the other method; it
    // cannot add the cause here.
    QString failedToGetGpsLocation() const { return text(CatalogueKey::failedToGetGpsLocation); }
    QString locationPermissionRequired() const { return text(CatalogueKey::locationPermissionRequired); }
    QString map() const { return text(CatalogueKey::map); }
    QString messages() const { return text(CatalogueKey::messages); }
    QString noDevicesFound() const { return text(CatalogueKey::noDevicesFound); }
    QString scanAgain() const { return text(CatalogueKey::scanAgain); }
    QString scanningForDevices() const { return text(CatalogueKey::scanningForDevices); }
    QString scanComplete() const { return text(CatalogueKey::scanComplete); }
    // Goes through format because the raw text still holds its parameter marker. Calling text with
    // this key directly would put the marker, braces included, on the screen.
    QString scanFailed(const QString &error) const { return format(CatalogueKey::scanFailed, {error}); }
    // Settings page
    QString about() const { return text(CatalogueKey::about); }
    QString aboutBrimwaveSar() const { return text(CatalogueKey::aboutBrimwaveSar); }
    QString aboutDescription() const { return text(CatalogueKey::aboutDescription); }
    QString alertEmergencyMode() const { return text(CatalogueKey::alertEmergencyMode); }
    QString allDataCleared() const { return text(CatalogueKey::allDataCleared); }
    // The distance arrives as finished text, so the caller decides on rounding, unit and number
    // style, for example "50 m" or "1.5 km". Inside this method the parameter hides the distance
    // label accessor, so the name means the argument; writing distance() here would not compile.
    QString alwaysBroadcastAfterMoving(const QString &distance) const { return format(CatalogueKey::alwaysBroadcastAfterMoving, {distance}); }
    // The interval is text for the same reason: "30 s" and "5 min" both fit without a unit
    // parameter. The catalogue supplies just the sentence around it.
    QString alwaysBroadcastEvery(const QString &interval) const { return format(CatalogueKey::alwaysBroadcastEvery, {interval}); }
    // A different key from appTitle. The two may hold different wording, so a change to one leaves
    // the other as it is, and a page should keep to the one it was written for.
    QString appName() const { return text(CatalogueKey::appName); }
    QString appVersion() const { return text(CatalogueKey::appVersion); }
    QString autoLocationTracking() const { return text(CatalogueKey::autoLocationTracking); }
    QString automaticallyBroadcastPosition() const { return text(CatalogueKey::automaticallyBroadcastPosition); }
    QString autoSystem() const { return text(CatalogueKey::autoSystem); }
    QString blueDarkTheme() const { return text(CatalogueKey::blueDarkTheme); }
    QString blueLightTheme() const { return text(CatalogueKey::blueLightTheme); }
    // Takes the same argument as alwaysBroadcastAfterMoving but reads another key. Swapping the
    // two compiles without complaint and shows a different sentence.
    QString broadcastAfterMoving(const QString &distance) const { return format(CatalogueKey::broadcastAfterMoving, {distance}); }
    QString checking() const { return text(CatalogueKey::checking); }
    QString chooseLanguage() const { return text(CatalogueKey::chooseLanguage); }
    QString chooseTheme() const { return text(CatalogueKey::chooseTheme); }
    QString clearAllData() const { return text(CatalogueKey::clearAllData); }
    QString clearAllDataConfirmMessage() const { return text(CatalogueKey::clearAllDataConfirmMessage); }
    QString clearAllDataConfirmTitle() const { return text(CatalogueKey::clearAllDataConfirmTitle); }
    QString configureTracking() const { return text(CatalogueKey::configureTracking); }
    QString configureWhenLocationBroadcasts() const { return text(CatalogueKey::configureWhenLocationBroadcasts); }
    QString dark() const { return text(CatalogueKey::dark); }
    QString developer() const { return text(CatalogueKey::developer); }
    QString displayPacketActivity() const { return text(CatalogueKey::displayPacketActivity); }
    QString distanceAndTimeThresholds() const { return text(CatalogueKey::distanceAndTimeThresholds); }
    QString failedToLoadSampleData(const QString &error) const { return format(CatalogueKey::failedToLoadSampleData, {error}); }
    QString followSystemTheme() const { return text(CatalogueKey::followSystemTheme); }
    QString language() const { return text(CatalogueKey::language); }
    QString light() const { return text(CatalogueKey::light); }
    // Four counts of the same type, so the compiler cannot notice two of them being swapped. The
    // list keeps the order of the parameters: loadedSampleData(5, 3, 7, 20) passes "5", "3", "7"
    // and "20" for members, channels, markers and messages. Changing the order here also means
    // changing the order of the key's parameter names. The parameter called messages hides the
    // accessor of that name within this body.
    QString loadedSampleData(int members, int channels, int markers, int messages) const { return format(CatalogueKey::loadedSampleData, {QString::number(members), QString::number(channels), QString::number(markers), QString::number(messages)}); }
    QString loadSampleData() const { return text(CatalogueKey::loadSampleData); }
    QString locationBroadcasting() const { return text(CatalogueKey::locationBroadcasting); }
    QString locationPermission() const { return text(CatalogueKey::locationPermission); }
    // The permission outcomes have a key each instead of one text with a state parameter, so a
    // translator can phrase a whole sentence for each. Choosing the right one is the caller's
    // task: these methods read the catalogue and do not query the permission.
    QString locationPermissionAlreadyGranted() const { return text(CatalogueKey::locationPermissionAlreadyGranted); }
    QString locationPermissionDeniedTapToRequest() const { return text(CatalogueKey::locationPermissionDeniedTapToRequest); }
    QString locationPermissionDialogContent() const { return text(CatalogueKey::locationPermissionDialogContent); }
    QString locationPermissionGranted() const { return text(CatalogueKey::locationPermissionGranted); }
    QString locationPermissionGrantedAlways() const { return text(CatalogueKey::locationPermissionGrantedAlways); }
    QString locationPermissionGrantedWhileInUse() const { return text(CatalogueKey::locationPermissionGrantedWhileInUse); }
    QString locationPermissionPermanentlyDeniedOpenSettings() const { return text(CatalogueKey::locationPermissionPermanentlyDeniedOpenSettings); }
    // Kept apart from locationPermissionRequired, which is read by other pages under its own key.
    // Editing one wording does not bring the other along.
    QString locationPermissionRequiredForGps() const { return text(CatalogueKey::locationPermissionRequiredForGps); }
    QString locationTrackingConfiguration() const { return text(CatalogueKey::locationTrackingConfiguration); }
    QString manageSarTemplates() const { return text(CatalogueKey::manageSarTemplates); }
    QString maximumDistance() const { return text(CatalogueKey::maximumDistance); }
    QString minimumDistance() const { return text(CatalogueKey::minimumDistance); }
    QString minimumTimeInterval() const { return text(CatalogueKey::minimumTimeInterval); }
    QString openSettings() const { return text(CatalogueKey::openSettings); }
    QString packageName() const { return text(CatalogueKey::packageName); }
    QString permissionsSection() const { return text(CatalogueKey::permissionsSection); }
    QString safeAllClearMode() const { return text(CatalogueKey::safeAllClearMode); }
    QString sampleData() const { return text(CatalogueKey::sampleData); }
    QString sampleDataDescription() const { return text(CatalogueKey::sampleDataDescription); }
    QString sarGreen() const { return text(CatalogueKey::sarGreen); }
    QString sarNavyBlue() const { return text(CatalogueKey::sarNavyBlue); }
    QString sarNavyBlueDescription() const { return text(CatalogueKey::sarNavyBlueDescription); }
    QString sarRed() const { return text(CatalogueKey::sarRed); }
    QString showRxTxIndicators() const { return text(CatalogueKey::showRxTxIndicators); }
    QString simpleMode() const { return text(CatalogueKey::simpleMode); }
    QString simpleModeDescription() const { return text(CatalogueKey::simpleModeDescription); }
    QString technologiesList() const { return text(CatalogueKey::technologiesList); }
    QString technologiesUsed() const { return text(CatalogueKey::technologiesUsed); }
    QString theme() const { return text(CatalogueKey::theme); }
    // Device configuration page
    QString bandwidth() const { return text(CatalogueKey::bandwidth); }
    QString bleName() const { return text(CatalogueKey::bleName); }
    QString buildDate() const { return text(CatalogueKey::buildDate); }
    QString chatNode() const { return text(CatalogueKey::chatNode); }
    QString codingRate() const { return text(CatalogueKey::codingRate); }
    // The label names what was copied and goes in unchanged, so the caller should pass text that
    // is already translated, such as the result of publicKey(). copiedToClipboard takes the same
    // argument under another key; the two are not interchangeable, although the compiler accepts
    // either.
    QString copiedToClipboardShort(const QString &label) const { return format(CatalogueKey::copiedToClipboardShort, {label}); }
    QString deviceInformation() const { return text(CatalogueKey::deviceInformation); }
    QString failedToGetLocation(const QString &error) const { return format(CatalogueKey::failedToGetLocation, {error}); }
    QString failedToSave(const QString &error) const { return format(CatalogueKey::failedToSave, {error}); }
    QString firmware() const { return text(CatalogueKey::firmware); }
    QString frequencyExample() const { return text(CatalogueKey::frequencyExample); }
    QString frequencyMHz() const { return text(CatalogueKey::frequencyMHz); }
    QString lat() const { return text(CatalogueKey::lat); }
    // Latitude comes first, and both values are strings, so a swap goes unnoticed by the compiler.
    // Passing text leaves the number of decimals to the caller: "46.0569" and "14.5058" appear
    // with exactly those digits.
    QString locationBroadcast(const QString &latitude, const QString &longitude) const { return format(CatalogueKey::locationBroadcast, {latitude, longitude}); }
    QString locationPermissionDenied() const { return text(CatalogueKey::locationPermissionDenied); }
    QString locationPermissionPermanentlyDenied() const { return text(CatalogueKey::locationPermissionPermanentlyDenied); }
    QString locationServicesDisabled() const { return text(CatalogueKey::locationServicesDisabled); }
    QString lon() const { return text(CatalogueKey::lon); }
    QString maxChannels() const { return text(CatalogueKey::maxChannels); }
    QString maxContacts() const { return text(CatalogueKey::maxContacts); }
    // QString::number writes plain decimal digits whatever the language, with a minus sign where
    // needed and no digit grouping: 22 becomes "22" and -5 becomes "-5". No unit is added here, so
    // the unit has to be part of the catalogue text.
    QString maxPowerDbm(int power) const { return format(CatalogueKey::maxPowerDbm, {QString::number(power)}); }
    QString meshName() const { return text(CatalogueKey::meshName); }
    QString meshNetworkName() const { return text(CatalogueKey::meshNetworkName); }
    QString model() const { return text(CatalogueKey::model); }
    QString nameBroadcastInMesh() const { return text(CatalogueKey::nameBroadcastInMesh); }
    QString noneUnknown() const { return text(CatalogueKey::noneUnknown); }
    QString notSet() const { return text(CatalogueKey::notSet); }
    QString publicInfo() const { return text(CatalogueKey::publicInfo); }
    QString publicKey() const { return text(CatalogueKey::publicKey); }
    QString radioSettings() const { return text(CatalogueKey::radioSettings); }
    QString repeater() const { return text(CatalogueKey::repeater); }
    QString roomChannel() const { return text(CatalogueKey::roomChannel); }
    QString spreadingFactor() const { return text(CatalogueKey::spreadingFactor); }
    QString telemetryAndLocationSharing() const { return text(CatalogueKey::telemetryAndLocationSharing); }
    QString txPowerDbm() const { return text(CatalogueKey::txPowerDbm); }
    // Prints whatever int arrives, without a range check or a lookup of a type name: 7 goes into
    // the text as "7". A caller that has a proper label for the type, such as repeater(), should
    // test for that first.
    QString typeNumber(int number) const { return format(CatalogueKey::typeNumber, {QString::number(number)}); }
    QString useCurrentLocation() const { return text(CatalogueKey::useCurrentLocation); }
    QString version() const { return text(CatalogueKey::version); }
    // Contact entries and contact details (contacts pages)
    QString admin() const { return text(CatalogueKey::admin); }
    QString adminAccess() const { return text(CatalogueKey::adminAccess); }
    QString battery() const { return text(CatalogueKey::battery); }
    QString copiedToClipboard(const QString &label) const { return format(CatalogueKey::copiedToClipboard, {label}); }
    QString deleteContact() const { return text(CatalogueKey::deleteContact); }
    // The name goes into the question as it stands, and nothing here tests for an empty one. For a
    // contact without a name the caller has to pass something the user can recognise, or the
    // question will not say what is about to be deleted.
    QString deleteContactConfirmation(const QString &name) const { return format(CatalogueKey::deleteContactConfirmation, {name}); }
    QString direct() const { return text(CatalogueKey::direct); }
    QString directPingTimeout(const QString &name) const { return format(CatalogueKey::directPingTimeout, {name}); }
    QString failedToRemoveContact(const QString &error) const { return format(CatalogueKey::failedToRemoveContact, {error}); }
    QString flood() const { return text(CatalogueKey::flood); }
    QString gpsTelemetry() const { return text(CatalogueKey::gpsTelemetry); }
    QString humidity() const { return text(CatalogueKey::humidity); }
    QString lastSeen() const { return text(CatalogueKey::lastSeen); }
    // A separate key from location, so that the punctuation belongs to the translation. French,
    // for one, puts a space before a colon, which code that appended ":" to the plain label would
    // miss.
    QString locationColon() const { return text(CatalogueKey::locationColon); }
    QString loggedIn() const { return text(CatalogueKey::loggedIn); }
    QString loginStatus() const { return text(CatalogueKey::loginStatus); }
    QString loginToRoom() const { return text(CatalogueKey::loginToRoom); }
    QString no() const { return text(CatalogueKey::no); }
    QString noGpsData() const { return text(CatalogueKey::noGpsData); }
    QString notLoggedIn() const { return text(CatalogueKey::notLoggedIn); }
    QString passwordSaved() const { return text(CatalogueKey::passwordSaved); }
    QString permissions() const { return text(CatalogueKey::permissions); }
    // Has the same single name argument as directPingTimeout but another key. The name says
    // nothing about the cause, so the caller has to know which of the two failures it is
    // reporting.
    QString pingFailed(const QString &name) const { return format(CatalogueKey::pingFailed, {name}); }
    QString pressure() const { return text(CatalogueKey::pressure); }
    QString publicKeyCopied() const { return text(CatalogueKey::publicKeyCopied); }
    QString refreshTelemetry() const { return text(CatalogueKey::refreshTelemetry); }
    QString reLoginToRoom() const { return text(CatalogueKey::reLoginToRoom); }
    QString resetPath() const { return text(CatalogueKey::resetPath); }
    QString roomStatus() const { return text(CatalogueKey::roomStatus); }
    QString sendDirectMessage() const { return text(CatalogueKey::sendDirectMessage); }
    QString telemetry() const { return text(CatalogueKey::telemetry); }
    QString temperature() const { return text(CatalogueKey::temperature); }
    QString updated() const { return text(CatalogueKey::updated); }
    QString viewOnMap() const { return text(CatalogueKey::viewOnMap); }
    QString voltage() const { return text(CatalogueKey::voltage); }
    QString yes() const { return text(CatalogueKey::yes); }
    // Contacts tab
    QString channels() const { return text(CatalogueKey::channels); }
    // Separate from noContactsYet because an empty list can have two causes. The caller has to
    // check the connection before it chooses; the catalogue has no knowledge of the device.
    QString connectToDeviceToLoadContacts() const { return text(CatalogueKey::connectToDeviceToLoadContacts); }
    QString noContactsYet() const { return text(CatalogueKey::noContactsYet); }
    // Room login sheet
    QString enterPasswordInfo() const { return text(CatalogueKey::enterPasswordInfo); }
    QString enterRoomPassword() const { return text(CatalogueKey::enterRoomPassword); }
    // This and the two methods after it share one shape, and the key tells which step failed. The
    // error therefore needs to carry just the cause; repeating the step in it would say the same
    // thing twice.
    QString failedToAddRoom(const QString &error) const { return format(CatalogueKey::failedToAddRoom, {error}); }
    QString failedToSendLogin(const QString &error) const { return format(CatalogueKey::failedToSendLogin, {error}); }
    QString failedToSyncContacts(const QString &error) const { return format(CatalogueKey::failedToSyncContacts, {error}); }
    QString loggedInSuccessfully() const { return text(CatalogueKey::loggedInSuccessfully); }
    // For when the name is known; loggingInDots has no parameter and serves where it is not.
    // Handing an empty name to this method is no substitute, because the sentence is written
    // around a name.
    QString loggingIn(const QString &name) const { return format(CatalogueKey::loggingIn, {name}); }
    QString loggingInDots() const { return text(CatalogueKey::loggingInDots); }
    QString login() const { return text(CatalogueKey::login); }
    // Takes no error text, unlike failedToSendLogin. The pair lets a page tell a login that could
    // not be sent from one that was sent and did not succeed.
    QString loginFailed() const { return text(CatalogueKey::loginFailed); }
    QString password() const { return text(CatalogueKey::password); }
    // The cause is a parameter here, while passwordNotSavedNoKeychain is a fixed sentence for one
    // particular cause. A caller should test for that cause first and use this method for the
    // rest.
    QString passwordNotSaved(const QString &error) const { return format(CatalogueKey::passwordNotSaved, {error}); }
    QString passwordNotSavedNoKeychain() const { return text(CatalogueKey::passwordNotSavedNoKeychain); }
    QString pleaseEnterPassword() const { return text(CatalogueKey::pleaseEnterPassword); }
    // Direct-message sheet
    QString directMessage() const { return text(CatalogueKey::directMessage); }
    QString failedToSend(const QString &error) const { return format(CatalogueKey::failedToSend, {error}); }
    QString myLocation() const { return text(CatalogueKey::myLocation); }
    // SAR marker types
    QString sarMarkerFire() const { return text(CatalogueKey::sarMarkerFire); }
    QString sarMarkerFoundPerson() const { return text(CatalogueKey::sarMarkerFoundPerson); }
    QString sarMarkerObject() const { return text(CatalogueKey::sarMarkerObject); }
    QString sarMarkerStagingArea() const { return text(CatalogueKey::sarMarkerStagingArea); }
    // Message times, names and delivery states
    QString broadcast() const { return text(CatalogueKey::broadcast); }
    // The count is filled in but does not select a wording: 1 and 5 go into the same text, as with
    // hoursAgo and minutesAgo. The catalogue texts for these keys therefore have to read well with
    // any number, for instance by using an abbreviation for the unit.
    QString daysAgo(int days) const { return format(CatalogueKey::daysAgo, {QString::number(days)}); }
    QString delivered() const { return text(CatalogueKey::delivered); }
    // Takes whole milliseconds and does not convert them to seconds: 1500 goes in as "1500". The
    // unit has to come from the catalogue text, so a caller that measures in seconds must multiply
    // first.
    QString deliveredWithTime(int milliseconds) const { return format(CatalogueKey::deliveredWithTime, {QString::number(milliseconds)}); }
    QString failed() const { return text(CatalogueKey::failed); }
    QString hoursAgo(int hours) const { return format(CatalogueKey::hoursAgo, {QString::number(hours)}); }
    QString justNow() const { return text(CatalogueKey::justNow); }
    // The caller does the division and picks the unit. An age of 7500 seconds is 125 whole minutes
    // or 2 whole hours; nothing is carried over here, so minutesAgo(125) shows 125 and the switch
    // to hoursAgo at 60 has to happen before the call.
    QString minutesAgo(int minutes) const { return format(CatalogueKey::minutesAgo, {QString::number(minutes)}); }
    QString sending() const { return text(CatalogueKey::sending); }
    QString sent() const { return text(CatalogueKey::sent); }
    // Messages tab and message bubbles
    QString coordinatesCopiedToClipboard() const { return text(CatalogueKey::coordinatesCopiedToClipboard); }
    QString copyCoordinates() const { return text(CatalogueKey::copyCoordinates); }
    QString copyText() const { return text(CatalogueKey::copyText); }
    QString deleteMessage() const { return text(CatalogueKey::deleteMessage); }
    QString deleteMessageConfirmation() const { return text(CatalogueKey::deleteMessageConfirmation); }
    QString drawingHidden() const { return text(CatalogueKey::drawingHidden); }
    QString hideFromMap() const { return text(CatalogueKey::hideFromMap); }
    QString lineDrawing() const { return text(CatalogueKey::lineDrawing); }
    QString mapDrawing() const { return text(CatalogueKey::mapDrawing); }
    QString navigateToDrawing() const { return text(CatalogueKey::navigateToDrawing); }
    QString noMessagesYet() const { return text(CatalogueKey::noMessagesYet); }
    QString pullDownToSync() const { return text(CatalogueKey::pullDownToSync); }
    QString rectangleDrawing() const { return text(CatalogueKey::rectangleDrawing); }
    QString sarAlert() const { return text(CatalogueKey::sarAlert); }
    QString sarLocationShare() const { return text(CatalogueKey::sarLocationShare); }
    QString sendSarMarker() const { return text(CatalogueKey::sendSarMarker); }
    QString shareLocation() const { return text(CatalogueKey::shareLocation); }
    // Four strings in a fixed order: title, latitude, longitude, link. The compiler cannot catch a
    // swap among them. The whole message is one catalogue text, so a translation may arrange the
    // four parts as it likes, while this list keeps to the order of the call.
    QString shareLocationText(const QString &title, const QString &latitude, const QString &longitude, const QString &link) const { return format(CatalogueKey::shareLocationText, {title, latitude, longitude, link}); }
    QString textCopiedToClipboard() const { return text(CatalogueKey::textCopiedToClipboard); }
    QString typeYourMessage() const { return text(CatalogueKey::typeYourMessage); }
    QString you() const { return text(CatalogueKey::you); }
    // Recipient selector
    QString broadcastToAllNearby() const { return text(CatalogueKey::broadcastToAllNearby); }
    QString messagesWillBeSentToPublicChannel() const { return text(CatalogueKey::messagesWillBeSentToPublicChannel); }
    // Empty results have separate texts for contacts, for rooms and for both together. The caller
    // has to know which list came out empty before it picks one.
    QString noContactsFound() const { return text(CatalogueKey::noContactsFound); }
    QString noContactsOrRoomsAvailable() const { return text(CatalogueKey::noContactsOrRoomsAvailable); }
    QString noRoomsFound() const { return text(CatalogueKey::noRoomsFound); }
    QString searchRecipients() const { return text(CatalogueKey::searchRecipients); }
    QString selectRecipient() const { return text(CatalogueKey::selectRecipient); }
    // SAR marker sheet
    QString accuracyMeters(int accuracy) const { return format(CatalogueKey::accuracyMeters, {QString::number(accuracy)}); }
    QString addAdditionalInformation() const { return text(CatalogueKey::addAdditionalInformation); }
    // The underscore keeps the name clear of the C++ keyword continue.
    QString continue_() const { return text(CatalogueKey::continue_); }
    QString ephemeralBroadcastInfo() const { return text(CatalogueKey::ephemeralBroadcastInfo); }
    QString fromMap() const { return text(CatalogueKey::fromMap); }
    QString gettingLocation() const { return text(CatalogueKey::gettingLocation); }
    QString location() const { return text(CatalogueKey::location); }
    QString locationError() const { return text(CatalogueKey::locationError); }
    // Holds no threshold: 3 produces the warning text as readily as 300. What counts as low
    // accuracy is decided where this is called, so changing that limit needs no change here.
    QString lowAccuracyWarning(int accuracy) const { return format(CatalogueKey::lowAccuracyWarning, {QString::number(accuracy)}); }
    QString lowLocationAccuracy() const { return text(CatalogueKey::lowLocationAccuracy); }
    QString markerType() const { return text(CatalogueKey::markerType); }
    QString noDestinationsAvailable() const { return text(CatalogueKey::noDestinationsAvailable); }
    QString notesOptional() const { return text(CatalogueKey::notesOptional); }
    QString persistentRoomInfo() const { return text(CatalogueKey::persistentRoomInfo); }
    QString quickLocationMarker() const { return text(CatalogueKey::quickLocationMarker); }
    QString refreshLocation() const { return text(CatalogueKey::refreshLocation); }
    QString retry() const { return text(CatalogueKey::retry); }
    QString selectDestination() const { return text(CatalogueKey::selectDestination); }
    QString sendTo() const { return text(CatalogueKey::sendTo); }
    // Template management page
    QString addTemplate() const { return text(CatalogueKey::addTemplate); }
    QString deleteTemplate() const { return text(CatalogueKey::deleteTemplate); }
    // The template's name goes in as the user typed it, not translated. Nothing is shortened here
    // either, so a long name makes a long question and the dialog has to wrap it.
    QString deleteTemplateConfirmation(const QString &name) const { return format(CatalogueKey::deleteTemplateConfirmation, {name}); }
    QString exportToClipboard() const { return text(CatalogueKey::exportToClipboard); }
    QString importFromClipboard() const { return text(CatalogueKey::importFromClipboard); }
    QString noTemplates() const { return text(CatalogueKey::noTemplates); }
    QString ok() const { return text(CatalogueKey::ok); }
    QString reset() const { return text(CatalogueKey::reset); }
    QString resetComplete() const { return text(CatalogueKey::resetComplete); }
    QString resetToDefaults() const { return text(CatalogueKey::resetToDefaults); }
    QString resetToDefaultsConfirmation() const { return text(CatalogueKey::resetToDefaultsConfirmation); }
    QString sarTemplates() const { return text(CatalogueKey::sarTemplates); }
    QString tapAddToCreate() const { return text(CatalogueKey::tapAddToCreate); }
    QString templateAdded() const { return text(CatalogueKey::templateAdded); }
    QString templateDeleted() const { return text(CatalogueKey::templateDeleted); }
    // Defined out of line, unlike the inline accessors around it, so a change to how it builds its
    // text does not force the files that include this header to be rebuilt. It is const and gets
    // nothing but the count, so the result depends on that and on the catalogue's language.
    QString templatesExported(int count) const;
    // A pair with templatesExported, with the same signature; a change to how one treats its count
    // most likely belongs in the other as well.
    QString templatesImported(int count) const;
    QString templateUpdated() const { return text(CatalogueKey::templateUpdated); }
    // Template edit dialog
    QString editTemplate() const { return text(CatalogueKey::editTemplate); }
    QString emojiRequired() const { return text(CatalogueKey::emojiRequired); }
    QString nameRequired() const { return text(CatalogueKey::nameRequired); }
    QString previewFormat() const { return text(CatalogueKey::previewFormat); }
    QString templateColor() const { return text(CatalogueKey::templateColor); }
    QString templateDescription() const { return text(CatalogueKey::templateDescription); }
    QString templateDescriptionHint() const { return text(CatalogueKey::templateDescriptionHint); }
    QString templateEmoji() const { return text(CatalogueKey::templateEmoji); }
    QString templateName() const { return text(CatalogueKey::templateName); }
    QString templateNameHint() const { return text(CatalogueKey::templateNameHint); }
    // Just the message; the test for a colon or a line break has to be made by the code that reads
    // the input. If that rule changes, the wording has to change with it in the languages that
    // translate this key, or users will be told an outdated rule.
    QString emojiNoColonOrLineBreak() const { return text(CatalogueKey::emojiNoColonOrLineBreak); }
    QString descriptionNoLineBreak() const { return text(CatalogueKey::descriptionNoLineBreak); }
    // Map tab
    QString createSarMarker() const { return text(CatalogueKey::createSarMarker); }
    QString displayMarkerTypeCounts() const { return text(CatalogueKey::displayMarkerTypeCounts); }
    QString displayZoomLevelBounds() const { return text(CatalogueKey::displayZoomLevelBounds); }
    QString downloadVisibleArea() const { return text(CatalogueKey::downloadVisibleArea); }
    QString dragToPosition() const { return text(CatalogueKey::dragToPosition); }
    // Has no parameter for an error, so the user does not learn the cause from this text. Code
    // that knows the cause has to report it by some other way.
    QString failedToStartBackgroundTracking() const { return text(CatalogueKey::failedToStartBackgroundTracking); }
    QString fullscreenMode() const { return text(CatalogueKey::fullscreenMode); }
    QString hideUiFullMapView() const { return text(CatalogueKey::hideUiFullMapView); }
    QString initializingMap() const { return text(CatalogueKey::initializingMap); }
    QString mapFollowsDirection() const { return text(CatalogueKey::mapFollowsDirection); }
    QString mapOptions() const { return text(CatalogueKey::mapOptions); }
    QString offlineLayers() const { return text(CatalogueKey::offlineLayers); }
    QString onlineLayers() const { return text(CatalogueKey::onlineLayers); }
    QString rotateMapWithHeading() const { return text(CatalogueKey::rotateMapWithHeading); }
    QString selectMapLayer() const { return text(CatalogueKey::selectMapLayer); }
    QString showLegend() const { return text(CatalogueKey::showLegend); }
    QString showMapDebugInfo() const { return text(CatalogueKey::showMapDebugInfo); }
    // Trail controls
    QString clearTrail() const { return text(CatalogueKey::clearTrail); }
    QString clearTrailConfirmation() const { return text(CatalogueKey::clearTrailConfirmation); }
    QString clearTrailQuestion() const { return text(CatalogueKey::clearTrailQuestion); }
    QString duration() const { return text(CatalogueKey::duration); }
    QString locationTrail() const { return text(CatalogueKey::locationTrail); }
    QString noTrailRecorded() const { return text(CatalogueKey::noTrailRecorded); }
    QString points() const { return text(CatalogueKey::points); }
    QString showTrailOnMap() const { return text(CatalogueKey::showTrailOnMap); }
    QString startTrackingToRecord() const { return text(CatalogueKey::startTrackingToRecord); }
    QString trailControls() const { return text(CatalogueKey::trailControls); }
    QString trailHiddenRecording() const { return text(CatalogueKey::trailHiddenRecording); }
    // A visible and a hidden trail have a key each, and the caller switches between the methods. A
    // single text with a bool parameter would force words for the state to be assembled in code,
    // which does not carry over between languages.
    QString trailVisible() const { return text(CatalogueKey::trailVisible); }
    // Compass filters
    QString contactsFilter() const { return text(CatalogueKey::contactsFilter); }
    QString filterMarkers() const { return text(CatalogueKey::filterMarkers); }
    QString filterMarkersTooltip() const { return text(CatalogueKey::filterMarkersTooltip); }
    QString fire() const { return text(CatalogueKey::fire); }
    QString foundPerson() const { return text(CatalogueKey::foundPerson); }
    // The filter label and the heading of the contact list, repeaters(), are two keys, so
    // shortening one to fit a narrow control leaves the other alone.
    QString repeatersFilter() const { return text(CatalogueKey::repeatersFilter); }
    QString sarMarkers() const { return text(CatalogueKey::sarMarkers); }
    QString showAll() const { return text(CatalogueKey::showAll); }
    QString stagingArea() const { return text(CatalogueKey::stagingArea); }
    // Compass contact list
    QString ahead() const { return text(CatalogueKey::ahead); }
    // The direction is in the choice of method, not in the sign. For a target 30 degrees to the
    // left, pass 30, not -30: QString::number would keep the minus and print "-30" beside the word
    // for left.
    QString degreesLeft(int degrees) const { return format(CatalogueKey::degreesLeft, {QString::number(degrees)}); }
    // The mirror of degreesLeft, again with a count of zero or more. A signed angle has to be
    // split before the call, for example -30 into degreesLeft(30) and 30 into degreesRight(30);
    // for straight on there is ahead(), which takes no number.
    QString degreesRight(int degrees) const { return format(CatalogueKey::degreesRight, {QString::number(degrees)}); }
    QString locationUnavailable() const { return text(CatalogueKey::locationUnavailable); }
    QString repeaters() const { return text(CatalogueKey::repeaters); }
    QString teamMembers() const { return text(CatalogueKey::teamMembers); }
    // Compass header
    QString accuracy() const { return text(CatalogueKey::accuracy); }
    QString elevation() const { return text(CatalogueKey::elevation); }
    QString heading() const { return text(CatalogueKey::heading); }
    // Even the layout of a coordinate pair is a catalogue text, so a language can set its own
    // separator. That matters where the comma is the decimal mark: "46,05, 14,50" is hard to read.
    // As strings the two values keep the caller's decimals, latitude first.
    QString latLonFormat(const QString &latitude, const QString &longitude) const { return format(CatalogueKey::latLonFormat, {latitude, longitude}); }
    // Compass dialog
    QString bearing() const { return text(CatalogueKey::bearing); }
    QString compass() const { return text(CatalogueKey::compass); }
    QString direction() const { return text(CatalogueKey::direction); }
    QString navigationAndContacts() const { return text(CatalogueKey::navigationAndContacts); }
    // Map layers
    QString esriSatellite() const { return text(CatalogueKey::esriSatellite); }
    QString googleHybrid() const { return text(CatalogueKey::googleHybrid); }
    QString googleRoadmap() const { return text(CatalogueKey::googleRoadmap); }
    QString googleTerrain() const { return text(CatalogueKey::googleTerrain); }
    QString openStreetMap() const { return text(CatalogueKey::openStreetMap); }
    QString openTopoMap() const { return text(CatalogueKey::openTopoMap); }
    // Drawing tools
    QString broadcastDrawingsToTeam(int count, const QString &suffix) const { return format(CatalogueKey::broadcastDrawingsToTeam, {QString::number(count), suffix}); }
    QString broadcastToAll() const { return text(CatalogueKey::broadcastToAll); }
    QString clearAll() const { return text(CatalogueKey::clearAll); }
    QString clearAllDrawings() const { return text(CatalogueKey::clearAllDrawings); }
    QString completeLine() const { return text(CatalogueKey::completeLine); }
    // Takes the same pair as broadcastDrawingsToTeam, the count first. A count of 0 is formatted
    // like any other number, so a caller that does not want to ask about deleting nothing has to
    // test for it beforehand.
    QString deleteAllDrawingsConfirm(int count, const QString &suffix) const { return format(CatalogueKey::deleteAllDrawingsConfirm, {QString::number(count), suffix}); }
    QString deleteDrawing() const { return text(CatalogueKey::deleteDrawing); }
    QString deleteDrawingConfirm() const { return text(CatalogueKey::deleteDrawingConfirm); }
    QString drawing() const { return text(CatalogueKey::drawing); }
    QString drawingDeleted() const { return text(CatalogueKey::drawingDeleted); }
    QString drawingTools() const { return text(CatalogueKey::drawingTools); }
    QString drawLine() const { return text(CatalogueKey::drawLine); }
    QString drawLineDesc() const { return text(CatalogueKey::drawLineDesc); }
    QString drawRectangle() const { return text(CatalogueKey::drawRectangle); }
    QString drawRectangleDesc() const { return text(CatalogueKey::drawRectangleDesc); }
    QString hidingSarMarkers() const { return text(CatalogueKey::hidingSarMarkers); }
    QString line() const { return text(CatalogueKey::line); }
    QString notConnectedToDevice() const { return text(CatalogueKey::notConnectedToDevice); }
    QString rectangle() const { return text(CatalogueKey::rectangle); }
    // Confirming and doing use different texts with the same two arguments, so a caller can work
    // out the suffix once for a count and pass it to both methods.
    QString removeAllDrawings(int count, const QString &suffix) const { return format(CatalogueKey::removeAllDrawings, {QString::number(count), suffix}); }
    QString sendToPersistentStorage() const { return text(CatalogueKey::sendToPersistentStorage); }
    QString shared() const { return text(CatalogueKey::shared); }
    QString shareDrawing() const { return text(CatalogueKey::shareDrawing); }
    QString shareDrawings() const { return text(CatalogueKey::shareDrawings); }
    // The suffix belongs to the count it was worked out for. If the number of drawings changes
    // while the label is on show, both have to be computed again, or a label for 1 drawing could
    // keep a plural ending.
    QString shareDrawingsCount(int count, const QString &suffix) const { return format(CatalogueKey::shareDrawingsCount, {QString::number(count), suffix}); }
    QString shareToRoom() const { return text(CatalogueKey::shareToRoom); }
    QString shareWithAllNearbyDevices() const { return text(CatalogueKey::shareWithAllNearbyDevices); }
    QString showingAllDrawings() const { return text(CatalogueKey::showingAllDrawings); }
    QString showingOnlyYourDrawings() const { return text(CatalogueKey::showingOnlyYourDrawings); }
    QString showingSarMarkers() const { return text(CatalogueKey::showingSarMarkers); }
    QString showReceivedDrawings() const { return text(CatalogueKey::showReceivedDrawings); }
    QString showSarMarkers() const { return text(CatalogueKey::showSarMarkers); }
    QString storedPermanently() const { return text(CatalogueKey::storedPermanently); }
    // The one drawing count without a suffix parameter. Its catalogue text has to suit any number,
    // for instance by placing the count after a noun, and the caller has no ending to supply.
    QString yourDrawingsCount(int count) const { return format(CatalogueKey::yourDrawingsCount, {QString::number(count)}); }
    // Map-management page
    QString bounds() const { return text(CatalogueKey::bounds); }
    QString cacheClearedSuccessfully() const { return text(CatalogueKey::cacheClearedSuccessfully); }
    QString cacheManagement() const { return text(CatalogueKey::cacheManagement); }
    QString cacheSize() const { return text(CatalogueKey::cacheSize); }
    QString cacheStatistics() const { return text(CatalogueKey::cacheStatistics); }
    QString cancelDownload() const { return text(CatalogueKey::cancelDownload); }
    // The error describes why cancelling failed, not why the download did; that one goes through
    // downloadFailed. Mixing them up would tell the user that the download has ended when it may
    // still be running.
    QString cancelFailed(const QString &error) const { return format(CatalogueKey::cancelFailed, {error}); }
    QString cancellingDownload() const { return text(CatalogueKey::cancellingDownload); }
    QString clearAllMaps() const { return text(CatalogueKey::clearAllMaps); }
    QString clearCacheFailed(const QString &error) const { return format(CatalogueKey::clearCacheFailed, {error}); }
    QString clearMapsConfirmMessage() const { return text(CatalogueKey::clearMapsConfirmMessage); }
    QString clearMapsConfirmTitle() const { return text(CatalogueKey::clearMapsConfirmTitle); }
    // The title of the same question is a separate key without a parameter, so the name appears in
    // this message and has to be passed here.
    QString deleteMbtilesConfirmMessage(const QString &name) const { return format(CatalogueKey::deleteMbtilesConfirmMessage, {name}); }
    QString deleteMbtilesConfirmTitle() const { return text(CatalogueKey::deleteMbtilesConfirmTitle); }
    QString downloadCancelled() const { return text(CatalogueKey::downloadCancelled); }
    QString downloadCompletedSuccessfully() const { return text(CatalogueKey::downloadCompletedSuccessfully); }
    QString downloadFailed(const QString &error) const { return format(CatalogueKey::downloadFailed, {error}); }
    QString downloadingDots() const { return text(CatalogueKey::downloadingDots); }
    QString downloadingMapTiles() const { return text(CatalogueKey::downloadingMapTiles); }
    QString downloadNote() const { return text(CatalogueKey::downloadNote); }
    QString downloadRegion() const { return text(CatalogueKey::downloadRegion); }
    QString downloadRegionButton() const { return text(CatalogueKey::downloadRegionButton); }
    // The four edges of a region have a label each, and the labels carry no coordinate. The page
    // sets the number beside the label, so the catalogue does not have to know how coordinates are
    // written.
    QString east() const { return text(CatalogueKey::east); }
    QString errorLoadingStats(const QString &error) const { return format(CatalogueKey::errorLoadingStats, {error}); }
    QString exportFailed(const QString &error) const { return format(CatalogueKey::exportFailed, {error}); }
    QString exportingTiles() const { return text(CatalogueKey::exportingTiles); }
    QString exportNote() const { return text(CatalogueKey::exportNote); }
    // The count is an int and is printed without digit grouping: 12500 tiles appear as "12500". A
    // total held in a wider type is converted on the way in, so with a 32-bit int it has to stay
    // at or below 2147483647.
    QString exportSuccess(int count) const { return format(CatalogueKey::exportSuccess, {QString::number(count)}); }
    QString exportTilesToFile() const { return text(CatalogueKey::exportTilesToFile); }
    QString failedToDeleteMbtiles() const { return text(CatalogueKey::failedToDeleteMbtiles); }
    QString failedToImportMbtiles() const { return text(CatalogueKey::failedToImportMbtiles); }
    QString importExportCachedTiles() const { return text(CatalogueKey::importExportCachedTiles); }
    QString importExportDescription() const { return text(CatalogueKey::importExportDescription); }
    QString importFailed(const QString &error) const { return format(CatalogueKey::importFailed, {error}); }
    QString importingTiles() const { return text(CatalogueKey::importingTiles); }
    QString importMbtiles() const { return text(CatalogueKey::importMbtiles); }
    QString importMbtilesNote() const { return text(CatalogueKey::importMbtilesNote); }
    QString importNote() const { return text(CatalogueKey::importNote); }
    // The import counterpart, with the same limit on the count. The number is whatever the caller
    // passes; if some tiles were skipped, the caller decides whether they are included.
    QString importSuccess(int count) const { return format(CatalogueKey::importSuccess, {QString::number(count)}); }
    QString importTilesFromFile() const { return text(CatalogueKey::importTilesFromFile); }
    QString mapDownloadCompleted() const { return text(CatalogueKey::mapDownloadCompleted); }
    QString mapLayer() const { return text(CatalogueKey::mapLayer); }
    QString mapManagement() const { return text(CatalogueKey::mapManagement); }
    // The error goes in unchanged, as with the other failure messages, so it should be short
    // enough to stand inside a sentence.
    QString mapDataNotKept(const QString &error) const { return format(CatalogueKey::mapDataNotKept, {error}); }
    // Here the zoom is a number that is already known, so an int is enough: maxZoom(16) passes
    // "16".
    QString maxZoom(int zoom) const { return format(CatalogueKey::maxZoom, {QString::number(zoom)}); }
    // The value is a string, unlike the int of maxZoom. A message about a refused value can then
    // repeat input that is no number at all, such as "1o", which an int parameter could not hold.
    QString maxZoomError(const QString &value) const { return format(CatalogueKey::maxZoomError, {value}); }
    QString mbtilesDeletedSuccessfully() const { return text(CatalogueKey::mbtilesDeletedSuccessfully); }
    QString mbtilesImportedSuccessfully() const { return text(CatalogueKey::mbtilesImportedSuccessfully); }
    QString minZoom(int zoom) const { return format(CatalogueKey::minZoom, {QString::number(zoom)}); }
    // Accepts text for the same reason as maxZoomError. Neither method compares anything: the
    // range check and the choice of message belong to the page.
    QString minZoomError(const QString &value) const { return format(CatalogueKey::minZoomError, {value}); }
    // A rule between two fields, not about one value, so it has no parameter. It makes sense once
    // both fields have been read as numbers; until then the message for the single field is the
    // one to show.
    QString minZoomGreaterThanMax() const { return text(CatalogueKey::minZoomGreaterThanMax); }
    QString noCacheStatistics() const { return text(CatalogueKey::noCacheStatistics); }
    QString noMbtilesFiles() const { return text(CatalogueKey::noMbtilesFiles); }
    QString north() const { return text(CatalogueKey::north); }
    QString noTilesToExport() const { return text(CatalogueKey::noTilesToExport); }
    QString offlineVectorMaps() const { return text(CatalogueKey::offlineVectorMaps); }
    QString offlineVectorMapsDescription() const { return text(CatalogueKey::offlineVectorMapsDescription); }
    QString regionBounds() const { return text(CatalogueKey::regionBounds); }
    QString schema() const { return text(CatalogueKey::schema); }
    QString selectImportFile() const { return text(CatalogueKey::selectImportFile); }
    QString south() const { return text(CatalogueKey::south); }
    QString startingDownload() const { return text(CatalogueKey::startingDownload); }
    QString storeName() const { return text(CatalogueKey::storeName); }
    QString totalTiles() const { return text(CatalogueKey::totalTiles); }
    QString vectorTiles() const { return text(CatalogueKey::vectorTiles); }
    QString west() const { return text(CatalogueKey::west); }
    QString zoomLevels() const { return text(CatalogueKey::zoomLevels); }
    // Sample data
    QString channelCoordination() const { return text(CatalogueKey::channelCoordination); }
    QString channelEmergency() const { return text(CatalogueKey::channelEmergency); }
    QString channelUpdates() const { return text(CatalogueKey::channelUpdates); }
    QString general() const { return text(CatalogueKey::general); }
    QString sampleAirSupport() const { return text(CatalogueKey::sampleAirSupport); }
    QString sampleAlphaTeamLead() const { return text(CatalogueKey::sampleAlphaTeamLead); }
    QString sampleBase() const { return text(CatalogueKey::sampleBase); }
    QString sampleBaseCommand() const { return text(CatalogueKey::sampleBaseCommand); }
    QString sampleBaseCoordinator() const { return text(CatalogueKey::sampleBaseCoordinator); }
    QString sampleBravoScout() const { return text(CatalogueKey::sampleBravoScout); }
    QString sampleCharlieMedic() const { return text(CatalogueKey::sampleCharlieMedic); }
    QString sampleCommandDelta() const { return text(CatalogueKey::sampleCommandDelta); }
    QString sampleDeltaNavigator() const { return text(CatalogueKey::sampleDeltaNavigator); }
    QString sampleDroneOperator() const { return text(CatalogueKey::sampleDroneOperator); }
    QString sampleEchoSupport() const { return text(CatalogueKey::sampleEchoSupport); }
    QString sampleFieldCoordinator() const { return text(CatalogueKey::sampleFieldCoordinator); }
    QString sampleFireEngine() const { return text(CatalogueKey::sampleFireEngine); }
    QString sampleFirefighterAlpha() const { return text(CatalogueKey::sampleFirefighterAlpha); }
    QString sampleMedic() const { return text(CatalogueKey::sampleMedic); }
    QString sampleMedicalTeam() const { return text(CatalogueKey::sampleMedicalTeam); }
    // The sample messages have no parameters, so a number or a name inside one is fixed in the
    // catalogue text. To vary it, the key would need a parameter and this accessor would have to
    // call format.
    QString sampleMsgAdultMale() const { return text(CatalogueKey::sampleMsgAdultMale); }
    QString sampleMsgAllTeamsCheckIn() const { return text(CatalogueKey::sampleMsgAllTeamsCheckIn); }
    QString sampleMsgBaseCamp() const { return text(CatalogueKey::sampleMsgBaseCamp); }
    QString sampleMsgDroneSurvey() const { return text(CatalogueKey::sampleMsgDroneSurvey); }
    QString sampleMsgEmergencyResolved() const { return text(CatalogueKey::sampleMsgEmergencyResolved); }
    QString sampleMsgEmergencyServices() const { return text(CatalogueKey::sampleMsgEmergencyServices); }
    QString sampleMsgEmergencyStagingArea() const { return text(CatalogueKey::sampleMsgEmergencyStagingArea); }
    QString sampleMsgEtaRallyPoint() const { return text(CatalogueKey::sampleMsgEtaRallyPoint); }
    QString sampleMsgEvacHelicopter() const { return text(CatalogueKey::sampleMsgEvacHelicopter); }
    QString sampleMsgFireSpotted() const { return text(CatalogueKey::sampleMsgFireSpotted); }
    QString sampleMsgMedicalTeamEnRoute() const { return text(CatalogueKey::sampleMsgMedicalTeamEnRoute); }
    QString sampleMsgPriorityHelicopter() const { return text(CatalogueKey::sampleMsgPriorityHelicopter); }
    QString sampleMsgRadioCheck() const { return text(CatalogueKey::sampleMsgRadioCheck); }
    QString sampleMsgRadioDiscipline() const { return text(CatalogueKey::sampleMsgRadioDiscipline); }
    QString sampleMsgSpreadingRapidly() const { return text(CatalogueKey::sampleMsgSpreadingRapidly); }
    QString sampleMsgSupplyDrop() const { return text(CatalogueKey::sampleMsgSupplyDrop); }
    QString sampleMsgTeamAlpha() const { return text(CatalogueKey::sampleMsgTeamAlpha); }
    QString sampleMsgTeamBravo() const { return text(CatalogueKey::sampleMsgTeamBravo); }
    QString sampleMsgTeamCharlie() const { return text(CatalogueKey::sampleMsgTeamCharlie); }
    QString sampleMsgUrgentMedical() const { return text(CatalogueKey::sampleMsgUrgentMedical); }
    QString sampleMsgWaterSupply() const { return text(CatalogueKey::sampleMsgWaterSupply); }
    QString sampleMsgWeatherUpdate() const { return text(CatalogueKey::sampleMsgWeatherUpdate); }
    QString sampleObjectBackpack() const { return text(CatalogueKey::sampleObjectBackpack); }
    QString sampleObjectCamping() const { return text(CatalogueKey::sampleObjectCamping); }
    QString sampleObjectTrailMarker() const { return text(CatalogueKey::sampleObjectTrailMarker); }
    QString sampleObjectVehicle() const { return text(CatalogueKey::sampleObjectVehicle); }
    QString samplePoliceLead() const { return text(CatalogueKey::samplePoliceLead); }
    QString sampleScout() const { return text(CatalogueKey::sampleScout); }
    QString sampleSearcher() const { return text(CatalogueKey::sampleSearcher); }
    // To add a message, add its key to the catalogue's keys, an English text for the others to
    // fall back on, and an accessor in this class. If it has parameters, list them in the braces
    // in the order that keyParameters gives for the key.
    QString sampleTeamMember() const { return text(CatalogueKey::sampleTeamMember); }
protected:
    // Protected, so a catalogue is made through a language class. The span refers to the entries
    // without owning them: the array behind it has to exist for at least as long as this
    // constructor runs, and the texts its entries point to must last as CatalogueEntry requires.
    // Just the language's own texts are passed in; a short list is valid because English fills the
    // gaps.
    AppLocalizations(QString canonicalLocale, std::span<const CatalogueEntry> ownTexts);

private:
    // The list holds values without names, so its order is what ties a value to its parameter. For
    // locationBroadcast the names are latitude and longitude in call order, hence {latitude,
    // longitude}. Adding, dropping or moving a parameter means changing the accessor, the key's
    // parameter names and the texts together; the compiler checks none of this, since any number
    // of strings fits the list.
    QString format(CatalogueKey key, std::initializer_list<QString> arguments) const;

    // Declared without its members, so the layout of the lookup table can change without
    // rebuilding the pages that include this header.
    struct Table;
    // A shared_ptr records how to delete its object when it is first given one, which is why the
    // destructor above can be defaulted while Table is still an incomplete type; a unique_ptr
    // would not compile there. Pointing to const keeps the table read-only, and a copy of a
    // catalogue shares the same table instead of duplicating it.
    std::shared_ptr<const Table> m_table;
};

// Declares a final class whose one member is its default constructor. That constructor has to pass
// a locale code and a list of texts to the protected base constructor, since the base has no
// default one. The expansion ends with its own semicolon, so the uses below need none.
#define BW_DECLARE_LANGUAGE(ClassName)                                                                    \
    class ClassName final : public AppLocalizations {                                                   \
    public:                                                                                             \
        ClassName();                                                                                    \
    };

// English comes first here, as it does in applicationLanguageCodes, while supportedLanguageCodes
// is alphabetical; code should not rely on the two lists having matching positions. A new language
// needs a line here, a constructor, plural rules, and a place in the lookup and in both lists.
BW_DECLARE_LANGUAGE(AppLocalizationsEn)
BW_DECLARE_LANGUAGE(AppLocalizationsSl)
BW_DECLARE_LANGUAGE(AppLocalizationsHr)
BW_DECLARE_LANGUAGE(AppLocalizationsDe)
BW_DECLARE_LANGUAGE(AppLocalizationsEs)
BW_DECLARE_LANGUAGE(AppLocalizationsFr)
BW_DECLARE_LANGUAGE(AppLocalizationsIt)

#undef BW_DECLARE_LANGUAGE

// A new catalogue for the language of `locale` (region and script do not matter). Throws
// LocalizationError for any other language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale);
// The caller owns the result and has to keep it alive for as long as pages use it. An unsupported
// language ends in an exception, not a null pointer, so pass user settings through
// resolveLanguageCode first: with nothing chosen and a system that prefers pt, then fr, it gives
// fr; with pt chosen it gives en.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &languageCode);

// The localization delegate of the catalogue: supported languages, loading, reloading.
class AppLocalizationsDelegate {
public:
    // "de", "en", "es", "fr", "hr", "it", "sl".
    static QStringList supportedLanguageCodes();
    // Ask this before load when an unsupported language is to be handled without an exception. It
    // returns a bool and builds no catalogue.
    static bool isSupported(const QLocale &locale);
    // For a code held as text, such as a stored setting. Calling it first avoids turning the code
    // into a QLocale, which replaces a name it does not recognise with the C locale and so loses
    // what was asked for.
    static bool isSupported(const QString &languageCode);
    // Forwards without a check of its own, so a LocalizationError from the lookup reaches the
    // caller. Region and script play no part: de_AT and de_DE both give the German catalogue. The
    // calls are not cached, and each one hands over a catalogue that the caller owns.
    static std::unique_ptr<AppLocalizations> load(const QLocale &locale) { return lookupAppLocalizations(locale); }
    // The argument has no name because it is not looked at. A delegate has no fields and its
    // methods are static, so two delegates cannot differ and replacing one with another gives no
    // reason to reload. A change of language therefore has to be acted on by whoever holds the
    // catalogue, not through this answer.
    static bool shouldReload(const AppLocalizationsDelegate &) { return false; }
};

// The application's supported languages, English first: en, sl, hr, de, es, fr, it.
QStringList applicationLanguageCodes();

// The language the shell uses: the chosen code when it is one of the seven; with none chosen, the
// first of the system's preferred languages that is one of them; otherwise English. A chosen code
// outside the seven also means English.
QString resolveLanguageCode(const QString &chosenLanguageCode, const QStringList &systemLanguages);
