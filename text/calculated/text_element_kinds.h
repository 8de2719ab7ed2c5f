// The kinds of text element lists: each is a CCalculatedText of its kind number, record size
// and list order. Footnotes and chapters stay in text order (deleting closes the gap); the
// others keep a deleted element's slot free, so their codes never change while they live.
#pragma once

#include "core/lists/fixed_list.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str_list.h"
#include "text/calculated/calculated_text.h"

#include <string>
#include <vector>

class CSectionList;
class CTenants;
class CTextReflow;
class IFocus;
struct TPoint;
class TAddress;
class TMessage;

// Kind numbers: the high byte of the element codes.
constexpr uint32_t kElemKindFormula = 1;
constexpr uint32_t kElemKindFloating = 2;
constexpr uint32_t kElemKindFootnote = 3;
constexpr uint32_t kElemKindSmallPiece = 4;
constexpr uint32_t kElemKindEdition = 5;
constexpr uint32_t kElemKindAnchoredFloating = 6;
constexpr uint32_t kElemKindChapter = 7;
constexpr uint32_t kElemKindMarker = 9;
constexpr uint32_t kElemKindReference = 10;
constexpr uint32_t kElemKindHyperLink = 11;

constexpr uint32_t kCFloatingObjectsClassTag = 0x15F4042;
constexpr uint32_t kCChaptersClassTag = 0x15F4842;
constexpr uint32_t kCFootnotesClassTag = 0x15F5042;
constexpr uint32_t kCFormulasClassTag = 0x15F5842;
constexpr uint32_t kCWordEditionsClassTag = 0x15F6042;
constexpr uint32_t kCTextMarkersListClassTag = 0x1608042;
constexpr uint32_t kCHyperLinksClassTag = 0x160F842;
constexpr uint32_t kCSmallPiecesClassTag = 0x15F6842;

// Record types and sizes of the kinds.
constexpr uint32_t kRecordTypeFormulaElem = 0x15EA040;
constexpr uint32_t kRecordTypeFloatingElem = 0x15EA840;
constexpr uint32_t kRecordTypeFootnoteElem = 0x15E8840;
constexpr uint32_t kRecordTypeEditionElem = 0x15E9840;
constexpr uint32_t kRecordTypeChapterElem = 0x15E9040;
constexpr uint32_t kRecordTypeHyperLinkElem = 0x1610040;
constexpr uint32_t kRecordTypeSmallPieceElem = 0x15EB040;
constexpr int16_t kFormulaElemBytes = 16;
constexpr int16_t kFloatingElemBytes = 32;
constexpr int16_t kFootnoteElemBytes = 24;
constexpr int16_t kEditionElemBytes = 16;
constexpr int16_t kChapterElemBytes = 14;
constexpr int16_t kMarkerElemBytes = 12;
constexpr int16_t kHyperLinkElemBytes = 24;
constexpr int16_t kSmallPieceElemBytes = 20;

// Offsets of the kinds' data in their records.
constexpr int kFormulaNumberAt = 12;      // int32: the formula's number, 0 none
constexpr int kFloatingSizeAt = 12;       // two 16.16: width, height
constexpr int kFloatingTenantAt = 20;     // int32: the tenant's index, 0 none
constexpr int kFloatingFillAt = 24;       // int16 draw style
constexpr int kFloatingLineAt = 26;       // int16 draw style
constexpr int kFloatingInsetAt = 28;      // 16.16
constexpr int kFootnoteTextAt = 12;       // TSimpleTextSelection: the footnote's own text
constexpr int kFootnoteMarkAt = 22;       // int16: custom mark string, 0 automatic
constexpr int kEditionSectionAt = 12;     // int32 section index
constexpr int kChapterFormatAt = 12;      // int16 format index
constexpr int kHyperLinkUrlAt = 12;       // int32 URL string index
constexpr int kHyperLinkComponentAt = 16; // int32 target component index
constexpr int kHyperLinkObjectAt = 20;    // int32 target's named object index
constexpr int kSmallPieceAreaAt = 12;     // int16 index of the part's size, 0 none
constexpr int kSmallPieceFlagsAt = 14;    // uint16 flags the part was made with
constexpr int kSmallPieceAddressAt = 16;  // uint32 where the owner keeps the part

