/*
 * Covers both ends of a crash: installing the handler in the running program, and offering the
 * written report in the run started afterwards. A TCrashHandler object spans the guarded part of a
 * run, while the static RunOffer recognises the offering start and passes the report's path to
 * OfferReport. That one picks four built-in texts by language and role, asks the user and hands
 * the mail over to HostCrash. Both sides must use the same folder and base name, since the second
 * run judges its command line by them.
 */
#include "runtime/entry/crash_handler.h"

#include "host/alerts/beep.h"
#include "host/processes/crash_report.h"
#include "host/files/file_access.h"
#include "host/registry/registry.h"

#include <cstdio>

namespace {

// The text points to a string literal, so pointers taken from the table stay valid for the whole
// run and nobody frees them.
struct TCrashTextEntry {
    int32_t id;
    const char* text;
};

// The program's own texts of the crash offer. 20 to 23 English, 24 to 27 German, 28 to 31
// French, 32 to 35 Dutch: title, question, mail subject, mail body. 18 is the report's base
// name. The mail bodies are HTML fragments.
constexpr TCrashTextEntry kCrashTexts[] = {
    {18, kCrashLogBaseName},
    {19, kCrashLogExtension},
    {20, "Vorlano Crashed"},
    {21, "Unfortunatelay Vorlano crashed due to an unforseen problem. A log file containing "
         "information about your system configuration and the momentary state of Vorlano was "
         "produced.\nYou could help us analyzing and eliminating the problem by sending us the "
         "log file by E-mail.\n\nDo you want to help us by sending a message with the attached "
         "log file?"},
    {22, "Crash Report of Vorlano 6.0.1"},
    {23, "Dear Brenmark,<br><br>Vorlano crashed on my machine. The crashlog is attached to this "
         "message. I rely on the confidential handling of my data.<br><br>Here is what I did "
         "before the crash:<br><br>1. "},
    {24, "Vorlano-Absturz"},
    {25, "Leider ist Vorlano wegen eines unvorhergesehenen Problems abgestürzt. Dabei wurde ein "
         "Protokoll mit Angaben über Ihre Systemkonfiguration und den momentanen Zustand von "
         "Vorlano erzeugt.\nSie könnnen uns helfen, das Problem zu analysieren und auszuräumen, "
         "indem Sie uns das Protokoll per E-Mail senden.\n\nWollen Sie uns helfen und eine "
         "Nachricht mit dem Protokoll als Anlage schicken?"},
    {26, "Absturzprotokoll für Vorlano 6.0.1"},
    {27, "Liebe Brenmark,<br><br>bei mir ist Vorlano abgestürzt. Das Absturzprotokoll finden Sie "
         "in der Anlage. Ich verlasse mich auf die vertrauliche Behandlung meiner "
         "Angaben.<br><br>Bevor es zum Absturz kam, habe ich Folgendes gemacht:<br><br>1. "},
    {28, "Blocage de Vorlano"},
    {29, "Vorlano vient de se bloquer en raison d’un problème imprévu. Un compte-rendu avec des "
         "indications sur votre configuration de système et sur l’état momentané de Vorlano a "
         "été créé.\nVous pouvez nous aider à analyser et à supprimer le problème en nous "
         "envoyant ce compte-rendu par courriel.\n\nSouhaitez-vous nous aider et nous envoyer "
         "un courriel avec le compte-rendu en annexe\u00A0?"},
    {30, "Compte-rendu de blocage pour Vorlano 6.0.1"},
    {31, "Chère Brenmark,<br><br>Vorlano s’est bloqué chez moi. Vous trouverez le compte-rendu "
         "du blocage en annexe. Je compte sur un traitement confidentiel de mes "
         "indications.<br><br>Avant que le blocage se produise, j’avais effectué les "
         "manipulations suivantes\u00A0:<br><br>1. "},
    {32, "Vorlano crash"},
    {33, "Helaas is Vorlano vanwege een onverwacht probleem gecrasht. Daarbij werd een "
         "foutenrapport met informatie over uw systeemconfiguratie en de huidige toestand van "
         "Vorlano aangemaakt.\n U kan ons helpen bij het analyseren en oplossen van het "
         "probleem door ons het foutenrapport per e-mail toe te sturen.\n\nWilt u ons helpen en "
         "een bericht sturen met het foutenrapport als bijlage?"},
    {34, "Foutenrapportage voor Vorlano 6.0.1"},
    {35, "Beste Brenmark,<br><br>Vorlano is vanwege een onverwacht probleem gecrasht. Het "
         "foutenrapport stuur ik als bijlage bij dit bericht. Ik vertrouw er op dat u mijn "
         "gegevens vertrouwelijk en discreet behandeld.<br><br>Voordat het programma gecrasht "
         "is, had ik het volgende gedaan:<br><br>1. "},
};

// The first text of each language; the roles follow in order.
constexpr int32_t kEnglishFirstText = 20;
constexpr int32_t kGermanFirstText = 24;
constexpr int32_t kFrenchFirstText = 28;
constexpr int32_t kDutchFirstText = 32;

// The version number also stands in the report's base name and in the four mail subjects; change
// them together.
constexpr char kReportHeading[] = "Vorlano 6.0.1 crash report";
// Said on standard error when the report is not offered by mail.
constexpr char kReportKeptNote[] = "Vorlano: a crash report was written to %s\n";

} // namespace

