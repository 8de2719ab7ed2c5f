// CStyleList: one document's styles of one family (colours, draw styles, ruler descriptions,
// text styles, units are subclasses). Its content is a use-counted list of elements, one per
// style: pieces of documents refer to a style by 1-based index and hold one use each; a named
// style holds one more use for its name. The list turns elements into CStyle objects on demand
// and keeps them in a cache that is never stored.
//
// References to styles written as values of the list's styleRefType carry the index in bits 0-23
// and the chain number (0 = this list, n = the n-th inherited list) in bits 25-31.
#pragma once

#include "components/kernel/mivo_component.h"
#include "components/styles/style.h"

#include <cstdint>
#include <vector>

class CMivoDocument;
class CIndList;
class CList;
class CObjectList;
class TStream;
class TRecord;
class TMessage;
class CUseVarList;
class TToken;
struct TCloneFlattenedBlock;
struct TStyleIndexList;

constexpr uint32_t kCStyleListClassTag = 0x1473842;
// Persistent fields.
constexpr uint32_t kFieldStyleListElements = 0x1473815;
constexpr uint32_t kFieldStyleListSectionFlags = 0x1473825;
constexpr uint32_t kFieldStyleListHeaderSize = 0x1473835;
// Fields of the element header record.
constexpr uint32_t kFieldStyleHeaderFlags = 0x1483015;
constexpr uint32_t kFieldStyleHeaderName = 0x1483025;
constexpr uint32_t kFieldStyleHeaderClass = 0x1483035;
constexpr uint32_t kFieldStyleHeaderBase = 0x1483045;
// List flags of the elements: tagged blocks behind the header, freed slots reused.
constexpr uint16_t kStyleElementListFlags = 0x4010;
// A style reference: the chain number above bit 25, the index in the low 24 bits.
constexpr int kStyleChainShift = 25;
constexpr uint32_t kStyleIndexMask = 0x00FFFFFF;
// A chain can hold no more lists than the 7 bits of a reference can name.
constexpr int kMaxStyleChain = 128;
// The parameter of a style object's construction: the document's run-time home.
constexpr uint32_t kParamStyleHome = 0x3C037;
// A token naming a style: its list, the style's reference as part code.
constexpr uint32_t kTypeStyleToken = 0x17DC040;
// A parameter naming the list's own part (its chain number above bit 25).
constexpr uint32_t kTypeStyleListPart = 0x1464800;
constexpr uint32_t kStyleListPropClass = 0x7D15A;
constexpr uint32_t kStyleListPropUnsupported1 = 0x8781A;
constexpr uint32_t kStyleListPropUnsupported2 = 0x8784A;
constexpr uint32_t kStyleListPropOther = 0x145481B;
constexpr uint32_t kStyleListPropRefused = 0x145483A;
constexpr uint32_t kStyleListPropRefused2 = 0x146085A;
constexpr int32_t kStatusStyleListName = static_cast<int32_t>(0x8003C078);
constexpr int32_t kStatusStyleListUnsupported = static_cast<int32_t>(0x81473828);
constexpr int32_t kStatusNoStyleAtIndex = static_cast<int32_t>(0x8003C058);
constexpr int32_t kStatusStyleNotHere = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusStyleNoReference = static_cast<int32_t>(0x8007D028);
constexpr int32_t kStatusDefaultStyle = static_cast<int32_t>(0x8007D128);

// The caution a user answers before a style in use is deleted: shows text `index` of caution
// list `list` about the object and throws the cancel exception when the user declines. By
// default the application's caution asks; without an application the deletion goes on. Tests
// install their own; answers the one installed before.
constexpr int16_t kStyleCautionList = 3000;
constexpr int16_t kStyleCautionDelete = 1;
using TStyleCaution = void (*)(int16_t list, int16_t index, CObject* object);
TStyleCaution SetStyleCaution(TStyleCaution caution);
// The text of entry `index` of the caution resource `list` (the main program's), a new string
// for the caller; null when there is none.
CStr* AcquireCautionText(int16_t list, int16_t index);

// The question of GetInfo; callers clear it and fill what they know.
struct TStyleInfo {
    uint32_t kind = 0;
    uint32_t reserved = 0;
    CStyle* style = nullptr;
    TToken* token = nullptr;
};
constexpr int kStyleInfoPalette = 1; // the identifier of the palette that shows such styles
constexpr int kStyleInfoTag = 2;     // the tag a style answers as property 0x7D12A