// Turns the numbers of a kind's data behind the head of a record between byte orders.
void SwapTextElemData(uint32_t kind, uint8_t* record);

// The body every kind shares: its class, its constructors and its clone's empty list.
#define VL_TEXT_ELEMENT_KIND(Name, KindNumber_, Bytes)                                             \
public:                                                                                            \
    explicit Name(CObject* text);                                                                  \
    Name(const RItem& item, TClassInstanceSize size) : CCalculatedText(item, size) {}              \
    VL_TEXT_ELEMENT_KIND_CLASS(Name, KindNumber_, Bytes)

// The same without the constructors, for a kind that builds more than the list.
#define VL_TEXT_ELEMENT_KIND_CLASS(Name, KindNumber_, Bytes)                                       \
public:                                                                                            \
    static TClass sClass;                                                                          \
    static void RegisterClass();                                                                   \
    TClass* Class() const override {                                                               \
        return &sClass;                                                                            \
    }                                                                                              \
                                                                                                   \
protected:                                                                                         \
    CCalculatedText* MakeEmpty(CObject* text) override {                                           \
        return new Name(text);                                                                     \
    }                                                                                              \
    uint32_t KindNumber() const override {                                                         \
        return KindNumber_;                                                                        \
    }                                                                                              \
    int16_t KindRecordSize() const override {                                                      \
        return Bytes;                                                                              \
    }                                                                                              \
    void SwapKindData(uint8_t* record) const override {                                            \
        SwapTextElemData(KindNumber_, record);                                                     \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    static CObject* Make(const RItem& item, TClassInstanceSize size) {                             \
        return new Name(item, size);                                                               \
    }

class CFormulas final : public CCalculatedText {
    VL_TEXT_ELEMENT_KIND(CFormulas, kElemKindFormula, kFormulaElemBytes)

public:
    // Asks the formula service to recalculate the formula of a valid element that has one.
    void ForceOneRecalc(const TTextElemRecord& record);
    // Every valid element overlapping or inside the range; a range that lacks one of its
    // pointers recalculates nothing.
    void ForceRecalc(const TTextRange& range);
    // The formula service's recalculation of one formula of a text (the text, the formula's
    // number). The calculation side installs it; without it nothing is recalculated.
    using TRecalcCall = void (*)(CObject* text, uint32_t formula);
    static TRecalcCall SetRecalcCall(TRecalcCall call);

    // A formula element inside a copied piece comes over as a new element over the range of
    // the destination text (without a formula number), and the formula service moves the
    // formula from the source element to it. Nothing without the calls the calculation side
    // installs: the destination's formula list (made when missing; null when the destination
    // keeps none) and the transfer from (text, element) to (text, element).
    void TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                            uint16_t mode) override;
    using TListCall = CCalculatedText* (*)(CObject* text);
    using TTransferCall = void (*)(CObject* fromText, uint32_t fromCode, CObject* toText,
                                   uint32_t toCode);
    static void SetTransferCalls(TListCall list, TTransferCall transfer);
};

// The part bits that address a floating object's frame fill and frame line.
constexpr uint16_t kFloatingPartFill = 0x40;
constexpr uint16_t kFloatingPartLine = 0x80;

// The floating objects: components placed in the text, each anchored at one character. The
// list keeps the components as its tenants; each tenant entry holds the code of the element
// that anchors it, and each element the index of its tenant.
constexpr uint32_t kFloatingHostUndoStore = 0x1;
constexpr uint32_t kFloatingHostRefuses = 0x2;
// Element flags of a transfer: the tenant was copied and waits for its transfer; it was moved
// and is shown again when the transfer ends.
constexpr uint16_t kElemTenantCopied = 0x0010;
constexpr uint16_t kElemTenantMoved = 0x0020;

class CFloatingObjects final : public CCalculatedText {
    VL_TEXT_ELEMENT_KIND_CLASS(CFloatingObjects, kElemKindFloating, kFloatingElemBytes)

public:
    explicit CFloatingObjects(CObject* text);
    CFloatingObjects(const RItem& item, TClassInstanceSize size);
    ~CFloatingObjects() override;