// Compares the whole code, case included: "de" gives 7, while "DE" or an empty code falls through
// to English.
uint16_t PrimaryLanguageOfCode(const std::string& code) {
    if (code == "de") return kLanguageGerman;
    if (code == "fr") return kLanguageFrench;
    if (code == "nl") return kLanguageDutch;
    return kLanguageEnglish;
}

// Adds the role's value to the language's first number, so a French subject is 28 + 2 = 30. This
// holds only while each language keeps four consecutive entries in the order of TCrashTextRole. An
// unknown language number gets the English texts.
int32_t CrashTextId(TCrashTextRole role, uint16_t primaryLanguage) {
    int32_t first = kEnglishFirstText;
    if (primaryLanguage == kLanguageGerman)
        first = kGermanFirstText;
    else if (primaryLanguage == kLanguageFrench)
        first = kFrenchFirstText;
    else if (primaryLanguage == kLanguageDutch)
        first = kDutchFirstText;
    return first + static_cast<int32_t>(role);
}

// Searches the table from the front. It holds 18 to 35 without gaps; any other number ends in
// null, which callers must check.
const char* CrashText(int32_t id) {
    for (const auto& entry : kCrashTexts)
        if (entry.id == id) return entry.text;
    return nullptr;
}

// Copies the stretches between breaks and ends each with a newline. "a<br><br>b" becomes "a\n\nb":
// breaks are found at 1 and 5, the second stretch is empty, and "b" is left over. Only this exact
// spelling is replaced; other markup would stay in the text.
std::string CrashMailBodyText(const std::string& html) {
    constexpr char kBreak[] = "<br>";
    std::string text;
    size_t at = 0;
    for (;;) {
        const size_t found = html.find(kBreak, at);
        if (found == std::string::npos) break;
        text += html.substr(at, found - at) + "\n";
        // sizeof counts the terminating null, hence the minus one: the search goes on 4 characters
        // further.
        at = found + sizeof kBreak - 1;
    }
    // The rest after the last break, or the whole input if there was none. A break at the very end
    // leaves the position at the length, where substr gives an empty string.
    return text + html.substr(at);
}

TCrashHandler::TCrashHandler() {
    HostCrash::TCrashSettings settings;
    settings.folder = HostFile::TemporaryFolder();
    settings.baseName = kCrashLogBaseName;
    settings.extension = kCrashLogExtension;
    settings.heading = kReportHeading;
    installed = HostCrash::Install(settings);
}

// Removes only what this object installed; after a failed installation there is nothing to undo.
TCrashHandler::~TCrashHandler() {
    if (installed) HostCrash::Remove();
}

// VorlanoMain calls this before it constructs a handler or takes the instance lock. An ordinary
// start without arguments is turned away by the count alone.
bool TCrashHandler::RunOffer(int argc, char** argv, TAskFn ask) {
    std::string report;
    int signal = 0;
    if (argc < 2 || !HostCrash::IsOfferInvocation(argc, argv, HostFile::TemporaryFolder(),
                                                  kCrashLogBaseName, &report, &signal))
        return false;
    // The result is dropped on purpose: the start counts as handled even if the user declines or
    // no mail is opened.
    OfferReport(report, ask);
    return true;
}

bool TCrashHandler::OfferReport(const std::string& report, TAskFn ask) {
    HostBeep();
    const uint16_t language = PrimaryLanguageOfCode(HostCrash::UserLanguage());
    const char* title = CrashText(CrashTextId(TCrashTextRole::kTitle, language));
    const char* text = CrashText(CrashTextId(TCrashTextRole::kText, language));
    const char* subject = CrashText(CrashTextId(TCrashTextRole::kSubject, language));
    const char* body = CrashText(CrashTextId(TCrashTextRole::kBody, language));
    std::string address;
    // Without a recipient there is nothing to offer: the report stays where it is.
    if (!title || !text || !subject || !body || !ask ||
        !HostRegistry::GetValue(kCrashRecipientAddressKey, &address) || address.empty()) {
        std::fprintf(stderr, kReportKeptNote, report.c_str());
        return false;
    }
    // Must come after the null checks, because both texts are turned into std::string here. A no
    // ends the offer without touching the report file.
    if (!ask(title, text)) return false;
    return HostCrash::ComposeMail(address, subject, CrashMailBodyText(body), report);
}
