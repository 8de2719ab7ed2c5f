// The service tells the user, once per language, when it cannot serve a language: which kind of
// dictionary is missing or unusable, for which language and in which file.
#include "text/linguistics/ling_service.h"

#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "text/linguistics/ling_sessions.h"

#include <filesystem>
#include <string>

CLingService::TLanguageNamer CLingService::sLanguageNamer = nullptr;

namespace {

// The texts of the problems (list 1001): headlines for a missing or unusable spelling (8) and
// hyphenation (9) dictionary, the detail without a language name (7), with the language (10)
// and with the language and the file (11), and a closing hint (13).
constexpr int16_t kLingTexts = 1001;
constexpr int32_t kTextNoLanguageName = 7;
constexpr int32_t kTextSpellingProblem = 8;
constexpr int32_t kTextHyphenationProblem = 9;
constexpr int32_t kTextLanguage = 10;
constexpr int32_t kTextLanguageAndFile = 11;
constexpr int32_t kTextHint = 13;
constexpr char16_t kReturn = 13;

std::u16string sTold;

std::u16string LingString(int32_t entry) {
    CStr text;
    ResGetString(entry, kLingTexts, nullptr, &text);
    return text.ToUTF16();
}

std::u16string WithParameters(int32_t entry, const std::u16string& first,
                              const std::u16string& second) {
    CStr text;
    ResGetString(entry, kLingTexts, nullptr, &text);
    const CStr p0(first.c_str()), p1(second.c_str());
    text.ReplaceParam(&p0, 0);
    text.ReplaceParam(&p1, 1);
    return text.ToUTF16();
}

} // namespace

std::u16string CLingService::TakeToldProblems() {
    std::u16string told;
    told.swap(sTold);
    return told;
}

void CLingService::TellUserTheProblem(uint16_t language, const TLingDict* dict) {
    if (!dict) return;
    constexpr uint16_t kSpellingProblems = kDictNoSpelling | kDictUnknownKind | kDictOpenFailed;
    const std::string* subject = &dict->spellingFile;
    int32_t headline = kTextSpellingProblem;
    if (!dict->spellingFile.empty() && !(dict->flags & kSpellingProblems)) {
        if (!dict->hyphenationFile.empty() && !(dict->flags & kDictNoHyphenation)) return;
        subject = &dict->hyphenationFile;
        headline = kTextHyphenationProblem;
    }
    std::u16string text = LingString(headline);
    if (text.empty()) return;
    const std::u16string name = sLanguageNamer ? sLanguageNamer(language) : std::u16string();
    std::u16string detail;
    if (name.empty()) {
        detail = LingString(kTextNoLanguageName);
    } else {
        const std::string file = std::filesystem::path(*subject).filename().string();
        const CStr fileName(file.c_str());
        detail = file.empty() ? WithParameters(kTextLanguage, name, {})
                              : WithParameters(kTextLanguageAndFile, name, fileName.ToUTF16());
    }
    if (!detail.empty()) {
        text += kReturn;
        text += kReturn;
        text += detail;
        const std::u16string hint = LingString(kTextHint);
        if (!hint.empty()) {
            text += kReturn;
            text += kReturn;
            text += hint;
        }
    }
    // Kept for the tests to read, within a bound.
    if (sTold.size() > 4096) sTold.clear();
    if (!sTold.empty()) sTold += u'\n';
    sTold += text;
    // Shown later from the message queue, never during the call.
    if (gApplication) {
        const CStr alert(text.c_str());
        gApplication->PoseAlert(kNoteAlertLargeTemplate, &alert, nullptr, true);
    }
}