    // The tenant list, made on request (null without one).
    CTenants* Tenants(bool create);
    // The tenant of a valid element, 0 for none.
    int32_t TenantOf(uint32_t code);
    // The component of a valid element's tenant; null when it has none or it is gone.
    CObject* TenantObject(uint32_t code);
    // Registers the component whose container slot is `slot` as the element's tenant and
    // stores the tenant's index in the element; the tenant address goes into `tenantAddress`.
    int32_t AddTenant(uint32_t code, const TAddress& slot, TAddress* tenantAddress);
    // Sends the message to the tenant of that index; kStatusNotHandled without one.
    int32_t SendMsgToTenant(int32_t tenant, TMessage* message);
    // The element a tenant address names (its entry's code), 0 for none.
    uint32_t ElementOfTenant(const TAddress& tenantAddress);
    // The line metric of an element's anchor: with h and w its height and width (exchanged
    // for vertical text) plus twice the inset and 2 points, the six values h - h/3, h/3, h,
    // h/3, w, w (ascent, descent, height, depth, width, advance).
    static void CharStyleMetric(Fixed metric[6], const TTextElemRecord& record, bool vertical);
    // The inset from the record's line style: its width (0 without a line style, a width the
    // list cannot tell, or the "no width" value 0x7FFFFFFF). Stores it in the record; true when
    // it changed.
    bool RecalcInset(TTextElemRecord* record);
    // After a size change: the element's views in the text's word views take the new size, the
    // tenant hears of it, and the element's paragraphs are laid out again.
    void ForceReflow(const TTextElemRecord& record, uint32_t code);
    // One floating object's own properties: its outer size (as a rectangle from the origin, a
    // width or a height), its component's name and address, and with the part bits
    // kFloatingPartFill or kFloatingPartLine the properties of its frame's fill or line style.
    // kStatusRefused for an invalid element or a property it does not know.
    int32_t GetPropDirect(uint16_t parts, uint32_t code, uint32_t tag, TValue* out, bool flag);
    // Sets one of them; above 0 when the object changed. A new outer size keeps the inset, a
    // new line style may change the inset; either way the object is laid out again.
    int32_t SetPropDirect(uint16_t parts, uint32_t code, uint32_t tag, const TValue* value);

    // The tenant leaves with its element: its index is cleared, the views of the element go
    // from every word view, the tenant is removed from its container and the element's draw
    // styles are released.
    void DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) override;
    // A copy of the list has a copy of the tenant list, each tenant naming the same element.
    CObject* Clone(TClonePB* pb) override;

    // What a text tells of itself to the floating objects moving into or out of it: whether it
    // is a hidden undo store (kFloatingHostUndoStore) or takes no floating objects
    // (kFloatingHostRefuses).
    using THostCall = uint32_t (*)(CObject* text);
    // The text's floating-objects list, made on request.
    using TListCall = CFloatingObjects* (*)(CObject* text, bool create);
    static void SetHostCalls(TListCall list, THostCall host);
    // A copy of the element lands on the one-character destination range of the destination
    // text, its draw styles brought into that text's document. A move (into or out of an undo
    // store, or within one text in mode 3) takes the tenant along, hidden while it waits in an
    // undo store; a copy clones the tenant, which FinnishTransfer then transfers.
    void TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                            uint16_t mode) override;
    // Ends the transfers into this list: copied tenants are transferred (an element whose
    // tenant fails keeps none), tenants moved out of an undo store are shown again.
    void FinnishTransfer();
    // Pairs every floating object with exactly one anchor character of the body text: a longer
    // element shrinks onto an anchor it covers, a drifted one goes to the nearest free anchor
    // (an element without one is deleted), and an anchor left without an element becomes a
    // space.
    void Repair() override;

private:
    CTenants* tenants = nullptr; // owned, made with the first tenant
    bool tenantsChecked = false; // a list read from a file was checked and typed
};

