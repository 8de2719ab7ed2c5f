// CSpellCheckHandler: the spelling check, a traversal that walks the texts of its scope. Each
// text's iterator hands it the words of the text one by one (DoSpellAction), and the walk stops
// at the first word that the linguistic service does not accept. With a spelling dialog the
// handler shows that word with its suggestions and proposed replacement, and the dialog's
// buttons send it the actions Change, Skip, Learn, Change All and Ignore All; after each action
// it looks for the next questionable word.
#pragma once

#include "components/kernel/traversal.h"
#include "core/strings/str.h"

#include <cstdint>
#include <map>
#include <string>

class CLingService;
class CStrList;

// Construction without a dialog or without a linguistic service.
constexpr int32_t kStatusSpellNoDialog = static_cast<int32_t>(0x80041018);
// Learning into a read-only personal dictionary.
constexpr int32_t kStatusSpellReadOnlyDictionary = static_cast<int32_t>(0x8003C078);
// The answer of an action that is not available now.
constexpr int32_t kStatusSpellUnavailable = static_cast<int32_t>(0x8003B018);

// The actions, which the dialog's buttons carry as their tags, and the dialog's other parts.
constexpr uint32_t kMsgSpellChange = 0x01482014;
constexpr uint32_t kMsgSpellSkip = 0x01482024;
constexpr uint32_t kMsgSpellLearn = 0x01482034;
constexpr uint32_t kMsgSpellChangeAll = 0x01482044;
constexpr uint32_t kMsgSpellIgnoreAll = 0x01482054;
constexpr uint32_t kSpellStatusView = 0x01482027;
// Properties: the suggestion list, the replacement, the suggestion chosen in the dialog.
constexpr uint32_t kPropSpellSuggestions = 0x0148201A;
constexpr uint32_t kPropSpellReplacement = 0x0148202A;
constexpr uint32_t kPropSpellChosen = 0x0148206A;
// The constructor parameter that carries the dialog.
constexpr uint32_t kElemSpellDialog = 0x0148204A;

// The texts of the check (list 1001): the status lines 1 to 7 (^0 the word), the keep entry of
// the suggestions (^0 the word) and the entry that says there are none.
constexpr int16_t kSpellTexts = 1001;
constexpr int32_t kSpellKeepEntry = 14;
constexpr int32_t kSpellNoSuggestions = 15;
// The Skip button's titles (list 3000) with and without a current word, and the caution at the
// end of the scope.
constexpr int32_t kSpellSkipTitleIdle = 53;
constexpr int32_t kSpellSkipTitleWord = 54;
constexpr int32_t kSpellEndOfScopeCaution = 9;

// A verdict the handler gives to an unknown word for which the service offers nothing.
constexpr int32_t kSpellUnknownNoSuggestions = -11;
// DoSpellAction's answer for a call without a word or a language.
constexpr int32_t kSpellNoWord = 50;

class CSpellCheckHandler;

// What the handler needs of its dialog, which the user interface provides (installed at
// start-up; without it the dialog has no views the handler can reach).
class ISpellDialogHost {
public:
    // The dialog's view with the tag, or null; the dialog keeps it.
    virtual CObject* FindView(CObject* dialog, uint32_t tag) = 0;
    // Takes the dialog's replacement field over into the handler's replacement (the field sends
    // its text to kPropSpellReplacement); false when the dialog has no such field. The dialog
    // is null when it has gone meanwhile.
    virtual bool TakeReplacementField(CObject* dialog, CSpellCheckHandler* handler) = 0;

protected:
    ~ISpellDialogHost() = default;
};

// Installs the host and answers the one before (tests put it back).
ISpellDialogHost* SetSpellDialogHost(ISpellDialogHost* host);

class CSpellCheckHandler : public CTraversal {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A walk without a dialog, for the texts' iterators and their tests.
    explicit CSpellCheckHandler(const CObject* owner);
    // The check of a spelling dialog with the application's linguistic service; a null dialog
    // or service throws kStatusSpellNoDialog.
    CSpellCheckHandler(CObject* dialog, CLingService* service);
    ~CSpellCheckHandler() override;

    // One word as 8-bit text of the linguistic service's encoding, with its length and
    // language: the service's verdict, 0 meaning the word is accepted and the walk goes on.
    virtual int32_t DoSpellAction(const uint8_t* text, int32_t length, uint16_t language);
    // The next questionable word of a walk without a dialog: true with its position in *found
    // (when given), false when the scope holds none.
    bool CheckNext(TToken* found);
    // The verdict of the last word asked about.
    int32_t Result() const { return fResult; }

    // The actions of the dialog (kMsgSpellChange ...); a query answers whether it is
    // available. Also reached as the messages of the same tags.
    int32_t SpellAction(uint32_t action, bool query);
    // A new string (the caller's) with the proposed replacement.
    CStr* GetCurrentWord() const;

    bool HasWord() const { return fHasWord; }
    bool HasSuggestions() const { return fHasSuggestions; }
    const CStr& Word() const { return fWord; }
    const CStr& StatusWord() const { return fStatusWord; }
    const CStr& Replacement() const { return fReplacement; }
    CStrList* Suggestions() const { return fSuggestions; }
    uint16_t WordLanguage() const { return fWordLanguage; }
    // The dialog shown now (a new window of the same dialog takes the place of the last one);
    // its status line and buttons are brought up to date.
    void SetDialog(CObject* dialog);
    // The status line and the buttons as the state of the check says.
    void UpdateStatus();
    void UpdateButtons();

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t DoChangedNoti(TMessage* message, CObject* changed, uint32_t changeTag) override;

private:
    // Moves to the next questionable word, or back to no word at the end of the scope.
    void CheckOn();
    bool BuildSuggestions();
    void CheckReplacement();
    bool TakeReplacementField();
    void ChangeWord(bool once, bool quiet);
    CStr KeepEntry() const;
    // Empties the suggestion list and tells its observers.
    void ClearSuggestions();
    CObject* DialogView(uint32_t tag) const;
    // The replacement from a string value (false: none or empty).
    static bool StringOf(const TValue* value, CStr* out);
    int32_t SetReplacement(const TValue* value, bool chosen);

    CObject* fDialog = nullptr; // zombie-held
    CLingService* fLingService = nullptr;
    CStrList* fSuggestions = nullptr; // owned
    // Words changed with Change All and their replacements.
    std::map<std::u16string, std::u16string> fAutoChanges;
    bool fHasWord = false;
    bool fHasSuggestions = false;
    bool fVerifyPending = false;
    bool fInPerform = false;
    bool fShowingWord = false;
    bool fFromBeginning = false; // the walk started at the beginning of its scope
    int32_t fResult = 0;
    uint16_t fWordLanguage = 0;
    CStr fWord;
    CStr fStatusWord;
    CStr fReplacement;
    TTraversalData fSpellData;
};