// Clone and transfer flags.
constexpr uint16_t kStyleCloneWithBase = 0x0001;   // the base comes along into the destination
constexpr uint16_t kStyleCloneBaseFailed = 0x0002; // out: it could not
constexpr uint16_t kStyleCloneNoName = 0x0004;
constexpr uint16_t kStyleCloneKeepIndex = 0x0008; // the clone takes the source's index, unmerged
constexpr uint16_t kStyleCloneByName = 0x0010;    // a same-named style of the destination first
constexpr uint16_t kStyleCloneOnlyByName = 0x0020;
constexpr uint16_t kStyleCloneMayCreateBase = 0x0040;
// Transfer reasons.
constexpr int kStyleTransferWholeList = 35;
constexpr int kStyleTransferBetweenLists = 41;
// A named style comes as the destination's style of its name when it has one.
constexpr int kStyleTransferByName = 16;
// A style a copied piece of text takes into another document's sheet, as a piece's clone
// brings it: a named one by its name.
constexpr int kStyleTransferPieceCopy = 0x11;
// The operation kind of a clone that moves values (and the styles they name) into another
// document.
constexpr int16_t kCloneKindMove = 3;
constexpr uint32_t kRecordTypeStyleClone = 0x149C040;
// The question whether an existing style is kept.
constexpr uint32_t kQuestionKeepStyle = 0x1473817;
// The message that merges a new style into an equal one of its list, and its parameters: the
// new style's index, the merge flags and, out, the index of the style that stays.
constexpr uint32_t kMsgMergeStyle = 0x1473814;
constexpr uint32_t kParamMergeIndex = 0x1473867;
constexpr uint32_t kParamMergeFlags = 0x1473897;
constexpr uint32_t kParamMergeSurviving = 0x1473877;
constexpr uint32_t kTypeIndex16Pointer = 0x45090;
constexpr uint16_t kMergeIgnoreBase = 0x0001; // a style on another base may stay
constexpr uint16_t kMergeOnlyRoots = 0x0004;  // only a style without a base may stay

// The parameters of CloneStyle; callers clear it and fill what they need.
struct TStyleClonePB {
    int16_t reason = 0;
    int16_t type = 0; // 0 for a style clone
    uint32_t recordType = kRecordTypeStyleClone;
    CStyleList* destination = nullptr;
    uint32_t reserved = 0;
    uint16_t flags = 0;
    uint8_t marker = 0;
    CStyle* target = nullptr; // in: a style whose element is overwritten; out: the clone
    int16_t baseIndex = 0;    // the clone's base without kStyleCloneWithBase
};

// What a transfer between lists is doing, for the hooks of subclasses.
struct TStyleTransferData {
    CStyleList* destination = nullptr;
    CStyleList* source = nullptr;
    int32_t sourceIndex = 0;
    uint16_t flags = 0;
    int32_t result = 0;
};

// The 16-bit style index at the end of a stored reference's bytes that a container copies or
// lets go (operations 15 and 16 of the reference's type manager); `at` points at it. 0 when
// the bytes hold none.
int16_t StoredStyleIndex(const TCloneFlattenedBlock* block, uint8_t** at);

inline uint32_t StyleReference(int chain, int32_t index) {
    return (static_cast<uint32_t>(chain) << kStyleChainShift) |
           (static_cast<uint32_t>(index) & kStyleIndexMask);
}