class CFootnotes final : public CCalculatedText {
    VL_TEXT_ELEMENT_KIND(CFootnotes, kElemKindFootnote, kFootnoteElemBytes)

public:
    // A footnote goes with its own text in the note area, together with the number in front of
    // that text and the paragraph end behind it, whatever becomes of its reference.
    void DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) override;
    // Whether a valid footnote's reference stands at the position.
    bool ReferenceAt(int32_t position);
    // A footnote inside a copied piece (into an undo store and back, or a copy) comes over
    // with its note: the destination text makes a footnote over the range with a note of its
    // own, which takes this footnote's note text. Nothing without the call the text installs.
    void TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                            uint16_t mode) override;
    // (source text, the source footnote's record, destination text, destination range).
    using TTransferCall = void (*)(CObject* fromText, const TTextElemRecord& record,
                                   CObject* toText, const TTextRange& range);
    static void SetTransferCall(TTransferCall call);

protected:
    // A footnote designates its own text in the note area.
    TTextRange DesignatedRange(const TTextElemRecord& record) const override {
        return {record.Data<int32_t>(kFootnoteTextAt), record.Data<int32_t>(kFootnoteTextAt + 4),
                0};
    }
};

// The editions: runs of the text that are sections of the document's section list. A run
// flagged kEditionPublished is published from the text; any other receives a subscribed
// edition. The section list makes and cancels the elements; the list keeps the sections in
// step when its runs change, go, or are copied.
constexpr uint16_t kEditionPublished = kElemSubkind;

class CWordEditions final : public CCalculatedText {
    VL_TEXT_ELEMENT_KIND(CWordEditions, kElemKindEdition, kEditionElemBytes)

public:
    // A change of the range marks the sections of the published runs it overlaps or lies in
    // as changed.
    void MarkSectionsDirty(const TTextRange& range);
    // An edition inside a copied piece comes over with its section: the destination
    // document's section list copies the section at the destination range, and the copy's
    // edition is made there. The reserved first element stays behind.
    void TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                            uint16_t mode) override;
    // Deleting an edition cancels its section; an edition already being deleted (the section
    // list cancelling it) only lets its section go.
    void DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) override;
    // In the pass that fixes the copy up, each edition of the copy is replaced by one made
    // for a copy of its section in the copy's document.
    CObject* Clone(TClonePB* pb) override;

    // The borders around the subscribed runs that the reflow shows, drawn on the focus; with a
    // point, the first border the point hits instead: its element code (0 for none, also when
    // the focus cannot hit-test).
    uint32_t DrawOrHitBorders(CTextReflow* reflow, IFocus* focus, TTextElemFilter filter,
                              const TPoint* hit);
    // Whether the point (in the view's coordinates) hits the border of a subscribed run that
    // the view's own reflow shows.
    bool HitTestBorders(CTextReflow* reflow, IFocus* focus, const TPoint& where);
    // A click on such a border goes to the section list (the click count as its part): true
    // when a border took it.
    bool BorderClick(CTextReflow* reflow, IFocus* focus, const TPoint& where, int32_t clicks);

private:
    CSectionList* Sections(bool create) const;
    uint32_t HitInView(CTextReflow* reflow, IFocus* focus, const TPoint& where);
};

// The owner text's flags the chapter list reads: a transfer copy and a typing undo's store take
// no renumbering requests; a renumbering message is on its way.
constexpr uint32_t kTextFlagNoRenumberCopy = 0x40;
constexpr uint32_t kTextFlagNoRenumberStore = 0x200;
constexpr uint32_t kTextFlagRenumberPending = 0x4000;
// The message the chapter list posts to itself to renumber, with the requesting element.
constexpr uint32_t kMsgRenumberChapters = 0x15F4814;
constexpr uint32_t kFieldChapterFormats = 0x15F4815;
// The options of the format list: use-counted UTF-16 strings compared exactly.
constexpr uint16_t kChapterFormatOptions = 896;
// The most levels a number shows; a format of more is cut there.
constexpr int32_t kMaxChapterLevels = 128;
// The level separator of a chapter number: string 7 of the text's string list 5000.
constexpr int16_t kStrListChapterTexts = 5000;
constexpr int32_t kStrChapterSeparator = 7;

