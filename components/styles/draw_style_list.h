// CDrawStyleList: a document's draw styles, the fill and line styles with which its pieces
// paint and outline shapes. Pieces keep a 16-bit index into the list instead of colours and
// pens and hand the index, a shape and a focus to the list, which lets the style draw. Index 0
// is no style: nothing is drawn, and it has no ink.
#pragma once

#include "components/styles/style_list.h"

#include <cstdint>

class CDrawStyle;
class CFillStyle;
class CLineStyle;
class IFocus;
class RInk;
class RShape;
class CFixedList;
class CIndList;
class CList32;
class IDropTypes;
struct TActaDropTestResult;
class CStr;
class TSimpleValue;
struct TDrawStyleModification;

constexpr uint32_t kCDrawStyleListClassTag = 0x145B842;
constexpr uint16_t kDrawStyleListFlags = 0x480;
// The roots of the two hierarchies: every fill (line) style without a named parent has the
// fill (line) root as its parent.
constexpr int16_t kFillRootIndex = -2;
constexpr int16_t kLineRootIndex = -3;
// The program's style sheets of a new document: fills at the id, lines at id + 1.
constexpr uint32_t kResTypeDrawStyleSheet = 0x53745368; // 'StSh'
constexpr int16_t kInitialDrawStyleSheet = 3010;
// Style flags of the standard styles: the first of each kind is also the default.
constexpr uint16_t kDrawStandardFirstFlags = 0x30;
constexpr uint16_t kDrawStandardOtherFlags = 0x20;
// List flags of a list whose standard styles came from the inherited document.
constexpr uint16_t kDrawStylesInherited = 0x2 | 0x8;
// Persistent fields of the standard indexes (16-bit integers).
constexpr uint32_t kFieldDrawStandardFill1 = 0x145B815;
constexpr uint32_t kFieldDrawStandardFill2 = 0x145B825;
constexpr uint32_t kFieldDrawStandardFill3 = 0x145B855;
constexpr uint32_t kFieldDrawStandardLine1 = 0x145B835;
constexpr uint32_t kFieldDrawStandardLine2 = 0x145B845;
// What DrawStylesInfo answers: a property of fills (which line styles know too) or of lines.
constexpr uint16_t kDrawInfoFill = 0x1;
constexpr uint16_t kDrawInfoLine = 0x2;
// Choosing no style for a holder without leave to (flag kChooseNoStyle).
constexpr int32_t kStatusNoStyleChosen = static_cast<int32_t>(0x8147F838);
constexpr uint16_t kChooseNoStyle = 0x1;
// The kind of a fill: its class tag.
constexpr uint32_t kFillPropKind = 0x145E08A;
// What the manager of draw-style index values answers for their kind.
constexpr uint32_t kDrawStyleIndexKind = 0x14A0880;
// The resources that describe the style kinds offered to the user, and their flag bits.
constexpr uint32_t kResTypeDrawStyleKind = 0x44537479; // 'DSty'
constexpr uint16_t kDrawKindOfferedAsFill = 0x1;
constexpr uint16_t kDrawKindOfferedAsLine = 0x2;
// Inventory entries of the list: its fills and its lines.
constexpr uint32_t kInventoryFills = 0x1000000;
constexpr uint32_t kInventoryLines = 0x5000000;
// The style-kind part of a token (type 0x1464800): bit 0x4000000 means the line kind.
constexpr uint32_t kTypeStyleKindPart = 0x1464800;
constexpr uint32_t kStyleKindLineBit = 0x4000000;
// The property that answers a token to the owning list (with a style-kind part).
constexpr uint32_t kDrawPropOwningList = 0x1454842;
// The editor windows of the two kinds.
constexpr uint32_t kFillEditWindow = 0x145D4C7;
constexpr uint32_t kLineEditWindow = 0x145D4D7;
// The texts of the kinds' titles (list 3000).
constexpr int32_t kTextFillKindTitle = 23;
constexpr int32_t kTextLineKindTitle = 24;
// The feedback ink of ApplyStyleProperties: copy mode, half grey.
constexpr int kApplyFeedbackKind1 = 1;
constexpr int kApplyFeedbackKind3 = 3;

// The lists of the named fill (line) styles the user chooses from, as list properties.
constexpr uint32_t kDrawPropFillUIList = 0x145E01B;
constexpr uint32_t kDrawPropLineUIList = 0x146001B;