class CStyleList : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CStyleList(const CObject* owner, CActor* next, uint16_t flags, int32_t index);
    CStyleList(const RItem& item, TClassInstanceSize size);
    ~CStyleList() override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    CStr* CreateDefaultName() override { return nullptr; }
    void AddToInventoryList(CList32* list) override;
    // Mode 3: every unnamed style loses one use.
    void TearOff(CDocument* document, int mode) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    virtual int32_t ValidateDefault(int32_t index, uint32_t kind);
    virtual CStyleList* InheritList() { return nullptr; }
    // Answers a question about the list's styles (0: nothing to say).
    virtual uint32_t GetInfo(int, TStyleInfo*) { return 0; }
    // The style of the kind that a piece of a document (a text run, a shape) uses, or null.
    virtual CStyle* PieceStyle(const TToken* piece, uint32_t kind);
    virtual uint16_t PropertyInfo(uint32_t) { return 0; }
    // A property in effect of the style at the index (kStatusPropertyRefused without a style).
    virtual int32_t GetStyleProperty(int16_t index, uint32_t tag, TValue* out, bool flag);
    // The property of every style of the set, the answers combined (refused for none).
    virtual int32_t GetStylePropertyForList(const TStyleIndexList* indexes, uint32_t tag,
                                            TValue* out);
    // The style at the index (built on first request); with a kind, a style of another kind
    // (or none) gives the kind's default style.
    virtual CStyle* StyleAt(int32_t index, uint32_t kind);
    virtual CStyle* DefaultStyle(uint32_t kind);
    // Drops one use; the last use of an unnamed style frees its element.
    virtual void DeleteAt(int32_t index);
    // The index here of the style a value names, with one use for the caller; 0 for none.
    virtual int32_t ResolveStyleReference(const TValue* value, uint32_t kind);
    // An override may only add cases for which this one answers 0: callers that want no use
    // take OwnStyleIndex in its place, which answers as this one does.
    // The index ResolveStyleReference answers for a value that names a style of this list
    // itself (its own reference of no chain, or an index), without the use; 0 for any other
    // value (a name, a token, a style of another list), which only the resolve brings here.
    int32_t OwnStyleIndex(const TValue* value, uint32_t kind);
    virtual int32_t FindNamedStyle(const CStr& name, uint32_t kind);
    virtual int32_t AquireNamedStyle(const CStr& name, uint32_t kind, uint16_t flags);
    virtual int32_t ConvertStyle(int32_t index, uint32_t styleClass);
    // Deletes a named style on the user's request (checkOnly: only whether it may be). A style in
    // use stays as an unnamed exception on the replacement base, so pieces keep their indexes.
    virtual int32_t DeleteStyle(int32_t index, bool checkOnly);
    virtual void ChangedBaseOf(CStyle* style);
    virtual void ChildStatusChanged(CStyle* style);
    virtual CStyle* ResolvePartCode(const TValue* value);
    // Brings the style at `index` of `from` into this list with one use for the caller (the
    // same style when `from` is this list); answers its index here, 0 when none.
    virtual int32_t Transfer(CStyleList* from, int32_t index, int reason, uint32_t kind);
    int32_t DoTransfer(CStyleList* from, int32_t index, uint16_t flags, uint32_t kind,
                       bool* created);
    // A reference that a stored value keeps holds one use of this list: one into an
    // inherited list first brings the style over into this one. Answers the index here, 0 when
    // the reference names no style.
    int32_t UseReference(uint32_t reference, uint32_t kind);
    // For a named style at `index`: when another named style of its kind is equal to it (the
    // same name, class and own data; the same base unless kMergeIgnoreBase), the style at
    // `index` gives up its name and one use, and `surviving` receives the other's index. Left
    // unwritten when there is none, for an unnamed style and for an index without style.
    // Answers 0.
    int32_t MergeStyle(TMessage* message, int16_t index, uint16_t flags, int16_t* surviving);
    // Copies a style (of this or another list) into this list; answers the clone's index.
    virtual int32_t CloneStyle(CStyle* source, TStyleClonePB* pb);
    // After a transfer matched a same-named style (subclasses reconcile properties).
    virtual void CheckStyleTransferedByName(TStyleTransferData*) {}
    // How a style that a token of another list names comes into this one: between lists as a
    // copy of its own, unless a list reconciles same-named styles and takes them by name.
    virtual int ReasonForOtherListsStyle() const { return kStyleTransferBetweenLists; }
    // After a transfer made a clone: a named clone gets its name's use besides the caller's.
    virtual void ClonedForTransfer(TStyleTransferData* data);
    // Changes one property for the holder of *slot alone: a sole unnamed holder's style changes
    // in place; otherwise the holder gets an unnamed variant (based on the style when that is
    // named, else a copy of it) that holds the property, or an equal unnamed variant the list
    // has already; the holder's use moves from the old style to the variant. When the holder's
    // style has the property's value already, the slot stays as it is and the answer is 0.
    int32_t SetDirectStyleProp(int16_t* slot, uint32_t kind, uint32_t tag, const TValue* value,
                               uint16_t flags);
    // An unnamed style of the class on the base with this own formatting, with one use for the
    // caller: an equal one the list has, else a new one that takes the uses its formatting
    // refers to. 0 when none could be made.
    int32_t AcquireVariant(uint32_t styleClass, int32_t base, const std::vector<uint8_t>& data);
    // The own formatting of the style at the index: its tagged data behind the header.
    std::vector<uint8_t> OwnData(int32_t index) const;
    // For a style of another list: the style of this list with its class and name that the
    // user wants overwritten by it; null when there is none, when the user keeps it, and for a
    // style of this list.
    CStyle* ResolveStyleConflict(CStyle* source);
    // A new index list of the named styles based upon `root` (-2, -3: the groups' styles
    // without a base of their own), kept in step with the list; the caller releases it.
    virtual CIndList* CreateHierachySubset(int32_t root);
    // A new index list of the named styles of the kind `classTag`, which the user chooses
    // from, kept in step with the list as styles come, go or are renamed; the caller releases
    // it. The variant is the subclasses' (they may keep such lists).
    virtual CIndList* AcquireUIList(uint32_t classTag, int16_t variant);
    // The list AcquireUIList makes, with further index-list flags (kIndListChainObserved: the
    // named styles of the inherited lists too); a subclass's maker makes a list of its own
    // class over the elements (one reference), which is then filled the same way.
    using TUIListMaker = CIndList* (*)(CStyleList* styles, const CObject* owner, CList* elements,
                                       uint16_t listFlags, int32_t refCon);
    CIndList* NewKindUIList(uint32_t classTag, uint16_t listFlags, TUIListMaker make = nullptr);
    // Token requests the list answers itself; the rest are the component's.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // A token naming the style at the index of this list.
    void MakeStyleToken(int32_t index, TToken* into);
    // The style a style token names (of whichever list), or null.
    static CStyle* ResolveToken(const TValue* token);

    CUseVarList* Elements() const { return elements; }
    // The header of a present element; false when the element is missing or shorter.
    bool ReadHeader(int32_t index, TStyleDataHeader* out) const;
    void SetStyleFlags(int32_t index, uint16_t flags);
    void SetStyleNameIndex(int32_t index, int32_t nameIndex);
    void SetStyleClass(int32_t index, uint32_t styleClass);
    // Adds an element (header and own data); a name goes into the dictionary and holds the
    // element's one use, else the use is the caller's. Answers the index.
    int32_t AddStyleElement(uint32_t styleClass, int32_t basedUpon, const CStr* name,
                            const void* data, uint32_t size, uint16_t flags = 0);
    void UseFreeAt(int32_t index, bool use);
    int32_t UseCountAt(int32_t index) const;
    void SuspendUseCounts();
    void ResumeUseCounts();
    // Follows InheritList from this list on and links the element lists in that order.
    void LinkLists();
    // The chain's n-th list (this one for 0), or null.
    CStyleList* ChainList(int n);

    uint16_t SectionFlags() const { return sectionFlags; }
    int16_t HeaderSize() const { return headerSize; }
    uint32_t StyleRefType() const { return styleRefType; }
    // The list's document: its storage's, else the one it was made for (not counted).
    CMivoDocument* StyleDocument() const;
    void SetStyleDocument(CMivoDocument* document) { madeFor = document; }
    // Counts a change of the document (or marks it changed without counting).
    void DocumentDirty(bool counted);
    // The cached style at the index, or null (nothing is built).
    CStyle* CachedStyle(int32_t index) const;
    // Drops the cached object at the index (its element stays).
    void DropCached(int32_t index);
    // The style of this list gives back the uses its own data keeps.
    void GiveBackOwnUses(CStyle* style);
    // The document's suspension of the elements' notices, when the document has a bracket open.
    void SuspendStyleListNotis();

