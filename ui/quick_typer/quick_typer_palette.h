// The quick typer's palette: a palette that shows the AutoText list in two columns (key and
// text) whose cells are edited in place, with buttons that make a new entry above the selected
// one, delete the selected entry and insert its expansion into the text of the front document.
// Characters that are not allowed are refused at once; an edit session watches the selected row
// and puts a bad key back (an empty text back to what it was) when the row is left, and the
// palette stays open while the edit breaks the list's rules. The Text menu's AutoText List opens
// it. The desktop's palette service floats and docks it; without one it opens a window of its
// own from its template.
#pragma once

#include "ui/views/view_behavior.h"

#include "core/strings/str.h"

#include <cstdint>

class CActa;
class CCollectionUIList;
class CView;
class TMessage;
namespace Sorvex {
class IQTService;
}

constexpr uint32_t kCQuickTyperControlClassTag = 0x127042;
// The message of the menu command that opens the palette.
constexpr uint32_t kMsgOpenQuickTyperPalette = 0x127064;
// The constructor of the palette's list (its tree list's root node).
constexpr uint32_t kQuickTyperListConstructor = 0x127016;
// The tree list's view tag in the palette's template.
constexpr uint32_t kQuickTyperListViewTag = 0x11A057;
// The palette's commands: a new entry, delete the selected one, insert its expansion.
constexpr uint32_t kMsgQTNewEntry = 0x127010;
constexpr uint32_t kMsgQTDeleteEntry = 0x127020;
constexpr uint32_t kMsgQTInsertExpansion = 0x71010;
// The list object, as a property of the palette's control.
constexpr uint32_t kPropQTListObject = 0x12701A;

// What the palette does for its views: the commands of its buttons over its list. A view
// behaviour of the palette's kind, held by the palette's buttons.
class CQuickTyperControl : public CViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Watches the editing of one row of the list: the key and the text the row had when the
    // session began, so that a bad key can be put back.
    class XAutoTextEditSession {
    public:
        XAutoTextEditSession(CCollectionUIList* rows, int32_t row);
        int32_t AddRef() { return ++count; }
        int32_t Release();
        int32_t Row() const { return row; }
        const CStr& StartKey() const { return startKey; }
        const CStr& StartResult() const { return startResult; }
        // 0 when the row's key may stay, else the rule it breaks (empty, characters, the
        // Unicode form, another row's key).
        int32_t Validate() const;

    private:
        // A bad key goes back to the one the row had at the start.
        ~XAutoTextEditSession();
        int32_t count = 1;
        CCollectionUIList* rows; // counted
        int32_t row;
        CStr startKey;
        CStr startResult;
    };

    // Takes the palette's host (its own window or the palette service's content, whose
    // behaviour chain holds the control) and its list.
    CQuickTyperControl(CView* host, CActa* list);
    ~CQuickTyperControl() override;

    // The key and the text of the selected row (one selected row only), the list object.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // With one selected row, the key and the text are checked for their characters and written
    // to the row.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The row of the single selected entry, 0 without one.
    int32_t SelectedRow() const;
    // Selects the row; with `edit` its field of the column (1 the key, 2 the text) opens.
    void SelectRow(int32_t row, bool edit, int column = 1);
    // 0 when the edited row may be left as it is, else the rule it breaks.
    int32_t CheckEdit() const;
    // The session in hand (not counted for the caller), or null.
    XAutoTextEditSession* Session() const { return session; }
    // The selection of the list moved: the session follows the selected row; a bad edit of the
    // row left behind is mended and its error shown.
    void ListChanged();
    // The window is asked to close: kStatusNotHandled lets it close; while the edit is bad the
    // error is shown and answered, and the window stays.
    int32_t CloseCheck(bool cancel);
    // The palette service asks whether the palette may close: while the edit is bad the
    // error is shown and the answer is false.
    bool MayClose();
    // A new empty entry above the selected one (at the end without one), its key in edit.
    void NewEntry();
    void DeleteEntry();
    // Posts the selected entry's expansion to the front document's selection and closes a
    // floating palette (a docked one stays) once it went in; the status of the attempt.
    int32_t InsertExpansion();
    // A posted expansion failed (it was refused): the palette stays.
    void InsertFailed() { insertFailed = true; }
    // Runs behind a posted expansion: closes the palette unless the expansion failed.
    void InsertPosted();
    // Carries out one of the three commands.
    void Perform(uint32_t command);
    // The text typed into a cell of the list still open becomes the row's, as Return takes it,
    // before a command or a close reads the row.
    void TakeOpenEdit();

    CView* Host() const { return host; }
    CActa* ListControl() const { return list; }

private:
    CCollectionUIList* Rows() const;
    void EndSession();
    // Reads the selected row's key and text; true when either changed.
    bool ReadRow();
    // Shows a broken rule to the user.
    static void ShowError(int32_t status);

    CView* host;                           // not counted: the host's chain holds this
    CActa* list;                           // counted, observed
    Sorvex::IQTService* service = nullptr; // counted
    CStr key;
    CStr result;
    XAutoTextEditSession* session = nullptr; // counted
    bool selecting = false;                  // the palette itself moves the selection
    bool insertFailed = false;               // the posted expansion failed
};

// Opens the palette, or brings it to the front.
void OpenQuickTyperPalette();
// The palette's control while the palette is open, else null.
CQuickTyperControl* QuickTyperPalette();
