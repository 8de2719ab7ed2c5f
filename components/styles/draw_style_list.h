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

    // The standard styles: the default fill style is the first standard fill style, the
    // default line style the first standard line style.
    int16_t StandardStyle(TStandardDrawStyle which) const { return standard[which]; }
    void SetStandardStyle(TStandardDrawStyle which, int16_t index) { standard[which] = index; }
    int16_t DefaultFillStyle() const { return standard[kStdFill1]; }
    int16_t DefaultLineStyle() const { return standard[kStdLine1]; }

    // The style at the index as a draw style, fill style or line style; null for index 0, a
    // missing entry or another kind.
    CDrawStyle* DrawStyleAt(int32_t index);
    CFillStyle* FillStyleAt(int32_t index);
    CLineStyle* LineStyleAt(int32_t index);
    // Lets the style at the index draw the shape in the fill mode; nothing for index 0.
    void Draw(int16_t index, RShape& shape, int16_t mode, IFocus* focus);
    // The ink of the style at the index; false for index 0 or a style without ink.
    bool GetInk(int16_t index, RInk* out);
    // True for index 0 and a missing style; else whether the style paints nothing.
    bool IsTransparent(int16_t index);

private:
    // The fill or line root, made on first use.
    CStyle* Root(int16_t index);

    CMivoDocument* document;    // not counted: the document forgets the list when it goes
    CStyle* fillRoot = nullptr; // owned, never stored
    CStyle* lineRoot = nullptr; // owned, never stored
    int16_t standard[kStdDrawStyleCount] = {};
};