protected:
    void SetStyleRefType(uint32_t type) { styleRefType = type; }
    // A document-wide list (units, ruler descriptions) answers for two things in its document:
    // read or made as its cluster's head it registers for both and sets and clears its
    // component flags; taken out of its cluster it lets go of them.
    void FlattenAsDocumentList(int16_t phase, void* parameterBlock, uint32_t respA, uint32_t respB,
                               uint16_t flagsSet, uint16_t flagsCleared);
    void ForgetResponsibilities(CDocument* document, uint32_t respA, uint32_t respB);
    // Phase 0 of a plain clone or a piece's (other purposes are refused with
    // kStatusCloneRequestRefused): the new list `make` gives for the destination, holding
    // copies of the entries; other kinds and phases are the base's.
    CObject* CloneAsNewList(TClonePB* pb, CStyleList* (*make)(CObject* destination));

public:
    // Appends the styles of a stored sheet (a 'StSh' resource): the sheet's style kind, the
    // names' encoding and the count, then per style its class, name, element flags, base name
    // (empty: none; else a style of the kind read earlier or already here) and properties.
    // Answers the first index made, 0 for an empty sheet; `made`, when given, receives every
    // index made in the sheet's order (a reused free slot can put one anywhere, so the others
    // need not follow the first).
    int32_t CreateFromStream(TStream* stream, std::vector<int32_t>* made = nullptr);
    // Tells the list's observers which style changed and what of it (a name or the expanded
    // state also through the entries' list, for the document's style lists).
    void NotifyStyleChanged(int32_t index, uint32_t tag);
    // A new style of the class (based on `parent`, none for 0) with one use for the caller: the
    // style's InitializeNew is asked with 0x1 (a new entry), plus 0x2 without a parent, then
    // every element of the property record is set as a property of it (refusals pass, other
    // errors are thrown and the entry goes again).
    virtual int32_t CreateStyle(uint32_t styleClass, int32_t parent, const TValue* value,
                                const TRecord* properties, TMessage* message);
    // Makes this new, empty list a copy of the other's entries: the same indexes, headers,
    // own data, use counts and names.
    void CopyEntriesFrom(CStyleList* from);
    // Sets bits of the persistent flag word.
    void AddSectionFlags(uint16_t bits) { sectionFlags |= bits; }
    void RemoveSectionFlags(uint16_t bits) { sectionFlags &= static_cast<uint16_t>(~bits); }

