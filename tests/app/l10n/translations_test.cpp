/*
 * Holds the shipped texts of six languages against two yardsticks: the English texts and parameter
 * lists that AppLocalizations reports, and tables of expected wording kept here. Each test fetches
 * its own catalogue object by language code, and what the tests share is constant data, so they
 * can run in any order or alone. Helpers turn a text into a comparable form (parameter names,
 * outer blanks, UTF-8 bytes) and the tests compare those forms. A threshold on own texts decides
 * in some tests whether a mismatch fails or is merely printed, while the structural checks apply
 * to a language from its first text on.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Checks of the catalogue's texts, language by language. A language whose table has not been
// written yet (a handful of own texts) only gets its missing fixed texts printed, so the checks
// can land before every translator has.

namespace {

// English is left out because it is the reference the others are measured against. A language
// added here is picked up at once by the tests that loop over this list, but the word-for-word
// test has nothing to compare for it until rows with the same code are added to fixedTexts.
const char *const translatedLanguages[] = {"sl", "hr", "de", "es", "fr", "it"};

// Below this many own texts a language counts as not yet translated.
constexpr int translatedThreshold = 50;

// Ownership passes to the caller, so a test keeps the result in a local variable for as long as it
// reads texts from it. The tests dereference the pointer straight away, so the code passed in has
// to be one that the lookup answers with a catalogue. The codes are plain ASCII, which is why
// Latin-1 conversion is enough.
std::unique_ptr<AppLocalizations> catalogue(const char *code) { return lookupAppLocalizations(QString::fromLatin1(code)); }

// Lets a loop counter stand for a key. This works because the loops run from 0 to
// catalogueKeyCount - 1 and so rely on the enum being numbered without gaps from 0; a gap would
// yield values that match no enumerator.
CatalogueKey keyAt(int index) { return static_cast<CatalogueKey>(index); }

// Converts to std::string because the result is streamed into failure messages and std::cout,
// which have no operator for QString.
std::string name(CatalogueKey key) { return AppLocalizations::keyName(key).toStdString(); }

// Walks the whole key range and counts the keys for which the language holds a text itself. Asking
// hasOwnText, rather than comparing with English, keeps a translation that happens to read like
// the English one in the count.
int ownTextCount(const AppLocalizations &l10n)
{
    int count = 0;
    for (int i = 0; i < catalogueKeyCount; ++i)
        count += l10n.hasOwnText(keyAt(i)) ? 1 : 0;
    return count;
}

// The limit is inclusive: 49 own texts make a language not translated, 50 make it translated. The
// count is redone on each call, walking every key, so call it once per language and keep the
// answer when it is needed inside a loop.
bool isTranslated(const AppLocalizations &l10n) { return ownTextCount(l10n) >= translatedThreshold; }

// Text comparisons go through std::string so that a failure prints readable text.
std::string utf8(const QString &text) { return text.toStdString(); }

// Brings two name lists into one order so that they can be compared with ==. Duplicates stay in,
// so a name used twice does not equal the same name used once. The order is by bytes, which is no
// reading order but is the same for both sides of a comparison. An empty list gives an empty
// vector.
std::vector<std::string> sorted(const QStringList &names)
{
    std::vector<std::string> out;
    for (const QString &n : names)
        out.push_back(utf8(n));
    std::sort(out.begin(), out.end());
    return out;
}

// Collects the names between braces and sorts them, since a translation may put its parameters in
// another order than English. For example "Alle {count} Zeichnung{suffix} entfernen" gives "count"
// and "suffix". A text without markers gives an empty vector, which equals the result for a key
// that declares no parameters.
std::vector<std::string> placeholders(const QString &text)
{
    // Static, so the pattern is compiled once and not for each of the many texts checked. It needs
    // at least one word character and nothing else between the braces: "{}" or "{my name}" counts
    // as ordinary text, so a marker damaged that way shows up as a missing name.
    static const QRegularExpression marker(QStringLiteral("\\{(\\w+)\\}"));
    QStringList names;
    // Capture 1 is the name without its braces, the form that the declared parameter names are
    // compared in.
    for (auto it = marker.globalMatch(text); it.hasNext();)
        names.append(it.next().captured(1));
    return sorted(names);
}

// Returns the blanks themselves and not their number, so a tab in place of a space, or a line
// break in place of either, makes two results differ. An empty text gives an empty string.
std::string leadingBlanks(const QString &text)
{
    qsizetype n = 0;
    // The length test comes first because a text made of blanks alone would otherwise be read past
    // its end. For such a text n reaches the full length and the whole text is returned.
    while (n < text.size() && text[n].isSpace())
        ++n;
    return utf8(text.left(n));
}

// Mirror image of leadingBlanks, counting from the end. For "Ab: " with its four characters, n = 0
// looks at index 3, a blank, and n = 1 looks at index 2, the colon, where it stops; right(1) then
// returns the single blank.
std::string trailingBlanks(const QString &text)
{
    qsizetype n = 0;
    // The length test has to stay in front: once n equals the size, the index would be -1.
    while (n < text.size() && text[text.size() - 1 - n].isSpace())
        ++n;
    return utf8(text.right(n));
}

// Keys that must show the English text in each checked language. The list is used twice: the
// agreement test demands equality for these keys, and the report at the end leaves them out
// because being identical is expected. Three of them, deleteTemplateConfirmation, importFailed and
// exportFailed, also have rows in fixedTexts, so a change to their English wording has to be made
// in those rows as well.
const CatalogueKey englishEverywhere[] = {
    CatalogueKey::appTitle,
    CatalogueKey::ok,
    CatalogueKey::openStreetMap,
    CatalogueKey::openTopoMap,
    CatalogueKey::noTemplates,
    CatalogueKey::tapAddToCreate,
    CatalogueKey::templateAdded,
    CatalogueKey::templateUpdated,
    CatalogueKey::templateDeleted,
    CatalogueKey::templateEmoji,
    CatalogueKey::templateColor,
    CatalogueKey::templateDescription,
    CatalogueKey::templateDescriptionHint,
    CatalogueKey::previewFormat,
    CatalogueKey::deleteTemplateConfirmation,
    CatalogueKey::importFailed,
    CatalogueKey::exportFailed,
    CatalogueKey::templatesExported,
    CatalogueKey::templatesImported,
};

// Pairs of keys that must read the same as each other within one language, whatever the wording
// is. The order inside a pair matters only for the failure message, which names the first key and
// then the second. Changing the translation of one half means changing the other half too.
const std::pair<CatalogueKey, CatalogueKey> twins[] = {
    {CatalogueKey::sarMarkerFoundPerson, CatalogueKey::foundPerson},
    {CatalogueKey::sarMarkerStagingArea, CatalogueKey::stagingArea},
    {CatalogueKey::clearAllData, CatalogueKey::clearAllDataConfirmTitle},
    {CatalogueKey::clearMapsConfirmTitle, CatalogueKey::clearAllMaps},
    {CatalogueKey::contactsTabLabel, CatalogueKey::contactsFilter},
    {CatalogueKey::sampleMedic, CatalogueKey::sampleCharlieMedic},
};

// One row says that this language must show exactly this text for this key. The members point to
// string literals, which live as long as the program, so nothing here is owned or freed.
struct FixedText {
    // Must be spelled as in translatedLanguages. A row is picked by comparing this code with the
    // language being tested, so a row with any other code is passed over without a message.
    const char *language;
    CatalogueKey key;
    // The text as the catalogue stores it, with its {name} markers still unfilled. UTF-16 literals
    // keep the accented letters independent of the narrow character set, and their closing zero is
    // what marks the end when the text is converted to a QString.
    const char16_t *text;
};

// The texts each language must show word for word: every text with parameters (whose pieces
// and order differ between languages) and the few plain texts whose wording is settled.
const FixedText fixedTexts[] = {
    {"sl", CatalogueKey::alwaysBroadcastAfterMoving, u"Vedno oddajaj po premiku {distance} metrov"},
    {"hr", CatalogueKey::alwaysBroadcastAfterMoving, u"Uvijek emitiraj nakon pomicanja {distance} metara"},
    {"de", CatalogueKey::alwaysBroadcastAfterMoving, u"Immer nach Bewegung von {distance} Metern übertragen"},
    {"es", CatalogueKey::alwaysBroadcastAfterMoving, u"Siempre difundir después de moverse {distance} metros"},
    {"fr", CatalogueKey::alwaysBroadcastAfterMoving, u"Toujours diffuser après un déplacement de {distance} mètres"},
    {"it", CatalogueKey::alwaysBroadcastAfterMoving, u"Trasmetti sempre dopo essersi spostati di {distance} metri"},
    {"sl", CatalogueKey::alwaysBroadcastEvery, u"Vedno oddajaj vsakih {interval}"},
    {"hr", CatalogueKey::alwaysBroadcastEvery, u"Uvijek emitiraj svakih {interval}"},
    {"de", CatalogueKey::alwaysBroadcastEvery, u"Immer alle {interval} übertragen"},
    {"es", CatalogueKey::alwaysBroadcastEvery, u"Siempre difundir cada {interval}"},
    {"fr", CatalogueKey::alwaysBroadcastEvery, u"Toujours diffuser toutes les {interval}"},
    {"it", CatalogueKey::alwaysBroadcastEvery, u"Trasmetti sempre ogni {interval}"},
    {"sl", CatalogueKey::broadcastAfterMoving, u"Oddajaj šele po premiku {distance} metrov"},
    {"hr", CatalogueKey::broadcastAfterMoving, u"Emitiraj tek nakon pomicanja {distance} metara"},
    {"de", CatalogueKey::broadcastAfterMoving, u"Nur nach Bewegung von {distance} Metern übertragen"},
    {"es", CatalogueKey::broadcastAfterMoving, u"Difundir solo después de moverse {distance} metros"},
    {"fr", CatalogueKey::broadcastAfterMoving, u"Diffuser uniquement après un déplacement de {distance} mètres"},
    {"it", CatalogueKey::broadcastAfterMoving, u"Trasmetti solo dopo essersi spostati di {distance} metri"},
    {"sl", CatalogueKey::failedToAdvertise, u"Objava ni uspela: {error}"},
    {"hr", CatalogueKey::failedToAdvertise, u"Neuspjela objava: {error}"},
    {"de", CatalogueKey::failedToAdvertise, u"Senden fehlgeschlagen: {error}"},
    {"es", CatalogueKey::failedToAdvertise, u"Error al anunciar: {error}"},
    {"fr", CatalogueKey::failedToAdvertise, u"Échec de l'annonce : {error}"},
    {"it", CatalogueKey::failedToAdvertise, u"Annuncio fallito: {error}"},
    {"sl", CatalogueKey::failedToLoadSampleData, u"Nalaganje vzorčnih podatkov ni uspelo: {error}"},
    {"hr", CatalogueKey::failedToLoadSampleData, u"Neuspjelo učitavanje primjera podataka: {error}"},
    {"de", CatalogueKey::failedToLoadSampleData, u"Fehler beim Laden der Beispieldaten: {error}"},
    {"es", CatalogueKey::failedToLoadSampleData, u"Error al cargar datos de muestra: {error}"},
    {"fr", CatalogueKey::failedToLoadSampleData, u"Échec du chargement des données d'exemple : {error}"},
    {"it", CatalogueKey::failedToLoadSampleData, u"Impossibile caricare dati di esempio: {error}"},
    {"sl", CatalogueKey::loadedSampleData, u"Naloženih {members} članov ekipe, {channels} kanalov, {markers} SAR označevalcev, {messages} sporočil"},
    {"hr", CatalogueKey::loadedSampleData, u"Učitano {members} članova tima, {channels} kanala, {markers} SAR markera, {messages} poruka"},
    {"de", CatalogueKey::loadedSampleData, u"{members} Teammitglieder, {channels} Kanäle, {markers} SAR-Markierungen, {messages} Nachrichten geladen"},
    {"es", CatalogueKey::loadedSampleData, u"Cargados {members} miembros del equipo, {channels} canales, {markers} marcadores SAR, {messages} mensajes"},
    {"fr", CatalogueKey::loadedSampleData, u"Chargé {members} membres d'équipe, {channels} canaux, {markers} marqueurs SAR, {messages} messages"},
    {"it", CatalogueKey::loadedSampleData, u"Caricati {members} membri del team, {channels} canali, {markers} marcatori SAR, {messages} messaggi"},
    {"sl", CatalogueKey::copiedToClipboard, u"{label} kopirano v odložišče"},
    {"hr", CatalogueKey::copiedToClipboard, u"{label} kopirano u međuspremnik"},
    {"de", CatalogueKey::copiedToClipboard, u"{label} in die Zwischenablage kopiert"},
    {"es", CatalogueKey::copiedToClipboard, u"{label} copiado al portapapeles"},
    {"fr", CatalogueKey::copiedToClipboard, u"{label} copié dans le presse-papiers"},
    {"it", CatalogueKey::copiedToClipboard, u"{label} copiato negli appunti"},
    {"sl", CatalogueKey::copiedToClipboardShort, u"Kopirano {label} v odložišče"},
    {"hr", CatalogueKey::copiedToClipboardShort, u"Kopirano {label} u međuspremnik"},
    {"de", CatalogueKey::copiedToClipboardShort, u"{label} in Zwischenablage kopiert"},
    {"es", CatalogueKey::copiedToClipboardShort, u"Copiado {label} al portapapeles"},
    {"fr", CatalogueKey::copiedToClipboardShort, u"{label} copié dans le presse-papiers"},
    {"it", CatalogueKey::copiedToClipboardShort, u"Copiato {label} negli appunti"},
    {"sl", CatalogueKey::deleteContactConfirmation, u"Ste prepričani, da želite izbrisati \"{name}\"?\n\nTo bo odstranilo stik iz aplikacije in spremljevalne radijske naprave."},
    {"hr", CatalogueKey::deleteContactConfirmation, u"Jeste li sigurni da želite izbrisati \"{name}\"?\n\nOvo će ukloniti kontakt iz aplikacije i pratećeg radio uređaja."},
    {"de", CatalogueKey::deleteContactConfirmation, u"Sind Sie sicher, dass Sie \"{name}\" löschen möchten?\n\nDies entfernt den Kontakt sowohl aus der App als auch vom Begleitfunkgerät."},
    {"es", CatalogueKey::deleteContactConfirmation, u"¿Estás seguro de que quieres eliminar \"{name}\"?\n\nEsto eliminará el contacto tanto de la aplicación como del dispositivo de radio compañero."},
    {"fr", CatalogueKey::deleteContactConfirmation, u"Êtes-vous sûr de vouloir supprimer \"{name}\" ?\n\nCela supprimera le contact de l'application et de l'appareil radio compagnon."},
    {"it", CatalogueKey::deleteContactConfirmation, u"Sei sicuro di voler eliminare \"{name}\"?\n\nQuesto rimuoverà il contatto sia dall'app che dal dispositivo radio companion."},
    {"sl", CatalogueKey::directPingTimeout, u"Časovna omejitev neposrednega pinga - ponovni poskus {name} z razprševanjem..."},
    {"hr", CatalogueKey::directPingTimeout, u"Istek izravnog pinga - ponovni pokušaj {name} s preplavljanjem..."},
    {"de", CatalogueKey::directPingTimeout, u"Direkter Ping-Timeout - wiederhole {name} mit Flutung..."},
    {"es", CatalogueKey::directPingTimeout, u"Tiempo de espera de ping directo agotado - reintentando {name} con inundación..."},
    {"fr", CatalogueKey::directPingTimeout, u"Délai d'attente du ping direct - nouvelle tentative de {name} avec inondation..."},
    {"it", CatalogueKey::directPingTimeout, u"Timeout ping diretto - nuovo tentativo {name} con flooding..."},
    {"sl", CatalogueKey::failedToAddRoom, u"Dodajanje sobe v napravo ni uspelo: {error}\n\nSoba morda še ni oglašena.\nPoskusite počakati, da soba odda."},
    {"hr", CatalogueKey::failedToAddRoom, u"Neuspjelo dodavanje sobe na uređaj: {error}\n\nSoba možda još nije oglašena.\nPokušajte pričekati da soba emitira."},
    {"de", CatalogueKey::failedToAddRoom, u"Fehler beim Hinzufügen des Raums zum Gerät: {error}\n\nDer Raum hat möglicherweise noch nicht gesendet.\nVersuchen Sie zu warten, bis der Raum sendet."},
    {"es", CatalogueKey::failedToAddRoom, u"Error al agregar la sala al dispositivo: {error}\n\nLa sala puede no haber anunciado aún.\nIntenta esperar a que la sala transmita."},
    {"fr", CatalogueKey::failedToAddRoom, u"Échec de l'ajout du salon à l'appareil : {error}\n\nLe salon n'a peut-être pas encore été annoncé.\nEssayez d'attendre que le salon diffuse."},
    {"it", CatalogueKey::failedToAddRoom, u"Impossibile aggiungere la stanza al dispositivo: {error}\n\nLa stanza potrebbe non aver ancora trasmesso.\nProva ad attendere che la stanza trasmetta."},
    {"sl", CatalogueKey::failedToGetLocation, u"Pridobivanje lokacije ni uspelo: {error}"},
    {"hr", CatalogueKey::failedToGetLocation, u"Neuspjelo dohvaćanje lokacije: {error}"},
    {"de", CatalogueKey::failedToGetLocation, u"Fehler beim Abrufen des Standorts: {error}"},
    {"es", CatalogueKey::failedToGetLocation, u"Error al obtener ubicación: {error}"},
    {"fr", CatalogueKey::failedToGetLocation, u"Échec de l'obtention de la position : {error}"},
    {"it", CatalogueKey::failedToGetLocation, u"Impossibile ottenere la posizione: {error}"},
    {"sl", CatalogueKey::failedToRemoveContact, u"Odstranjevanje stika ni uspelo: {error}"},
    {"hr", CatalogueKey::failedToRemoveContact, u"Neuspjelo uklanjanje kontakta: {error}"},
    {"de", CatalogueKey::failedToRemoveContact, u"Fehler beim Entfernen des Kontakts: {error}"},
    {"es", CatalogueKey::failedToRemoveContact, u"Error al eliminar contacto: {error}"},
    {"fr", CatalogueKey::failedToRemoveContact, u"Échec de la suppression du contact : {error}"},
    {"it", CatalogueKey::failedToRemoveContact, u"Impossibile rimuovere il contatto: {error}"},
    {"sl", CatalogueKey::failedToSave, u"Shranjevanje ni uspelo: {error}"},
    {"hr", CatalogueKey::failedToSave, u"Neuspjelo spremanje: {error}"},
    {"de", CatalogueKey::failedToSave, u"Fehler beim Speichern: {error}"},
    {"es", CatalogueKey::failedToSave, u"Error al guardar: {error}"},
    {"fr", CatalogueKey::failedToSave, u"Échec de l'enregistrement : {error}"},
    {"it", CatalogueKey::failedToSave, u"Impossibile salvare: {error}"},
    {"sl", CatalogueKey::failedToSend, u"Pošiljanje ni uspelo: {error}"},
    {"hr", CatalogueKey::failedToSend, u"Neuspjelo slanje: {error}"},
    {"de", CatalogueKey::failedToSend, u"Senden fehlgeschlagen: {error}"},
    {"es", CatalogueKey::failedToSend, u"Error al enviar: {error}"},
    {"fr", CatalogueKey::failedToSend, u"Échec de l'envoi : {error}"},
    {"it", CatalogueKey::failedToSend, u"Invio fallito: {error}"},
    {"sl", CatalogueKey::failedToSendLogin, u"Pošiljanje prijave ni uspelo: {error}"},
    {"hr", CatalogueKey::failedToSendLogin, u"Neuspjelo slanje prijave: {error}"},
    {"de", CatalogueKey::failedToSendLogin, u"Anmeldung senden fehlgeschlagen: {error}"},
    {"es", CatalogueKey::failedToSendLogin, u"Error al enviar inicio de sesión: {error}"},
    {"fr", CatalogueKey::failedToSendLogin, u"Échec de l'envoi de la connexion : {error}"},
    {"it", CatalogueKey::failedToSendLogin, u"Impossibile inviare l'accesso: {error}"},
    {"sl", CatalogueKey::failedToSyncContacts, u"Sinhronizacija stikov ni uspela: {error}"},
    {"hr", CatalogueKey::failedToSyncContacts, u"Neuspjela sinkronizacija kontakata: {error}"},
    {"de", CatalogueKey::failedToSyncContacts, u"Kontaktsynchronisation fehlgeschlagen: {error}"},
    {"es", CatalogueKey::failedToSyncContacts, u"Error al sincronizar contactos: {error}"},
    {"fr", CatalogueKey::failedToSyncContacts, u"Échec de la synchronisation des contacts : {error}"},
    {"it", CatalogueKey::failedToSyncContacts, u"Impossibile sincronizzare i contatti: {error}"},
    {"sl", CatalogueKey::locationBroadcast, u"Oddajanje lokacije: {latitude}, {longitude}"},
    {"hr", CatalogueKey::locationBroadcast, u"Emitiranje lokacije: {latitude}, {longitude}"},
    {"de", CatalogueKey::locationBroadcast, u"Standortübertragung: {latitude}, {longitude}"},
    {"es", CatalogueKey::locationBroadcast, u"Difusión de ubicación: {latitude}, {longitude}"},
    {"fr", CatalogueKey::locationBroadcast, u"Diffusion de position : {latitude}, {longitude}"},
    {"it", CatalogueKey::locationBroadcast, u"Trasmissione posizione: {latitude}, {longitude}"},
    {"sl", CatalogueKey::loggingIn, u"Prijavljanje v {name}..."},
    {"hr", CatalogueKey::loggingIn, u"Prijavljivanje u {name}..."},
    {"de", CatalogueKey::loggingIn, u"Anmeldung bei {name}..."},
    {"es", CatalogueKey::loggingIn, u"Iniciando sesión en {name}..."},
    {"fr", CatalogueKey::loggingIn, u"Connexion à {name}..."},
    {"it", CatalogueKey::loggingIn, u"Accesso a {name} in corso..."},
    {"sl", CatalogueKey::maxPowerDbm, u"Največ: {power} dBm"},
    {"hr", CatalogueKey::maxPowerDbm, u"Maks: {power} dBm"},
    {"de", CatalogueKey::maxPowerDbm, u"Max: {power} dBm"},
    {"es", CatalogueKey::maxPowerDbm, u"Máx: {power} dBm"},
    {"fr", CatalogueKey::maxPowerDbm, u"Max : {power} dBm"},
    {"it", CatalogueKey::maxPowerDbm, u"Max: {power} dBm"},
    {"sl", CatalogueKey::pingFailed, u"Ping neuspešen do {name} - odgovor ni prejet"},
    {"hr", CatalogueKey::pingFailed, u"Ping neuspješan prema {name} - nije primljen odgovor"},
    {"de", CatalogueKey::pingFailed, u"Ping fehlgeschlagen an {name} - keine Antwort erhalten"},
    {"es", CatalogueKey::pingFailed, u"Ping fallido a {name} - no se recibió respuesta"},
    {"fr", CatalogueKey::pingFailed, u"Échec du ping vers {name} - aucune réponse reçue"},
    {"it", CatalogueKey::pingFailed, u"Ping fallito a {name} - nessuna risposta ricevuta"},
    {"sl", CatalogueKey::typeNumber, u"Tip {number}"},
    {"hr", CatalogueKey::typeNumber, u"Tip {number}"},
    {"de", CatalogueKey::typeNumber, u"Typ {number}"},
    {"es", CatalogueKey::typeNumber, u"Tipo {number}"},
    {"fr", CatalogueKey::typeNumber, u"Type {number}"},
    {"it", CatalogueKey::typeNumber, u"Tipo {number}"},
    {"sl", CatalogueKey::accuracyMeters, u"Natančnost: ±{accuracy}m"},
    {"hr", CatalogueKey::accuracyMeters, u"Točnost: ±{accuracy}m"},
    {"de", CatalogueKey::accuracyMeters, u"Genauigkeit: ±{accuracy}m"},
    {"es", CatalogueKey::accuracyMeters, u"Precisión: ±{accuracy}m"},
    {"fr", CatalogueKey::accuracyMeters, u"Précision : ±{accuracy}m"},
    {"it", CatalogueKey::accuracyMeters, u"Precisione: ±{accuracy}m"},
    {"sl", CatalogueKey::daysAgo, u"pred {days}d"},
    {"hr", CatalogueKey::daysAgo, u"prije {days}d"},
    {"de", CatalogueKey::daysAgo, u"vor {days}d"},
    {"es", CatalogueKey::daysAgo, u"Hace {days}d"},
    {"fr", CatalogueKey::daysAgo, u"Il y a {days}j"},
    {"it", CatalogueKey::daysAgo, u"{days}g fa"},
    {"sl", CatalogueKey::deleteTemplateConfirmation, u"Delete template '{name}'?"},
    {"hr", CatalogueKey::deleteTemplateConfirmation, u"Delete template '{name}'?"},
    {"de", CatalogueKey::deleteTemplateConfirmation, u"Delete template '{name}'?"},
    {"es", CatalogueKey::deleteTemplateConfirmation, u"Delete template '{name}'?"},
    {"fr", CatalogueKey::deleteTemplateConfirmation, u"Delete template '{name}'?"},
    {"it", CatalogueKey::deleteTemplateConfirmation, u"Delete template '{name}'?"},
    {"sl", CatalogueKey::deliveredWithTime, u"Dostavljeno ({milliseconds}ms)"},
    {"hr", CatalogueKey::deliveredWithTime, u"Dostavljeno ({milliseconds}ms)"},
    {"de", CatalogueKey::deliveredWithTime, u"Zugestellt ({milliseconds}ms)"},
    {"es", CatalogueKey::deliveredWithTime, u"Entregado ({milliseconds}ms)"},
    {"fr", CatalogueKey::deliveredWithTime, u"Livré ({milliseconds}ms)"},
    {"it", CatalogueKey::deliveredWithTime, u"Consegnato ({milliseconds}ms)"},
    {"sl", CatalogueKey::hoursAgo, u"pred {hours}h"},
    {"hr", CatalogueKey::hoursAgo, u"prije {hours}h"},
    {"de", CatalogueKey::hoursAgo, u"vor {hours}h"},
    {"es", CatalogueKey::hoursAgo, u"Hace {hours}h"},
    {"fr", CatalogueKey::hoursAgo, u"Il y a {hours}h"},
    {"it", CatalogueKey::hoursAgo, u"{hours}h fa"},
    {"sl", CatalogueKey::lowAccuracyWarning, u"Natančnost lokacije je ±{accuracy}m. To morda ni dovolj natančno za SAR operacije.\n\nVseeno nadaljuj?"},
    {"hr", CatalogueKey::lowAccuracyWarning, u"Točnost lokacije je ±{accuracy}m. Ovo možda nije dovoljno precizno za SAR operacije.\n\nNastaviti svejedno?"},
    {"de", CatalogueKey::lowAccuracyWarning, u"Standortgenauigkeit beträgt ±{accuracy}m. Dies ist möglicherweise nicht genau genug für SAR-Operationen.\n\nTrotzdem fortfahren?"},
    {"es", CatalogueKey::lowAccuracyWarning, u"La precisión de la ubicación es ±{accuracy}m. Esto puede no ser lo suficientemente preciso para operaciones SAR.\n\n¿Continuar de todos modos?"},
    {"fr", CatalogueKey::lowAccuracyWarning, u"La précision de localisation est de ±{accuracy}m. Cela peut ne pas être assez précis pour les opérations SAR.\n\nContinuer quand même ?"},
    {"it", CatalogueKey::lowAccuracyWarning, u"La precisione della posizione è ±{accuracy}m. Potrebbe non essere abbastanza accurata per le operazioni SAR.\n\nContinuare comunque?"},
    {"sl", CatalogueKey::minutesAgo, u"pred {minutes}m"},
    {"hr", CatalogueKey::minutesAgo, u"prije {minutes}m"},
    {"de", CatalogueKey::minutesAgo, u"vor {minutes}m"},
    {"es", CatalogueKey::minutesAgo, u"Hace {minutes}m"},
    {"fr", CatalogueKey::minutesAgo, u"Il y a {minutes}m"},
    {"it", CatalogueKey::minutesAgo, u"{minutes}m fa"},
    {"sl", CatalogueKey::shareLocationText, u"{title}\n\nKoordinate: {latitude}, {longitude}\n\nGoogle Maps: {link}"},
    {"hr", CatalogueKey::shareLocationText, u"{title}\n\nKoordinate: {latitude}, {longitude}\n\nGoogle Maps: {link}"},
    {"de", CatalogueKey::shareLocationText, u"{title}\n\nKoordinaten: {latitude}, {longitude}\n\nGoogle Maps: {link}"},
    {"es", CatalogueKey::shareLocationText, u"{title}\n\nCoordenadas: {latitude}, {longitude}\n\nGoogle Maps: {link}"},
    {"fr", CatalogueKey::shareLocationText, u"{title}\n\nCoordonnées: {latitude}, {longitude}\n\nGoogle Maps: {link}"},
    {"it", CatalogueKey::shareLocationText, u"{title}\n\nCoordinate: {latitude}, {longitude}\n\nGoogle Maps: {link}"},
    {"sl", CatalogueKey::degreesLeft, u"{degrees}° levo"},
    {"hr", CatalogueKey::degreesLeft, u"{degrees}° lijevo"},
    {"de", CatalogueKey::degreesLeft, u"{degrees}° links"},
    {"es", CatalogueKey::degreesLeft, u"{degrees}° izquierda"},
    {"fr", CatalogueKey::degreesLeft, u"{degrees}° à gauche"},
    {"it", CatalogueKey::degreesLeft, u"{degrees}° sinistra"},
    {"sl", CatalogueKey::degreesRight, u"{degrees}° desno"},
    {"hr", CatalogueKey::degreesRight, u"{degrees}° desno"},
    {"de", CatalogueKey::degreesRight, u"{degrees}° rechts"},
    {"es", CatalogueKey::degreesRight, u"{degrees}° derecha"},
    {"fr", CatalogueKey::degreesRight, u"{degrees}° à droite"},
    {"it", CatalogueKey::degreesRight, u"{degrees}° destra"},
    {"sl", CatalogueKey::latLonFormat, u"Šir: {latitude} Dolž: {longitude}"},
    {"hr", CatalogueKey::latLonFormat, u"Ššir: {latitude} Dužina: {longitude}"},
    {"de", CatalogueKey::latLonFormat, u"Lat: {latitude} Lon: {longitude}"},
    {"es", CatalogueKey::latLonFormat, u"Lat: {latitude} Lon: {longitude}"},
    {"fr", CatalogueKey::latLonFormat, u"Lat : {latitude} Lon : {longitude}"},
    {"it", CatalogueKey::latLonFormat, u"Lat: {latitude} Lon: {longitude}"},
    {"sl", CatalogueKey::broadcastDrawingsToTeam, u"Oddaj {count} risb{suffix} ekipi"},
    {"hr", CatalogueKey::broadcastDrawingsToTeam, u"Objavi {count} crtež{suffix} timu"},
    {"de", CatalogueKey::broadcastDrawingsToTeam, u"{count} Zeichnung{suffix} an Team senden"},
    {"es", CatalogueKey::broadcastDrawingsToTeam, u"Transmitir {count} dibujo{suffix} al equipo"},
    {"fr", CatalogueKey::broadcastDrawingsToTeam, u"Diffuser {count} dessin{suffix} à l'équipe"},
    {"it", CatalogueKey::broadcastDrawingsToTeam, u"Trasmetti {count} disegno{suffix} alla squadra"},
    {"sl", CatalogueKey::deleteAllDrawingsConfirm, u"Izbriši vseh {count} risb{suffix} z zemljevida?"},
    {"hr", CatalogueKey::deleteAllDrawingsConfirm, u"Izbrisati sve {count} crtež{suffix} s karte?"},
    {"de", CatalogueKey::deleteAllDrawingsConfirm, u"Alle {count} Zeichnung{suffix} von der Karte löschen?"},
    {"es", CatalogueKey::deleteAllDrawingsConfirm, u"¿Eliminar todos los {count} dibujo{suffix} del mapa?"},
    {"fr", CatalogueKey::deleteAllDrawingsConfirm, u"Supprimer tous les {count} dessin{suffix} de la carte ?"},
    {"it", CatalogueKey::deleteAllDrawingsConfirm, u"Eliminare tutti i {count} disegno{suffix} dalla mappa?"},
    {"sl", CatalogueKey::removeAllDrawings, u"Odstrani vseh {count} risb{suffix}"},
    {"hr", CatalogueKey::removeAllDrawings, u"Ukloni svih {count} crtež{suffix}"},
    {"de", CatalogueKey::removeAllDrawings, u"Alle {count} Zeichnung{suffix} entfernen"},
    {"es", CatalogueKey::removeAllDrawings, u"Eliminar todos los {count} dibujo{suffix}"},
    {"fr", CatalogueKey::removeAllDrawings, u"Supprimer tous les {count} dessin{suffix}"},
    {"it", CatalogueKey::removeAllDrawings, u"Rimuovi tutti i {count} disegno{suffix}"},
    {"sl", CatalogueKey::shareDrawingsCount, u"Deli {count} risb{suffix}"},
    {"hr", CatalogueKey::shareDrawingsCount, u"Podijeli {count} crtež{suffix}"},
    {"de", CatalogueKey::shareDrawingsCount, u"{count} Zeichnung{suffix} teilen"},
    {"es", CatalogueKey::shareDrawingsCount, u"Compartir {count} dibujo{suffix}"},
    {"fr", CatalogueKey::shareDrawingsCount, u"Partager {count} dessin{suffix}"},
    {"it", CatalogueKey::shareDrawingsCount, u"Condividi {count} disegno{suffix}"},
    {"sl", CatalogueKey::yourDrawingsCount, u"Vaše Risbe ({count})"},
    {"hr", CatalogueKey::yourDrawingsCount, u"Vaši Crteži ({count})"},
    {"de", CatalogueKey::yourDrawingsCount, u"Ihre Zeichnungen ({count})"},
    {"es", CatalogueKey::yourDrawingsCount, u"Sus Dibujos ({count})"},
    {"fr", CatalogueKey::yourDrawingsCount, u"Vos Dessins ({count})"},
    {"it", CatalogueKey::yourDrawingsCount, u"I Tuoi Disegni ({count})"},
    {"sl", CatalogueKey::cancelFailed, u"Preklic ni uspel: {error}"},
    {"hr", CatalogueKey::cancelFailed, u"Otkazivanje nije uspjelo: {error}"},
    {"de", CatalogueKey::cancelFailed, u"Abbruch fehlgeschlagen: {error}"},
    {"es", CatalogueKey::cancelFailed, u"Error al cancelar: {error}"},
    {"fr", CatalogueKey::cancelFailed, u"Échec de l'annulation : {error}"},
    {"it", CatalogueKey::cancelFailed, u"Annullamento fallito: {error}"},
    {"sl", CatalogueKey::clearCacheFailed, u"Čiščenje predpomnilnika ni uspelo: {error}"},
    {"hr", CatalogueKey::clearCacheFailed, u"Čišćenje predmemorije nije uspjelo: {error}"},
    {"de", CatalogueKey::clearCacheFailed, u"Löschen des Caches fehlgeschlagen: {error}"},
    {"es", CatalogueKey::clearCacheFailed, u"Error al borrar caché: {error}"},
    {"fr", CatalogueKey::clearCacheFailed, u"Échec de l'effacement du cache : {error}"},
    {"it", CatalogueKey::clearCacheFailed, u"Cancellazione cache fallita: {error}"},
    {"sl", CatalogueKey::deleteMbtilesConfirmMessage, u"Ste prepričani, da želite izbrisati \"{name}\"? To bo trajno odstranilo brezpovezni zemljevid."},
    {"hr", CatalogueKey::deleteMbtilesConfirmMessage, u"Jeste li sigurni da želite izbrisati \"{name}\"? Ovo će trajno ukloniti offline kartu."},
    {"de", CatalogueKey::deleteMbtilesConfirmMessage, u"Sind Sie sicher, dass Sie \"{name}\" löschen möchten? Dies entfernt die Offline-Karte dauerhaft."},
    {"es", CatalogueKey::deleteMbtilesConfirmMessage, u"¿Estás seguro de que quieres eliminar \"{name}\"? Esto eliminará permanentemente el mapa sin conexión."},
    {"fr", CatalogueKey::deleteMbtilesConfirmMessage, u"Êtes-vous sûr de vouloir supprimer \"{name}\" ? Cela supprimera définitivement la carte hors ligne."},
    {"it", CatalogueKey::deleteMbtilesConfirmMessage, u"Sei sicuro di voler eliminare \"{name}\"? Questo rimuoverà permanentemente la mappa offline."},
    {"sl", CatalogueKey::downloadFailed, u"Prenos ni uspel: {error}"},
    {"hr", CatalogueKey::downloadFailed, u"Preuzimanje nije uspjelo: {error}"},
    {"de", CatalogueKey::downloadFailed, u"Download fehlgeschlagen: {error}"},
    {"es", CatalogueKey::downloadFailed, u"Error en la descarga: {error}"},
    {"fr", CatalogueKey::downloadFailed, u"Échec du téléchargement : {error}"},
    {"it", CatalogueKey::downloadFailed, u"Download fallito: {error}"},
    {"sl", CatalogueKey::errorLoadingStats, u"Napaka pri nalaganju statistike: {error}"},
    {"hr", CatalogueKey::errorLoadingStats, u"Greška pri učitavanju statistike: {error}"},
    {"de", CatalogueKey::errorLoadingStats, u"Fehler beim Laden der Statistiken: {error}"},
    {"es", CatalogueKey::errorLoadingStats, u"Error al cargar estadísticas: {error}"},
    {"fr", CatalogueKey::errorLoadingStats, u"Erreur de chargement des statistiques : {error}"},
    {"it", CatalogueKey::errorLoadingStats, u"Errore nel caricamento delle statistiche: {error}"},
    {"sl", CatalogueKey::exportFailed, u"Export failed: {error}"},
    {"hr", CatalogueKey::exportFailed, u"Export failed: {error}"},
    {"de", CatalogueKey::exportFailed, u"Export failed: {error}"},
    {"es", CatalogueKey::exportFailed, u"Export failed: {error}"},
    {"fr", CatalogueKey::exportFailed, u"Export failed: {error}"},
    {"it", CatalogueKey::exportFailed, u"Export failed: {error}"},
    {"sl", CatalogueKey::exportSuccess, u"Uspešno izvoženih {count} ploščic"},
    {"hr", CatalogueKey::exportSuccess, u"Uspješno izvezeno {count} pločica"},
    {"de", CatalogueKey::exportSuccess, u"{count} Kacheln erfolgreich exportiert"},
    {"es", CatalogueKey::exportSuccess, u"{count} teselas exportadas exitosamente"},
    {"fr", CatalogueKey::exportSuccess, u"{count} tuiles exportées avec succès"},
    {"it", CatalogueKey::exportSuccess, u"{count} tile esportati con successo"},
    {"sl", CatalogueKey::importFailed, u"Import failed: {error}"},
    {"hr", CatalogueKey::importFailed, u"Import failed: {error}"},
    {"de", CatalogueKey::importFailed, u"Import failed: {error}"},
    {"es", CatalogueKey::importFailed, u"Import failed: {error}"},
    {"fr", CatalogueKey::importFailed, u"Import failed: {error}"},
    {"it", CatalogueKey::importFailed, u"Import failed: {error}"},
    {"sl", CatalogueKey::importSuccess, u"Uspešno uvoženih {count} skladišč"},
    {"hr", CatalogueKey::importSuccess, u"Uspješno uvezeno {count} skladišta"},
    {"de", CatalogueKey::importSuccess, u"{count} Speicher erfolgreich importiert"},
    {"es", CatalogueKey::importSuccess, u"{count} almacenes importados exitosamente"},
    {"fr", CatalogueKey::importSuccess, u"{count} magasins importés avec succès"},
    {"it", CatalogueKey::importSuccess, u"{count} archivi importati con successo"},
    {"sl", CatalogueKey::maxZoom, u"Maks: {zoom}"},
    {"hr", CatalogueKey::maxZoom, u"Maks: {zoom}"},
    {"de", CatalogueKey::maxZoom, u"Max: {zoom}"},
    {"es", CatalogueKey::maxZoom, u"Máx: {zoom}"},
    {"fr", CatalogueKey::maxZoom, u"Max : {zoom}"},
    {"it", CatalogueKey::maxZoom, u"Max: {zoom}"},
    {"sl", CatalogueKey::maxZoomError, u"Maks povečava: {value}"},
    {"hr", CatalogueKey::maxZoomError, u"Maks zumiranje: {value}"},
    {"de", CatalogueKey::maxZoomError, u"Max-Zoom: {value}"},
    {"es", CatalogueKey::maxZoomError, u"Zoom máx: {value}"},
    {"fr", CatalogueKey::maxZoomError, u"Zoom max : {value}"},
    {"it", CatalogueKey::maxZoomError, u"Zoom massimo: {value}"},
    {"sl", CatalogueKey::minZoom, u"Min: {zoom}"},
    {"hr", CatalogueKey::minZoom, u"Min: {zoom}"},
    {"de", CatalogueKey::minZoom, u"Min: {zoom}"},
    {"es", CatalogueKey::minZoom, u"Mín: {zoom}"},
    {"fr", CatalogueKey::minZoom, u"Min : {zoom}"},
    {"it", CatalogueKey::minZoom, u"Min: {zoom}"},
    {"sl", CatalogueKey::minZoomError, u"Min povečava: {value}"},
    {"hr", CatalogueKey::minZoomError, u"Min zumiranje: {value}"},
    {"de", CatalogueKey::minZoomError, u"Min-Zoom: {value}"},
    {"es", CatalogueKey::minZoomError, u"Zoom mín: {value}"},
    {"fr", CatalogueKey::minZoomError, u"Zoom min : {value}"},
    {"it", CatalogueKey::minZoomError, u"Zoom minimo: {value}"},
    {"sl", CatalogueKey::templateNameHint, u"npr. Najdena oseba"},
    {"hr", CatalogueKey::templateNameHint, u"npr. Pronađena osoba"},
    {"de", CatalogueKey::templateNameHint, u"e.g. Found Person"},
    {"es", CatalogueKey::templateNameHint, u"e.g. Found Person"},
    {"fr", CatalogueKey::templateNameHint, u"e.g. Found Person"},
    {"it", CatalogueKey::templateNameHint, u"e.g. Found Person"},
    {"sl", CatalogueKey::firmware, u"Vdelana programska oprema"},
    {"hr", CatalogueKey::firmware, u"Firmware"},
    {"de", CatalogueKey::firmware, u"Firmware"},
    {"es", CatalogueKey::firmware, u"Firmware"},
    {"fr", CatalogueKey::firmware, u"Micrologiciel"},
    {"it", CatalogueKey::firmware, u"Firmware"},
};

} // namespace

// Goes through each key of each language with no threshold, so even a table with a handful of
// texts must already meet these rules. The checks are EXPECT and not ASSERT, so one run lists
// every offending text rather than stopping at the first; that is why the messages carry the
// language and the key.
TEST(Translations, EveryTextKeepsTheParametersBlanksAndLineBreaksOfEnglish)
{
    for (const char *code : translatedLanguages) {
        auto l10n = catalogue(code);
        for (int i = 0; i < catalogueKeyCount; ++i) {
            const CatalogueKey key = keyAt(i);
            // This is the stored template with its markers, not a text with arguments filled in,
            // so the marker names can still be read from it.
            const QString text = l10n->text(key);
            const QString english = AppLocalizations::englishText(key);
            // Trimming first means that a text of nothing but blanks is rejected like an empty
            // one.
            EXPECT_FALSE(text.trimmed().isEmpty()) << code << " " << name(key);
            // The yardstick is the key's declared parameter list, not the markers found in the
            // English text. A missing, extra, repeated or renamed marker fails: for daysAgo the
            // Italian "{days}g fa" yields "days", whereas "{day}g fa" would yield "day" and not
            // match. The text itself is added to the message because the wrong marker is seen
            // quickest there.
            EXPECT_EQ(placeholders(text), sorted(AppLocalizations::keyParameters(key))) << code << " " << name(key) << ": " << utf8(text);
            // Outer blanks are hard to see in a table of texts and easily lost in translation, so
            // they are compared on their own, separately from the wording.
            EXPECT_EQ(leadingBlanks(text), leadingBlanks(english)) << code << " " << name(key);
            EXPECT_EQ(trailingBlanks(text), trailingBlanks(english)) << code << " " << name(key);
            // Only the number of line breaks is compared, so a translator may move a break within
            // the sentence. The Slovenian failedToAddRoom text in fixedTexts, for instance, has
            // three: two after {error} and one before the last sentence, so the English text must
            // have three as well.
            EXPECT_EQ(text.count(QLatin1Char('\n')), english.count(QLatin1Char('\n'))) << code << " " << name(key);
        }
    }
}

// Neither rule here is tied to the translated threshold, so both must hold for a table that has
// barely been begun. The comparisons use the text a user would get for the key, regardless of
// whether it comes from the language's own table.
TEST(Translations, EnglishEverywhereKeysAndTwinsAgreeInEveryLanguage)
{
    for (const char *code : translatedLanguages) {
        auto l10n = catalogue(code);
        for (CatalogueKey key : englishEverywhere) {
            // Passes both for a key that the language leaves out and shows in English, and for an
            // own copy that equals the English text; the note below tells the two apart.
            EXPECT_EQ(utf8(l10n->text(key)), utf8(AppLocalizations::englishText(key))) << code << " " << name(key);
            // An identical copy is no failure, but it has to be edited along with the English text
            // or the check above will begin to fail. The note tells the maintainer where such
            // copies are.
            if (l10n->hasOwnText(key))
                std::cout << "[note] " << code << " keeps an own copy of the English-only key " << name(key) << "\n";
        }
        // Translating just one key of a pair is enough to fail here, unless the new text happens
        // to equal the other key's text.
        for (const auto &[key, twin] : twins)
            EXPECT_EQ(utf8(l10n->text(key)), utf8(l10n->text(twin))) << code << " " << name(key) << " / " << name(twin);
    }
}

// Takes the rows of fixedTexts that belong to the language and compares each with the catalogue's
// stored template, markers included. Whether a difference fails the test or is just counted
// depends on isTranslated, so the own text that brings a language from 49 to 50 turns its
// remaining differences from one printed total into failures.
TEST(Translations, FixedTextsAreWordForWord)
{
    for (const char *code : translatedLanguages) {
        auto l10n = catalogue(code);
        // Worked out once before the row loop, since it counts through every key, and so that all
        // rows of a language are judged by the same answer.
        const bool translated = isTranslated(*l10n);
        int missing = 0;
        for (const FixedText &fixed : fixedTexts) {
            // Wrapping one side in a string_view compares the characters. Comparing the two
            // pointers directly would compare addresses, and equal literals need not share one.
            if (std::string_view(fixed.language) != code)
                continue;
            // No length is given, so the conversion reads up to the literal's closing zero.
            const QString expected = QString::fromUtf16(fixed.text);
            if (translated) {
                // Both sides go through utf8 so that a failure shows the two wordings side by side
                // as readable text.
                EXPECT_EQ(utf8(l10n->text(fixed.key)), utf8(expected)) << code << " " << name(fixed.key);
            } else if (l10n->text(fixed.key) != expected) {
                // Counts each row whose text differs, so an own text with other wording is
                // included along with a text not yet written.
                ++missing;
            }
        }
        // Printed after the row loop because it needs the final total. An unfinished language gets
        // its line even when the total is 0, which shows that its table is still below the
        // threshold.
        if (!translated)
            std::cout << "[pending] " << code << ": table not written yet, " << missing << " fixed texts still differ\n";
    }
}

// Calls the generated-style accessors with real arguments, where the other tests look at stored
// templates. This shows that the arguments land between the right pieces of text and that no
// marker is left in the result.
TEST(Translations, FixedPiecesSurroundTheArguments)
{
    // Only the daysAgo result needs a column, because the importFailed text checked beside it is
    // the same for each language.
    struct Case {
        const char *language;
        const char *daysAgo;
    };
    // Each value is the language's template with 3 put in for {days}: "Il y a {days}j" becomes "Il
    // y a 3j" and "{days}g fa" becomes "3g fa". English has no rows in fixedTexts, so its daysAgo
    // wording is stated here.
    const Case cases[] = {{"en", "3d ago"}, {"sl", "pred 3d"}, {"hr", "prije 3d"}, {"de", "vor 3d"},
                          {"es", "Hace 3d"}, {"fr", "Il y a 3j"}, {"it", "3g fa"}};
    for (const Case &c : cases) {
        auto l10n = catalogue(c.language);
        // English skips the count, since it is the reference and its row must hold no matter how
        // many own texts it reports. Another language is passed over until it is translated,
        // because its expected wording may not be in the table yet.
        if (std::string_view(c.language) != "en" && !isTranslated(*l10n))
            continue;
        // The left side is a std::string, so the comparison with the const char pointer goes by
        // content and not by address.
        EXPECT_EQ(utf8(l10n->daysAgo(3)), c.daysAgo) << c.language;
        // importFailed belongs to englishEverywhere, so the same English sentence is expected from
        // all of the languages in the list. The argument must appear unchanged after the colon.
        EXPECT_EQ(utf8(l10n->importFailed(QStringLiteral("disk full"))), "Import failed: disk full") << c.language;
    }
    // From here on nothing depends on isTranslated: the Slovenian and Croatian texts used below
    // must be present for the test to pass.
    auto sl = catalogue("sl");
    // The suffix comes from the caller and is inserted as given; the count does not choose it.
    // With 1 and an empty suffix, "Deli {count} risb{suffix}" becomes "Deli 1 risb", with no stray
    // blank or marker where the suffix would be.
    EXPECT_EQ(utf8(sl->shareDrawingsCount(1, QString())), "Deli 1 risb");
    // Same template with a suffix that is not empty: "s" follows "risb" directly, giving "risbs".
    // The expected value follows from plain insertion, so it would change if the accessor began to
    // form plurals itself.
    EXPECT_EQ(utf8(sl->shareDrawingsCount(3, QStringLiteral("s"))), "Deli 3 risbs");
    auto hr = catalogue("hr");
    // A text with four markers: 5, 2, 5 and 13 must come out in the places of {members},
    // {channels}, {markers} and {messages}. The expected literal holds a letter outside ASCII and
    // is compared with UTF-8 bytes, so this source has to be compiled with UTF-8 as its narrow
    // character set.
    EXPECT_EQ(utf8(hr->loadedSampleData(5, 2, 5, 13)), "Učitano 5 članova tima, 2 kanala, 5 SAR markera, 13 poruka");
}

// Not a failure: a key may rightly read the same as in English (a name, a unit, a shared word).
// The list is printed so a reviewer can see what each translator left alone.
TEST(Translations, ReportsTextsStillIdenticalToEnglish)
{
    // There is no EXPECT in this loop: whatever it finds goes to the output and the test
    // properties, and leaves the test result alone.
    for (const char *code : translatedLanguages) {
        auto l10n = catalogue(code);
        // Filled in key order, so the lists of two runs can be compared line by line.
        QStringList same;
        for (int i = 0; i < catalogueKeyCount; ++i) {
            const CatalogueKey key = keyAt(i);
            // These keys are required to be English, so listing them would bury the ones worth a
            // look.
            if (std::find(std::begin(englishEverywhere), std::end(englishEverywhere), key) != std::end(englishEverywhere))
                continue;
            // True when a fixed row settles that this language shows the English wording for this
            // key. All three conditions count: a row with a real translation, such as "npr.
            // Najdena oseba" for Slovenian, does not excuse the key, so it is still reported if
            // the catalogue shows the English text. The lambda captures by reference, which is
            // fine because any_of uses it only during this call.
            const bool fixedAsEnglish = std::any_of(std::begin(fixedTexts), std::end(fixedTexts), [&](const FixedText &f) {
                // The code and key comparisons come first, so the text conversion is done only for
                // the row that matches both.
                return std::string_view(f.language) == code && f.key == key &&
                       QString::fromUtf16(f.text) == AppLocalizations::englishText(key);
            });
            // Looks at the resulting text alone, so a key without an own text and a key whose own
            // text equals the English one are both listed.
            if (!fixedAsEnglish && l10n->text(key) == AppLocalizations::englishText(key))
                same.append(AppLocalizations::keyName(key));
        }
        // For an unfinished table the list could hold most of the catalogue, so its size alone is
        // printed. The continue also keeps such a language out of the recorded properties. The
        // number leaves out the keys that are meant to be English.
        if (!isTranslated(*l10n)) {
            std::cout << "[english] " << code << ": table not written yet, " << same.size() << " keys in English\n";
            continue;
        }
        // With nothing left in English the join gives an empty string, which is still recorded and
        // printed with a count of 0, so a finished language is visible in the output too.
        const std::string list = same.join(QStringLiteral(", ")).toStdString();
        // Stores the list with the test's result, where a report file written by the test run can
        // carry it. The language code is part of the property name because a second value under
        // the same name within one test would replace the first, leaving only the last language.
        // Starting from a std::string makes the + join text instead of adding pointers.
        RecordProperty(std::string("identical_to_english_") + code, list);
        std::cout << "[english] " << code << " (" << same.size() << "): " << list << "\n";
    }
}
