// CButtonContents: the component object of a button, one per button placed in a document. One
// class covers push buttons, radio groups, check boxes, pop-up menus and invisible buttons: it
// holds the titles, the current value, the look, the command or action formula that pressing
// runs, and the formulas that compute its titles and whether it is enabled.
#pragma once

#include "components/kernel/mivo_component.h"
#include "core/kernel/storage_item.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCalcBtInterface;
class CCharStyle;
class RShape;
struct TCharStyleMetric;
class CButtonView;
class CView;
class CWindow;
class TAddress;
class TToken;
struct TFontUseRecord;
struct TRect;
struct TLayoutPB;
struct TPoint;
class CCommand;
class CStr;
class CStrList;
class CMivoDocument;
class TValue;

constexpr uint32_t kCButtonContentsClassTag = 0x1D4D042;

// Stored fields, in the order of registration.
constexpr uint32_t kFieldBtFlags = 0x1D4D015;
constexpr uint32_t kFieldBtValue = 0x1D4D025;
constexpr uint32_t kFieldBtKind = 0x1D4D035;
constexpr uint32_t kFieldBtStyle = 0x1D4D045;
constexpr uint32_t kFieldBtDependency = 0x1D4D055;
constexpr uint32_t kFieldBtCommandTag = 0x1D4D075;
constexpr uint32_t kFieldBtCommandName = 0x1D4D095;
constexpr uint32_t kFieldBtDocuCommand = 0x1D4D0F5;
constexpr uint32_t kFieldBtTextStyle = 0x1D4D085;
constexpr uint32_t kFieldBtTitles = 0x1D4D0A5;
constexpr uint32_t kFieldBtLayouter = 0x1D4D0E5;
constexpr uint32_t kFieldBtTitleFormula = 0x1D4D0B5;
constexpr uint32_t kFieldBtEnabledFormula = 0x1D4D0C5;
constexpr uint32_t kFieldBtActionFormula = 0x1D4D0D5;
constexpr uint32_t kFieldBtAlignment = 0x1D4D105;

// Properties of a button.
constexpr uint32_t kPropBtValue = 0x1D4D01A;
constexpr uint32_t kPropBtGenericValue = 0x7D19A;
constexpr uint32_t kPropBtKind = 0x1D4D02A;
constexpr uint32_t kPropBtStyle = 0x1D4D03A;
constexpr uint32_t kPropBtValueType = 0x1D4D05A;
constexpr uint32_t kPropBtTitleList = 0x1D4D06A;
constexpr uint32_t kPropBtTitleFormula = 0x1D4D07A;
constexpr uint32_t kPropBtPopupValue = 0x1D4D08A;
constexpr uint32_t kPropBtTitleText = 0x1D4D09A;
constexpr uint32_t kPropBtEnabledFormula = 0x1D4D0AA;
constexpr uint32_t kPropBtActionFormula = 0x1D4D0BA;
constexpr uint32_t kPropBtCommandName = 0x1D4D0CA;
constexpr uint32_t kPropBtActionKind = 0x1D4D0DA;
constexpr uint32_t kPropBtLayouter = 0x1D4D0EA;
constexpr uint32_t kPropBtAlignment = 0x147501A;
constexpr uint32_t kPropBtComponentFlag = 0x14548DA;
constexpr uint32_t kPropBtSelf = 0x145A02A;
// A new formula editor interface for the title.
constexpr uint32_t kPropBtTitleEditor = 0x1D4D10A;
// A command dropped on the button: a token of a command wrapper.
constexpr uint32_t kPropBtDroppedCommand = 0x6A0BA;
// Pressing a push or invisible button.
constexpr uint32_t kMsgBtExecute = 0x1D4D014;