class TStream;

// The chapter numbers of a text: each element shows a computed, multi-level number (2.b.iv)
// made from its numbering format. The formats are kept in a use-counted list whose indexes the
// elements hold. Inserting, copying and deleting a number ask for renumbering, which runs
// later, as a message the list posts to itself, over all numbers in text order.
class CChapters final : public CCalculatedText {
    VL_TEXT_ELEMENT_KIND(CChapters, kElemKindChapter, kChapterElemBytes)

public:
    // Adds the format (an equal one is used once more) and answers its 1-based index.
    int16_t AddFormat(const CStr& format);
    // The element's format string into `out`; empty for an element without one or invalid.
    void FormatStringOf(uint32_t code, CStr* out);
    CStrList* Formats() { return &formats; }
    // Sets each format's use count to the number of elements that use it (a stored count may
    // say anything), freeing formats no element uses.
    void RecountFormatUses();

    // The renumbering asked from the element on: the first request since the last renumbering
    // posts the message (the text marked as waiting for it), later ones lower the pending
    // index. A transfer copy or an undo store asks nothing.
    void RequestRecalc(uint32_t code) override;
    int32_t PendingRecalc() const { return pendingRecalc; }
    void RecalcDone() { pendingRecalc = 0; }
    // Walks the numbers in text order with one counter per level (fresh in each partition of
    // the text) and rewrites the text of each number from the lowest pending index on.
    void Renumber();

    // Compiles a numbering format into 4-byte level codes; answers their number (0 for an
    // empty format). The calculation side installs the compiler; without it no format has codes.
    using TCompileCall = int32_t (*)(const CStr* format, TStream* code);
    static void SetCompileCall(TCompileCall call);
    static int32_t ParseChapterFormat(const CStr* format, TStream* code);
    // A level's value in its style: letters, Roman numerals or decimal.
    static std::u16string LevelText(int32_t value, uint8_t style);
    // What the text installs: its chapter list (made when missing; null when it keeps none),
    // and its partitions, the ranges each of which a renumbering counts afresh in (null for
    // none).
    using TListCall = CChapters* (*)(CObject* text);
    using TPartitionsCall = CCalculatedText* (*)(CObject* text);
    static void SetTextCalls(TListCall list, TPartitionsCall partitions);
    static TListCall ListCall();
    static TPartitionsCall PartitionsCall();

    // A number inside a copied piece comes over with its format into the destination's list.
    void TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                            uint16_t mode) override;
    // Releases the element's format and renumbers the numbers after it.
    void DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) override;
    // The copy has a format list of its own with the formats its numbers use.
    CObject* Clone(TClonePB* pb) override;

private:
    // Rewrites the number's text; the text's other pointers at its edges stay on their side.
    void RewriteKeepingEdges(uint32_t code, const TTextElemRecord& record,
                             const std::u16string& shown);
    friend void RegisterChaptersFields(int32_t cls);
    CStrList formats;
    std::vector<int32_t> counters; // one per level, only while renumbering
    int32_t pendingRecalc = 0;
};

// The size an owner gave a part of a small text: width and height, 16.16. A side of 0 or less
// is unbounded.
struct TSmallTextInfo {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const TSmallTextInfo&) const = default;
};
static_assert(sizeof(TSmallTextInfo) == 8, "the stored size is two 32-bit numbers");
constexpr uint32_t kRecordTypeSmallTextInfo = 0x15E7840;
constexpr uint32_t kFieldSmallTextInfoSize = 0x15E7815;
constexpr uint32_t kFieldSmallPiecesAreas = 0x15F6815;