private:
    // Whether the value names a style of this list itself (its own reference of no chain, or
    // an index), and the index it names: the one reading of such a value, for the resolve and
    // for OwnStyleIndex alike.
    bool DecodeOwnReference(const TValue& value, int32_t* index) const;
    // An unnamed style of the class on the base with this own formatting (none of the two
    // excepted, none being made), or 0.
    int32_t FindEqualVariant(uint32_t styleClass, int32_t base, const std::vector<uint8_t>& data,
                             int32_t except, int32_t exceptToo) const;
    // Whether the style at the index is such an unnamed style (and not one being made).
    bool IsEqualVariant(int32_t index, uint32_t styleClass, int32_t base,
                        const std::vector<uint8_t>& data) const;
    static int32_t MergeStyleMsg(CStyleList* self, TMessage* message, int16_t index, uint16_t flags,
                                 int16_t* surviving);
    // Takes a clone that an equal style makes needless out again (its name and its one use).
    void DiscardClone(int32_t index);
    // Writes header and own data as the whole element at the index.
    void WriteElement(int32_t index, const TStyleDataHeader& header,
                      const std::vector<uint8_t>& data);
    // Builds the style object of a present element (null when it cannot be built).
    CStyle* BuildStyle(int32_t index);
    void ClearCache();
    CObjectList* Cache();

    CUseVarList* elements = nullptr; // owned
    uint16_t sectionFlags = 0;
    int16_t headerSize = kStyleHeaderSize;
    // The cache of style objects by index, a reference each; made on first use, in the
    // document's run-time home, never stored.
    CObjectList* styles = nullptr;
    uint32_t styleRefType = 0;
    CMivoDocument* madeFor = nullptr;
};

// Iterates the styles of a list: `which` bit 0x1 admits named styles, 0x2 unnamed ones; kind 0
// admits every kind, baseIndex -1 every base. Styles being created are skipped.
class TStyleListIterator {
public:
    TStyleListIterator(CStyleList* list, uint16_t which, uint32_t kind, int16_t baseIndex);
    bool PlusPlus(CStyle** out);
    int32_t Index() const { return current; }

private:
    CStyleList* list;
    uint16_t which;
    uint32_t kind;
    int16_t baseIndex;
    int32_t current = 0;
};