// Kinds, looks and value flags.
constexpr int16_t kBtKindPush = 1;
constexpr int16_t kBtKindRadio = 2;
constexpr int16_t kBtKindCheckBox = 3;
constexpr int16_t kBtKindPopup = 4;
constexpr int16_t kBtKindInvisible = 5;
constexpr int16_t kBtStyleMac = 1;
constexpr int16_t kBtStyleWindows = 2;
constexpr int16_t kBtStylePlatform = 3;
constexpr uint32_t kBtFlagValueIsText = 0x2;
constexpr uint32_t kBtFlagDisabled = 0x4;
constexpr uint32_t kBtFlagTitleFormula = 0x8;
constexpr uint32_t kBtFlagComponent = 0x20;
// Arrangements of radio items: automatic rows, columns top to bottom, one column, one row.
constexpr int16_t kBtLayouterAuto = 8000;
constexpr int16_t kBtLayouterColumnsDown = 8001;
constexpr int16_t kBtLayouterColumn = 8002;
constexpr int16_t kBtLayouterRow = 8003;
constexpr int16_t kBtLayouterLast = kBtLayouterRow;
// The button's string list: 1 the base of default names, 2 the default title.
constexpr int16_t kBtStringList = 8000;
constexpr int32_t kBtStrDefaultName = 1;
constexpr int32_t kBtStrDefaultTitle = 2;
// The formula data parts of a button.
constexpr int16_t kBtPartTitle = 10754;
constexpr int16_t kBtPartEnabled = 10756;
constexpr int16_t kBtPartAction = 10760;
// The longest command name a button keeps, in bytes (less than this).
constexpr int32_t kBtCommandNameLimit = 128;
// The titles list's options: UTF-16 text and index tokens.
constexpr uint16_t kBtTitleListFlags = 0x600;

// Status codes of buttons.
constexpr int32_t kStatusBtNoCommand = static_cast<int32_t>(0x81D4D018);
constexpr int32_t kStatusBtCloneClass = static_cast<int32_t>(0x80050818);
constexpr int32_t kStatusBtWrongRequest = static_cast<int32_t>(0x8007D058);
constexpr int32_t kStatusBtPartCode = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusBtNotPopup = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusBtNotAvailable = static_cast<int32_t>(0x8003B038);
constexpr int32_t kStatusBtNotHandled = static_cast<int32_t>(0x8003B028);

// Four-character codes of the properties, first character in the most significant byte.
constexpr uint32_t BtCode(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}
// The codes of the kinds and the looks, by their numbers from 1.
inline constexpr uint32_t kBtKindCodes[] = {BtCode("TyPB"), BtCode("TyRB"), BtCode("TyCB"),
                                            BtCode("TyPU"), BtCode("TyIB")};
inline constexpr uint32_t kBtStyleCodes[] = {BtCode("StMc"), BtCode("StWn"), BtCode("StPf")};
// The value types: the value is the chosen title's number, or its text.
constexpr uint32_t kValueTypeIndex = BtCode("ValI");
constexpr uint32_t kValueTypeText = BtCode("ValT");
constexpr uint32_t kBtAlignLeft = BtCode("left");
constexpr uint32_t kBtAlignCentre = BtCode("cent");
constexpr uint32_t kBtAlignRight = BtCode("rght");
// The end of the titles as an insertion position.
constexpr int32_t kBtPositionEnd = 0x7FFFFFFF;
// The piece request that names the button itself.
constexpr uint32_t kBtPieceRequest = 0x57840;
// Sizes of the standard controls, in pixels: the marks of check boxes and of the Mac look, of the
// Windows looks, and the least height of a push button.
constexpr int32_t kBtSmallMarkPixels = 11;
constexpr int32_t kBtLargeMarkPixels = 13;
constexpr int32_t kBtPushMarkPixels = 19;
// Pixels of the standard controls in points: 0.75 each, rounded.
Fixed BtPixelsToPoints(int32_t pixels);

// The component flag of a button that is part of another component's view (aggregated).
constexpr uint16_t kCompBtAggregated = 0x4;
// The container flag of a connected container, which a button fills, and its property.
constexpr uint32_t kPropBtFillContainer = 0x146F81A;

