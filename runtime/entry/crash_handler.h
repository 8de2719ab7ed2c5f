// TCrashHandler: what happens when the program crashes. While it is installed, a fatal signal
// writes a crash report into the temporary folder ("VL_6.0.1_CrashLog.txt", else "-1", "-2" ...
// before the extension) and starts the program anew in its offering mode, which asks the user
// whether to send the report and, on yes, opens a prepared mail with it attached. The texts
// are the program's own, in the user's language (German, French, Dutch, else English); they
// are built in, so that they are there when nothing else works. The recipient is a setting of
// the deployment, never part of the program.
#pragma once

#include <cstdint>
#include <string>

// Names of the report files.
constexpr char kCrashLogBaseName[] = "VL_6.0.1_CrashLog";
constexpr char kCrashLogExtension[] = ".txt";
// The setting that names the recipient of reports (a mail address).
constexpr char kCrashRecipientAddressKey[] = "CrashReport/RecipientAddress";

// Primary language numbers of the user interface that have texts of their own.
constexpr uint16_t kLanguageGerman = 7;
constexpr uint16_t kLanguageEnglish = 9;
constexpr uint16_t kLanguageFrench = 12;
constexpr uint16_t kLanguageDutch = 19;

// The texts of the offer, by role.
enum class TCrashTextRole { kTitle = 0, kText = 1, kSubject = 2, kBody = 3 };

// The primary language number of a language code ("de" 7, "fr" 12, "nl" 19, any other 9).
uint16_t PrimaryLanguageOfCode(const std::string& code);
// The number of the program's text for the role in the language.
int32_t CrashTextId(TCrashTextRole role, uint16_t primaryLanguage);
// The program's text of that number (UTF-8), or null.
const char* CrashText(int32_t id);
// A mail body of the texts (line breaks written as <br>) as plain text.
std::string CrashMailBodyText(const std::string& html);

class TCrashHandler {
public:
    // Installs the handler for fatal signals; the destructor removes it.
    TCrashHandler();
    ~TCrashHandler();
    TCrashHandler(const TCrashHandler&) = delete;
    TCrashHandler& operator=(const TCrashHandler&) = delete;

    bool Installed() const { return installed; }

    // Asks the user a yes-or-no question.
    using TAskFn = bool (*)(const std::string& title, const std::string& text);

    // When argv starts the program in its offering mode: offers the report and answers true
    // (the program then ends). Else answers false.
    static bool RunOffer(int argc, char** argv, TAskFn ask);
    // Offers the report: without a recipient setting nothing is asked; on yes the mail is
    // prepared. Answers whether the mail program was started.
    static bool OfferReport(const std::string& report, TAskFn ask);

private:
    bool installed = false;
};
