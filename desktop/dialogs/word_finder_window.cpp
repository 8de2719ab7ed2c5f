#include "desktop/dialogs/word_finder_window.h"

#include "core/kernel/message.h"
#include "core/kernel/value_list.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "desktop/dialogs/personal_dict_window.h"
#include "desktop/dialogs/spelling_dialog.h"
#include "desktop/windows/modal_window.h"
#include "product/mivo_app.h"
#include "text/linguistics/ling_service.h"

#include <algorithm>
#include <functional>

namespace {

// The window's parts besides its field: the line above the field, the line above the list, and
// the buttons, whose titles the program sets.
constexpr uint32_t kViewHint = 0x15FA37;
constexpr uint32_t kViewFound = 0x15FA77;
constexpr uint32_t kButtonPattern = 0x15FA44;
constexpr uint32_t kButtonAnagrams = 0x15FA54;
constexpr uint32_t kButtonClose = 0x15FA64;
// The window's texts in the spelling check's list.
constexpr int32_t kTextClose = 25;
constexpr int32_t kTextPattern = 28;
constexpr int32_t kTextAnagrams = 29;
constexpr int32_t kTextHint = 30;
constexpr int32_t kTextNoneFound = 31;
constexpr int32_t kTextFitting = 32;
constexpr int32_t kTextMadeOf = 33;
// The fewest letters of the words that the anagrams of a word list after those made of all of
// its letters.
constexpr int16_t kFewestAnagramLetters = 3;

void ShowWordFinder() {
    if (!LingServiceWithLanguage(false)) return;
    std::u16string typed;
    std::vector<std::u16string> found;
    std::u16string foundLine;
    for (;;) {
        std::vector<std::u16string> choices = found;
        if (choices.empty() && !foundLine.empty())
            choices.push_back(SpellingText(kTextNoneFound).ToUTF16());
        int32_t chosen = 1;
        TRecord record(0);
        PutRecordField(&record, kWordFinderField, typed);
        const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
            SetWindowPartTitle(window, kButtonPattern, SpellingText(kTextPattern).ToUTF16());
            SetWindowPartTitle(window, kButtonAnagrams, SpellingText(kTextAnagrams).ToUTF16());
            SetWindowPartTitle(window, kButtonClose, SpellingText(kTextClose).ToUTF16());
            SetWindowPartText(window, kViewHint, SpellingText(kTextHint).ToUTF16());
            SetWindowPartText(window, kViewFound, foundLine);
        };
        const int32_t answer =
            AskChoiceWithWindow(kWordFinderTemplate, nullptr, choices, &chosen, prepare, &record);
        if (answer != kWordFinderAnswerPattern && answer != kWordFinderAnswerAnagrams) break;
        typed = RecordField(&record, kWordFinderField);
        const bool anagrams = answer == kWordFinderAnswerAnagrams;
        found = FindWordsFor(typed, anagrams);
        if (TypedEngineWord(typed).empty()) {
            VHBeep();
            foundLine.clear();
            continue;
        }
        CStr line = SpellingText(anagrams ? kTextMadeOf : kTextFitting);
        const CStr param(typed.c_str());
        line.ReplaceParam(&param, 0);
        foundLine = line.ToUTF16();
    }
}

uintptr_t FindWordsMessage(CObject*, TMessage* message) {
    if (!message || message->IsQuery()) return 0;
    ShowWordFinder();
    return 0;
}

} // namespace

std::vector<std::u16string> FindWordsFor(const std::u16string& typed, bool anagrams) {
    std::vector<std::u16string> shown;
    const std::string text = TypedEngineWord(typed);
    CLingService* service = AcquireLingServer();
    if (text.empty() || !service) return shown;
    uint16_t language = 0;
    if (!service->GetCurrentSession(&language, nullptr)) return shown;
    // Anagrams: the words made of all the letters first, then those made of some of them.
    std::vector<std::string> found = service->FindWords(text, language, anagrams, 0);
    if (anagrams && static_cast<int32_t>(text.size()) > kFewestAnagramLetters) {
        for (std::string& word : service->FindWords(text, language, true, kFewestAnagramLetters))
            if (std::find(found.begin(), found.end(), word) == found.end())
                found.push_back(std::move(word));
    }
    for (const std::string& word : found)
        shown.push_back(ShownEngineWord(word));
    return shown;
}

void InstallWordFinderWindow() {
    for (const uint32_t tag : {kMsgFindWords, kMsgFindWords | kMsgQueryBit})
        CObject::RegisterMessageMethod(&CMivoApp::sClass, tag, &FindWordsMessage);
}