class CButtonContents : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new button for the owner's document: every default, a titles list with the default
    // title and the document's default character style.
    CButtonContents(const CObject* owner, int32_t index);
    // The defaults without titles list and character style: the target of a copy.
    explicit CButtonContents(const CObject* owner);
    // A button read from its cluster.
    CButtonContents(const RItem& item, TClassInstanceSize size);
    ~CButtonContents() override;

    // The base's initialisation with the record applied when asked; an initial value is set.
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;
    // The name from string 1 of list 8000 with the document's running number 0x1D4D0FA.
    CStr* CreateDefaultName() override;
    // After reading, every stored field that is out of range takes its sound value; a format
    // conversion to or from formats up to 0x2FF centres the button.
    void FlattenExtra(int16_t phase, void* parameter) override;
    // Pass 0 makes the copy (plain or piece copies only, else 0x80050818) and copies the fields;
    // other passes go to the base.
    CObject* Clone(TClonePB* pb) override;
    // The button as the piece of request 0x57840; insertion positions at an index part ("afte"
    // the next index, "befo" the index, "bgng" 1, "rplc" the negated index, any other the end
    // 0x7FFFFFFF; without an index part 0x8007D058); the rest goes to the base.
    int32_t TokenAccessor(int32_t request, void* params) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Besides the component's interfaces, the factory of reference picking.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    // A change the button shows rebuilds its views.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // A change a user makes, as a step of Edit > Undo: posted as a recorded set-data message
    // to the button (the caller's TUndoGroup joins several into one step); set at once where
    // the program has no message dispatcher.
    void PostRecordedChange(uint32_t tag, const TValue& value);
    // Whether user changes are posted and recorded for undo (the program's message dispatcher
    // runs).
    static bool ChangesAreRecorded();

    // ---- titles and value ----
    // Cuts the text into titles at CR, LF, CR LF and LF CR: leading breaks are skipped, inner
    // empty lines become empty titles, trailing breaks make none; the list is never empty and
    // the value stays within it. 0x3C028 when a title was added, replaced or removed, else 0.
    int32_t ParseTitle(const CStr& text);
    // Every title followed by a carriage return, into the emptied text.
    void UnParseTitle(CStr* text) const;
    // A value at or above the number of titles becomes that number; false when unchanged.
    bool SetValue(int32_t newValue);
    int32_t TitleCount() const;
    // Title n (1-based) into `out`; empty when there is none.
    void Title(int32_t n, CStr* out) const;

    // ---- fields ----
    uint32_t Flags() const { return flags; }
    void SetFlags(uint32_t f) { flags = f; }
    int32_t Value() const { return value; }
    void SetStoredValue(int32_t v) { value = v; }
    int16_t Kind() const { return kind; }
    void SetKind(int16_t k) { kind = k; }
    int16_t Style() const { return style; }
    void SetStyle(int16_t s) { style = s; }
    uint32_t DependencyIndex() const { return dependencyIndex; }
    void SetDependencyIndex(uint32_t d) { dependencyIndex = d; }
    uint32_t CommandTag() const { return commandTag; }
    void SetCommandTag(uint32_t tag) { commandTag = tag; }
    const CStr* CommandName() const { return commandName; }
    // A copy of the name in the button's cluster becomes the command name; null clears it.
    void SetCommandName(const CStr* name);
    const RItem& DocuCommand() const { return docuCommand; }
    // The document command item the button names; the button takes over one use of it.
    void SetDocuCommand(const RItem& item);
    int16_t TextStyle() const { return textStyle; }
    void SetTextStyle(int16_t s) { textStyle = s; }
    CStrList* Titles() const { return titles; }
    int16_t LayouterId() const { return layouterId; }
    void SetLayouterId(int16_t id) { layouterId = id; }
    uint32_t TitleFormula() const { return titleFormula; }
    uint32_t EnabledFormula() const { return enabledFormula; }
    uint32_t ActionFormula() const { return actionFormula; }
    void SetFormulaNumbers(uint32_t title, uint32_t enabled, uint32_t action) {
        titleFormula = title;
        enabledFormula = enabled;
        actionFormula = action;
    }
    uint32_t Alignment() const { return alignment; }
    void SetAlignment(uint32_t code) { alignment = code; }

    // ---- size ----
    // The natural size of an item in points (16.16): push button text + 8 wide and + 4 (at
    // least 19) high; radio items and check boxes text + 16 wide and as high as the text or
    // the mark; invisible buttons none; a pop-up its widest title as a push button. An empty
    // title measures 12 by 0.
    TPoint ItemSize(int32_t item);
    // The button's character style in its document, or null (the default style then).
    CCharStyle* CharStyle() const;
    // Title n (1-based) as a text shape at the anchor in the button's character style with its
    // extra styles applied; `metric`, when given, receives the style's character metric.
    RShape TitleShape(int32_t n, const TPoint& anchor, TCharStyleMetric* metric);
    // Title n measured as that text shape: its width and height, 12 by 0 without a title.
    TPoint MeasureTitle(int32_t n, TCharStyleMetric* metric);
    // The mark of a radio item or the box of a check box: 11 pixels for a check box and the
    // Mac look, 13 for the Windows looks, in points.
    Fixed MarkSize() const;
    // The size wanted by the layout: item 1 grown by 2 points on each side, clamped (free),
    // kept at least as large (preferred) or taken (fixed) per axis.
    void DesiredSize(TLayoutPB* layout);

    // ---- views ----
    // A view of the button: the frame (0, 0, extent), 200 x 200 points without extent, for
    // the container the address names (0 without one). A view of this button that the
    // window's selection holds, else one of the button's own that no superview holds, is
    // taken again and resized; else a new one is made and kept. One reference for the caller.
    CView* CreateView(const TAddress* address, const TPoint* extent, CWindow* window);
    // A new view of the frame for the container, kept among the button's views; its one
    // reference is the caller's.
    CButtonView* StdView(const TRect& frame, int16_t containerNumber);
    // A view that goes leaves the button's views (its destructor calls this).
    void RemoveView(CView* view);
    int32_t ViewCount() const;
    // Null without views or for a kind other than 0 and 0x14519F7.
    TIterator* GetViewsIterator(const TValue* filter, uint32_t viewKind) override;
    // Every view measures its items again and is redrawn; `layout` also tells each view's
    // container that the button's layout changed.
    void RebuildViews(bool layout);
    // Character styles (class 0x1474042) changed: every view is rebuilt once.
    int32_t StyleChangeNoti(uint32_t styleClass);
    // Marks the button's character style used in the list, up to its first 0 style.
    void TextStyleInUse(TFontUseRecord* list) const;
    // Installs the button in the container the token names; an aggregated button takes the
    // container's property 0x147411A and makes it fill the container. Answers the slot.
    int32_t InstallInContainer(const TToken* container);
    // Deletes the button when the token names it whole; always 0.
    int32_t Delete(const TValue* token, int16_t kind);
    // Whether Delete with this token would take the button away: what its query answers.
    bool NamesButton(const TValue* token) const;
    // The base's showing and hiding, then the button's formula references are validated or
    // invalidated.
    void ShowHide(bool show) override;

    // ---- messages ----
    // Copies the button a token names onto this one (a clone of the piece into this button):
    // only for the button class (else 0x8003B028) and a token of a whole button (else
    // 0x8007D048).
    int32_t SetDataFromToken(TMessage* message, uint32_t classTag, const TValue* token,
                             int16_t kind);
    // The button becomes the selection of its window; a token with a part code 0x8007D048.
    int32_t Select(TMessage* message, const TValue* token);

    // ---- formulas ----
    // The button's calculation interface, made on first request (not counted).
    CCalcBtInterface* CalcInterface();
    // The text of a formula property (0x1D4D07A, 0x1D4D0AA, 0x1D4D0BA) added to `out`: an empty
    // entry without formula; 0x8003C038 for another tag or without formula service.
    int32_t GetFormulaText(uint32_t tag, TValue* out, uint32_t formula);
    // The formula service makes the text the formula of the data part (the action part with
    // flag 2048); nothing without service. 0x3C028 when the service made it.
    int32_t SetFormulaText(int16_t part, const TValue* text);
    // The formula of the data part goes; its number is cleared.
    void DeleteFormula(int16_t part);
    // Throws the compiler's refusal, with its message, when the text would not compile as the
    // formula of the data part; stores nothing. Without the formula service every text passes.
    void CheckFormulaText(int16_t part, const std::u16string& text);
    // Whether the button fills one of its containers (the container's connected flag).
    bool FillsContainer() const;

    // ---- commands and pressing ----
    // The cached command, else the document command, the command of the tag in the
    // application's command list, the command of the name in the document (and the documents
    // it inherits from) and then in the application's list; cached. Not counted; null when
    // there is none.
    CCommand* LoadCommand();
    // Whether a command of the name is found where LoadCommand looks for a named one: among the
    // document's commands, then in the application's command list.
    bool HasCommandNamed(const CStr& name);
    // The tool-tip text of the button's command, filled by the command for this button with the
    // parameter and the flags, added to the value. False without a command or without text.
    bool GetHelpText(TValue* value, const TValue* parameter, uint16_t flags);
    // Binds the command of a tag (the given command, else the one loaded): its name becomes the
    // button's command name. 0x3C028 when the tag changed, else 0.
    int32_t InstallCommand(uint32_t tag, CCommand* command);
    // Binds the command of a name: a missing or empty name removes the binding. A name that no
    // command has, or one of 128 bytes or more, throws 0x81D4D018 after the name is set and the
    // tag cleared. 0x3C028 on success.
    int32_t InstallNamedCommand(const CStr* name);
    // A command dropped on the button (a token of a command wrapper) replaces the action
    // formula: bound by its tag, else as a user command by its name. 0 for any other value.
    int32_t SetDroppedCommand(const TValue* in);
    // Binds a command of the user under its name; 0x3C028 when the name is new.
    int32_t InstallUserCommand(const CStr& name, CCommand* command);
    // Presses the button: push and invisible buttons run the action formula, else perform the
    // command with the button as target, else beep; other kinds answer 0x8007D058. Answers 0.
    int32_t Execute();

    static CObject* Make(uintptr_t owner, uintptr_t index);
    static CObject* MakeStored(const RItem& item, TClassInstanceSize size);

