// CSmallText: one word-processing text that holds many short, independent texts (its parts):
// the texts of spreadsheet cells, chart labels and captions of one owner, sharing one text
// store, one style sheet and one element list. Each part is an element of the part list (a
// CSmallPieces) over a range of the text and is followed by one part separator U+E834. The
// calculation engine keeps the texts of formatted (rich) formula results here, one part per
// value, and reaches them through IRichTextServer.
#pragma once

#include "calc/values/rich_text_server.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/persistence/cluster_item.h"
#include "runtime/hooks/event_data.h"
#include "word/word_contents.h"
#include "text/editing/text_view_kinds.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CCalculatedText;
class CTextReflow;
class CView;
class TSMatrix;
struct TPoint;
class CTextStyles;
namespace TPX {
class IUCS2Mapper;
}
class TMessage;
class TSimpleValue;
class TValue;
class TToken;
struct TStyleIndexList;

// Element codes of parts: the kind in the high byte, the part's number below.
constexpr uint32_t kSmallTextPartKind = 4;
constexpr int kElementKindShift = 24;
constexpr uint32_t kElementIndexMask = 0x00FFFFFF;

// What a small text tells its owner, through the owner's SetProperty with the part's address
// data as the parameter (a value of type 0x147B000).
constexpr uint32_t kSmallTextPartResized = 0x15FA04A;
constexpr uint32_t kSmallTextPartStyleChanged = 0x15FA05A;
constexpr uint32_t kSmallTextPartChanged = 0x15FA06A;
constexpr uint32_t kSmallTextSelectPart = 0x15FA07A;
constexpr uint32_t kSmallTextPartMoved = 0x15FA09A;
constexpr uint32_t kSmallTextPartChangedFlagged = 0x15FA0AA;
// The answer of a notification that reached no owner (none, held, or a part without address
// data).
constexpr int32_t kStatusSmallTextNotNotified = static_cast<int32_t>(0x8007D048);
// Owner flags: container iteration is the owner's for the whole text, not narrowed to a part.
constexpr uint16_t kSmallTextOwnerWholeText = 0x1;
// CTextBlockList::CompareRanges: the range lies in a part (with its start or inside).
constexpr int32_t kSmallTextPartHolds = 0x12;
// The small texts' strings among the word texts': where a marker lies in a part, and in a part
// the owner names.
constexpr int32_t kStrMarkerInPart = 9;
constexpr int32_t kStrMarkerInNamedPart = 17;
// The neutral answer of data and property requests on a missing part.
constexpr int32_t kStatusSmallTextNoPart = kStatusBadParameter;

// Part flags.
constexpr uint16_t kPartRealWhiteSpace = 0x04; // tabs, line breaks, paragraph ends as typed
constexpr uint16_t kPartQuietChange = 0x20;
constexpr uint16_t kPartVertical = 0x40;
constexpr uint16_t kPartHidden = 0x80;
// The private forms of tab, line break and paragraph end in a part without real white space.
constexpr char16_t kPrivateTab = 0xE830;
constexpr char16_t kPrivateLineBreak = 0xE831;
constexpr char16_t kPrivateParagraphEnd = 0xE832;
// The property of a part that makes it vertical text.
constexpr uint32_t kPropPartVertical = 0x14608BA;

class CCharStyle;
class CSmallPieces;
class CSmallReflow;
class CView;
class IFocus;
struct TRect;
struct TTransformData;

// What measuring a part answers: its text's extent, where its first baseline lies below the
// top, how many lines it takes and how its edit session aligns it (0 when it has none).
struct TSmallTextMetrics {
    Fixed width = 0;
    Fixed height = 0;
    Fixed firstBaseline = 0;
    int32_t lineCount = 0;
    uint8_t alignment = 0;
};
class CTextMarkersList;
class ICObject;
struct TPages;