// The parts of a small text: text put in at either end of a part belongs to it, so the list
// keeps the paste form of its pointers when they are stored. Beside the parts it keeps their
// sizes in a use-counted list: parts of equal size share one entry (index 1 on; 0 = no size).
class CSmallPieces final : public CCalculatedText {
    VL_TEXT_ELEMENT_KIND(CSmallPieces, kElemKindSmallPiece, kSmallPieceElemBytes)

public:
    // Puts the size into the area list (also 0, 0), stores its index in the record and makes
    // the element; answers the part's code.
    uint32_t CreateElem(TTextElemRecord* record, const TSmallTextInfo* area);
    // The part's size; 0, 0 for a part without an area entry. False for a part that is not in
    // use.
    bool GetArea(const TTextElemRecord& record, TSmallTextInfo* out);
    bool GetArea(uint32_t part, TSmallTextInfo* out);
    // A new size for the part: false when it already has that size or is not in use.
    bool AreaChange(uint32_t part, const TSmallTextInfo& size);
    // Deleting a part frees its area entry.
    void DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) override;
    // Stored parts are outside data: each part in use must name an area entry of the list
    // (or none) and end before a part separator inside the text. Refuses the load otherwise.
    void CheckStoredParts();
    // The copy's parts share sizes in the copy's own area list. Only a plain copy or a piece
    // copy is made; any other purpose throws kStatusCloneRequestRefused.
    CObject* Clone(TClonePB* pb) override;
    CUseFixedList* Areas() { return &areas; }

private:
    friend void RegisterSmallPiecesFields(int32_t cls);
    CUseFixedList areas;
};

// Index and name markers: a name marker (flag kMarkerIsName) names an entry of its text's name
// dictionary, an index marker an entry of the text's index list. Deleting, transferring and
// cloning a marker look after its entry.
constexpr uint16_t kMarkerIsName = 0x0100;
constexpr uint16_t kMarkerKeepsSlot = 0x0200;
// The flags a transferred name marker keeps.
constexpr uint16_t kMarkerTransferFlags = 0x0102;

class ITextMarkerOwner;

class CTextMarkersList final : public CCalculatedText {
    VL_TEXT_ELEMENT_KIND(CTextMarkersList, kElemKindMarker, kMarkerElemBytes)

public:
    // The entry of the marker: for a name marker its index in the name dictionary (the name
    // into `name` when asked), for an index marker its index in the index list; 0 for none.
    int32_t MarkerEntry(uint32_t code, CStr* name);
    // A marker's entry goes with it; a name marker flagged kMarkerKeepsSlot keeps its slot and
    // its references are told. A marker without an entry goes as a plain element.
    void DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) override;
    // A name marker comes over with its name; an index marker makes a new index entry of the
    // destination.
    void TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                            uint16_t mode) override;
    // A copy of the markers (a plain clone or a piece); once the copy's entries are brought
    // over, its document is given an index component when it has none.
    CObject* Clone(TClonePB* pb) override;
    // The element filter of index markers: valid records that are no name markers.
    static bool IsIndexMarker(const TTextElemRecord& record, CCalculatedText* list);

private:
    ITextMarkerOwner* MarkerOwner() const;
};

// Hyperlinks: a run of the text that leads to a web address (a URL link) or to a named object
// of a component of the same document (an internal link, flag kLinkIsInternal). A URL link, and
// an internal link whose name did not resolve, keeps its text among the list's URL strings.
constexpr uint16_t kLinkIsInternal = 0x0100;
// The flags a transferred link keeps.
constexpr uint16_t kLinkTransferFlags = 0x0102;
constexpr uint32_t kFieldHyperLinkURLs = 0x160F815;
// The link properties: the address of a URL link, the target name of an internal link, and
// the link's kind (one of the first two tags).
constexpr uint32_t kPropLinkURL = 0x160F81A;
constexpr uint32_t kPropLinkInternal = 0x160F82A;
constexpr uint32_t kPropLinkKind = 0x160F83A;
// A name given to an internal link that names no object of the document.
constexpr int32_t kStatusLinkNameUnknown = static_cast<int32_t>(0x8160F818);
// The link look of the characters (the character property kCharPropHyperlink).
constexpr int16_t kLinkLookNone = 0;
constexpr int16_t kLinkLookURL = 1;
constexpr int16_t kLinkLookInternal = 2;

class CHyperLinks final : public CCalculatedText {
    VL_TEXT_ELEMENT_KIND_CLASS(CHyperLinks, kElemKindHyperLink, kHyperLinkElemBytes)

public:
    explicit CHyperLinks(CObject* text);
    CHyperLinks(const RItem& item, TClassInstanceSize size);