private:
    // The command of the name in the document, else in the application's list; counted or null.
    CCommand* FindNamedCommand(const CStr& name);
    // The button's document, or null.
    CMivoDocument* ButtonDocument() const;
    // The titles list, made empty in the button's cluster when it has none.
    CStrList* EnsureTitles();
    // Puts every stored field that a damaged file may hold out of range to its sound value.
    void SettleStoredFields();
    // The copy's part of the transfer pass: its character style and document command in its
    // document, and the formulas made again at the copy.
    void TransferInto(CButtonContents* copy);
    // The copy's part of a clone: the fields, the command name and the titles.
    void CopyInto(CButtonContents* copy, TClonePB* pb) const;
    // The value read as a property: a title number, a title text or the title of a push button.
    int32_t GetValueProperty(TValue* out) const;
    int32_t SetValueProperty(const TValue* in);
    // A change announced first (undo), then made.
    int32_t Announce(uint32_t tag);
    // Gives up the document command (no longer in use) and drops the cached command.
    void DropDocuCommand();
    // Keeps the item of a command defined in the button's own document (one use taken).
    void TakeDocuCommandOf(CCommand* command);
    void DropLoadedCommand();
    // What depends on the button's value is recalculated, when something does.
    void RecalcValueDependants();
    static void RegisterMessageHandlers();
    int32_t SetOwnProperty(uint32_t tag, const TValue* value, const TValue* parameter);

    // Stored, in the order of registration.
    uint32_t flags = 0;
    int32_t value = 0;
    int16_t kind = kBtKindPush;
    int16_t style = kBtStylePlatform;
    uint32_t dependencyIndex = 0;
    uint32_t commandTag = 0;
    CStr* commandName = nullptr;
    RItem docuCommand;
    int16_t textStyle = 0;
    CStrList* titles = nullptr;
    int16_t layouterId = kBtLayouterAuto;
    uint32_t titleFormula = 0;
    uint32_t enabledFormula = 0;
    uint32_t actionFormula = 0;
    uint32_t alignment = kBtAlignCentre;
    // Not stored: the command that pressing performs, once loaded (counted).
    CCommand* loadedCommand = nullptr;
    // Not stored: made on first request (owned).
    CCalcBtInterface* calcInterface = nullptr;
    // Not stored: the views, one view or a list of them (not counted: each view leaves as it
    // goes).
    CObject* views = nullptr;
    bool viewsIsList = false;
};

// The titles a text gives by the title rules (for tests and the parse itself).
std::vector<std::u16string> SplitButtonTitles(std::u16string_view text);