// What an owner of a small text may offer: before the text's names go or it makes its first
// name, the owner is given the text (the owner's calculation names of its parts follow them).
// {DF0CABBA-DCAB-11D8-A844-0003931BAB54}
inline constexpr TGUID IID_ISmallTextOwner = {
    0xDF0CABBA, 0xDCAB, 0x11D8, {0xA8, 0x44, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};
class ISmallTextOwner : public IVLUnknown {
public:
    virtual void SmallTextNamesChanging(ICObject* text) = 0;

protected:
    ~ISmallTextOwner() = default;
};

class CSmallText : public CWordContents, public IRichTextServer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new small text of the owner's document, with its storage and no parts.
    explicit CSmallText(const CObject* owner, int32_t value = 0);
    // A new small text heading a new cluster of the owner's cluster store (the item container
    // of the owner's cluster, else its document's container); the cluster holds the text, and the
    // owner lets go of it by letting go of the item. Null, and the item untouched, when there is no
    // such store: a word text's storage holds references back to it, so only a cluster can free it.
    static CSmallText* NewInCluster(CObject* owner, RClusterItem* item);
    // The small text that heads the item's cluster (read on first use); null for none.
    static CSmallText* OfCluster(const RClusterItem& item);
    ~CSmallText() override;

    // A run of text in one character style (an index of the document's character styles; 0
    // for the default style).
    using TRun = IRichTextServer::TRun;

    // A new, empty part at the end of the text, followed by its separator, with the owner's
    // address data, the part flags and the size of the area (none: unbounded); with default
    // styles the part takes the sheet's default paragraph style. Answers the part's code.
    uint32_t NewPart(uint32_t addressData, uint16_t flags, const TRect* area, bool defaultStyles);
    // Appends the characters to the part in the character style of the index (0: the style
    // at the part's end).
    void Concat(uint32_t part, const char16_t* chars, int32_t count, int16_t style);
    // The part's text becomes the value's (a string, else its text), in the style of the part's
    // first character; false for no such part.
    bool SetDataForPart(uint32_t part, const TValue* value) {
        return SetDataForPart(part, 0, value);
    }
    // The same; with kPartQuietChange in the flags the change marks the text only quietly dirty.
    bool SetDataForPart(uint32_t part, uint16_t flags, const TValue* value);
    // The part's plain text as a string value; false (out untouched) for no such part.
    bool GetDataForPart(uint32_t part, TValue* out) const;
    void DeletePart(uint32_t part);
    // The character style of the whole part (its runs become one style); an empty part keeps
    // its style for the characters it gets first.
    bool SetPartStyle(uint32_t part, int16_t style);
    // kPropPartVertical sets or clears the part's vertical flag from a boolean: 0x3C028 when it
    // changed, else 0. Any other tag is a character property set over the part's characters
    // through the word text (each run takes its style's variant with the property): 0x3C028
    // when a run changed, 0 for an empty or missing part, or the style sheet's refusal.
    // With kPartQuietChange in the flags a character property marks the text only quietly
    // dirty.
    int32_t SetPropertyForPart(uint32_t part, uint32_t tag, uint16_t flags, const TValue* value);
    int32_t SetPropertyForPart(uint32_t part, uint32_t tag, const TValue* value) {
        return SetPropertyForPart(part, tag, 0, value);
    }
    // Whether a character of the part has a code of the platform's Roman encoding (Windows
    // Latin-1) and the symbol font's mapper maps it; false for a missing part or no mapper.
    bool IsMappingForSymbolFontNeededForPart(uint32_t part, TPX::IUCS2Mapper* mapper) const;
    // Appends the runs of `source` at the end of `target`, each keeping its style (equal
    // neighbours merge); false when either part is missing.
    bool InsertPartAfter(uint32_t target, uint32_t source);
    // A new part with the same runs; 0 for no such part.
    uint32_t ClonePart(uint32_t part);
    // A new part with the runs and the area of a part of another rich-text server (or of this
    // one), its flags the source's with partFlags added; 0 for no such part there.
    // Its markers and hyperlinks come along, a hidden source's too (the copy is then hidden).
    uint32_t ClonePartFrom(CSmallText& source, uint32_t part, uint16_t partFlags = 0);

    bool PartExists(uint32_t part) const;
    int32_t NumberOfChars(uint32_t part) const;
    int32_t NumberOfRuns(uint32_t part) const;
    std::vector<TRun> Runs(uint32_t part) const;
    std::u16string Text(uint32_t part) const;
    int32_t PartCount() const;
    // The parts that are hidden (kPartHidden), in the text's order.
    std::vector<uint32_t> HiddenParts() const;

    // A new value (the caller's reference) that addresses the whole part (a negative length),
    // independent of its text, or else the characters from `start` on: a selection value of the
    // text that names the part. Null for no such part.
    TValue* BuildPartCode(uint32_t part, int32_t start, int32_t length) const;
    // The text's own properties. The tags no small text answers are refused; the owner
    // answers the component alias and the owner-info tag when there is one; the fixed-kinds
    // copy is the component's; the rest are the word text's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* param, bool recordForm) override;
    // The word text sets it. A change through a whole-part code clears the part's measures and
    // tells the owner (kSmallTextPartChanged); a change of a range of the text is broadcast.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* param) override;
    // Editing a selection inside a part works on the part (new pointers at its start and end,
    // the end taking text put in there); outside every part on an empty range at the
    // selection's start.
    void SmartContext(TSimpleTextSelection* out, const TSimpleTextSelection* selection) override;
    // The styles the whole part uses: character styles, with each paragraph style's own
    // character style, into charStyles; paragraph styles into paraStyles, where the paragraph
    // style of the part's first run comes last when the first style listed is none. Either list
    // may be null; nothing for a missing part.
    void GetStyleIndexes(uint32_t part, TStyleIndexList* charStyles, TStyleIndexList* paraStyles);
    // Token requests. The container of a range inside a part (request 8) is the owner's to
    // give: once the word text has answered with this text itself, the owner is asked with the
    // part's address data as the part code (an actor owner as an actor, else through the
    // owner's token-accessor call); the caller's part code is put back. Any other request is the
    // word text's.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // The part a value names: a part's code directly, else the first part its range touches;
    // 0 for none (a value that names no range of the text included).
    uint32_t PartOfValue(const TValue* value);
    // The same with the relation of CTextBlockList::CompareRanges the value's range must have.
    uint32_t PartOfValue(const TValue* value, int32_t relation);
    // The containers of a token of the text: unless the owner flags say otherwise, the part
    // holding the token's range names the part; the owner's containers-iterator call answers,
    // or without one the owner component's GetContainersIteratorForSmallText. Null without an
    // owner, or for a token outside every part.
    TIterator* GetContainersIterator(const TToken* filter, TToken* single, int reserved) override;
    // The pages of the headings of every part (mode 1) or of the index entries (mode 0), found
    // through the containers of each one's token in the page owner; 0. Other modes are the
    // word text's.
    int32_t GetPagesXREF(CObject* pageOwner, TPagesCallback callback, void* userData) override;
    // Walks the containers of the token up to the first whose object is the page owner; its
    // page of the token's part (property 0x148404A) fills both page fields. False when no
    // container is the page owner.
    bool DoGetPagesXREF(const TToken& token, TPages* pages, CObject* pageOwner);
    // Where a marker lies: string 17 of the small texts' strings with the owner's name of the
    // marker's part, else string 9, each with the marker's start and end counted from the
    // part's start. An empty string for a marker not in use.
    CStr* TextMarkerRangeText(uint32_t marker, CStr* string) override;
    // The names of the text's markers name its owner; the owner is offered the text first.
    CObject* MarkerNamesObject() override;
    void DropCalcPropertyDict() override;
    void AddElementName(const CStr& name, uint32_t code) override;
    // Token requests on a part (the request block's first field is the part code). Parts are
    // no token containers yet: every request answers not available, so that callers go on.
    int32_t HandleTokenAccessor(int32_t request, void* params, CObject* from);

    // The element list of an element code's kind: the parts' list for kind 4, else the word
    // text's own.
    CCalculatedText* AnyTenants(uint32_t code) override;
    // Reading checks the stored part list as outside data: it must be the text's own, and
    // every part must lie in the text before its separator and name an area of the list (or
    // none); the load is refused otherwise.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    CSmallPieces* Partitions() { return pieces; }
    // A copy of a piece of the text is the word text's. A whole copy goes into the small text
    // the block gives (a new one, holding no part) or else a new one heading a new cluster of
    // the destination's store, entered in its document's components: the text with its part
    // list, areas and hidden markers, every part under its own number and address data. Its
    // owner is the copy's owner to set. Other purposes are refused (0x80050818).
    CObject* Clone(TClonePB* pb) override;

    // ---- the owner ----

    // The owner's calls for container iteration and token access of a part (kept for the
    // owner's use; they are asked once parts are token containers).
    // The containers call answers a new iterator, or null with one container's token put into
    // partToken.
    using TContainersIteratorCall = void* (*)(CObject* owner, uint32_t part, TToken* partToken,
                                              int32_t flags);
    using TTokenAccessorCall = int32_t (*)(CObject* owner, uint32_t addressData, int32_t kind,
                                           void* params);
    void SetOwner(CObject* owner, TContainersIteratorCall containers, uint16_t ownerFlags,
                  TTokenAccessorCall tokens);
    // The owner, read back from the owner's cluster item on first use after a load (null when
    // that cluster cannot be read).
    CObject* Owner() const;
    // The item of the owner's cluster, stored with the text (empty before the first owner).
    const RClusterItem& OwnerItem() const { return ownerItem; }
    uint16_t OwnerFlags() const { return ownerFlags; }
    // A receiver for NotifyOwner: the owner, given a true boolean as the value.
    static CObject* const kNotifyOwnerWithTrue;
    // Tells the receiver (the owner when null) about the part: its SetProperty with the tag, an
    // empty value (true for kNotifyOwnerWithTrue) and the part's address data as parameter.
    // kStatusSmallTextNotNotified without an owner, while held, or for a part without address
    // data; the receiver's answer otherwise.
    int32_t NotifyOwner(uint32_t tag, uint32_t part, CObject* receiver = nullptr);
    // The select message (0x7D134) of a token naming a range of this text: the first part the
    // range overlaps (or, for a caret, touches) is announced to the owner as selected
    // (kSmallTextSelectPart with a true value). The owner's answer, with 0 turned into
    // kStatusPassToBase; kStatusSmallTextNotNotified without such a part. A token that names
    // no range of this text passes to the base.
    int32_t SelectPartMsg(TMessage* message);
    // The style-change message (0x1451054) for a style list of the kind: unless held or without
    // an owner (then the changes are told later), each part with a run whose character
    // (paragraph) style changed since the last notification is announced to the owner
    // (kSmallTextPartStyleChanged); an owner's refusal (0x8003C038) ends the walk. The word text
    // then lays out the changed runs. Answers 0 for character and paragraph styles, else
    // kStatusPassToBase.
    int32_t StyleChangeNoti(uint32_t kind);

    // Where the owner keeps the part (its address data; 0 for a missing part).
    uint32_t GetAddrDataPart(uint32_t part) const;
    // Stores a new address data when it differs; true (also for a missing part).
    bool TransferPart(uint32_t part, uint32_t addressData);
    // Stores the address data and answers the old one.
    uint32_t ChangeAddrDataPart(uint32_t part, uint32_t addressData);
    // The part's flags (0 for a missing part).
    uint16_t PartFlags(uint32_t part) const;
    // The part's own properties: vertical text (a boolean) for kPropPartVertical, its text (at
    // most 1024 characters, a new string; kStatusSmallTextNoPart for an empty part or no out)
    // for kPropSelText. Any other tag is the text's own over the part's characters.
    // kStatusSmallTextNoPart for a missing part.
    int32_t GetPropertyForPart(uint32_t part, uint32_t tag, TValue* out) const;
    // Turns tabs, line breaks and paragraph ends of the part into their private forms
    // (toPrivate) or back; the part's real-white-space flag follows.
    void ConvertSpecWhite(uint32_t part, bool toPrivate);
    // Shows or hides the part (kPartHidden); nothing for a missing part or one already so.
    // Hiding takes the part's index markers out of the index into the hidden-marker list;
    // showing makes them index entries again. Always 0.
    int32_t ShowHidePart(uint32_t part, bool show);
    // A marker of a hidden part over the range (the list made on first use).
    void CreateHiddenMarker(const TSimpleTextSelection& range);
    // An index entry inside a hidden part becomes a hidden marker (answer 0); any other is the
    // word text's.
    uint32_t CreateINDEXEntry(const TTextRange& range, int32_t first, int32_t second) override;
    // The markers kept aside for hidden parts (a marker list of its own, whose markers name
    // no index entries); null while there are none. The list is stored with the text, so that
    // a hidden part's markers survive a save.
    CCalculatedText* HiddenMarkers() const;

    // Updates are suspended while the count is above 0; so are the notifications of the owner
    // (the notification hold), so that an owner driving the text is not called back. Making,
    // deleting and re-styling a part raise it for their length as well, so that they stay
    // held inside an owner's hold.
    void SuspendUpdates() { ++suspension; }
    void ResumeUpdates() {
        if (suspension > 0) --suspension;
    }
    int32_t UpdateSuspension() const { return suspension; }

    // The text's one calculation interface, made on the first request by the maker that the
    // calculation engine's side installs (none without one), owned by the text.
    CObject* CalcInterface();
    using TCalcInterfaceMaker = CObject* (*)(CSmallText* text);
    static TCalcInterfaceMaker SetCalcInterfaceMaker(TCalcInterfaceMaker maker);

    // ---- lasting reflows of parts ----

    // A reflow for a view of a part (pipe index 0x7FFD): a new container slot of the text,
    // naming the text, whose data holds the reflow's index in the text's reflow list. Null
    // while no maker of part reflows is installed.
    CTextReflow* NewViewReflow();
    // Takes a part's lasting reflow out of the reflow list (one still busy is only marked and
    // goes later) and removes its container slot.
    void DropPartReflow(CTextReflow* reflow);
    // The part a lasting reflow lays out; 0 for none.
    static uint32_t PartOfReflow(const CTextReflow* reflow);

    // ---- edit sessions ----

    // Makes the view of an edit session for its reflow (the small-text view installs it).
    using TEditViewMaker = CView* (*)(CTextReflow* reflow, const TRect& frame, uint16_t flags);
    static TEditViewMaker SetEditViewMaker(TEditViewMaker maker);
    // Opens a lasting edit of the part in a sub-view of the host at the origin: a container
    // slot of the text (its number is the session's), a reflow of the part in the text's
    // reflow list, and the view, made in the frame (none: the part's area at the origin). A
    // part without a bounded width gets an auto-sizing session whose frame follows the text.
    // The part's element takes text typed at its end. With a transform (the host's
    // coordinates mapped as the owner draws the part, a turned frame's), the view shows and
    // takes the mouse mapped by it. 0 for a missing part, or while no part reflows or edit
    // views can be made.
    int32_t NewEditSession(uint32_t part, const TPoint& origin, CView* host, uint16_t viewFlags,
                           const TRect* frame, const TSMatrix* transform = nullptr);
    // Ends the session: the part goes back to its stored form (typed tabs, line breaks and
    // paragraph ends in their private forms unless the part keeps real white space), the view
    // leaves the host, and the reflow and slot go.
    void TerminateEditSession(int32_t session);
    CView* EditView(int32_t session) const;
    CTextReflow* SessionReflow(int32_t session) const;
    // Whether the session changed the part since the owner last took it in.
    bool EditSessionDirty(int32_t session) const;
    void ChangeEditSessionDirty(int32_t session, bool dirty);
    // Moves the session's reflow to lay out at the point; false when it lies there already or
    // there is no such session.
    bool ChangeAnchor(int32_t session, const TPoint& point);
    // How an auto-sizing session's frame grows: 0 from its left edge, 1 about its centre, 2
    // from its right edge.
    void SetEditAlignment(CView* view, uint8_t alignment);
    uint8_t EditAlignment(int32_t session) const;
    // The part a view's lasting reflow lays out (a session's view or a free-standing one); 0
    // for none.
    static uint32_t PartFromView(CView* view);
    // The range of the part that the view edits (the pointers stay the text's own).
    bool PartRangeOfView(CView* view, TSimpleTextSelection* out) override;
    // The typing that waits in the session view's text selection goes into the part.
    void Flush(int32_t session);
    // Lays the session's part out at once and shows it through the transform's mapping (the
    // identity when null), redrawn before and after.
    void ChangeTransformForEdit(int32_t session, const TTransformData* transform);
    // Hands a mouse-down at a global point to the session's view, the point made local to the
    // view; 0 when there is no such session.
    int32_t StartMouseTracking(int32_t session, uint8_t button, const TPoint& global,
                               uint32_t modifiers, uint8_t clicks, TEventData* event);
    // Marks dirty the sessions whose parts the changed range touches (their parts are measured
    // anew); false when no session's part is touched.
    bool MarkTouchedSessions(const TTextRange& range);

    // What a part's lasting reflow does after each reflow: the view of an auto-sizing session
    // (or any, forced) takes the extent of the text, growing as its alignment says, and the
    // owner is told of the new frame (kSmallTextPartMoved).
    void PartReflowed(CTextReflow* reflow, bool force);
    // The owner gives the part an area of the rectangle's size: a changed size clears the
    // part's measures, and the part's edit sessions take it and are laid out at once, the
    // owner not told meanwhile. Nothing for a missing part or an unchanged size.
    void AreaChange(uint32_t part, const TRect& area);
    // ---- drawing, hit testing and measuring a part (small_reflow.cpp) ----

    // The size the owner gave the part, an unbounded side as 0x10000000; 0, 0 for a missing
    // part.
    void CalcAreaSize(uint32_t part, TPoint* size) const;
    // A new temporary reflow of the part with its area at the origin (the caller frees it);
    // a vertical part turns the focus, whose state the caller saves. Null for a missing part.
    CSmallReflow* AcquireReflow(uint32_t part, TPoint origin, IFocus* focus,
                                const TTransformData* transform);
    // Draws the part at the origin into the focus (the view's own when null; nothing without
    // either) through a temporary reflow, with the owner's notifications held.
    void DrawSmallText(uint32_t part, TPoint origin, CView* view, IFocus* focus,
                       const TTransformData* transform);
    // Whether the point hits a hyperlink of the part drawn at the origin; a text without
    // hyperlinks answers false at once. The mouse-down form also follows the hyperlink.
    bool HitTestSmallText(TPoint point, uint32_t part, TPoint origin, CView* view, IFocus* focus,
                          const TTransformData* transform);
    bool MouseDownSmallText(TPoint point, uint32_t part, TPoint origin, CView* view, IFocus* focus,
                            const TTransformData* transform);
    // Whether a hyperlink lies inside the part, so that clicks on it need MouseDownSmallText.
    bool NeedHitTestSmallText(uint32_t part);
    // Measures the part laid out in width by height (a side below 1: the part's own), drawn or
    // in the view form; a repeated question is answered from the part's cache until the part
    // changes. A missing part measures empty.
    TSmallTextMetrics* SmallTextMetrics(uint32_t part, TSmallTextMetrics* out, Fixed width,
                                        Fixed height, bool viewForm);
    // The part's measures are taken anew when next asked. The part changed: its revision
    // counts one more.
    void ClearPartMetrics(uint32_t part);
    // The part's revision: a number that no other part of any text has, taken anew at each
    // change of the part (its words, their formats, its area); kept in memory only. A copy of
    // the part in another text compares it with the revision it was copied at, so that only a
    // changed part is copied again, and a copy of another part never counts as current.
    int64_t PartRevision(uint32_t part) const;
    // The revision the part had before its first change since the text was read (or made): a
    // copy read from a file shows the part as it was then.
    int64_t PartReadRevision(uint32_t part) const;
    // For a part copied from a part of another text: the revision of that part it shows, -1
    // when not known (a copy read from a file, or no copy).
    int64_t PartCopiedAt(uint32_t part) const;
    void SetPartCopiedAt(uint32_t part, int64_t revision);
    // A change of the text: a change in the part of an edit session marks the session dirty
    // and stays the session's; otherwise the parts it touches are measured anew and their
    // owner is told (unless held). Then the word text's broadcast.
    void BroadcastChangeNotification(const TTextRange& range, bool flag) override;

    // ---- IRichTextServer ----
    CObject* ServerObject() override { return this; }
    uint32_t NewRichPart(const std::u16string& text, int16_t style) override;
    void AppendRichPart(uint32_t target, uint32_t source) override;
    uint32_t CopyRichPart(uint32_t part) override { return ClonePart(part); }
    void DeleteRichPart(uint32_t part) override { DeletePart(part); }
    std::u16string RichPartText(uint32_t part) override { return Text(part); }
    std::vector<TRun> RichPartRuns(uint32_t part) override { return Runs(part); }
    void HoldRichNotifications(bool hold) override {
        if (hold)
            SuspendUpdates();
        else
            ResumeUpdates();
    }

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    static int64_t NextPartRevision();
    CSmallText(const RItem& item, TClassInstanceSize size);
    // This new text, holding no part, takes copies of the source's store, parts and hidden
    // markers.
    void CloneWholeFrom(CSmallText* source, const TClonePB& pb);
    // The part's record when it is in use.
    bool PartRecord(uint32_t part, TTextElemRecord* out) const;
    // The piece of the source's part copied into the (empty) clone part of this text.
    void CopyPieceOfPart(CSmallText& source, uint32_t part, uint32_t clone);
    // Gives each paragraph of the clone the paragraph style of the source's paragraph, when
    // both texts use the same sheet: the copied characters bring only their character styles.
    void CopyParagraphStyles(CSmallText& source, uint32_t part, uint32_t clone);
    // The positions of the part's first character and behind its last.
    bool PartSpan(uint32_t part, int32_t* from, int32_t* to) const;
    CCharStyle* CharStyleOfIndex(int16_t index) const;
    // A new container slot naming the text, with an empty reflow index.
    int32_t NewPartSlot();
    // A new lasting reflow of the pipe index in a new slot, its index in the slot's data (the
    // text's reflow list holds it); null while no part reflows can be made.
    CTextReflow* NewPartReflow(uint16_t pipe);
    struct TEditSession {
        int32_t slot = 0;
        CView* view = nullptr; // counted
        uint8_t alignment = 0;
        bool autoSize = false;
        bool dirty = false;
        TPoint extent; // the text's extent the frame last took
    };
    // The newest undo record goes when it is a text record of this text, or whatever it is
    // while an import runs: opening and ending a session are no steps of their own.
    void DropNewestTextUndo();
    // The new view of a session selects the whole part in its window's selection of the text
    // (changed: the selection is told so).
    void SelectPartInView(uint32_t part, CView* view, bool changed);
    TEditSession* Session(int32_t session);
    const TEditSession* Session(int32_t session) const;
    // The style an empty part keeps for its first characters (0 for none).
    int16_t PendingStyle(uint32_t part) const;
    void SetPendingStyle(uint32_t part, int16_t style);
    // Whether the point hits a hyperlink of the part drawn at the origin, and its code.
    bool HyperlinkHit(TPoint point, uint32_t part, TPoint origin, CView* view, IFocus* focus,
                      const TTransformData* transform, uint32_t* link);
    // The side of the square a vertical part is turned about: its width, or for an unbounded
    // width the height of its text.
    Fixed TurnAbout(uint32_t part);

    // The part a token's range lies in (a token of the text or of its index entries).
    uint32_t PartOfToken(const TToken* token, int32_t relation);
    // The first part the range has the relation to (CTextBlockList::CompareRanges); 0 for none.
    uint32_t PartHaving(const TTextRange& range, int32_t relation);
    // The same; the range's pointers are freed.
    uint32_t PartOfRange(const TTextRangeInfo& range, int32_t relation);
    // The owner, when it offers ISmallTextOwner, is given the text.
    void OfferToOwner();
    // The outline level of the paragraph style at the position (0: none).
    int32_t HeadingLevelAt(int32_t position);

    // Whether the hidden-marker list holds a marker inside the part; with remove, those markers
    // go (an empty list with them).
    bool HiddenMarkersIn(uint32_t part, bool remove);
    void FreeEmptyHiddenMarkers();

    CSmallPieces* pieces = nullptr; // owned
    // Owned, stored; made for the first hidden marker. Its elements go through the plain
    // element deletion: they have no index entries to take along.
    CTextMarkersList* hiddenMarkers = nullptr;
    // Not owned: the owner holds the small text. Resolved from ownerItem when first asked.
    mutable CObject* ownerObject = nullptr;
    // A counted reference to the owner's cluster item (a weak field: deleting the text leaves
    // the owner). The owner's item and the text's item hold each other only through their
    // container, whose closing lets both clusters go.
    RClusterItem ownerItem;
    TContainersIteratorCall containersCall = nullptr;
    TTokenAccessorCall tokenCall = nullptr;
    uint16_t ownerFlags = 0;
    int32_t suspension = 0;
    // The document's style seed at the last style-change notification.
    uint16_t notifiedStyleSeed = 0;
    // The style an empty part keeps for its first characters, by part index.
    std::vector<int16_t> pendingStyles;
    CObject* calcInterface = nullptr; // owned; made on the first request
    std::vector<TEditSession> sessions;
    // The last measures of each part, by part index: drawn form and view form.
    struct TMetricsEntry {
        bool valid = false;
        TSmallTextMetrics metrics;
        Fixed width = 0;
        Fixed height = 0;
    };
    std::vector<TMetricsEntry> metricsCache[2];
    // By part index: each part's revision, and for a copied part the source's revision it
    // shows (-1: not known).
    mutable std::vector<int64_t> partRevisions; // 0: none taken yet
    mutable std::vector<int64_t> readRevisions; // by part index: the revision as read
    std::vector<int64_t> partCopiedAt;
    // The part a change was last found in: the next change is most likely there too.
    uint32_t changedPart = 0;
};