    using CCalculatedText::CreateTextElem;
    // Makes the link over the record's range and tells its kind from the run's characters: a
    // run that begins with "www." leads to "http://" and the run, a run with a ':' to the run
    // itself, any other run is internal and names an object of the document. The run takes
    // the link look.
    uint32_t CreateTextElem(TTextElemRecord* record) override;
    // Finds the object the name designates and stores its component and object index in the
    // record (a URL string it held is then dropped); false when nothing has the name.
    bool ResolveTarget(TTextElemRecord* record, const CStr& name);
    // Gives the link's characters the look of its kind.
    void ApplyLinkLook(const TTextElemRecord& record);
    // The link's display text (the address, or the target's name with the name of its
    // component in front when that is not this text), into `out` or a new string.
    CStr* ElementText(const TTextElemRecord& record, CStr* out);
    // Follows the link: a web address opens in the browser, an internal target is asked to
    // select itself; a link without a target beeps. False when it beeped or was refused.
    bool FollowLink(uint32_t code);
    bool HasTarget(uint32_t code);
    // The link properties of one element: 0 (got), 0x3C028 (set), kStatusRefused for an
    // invalid element, another tag or a read-only one; a set internal name that names nothing
    // throws kStatusLinkNameUnknown.
    int32_t GetElementProperty(uint32_t code, uint32_t tag, TValue* out);
    int32_t SetElementProperty(uint32_t code, uint32_t tag, const TValue* value);

    // A deleted link takes its URL string with it and leaves its characters without the look.
    void DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) override;
    // The link comes over with its address, or resolves its target's name in the destination.
    void TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                            uint16_t mode) override;
    // The copy keeps its own URL strings; internal targets are resolved anew in the copy.
    CObject* Clone(TClonePB* pb) override;

    CStrList* URLs() { return &urls; }
    // What the lists ask of the texts above them: a text's hyperlink list (made when missing;
    // null for a text that keeps none) and the text of the formulas' reference operator, which
    // stands between a component's name and the name of its object.
    using TListCall = CHyperLinks* (*)(CObject* text);
    using TOperatorCall = void (*)(CStr* out);
    static void SetCalls(TListCall list, TOperatorCall referenceOperator);
    // The text's hyperlink list, made when missing (null for a text that keeps none).
    static CHyperLinks* ListOf(CObject* text);
    // Makes a link over a copy of the range (the link recognises its kind from the run);
    // answers its code, 0 when none was made.
    uint32_t MakeLink(const TTextRange& range);
    // Makes a link over a copy of the range that leads to the address, or (internal) to the
    // object of the document of that name; a name nothing has yet is kept, so that the link
    // finds its target once the name is known. Answers its code, 0 when none was made.
    uint32_t MakeLinkTo(const TTextRange& range, const CStr& target, bool internal);
    // The name of an internal target as its component gives it (without a prefix); empty when
    // the target is gone.
    CStr TargetName(int32_t component, int32_t object);

private:
    friend void RegisterHyperLinksFields(int32_t cls);
    // The characters of the record's range.
    CStr RunText(const TTextElemRecord& record);
    int32_t AddURL(const CStr& url);
    void DropURL(TTextElemRecord* record);
    // The string at a URL index into `out`; false for none or an index out of range.
    bool URLAt(int32_t index, CStr* out);
    // The name an internal link designates: its target's, or the text it kept unresolved.
    CStr InternalName(const TTextElemRecord& record);
    // Resolves the name in this list's document, or else keeps it as the link's string, so
    // that a link that lands where its target is unknown still knows what it names.
    void ResolveOrKeep(TTextElemRecord* record, const CStr& name);
    // This text's own index in the document's component list (0 for none).
    int32_t OwnComponentIndex() const;
    // The component of a target's component index (this text for its own index), or null.
    CObject* TargetComponent(int32_t component);
    static std::u16string ReferenceOperator();
    CStrList urls;
};

#undef VL_TEXT_ELEMENT_KIND