// The document services that hand out the fill and line hierarchies of a document of the
// document chain, and the style-kind parts of the tokens they set.
struct TDocuServicePB;
constexpr uint32_t kFillHierarchyServiceId = 0x145B817;
constexpr uint32_t kLineHierarchyServiceId = 0x145B847;
constexpr uint32_t kFillHierarchyPart = 0x3000000;
constexpr uint32_t kLineHierarchyPart = 0x7000000;
// Operation 0 sets the token, operation 1 makes the hierarchy subset (-2 or -3) of the chain
// document's list; any other operation answers its number minus 1.
int32_t FillStyleHierarchyProvider(int32_t operation, TDocuServicePB* pb);
int32_t LineStyleHierarchyProvider(int32_t operation, TDocuServicePB* pb);

// Enters the list's message handlers (colour changes, colour management, drop tests, data of
// a style) in its class's method table.
void RegisterDrawStyleListMessages(TClass* drawStyleListClass);

// The draw style list of the document the object lies in (a document is its own), or null.
class CDrawStyleList;
CDrawStyleList* DrawStyleListOf(CObject* object);
// The five standard styles, in the order the list keeps them.
enum TStandardDrawStyle : int {
    kStdFill1 = 0,
    kStdFill2,
    kStdFill3,
    kStdLine1,
    kStdLine2,
    kStdDrawStyleCount
};

