// TNoteAlert: the notes a long operation collects (texts, and counters of the errors it met
// again and again), shown as one alert at its end. Each thread keeps one.
#pragma once

#include <cstdint>
#include <string>

class CDomain;
class CStr;

// Window templates of the final alert: the ordinary one and the large one.
constexpr uint32_t kNoteAlertTemplate = 0x9F0A7;
constexpr uint32_t kNoteAlertLargeTemplate = 0x9F0B7;
// The value type of a note carried in a message (copied deeply), and the application's message
// that shows a note on the user-interface thread (element 0x3B017: the note).
constexpr uint32_t kNoteAlertValueType = 0x248040;
constexpr uint32_t kMsgShowNoteAlert = 0x670E4;
// PostNote: the note asks for the large template.
constexpr uint16_t kNoteLarge = 0x01;
// String list 700: the summary of counted notes (^0 the sum), the line of the codes beyond the
// third, the count text of a code without one of its own, the mark of notes left out.
constexpr int16_t kStrListProgram = 700;
constexpr int32_t kStrNoteSummary = 31;
constexpr int32_t kStrNoteOtherCodes = 32;
constexpr int32_t kStrNoteCountFallback = 33;
constexpr int32_t kStrNotesLeftOut = 107;
// Notes are appended while the collected text is shorter than this many characters.
constexpr size_t kNoteTextLimit = 801;
// A text longer than this (in characters) is shown in the large template.
constexpr size_t kNoteLargeTextLength = 500;
// Count texts are shown from a level above 7; one above 15 makes the counted lines important.
constexpr int8_t kNoteCountShown = 7;
constexpr int8_t kNoteCountImportant = 15;
constexpr int8_t kNoteCountFallbackLevel = 16;
constexpr int kNoteCounterPairs = 4;

// Where the summary line of the counters comes from.
struct TNoteCountRecord {
    int16_t list = 0;
    int32_t number = 0;
    CDomain* domain = nullptr;
};

class TNoteAlert {
public:
    TNoteAlert() = default;
    // With a summary line and a cleared counter block.
    explicit TNoteAlert(const TNoteCountRecord& record);
    TNoteAlert(const TNoteAlert& other);
    TNoteAlert& operator=(const TNoteAlert& other);
    ~TNoteAlert();

    // Sets the summary line, making the counter block when there is none.
    void SetNoteAction(int16_t list, int32_t number, CDomain* domain);
    // Counts an error code (codes that are not negative are not counted): the first of the first
    // three pairs holding the code or none yet takes it, else the fourth pair (keeping the
    // latest code). Nothing without a counter block.
    void CountNote(int32_t code, int32_t count);
    // Appends a text (a null one is ignored) on a line of its own while the collected text is
    // short enough, else string 107 once. kNoteLarge asks for the large template.
    void PostNote(const CStr* text, uint16_t flags);
    void PostNote(const std::u16string& text, uint16_t flags);
    // The same with the note's level (0 a note of its own, 1 a detail of the one before).
    void PostNote(const CStr* text, uint16_t flags, int8_t level);
    // The levels of the notes posted with one, in order.
    const std::u16string& Levels() const { return levels; }
    // The collected text with the counters' lines (when one of them is important), a new
    // string for the caller; null when it is empty.
    CStr* NoteText();
    // Shows the note on a user-interface thread (its failures swallowed); elsewhere posts it to
    // the application, which shows it there.
    void ShowAlert();
    // The count text of a code and its level: the 'NoCT' texts (read once) by code, then by the
    // code's family; level 16 and string 33 of list 700 when there is none. A new string.
    static CStr* LookupNoteCountText(int32_t code, int8_t* level);
    // Forgets the 'NoCT' texts read (for tests that change the resources).
    static void ForgetNoteCountTexts();

    uint32_t AlertTemplate() const { return alertTemplate; }
    const std::u16string& Text() const { return text; }
    bool HasCounters() const { return counters != nullptr; }
    // Pair i (0 to 3): its code and count; zeros without a counter block.
    int32_t CodeAt(int i) const { return counters ? counters[2 * i] : 0; }
    int32_t CountAt(int i) const { return counters ? counters[2 * i + 1] : 0; }

private:
    std::u16string text;
    std::u16string levels;
    uint32_t alertTemplate = kNoteAlertTemplate;
    int16_t summaryList = 0;
    int32_t summaryNumber = 0;
    CDomain* summaryDomain = nullptr;
    int32_t* counters = nullptr; // four {code, count} pairs, or null
};