class CDrawStyleList : public CStyleList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new list for the document: the document finds its draw styles here until the list
    // goes.
    CDrawStyleList(const CObject* owner, CMivoDocument* document);
    // The list read from storage: its document is its storage's.
    CDrawStyleList(const RItem& item, TClassInstanceSize size);
    ~CDrawStyleList() override;

    // Fills a new list: from the program's sheets `resourceId` (three standard fills) and
    // `resourceId` + 1 (two standard lines); for 0 the five standard styles of the inherited
    // document's list. The standard indexes hold no use of their own.
    void InitList(int16_t resourceId);
    // A list read from its document's file becomes the document's draw-style list again.
    void AttachToDocument(CMivoDocument* document);
    CStyleList* InheritList() override;
    // Read from storage, the list becomes its document's draw style list; taken out, it lets go.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Which kinds know the property: kDrawInfoFill | kDrawInfoLine for fill properties,
    // kDrawInfoLine for line properties only, 0 for neither.
    static uint16_t DrawStylesInfo(uint32_t tag);
    uint16_t PropertyInfo(uint32_t tag) override { return DrawStylesInfo(tag); }
    // The hierarchy roots for -2 and -3 (made on first use); else the style list's answer.
    CStyle* StyleAt(int32_t index, uint32_t kind) override;
    // A property of the fill (line) style at the index; for index 0 the style references
    // answer the index 0.
    int32_t GetFillStyleProp(int16_t index, uint32_t tag, TValue* out, bool flag);
    int32_t GetLineStyleProp(int16_t index, uint32_t tag, TValue* out, bool flag);
    // Changes one fill (line) property for the holder of *index, which owns one use of it:
    // choosing another style moves the holder's use to it; any other property gives the
    // holder a variant of its own (a shared one when an equal variant exists). Answers
    // kStatusStyleChanged when *index changed, 0 when not; *index stays on 0 and on errors.
    int32_t SetFillStyleProp(int16_t* index, uint32_t tag, const TValue* value, uint16_t flags);
    int32_t SetLineStyleProp(int16_t* index, uint32_t tag, const TValue* value, uint16_t flags);

    // Which part of the list the index names: a fill, a line, or (0) none.
    CStr* CreateDefaultName() override { return nullptr; }
    void AddToInventoryList(CList32* list) override;
    uint32_t GetInfo(int kind, TStyleInfo* info) override;
    CObject* Clone(TClonePB* pb) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* partCode, bool flag) override;
    // The kind of the fill at a style index converts its entry; the rest is the style list's.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* partCode) override;
    // The property of the style at the index, fill or line; the style references of index 0
    // answer the index 0.
    int32_t GetStyleProperty(int16_t index, uint32_t tag, TValue* out, bool flag) override;
    int32_t SetDirectProperty(int16_t* index, uint32_t tag, const TValue* value, uint16_t flags);
    // The 32-bit forms: the low 16 bits are changed, flags 0.
    int32_t SetFillStyleProp(int32_t* index, uint32_t tag, const TValue* value);
    int32_t SetLineStyleProp(int32_t* index, uint32_t tag, const TValue* value);
    int32_t SetDirectProperty(int32_t* index, uint32_t tag, const TValue* value);
    // The style at the index draws the shape changed by the modification.
    void Draw(int16_t index, RShape& shape, int16_t mode, IFocus* focus,
              const TDrawStyleModification* modification);
    // The style of the kind (1 fill, 2 line, 3 line as feedback) gives the shape its
    // attributes; kinds 1 and 3 then put the feedback ink on the shape.
    void ApplyStyleProperties(int kind, int32_t index, uint32_t classTag, RShape* shape);
    // Tells the document that its draw styles changed, when the change is one it shows.
    void DrawStyleChanged(CStyle* style, uint16_t flags);
    // The change notices of this list and of the document's colour list wait (nest).
    void SuspendNotifications();
    void ResumeNotifications();
    // For variant 0 of the fill (line) kind the list's own list of the named fill (line)
    // styles, made on first request and kept in step; other requests are the style list's.
    // The caller releases it.
    CIndList* AcquireUIList(uint32_t classTag, int16_t variant) override;
    // The piece of the owning-list property with a part: a token to this list with the part's
    // style kind (line for a line kind or the index of a line style, else fill).
    int32_t TokenAccessor(int32_t request, void* params) override;
    // The style kinds offered as fills (lines): elements of 12 bytes, class tag, flags, the
    // resource id and the domain; read once from every 'DSty' resource.
    static CFixedList* FillClassInfo();
    static CFixedList* LineClassInfo();
    // A style of another kind of the same list that knows the property; null when none does.
    // The caller releases it.
    CStyle* StyleForProp(uint32_t tag, CStyle* style);

    // The standard styles: the default fill style is the first standard fill style, the
    // default line style the first standard line style.
    int16_t StandardStyle(TStandardDrawStyle which) const { return standard[which]; }
    void SetStandardStyle(TStandardDrawStyle which, int16_t index) { standard[which] = index; }
    int16_t DefaultFillStyle() const { return standard[kStdFill1]; }
    int16_t DefaultLineStyle() const { return standard[kStdLine1]; }

    // Whether printing needs colour: a fill (an unnamed one, or a named one that something
    // uses) paints a direct colour other than black and white.
    bool UsesColors();
    // Adds the style at the index to a list of styles that stand for distinct colours (made in
    // the document's run-time home when `list` is null); styles of equal colour compete for
    // their place. Answers the list.
    CList32* AddToSpotColors(CList32* list, int16_t index);
    // Repairs of a list read from an older document: line styles that painted with a
    // non-printing pattern or gradient get a non-printing copy of it of their own, and such
    // fills used elsewhere print again. True when something changed.
    bool UpdateStylesFormat(int16_t version, int16_t subversion, int32_t lastVersion);
    // Documents of a format before hairlines were kept: a hidden second standard line of
    // width 0 becomes a one-pixel line.
    void MakeHiddenLineHairline();
    // The home document's old checked non-printing fill of the second standard line becomes a
    // plain light-blue fill.
    void ConvertOldLineFillPattern();

    // A change of the styles of a class: document colours (kCDocuColorClassTag) are re-read by
    // every fill. Answers 0.
    int32_t StyleChangeNoti(uint32_t classTag);
    // A colour-management setting was switched on: every fill builds its ink anew. Answers 0.
    int32_t OnCMStatusChanged(uint32_t tag, const TValue* value);
    // Which kind a drop on the token's place takes (fills on the fill root or a fill, lines on
    // the line root or a line, any draw style on the list); the drag's first type of it gets
    // the verdict. Answers 0.
    int32_t DropTest(const TValue* token, IDropTypes* drag, TActaDropTestResult* result);
    // The data of the named style a token names: "Drawing Style^0" with its name, a string.
    // Throws 0x8007D048 for a token without a style and 0x8007D078 for an unnamed style or
    // when `types` holds no string.
    int32_t GetData(const TValue* token, const TValue* types, TValue* result);

    // The style at the index as a draw style, fill style or line style; null for index 0, a
    // missing entry or another kind.
    CDrawStyle* DrawStyleAt(int32_t index);
    CFillStyle* FillStyleAt(int32_t index);
    CLineStyle* LineStyleAt(int32_t index);
    using CStyleList::SetDirectStyleProp;
    // Lets the style at the index draw the shape in the fill mode; nothing for index 0.
    void Draw(int16_t index, RShape& shape, int16_t mode, IFocus* focus);
    // The ink of the style at the index; false for index 0 or a style without ink.
    bool GetInk(int16_t index, RInk* out);
    // True for index 0 and a missing style; else whether the style paints nothing.
    bool IsTransparent(int16_t index);

private:
    // The repairs of a list read from storage, and of a document converted between formats.
    void UpdateAfterRead();
    void ConvertDocuFormat(const void* parameterBlock);
    // The fill or line root, made on first use.
    CStyle* Root(int16_t index);

    CMivoDocument* document;    // not counted: the document forgets the list when it goes
    CStyle* fillRoot = nullptr; // owned, never stored
    CStyle* lineRoot = nullptr; // owned, never stored
    CIndList* fillUIList = nullptr; // owned, never stored
    CIndList* lineUIList = nullptr; // owned, never stored
    int16_t standard[kStdDrawStyleCount] = {};
};
