// CStyle: the live object over one element of a style list. The element (a 10-byte header and the
// style's own properties as tagged data) is what the document stores; the object adds the
// behaviour: inheritance from a base style of the same list, names, inherit flags, invalidation
// that reaches every style based on the changed one, and simplification. Colours, draw styles,
// ruler descriptions, text styles and units are subclasses; the base refuses every property.
//
// TStyleClass: a program-wide chain of records telling, per style kind, the properties a style
// class knows (with the boolean property that reports each one inherited) and the property
// values that turn a style into another class of its kind.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/actors/actor.h"

#include <cstdint>

class CStr;
class CStyleList;
class TStyleUseCounts;
struct TStyleClonePB;
class TMessage;
class TRecord;
class TStream;
struct TTextExplParams;
class TToken;
class XTaggedAccess;
namespace Sorvex {
class ITaggedAccess;
}

constexpr uint32_t kCStyleClassTag = 0x147F842;

// The element header, as stored (no padding; registered as record type kRecordTypeStyleHeader
// so that elements written in the other byte order are converted).
#pragma pack(push, 2)
struct TStyleDataHeader {
    uint16_t flags = 0;
    int16_t nameIndex = 0;
    uint32_t styleClass = 0;
    int16_t basedUpon = 0;
};
#pragma pack(pop)
static_assert(sizeof(TStyleDataHeader) == 10);
constexpr uint32_t kRecordTypeStyleHeader = 0x1483040;
constexpr int16_t kStyleHeaderSize = 10;

// Element flag word.
constexpr uint16_t kStyleIsParent = 0x0001;
constexpr uint16_t kStyleHasNamedChild = 0x0002;
constexpr uint16_t kStyleExpanded = 0x0004;
constexpr uint16_t kStyleDefault = 0x0010;
constexpr uint16_t kStyleProtectedDefault = 0x0020;
constexpr uint16_t kStyleLocked = 0x0040;
constexpr uint16_t kStyleBeingCreated = 0x0080;
constexpr uint16_t kStyleChildMark = 0x1000;

// State bits of the object.
constexpr uint8_t kStyleStateValid = 0x01;
constexpr uint8_t kStyleStateNamed = 0x06;
constexpr uint8_t kStyleStateReading = 0x10;

// Flags of Invalidate.
constexpr uint16_t kInvalNoDocuReport = 0x02;
constexpr uint16_t kInvalFromBase = 0x08;
constexpr uint16_t kInvalKeepValid = 0x40;
constexpr uint16_t kInvalNotDirty = 0x80;

// Properties of a style.
constexpr uint32_t kStylePropName = 0x7D01A;
constexpr uint32_t kStylePropIndex = 0x7D16A;
constexpr uint32_t kStylePropExpanded = 0x10483A;
constexpr uint32_t kStylePropBase = 0x147F81A;
constexpr uint32_t kStylePropBaseObject = 0x147F84A;
constexpr uint32_t kStylePropInfoTag = 0x7D12A;      // the list's answer about the style
constexpr uint32_t kStylePropDescription = 0x7D39A;  // named styles: name, base and difference
constexpr uint32_t kStylePropBaseText = 0x147F82A;   // the text naming the base
constexpr uint32_t kStylePropDifference = 0x147F83A; // the text of what differs from the base
// The style texts: the description with and without a base, and yes and no.
constexpr int16_t kStyleTextsList = 3000;
constexpr int32_t kStyleTextDescribedWithBase = 41;
constexpr int32_t kStyleTextDescribed = 42;
constexpr int16_t kStyleYesNoList = 3017;

// Answers.
constexpr int32_t kStatusStyleChanged = 0x3C028;
constexpr int32_t kStatusStyleLocked = static_cast<int32_t>(0x8007D068);
constexpr int32_t kStatusLockedName = 0x3C0A8;
constexpr int32_t kStatusStyleCycle = static_cast<int32_t>(0x8147F818);
constexpr int32_t kStatusStyleBlankName = static_cast<int32_t>(0x8147F848);

// Set while documents are imported: style changes are then not reported to the document.
extern bool gImportInProg;

// What a preview style sends its changes through: a command that sets a property of its target
// under another tag for once.
class IStyleChangeSender {
public:
    virtual void SendValueAs(CObject* performer, uint32_t tag, const TValue* value, bool copy) = 0;

protected:
    ~IStyleChangeSender() = default;
};

class CStyle : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CStyle(const CObject* owner);
    ~CStyle() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    virtual void Initialize(CStyleList* list, int32_t index, uint16_t flags, int32_t nameIndex,
                            int32_t basedUpon);
    // Adds (use) or drops one use of every element of other lists the property data refer to.
    virtual void UseFreeRefs(bool use, Sorvex::ITaggedAccess* data);
    // Removes the element the tagged access stands on (the one just found).
    virtual void RemoveProperty(uint32_t tag, Sorvex::ITaggedAccess* data);
    virtual void DeletingFromDocument() {}
    // Prepares a style just entered in its list (flags: 0x1 a new entry, 0x2 no parent given);
    // answers the flags the list goes on with. The base answers them unchanged.
    virtual uint16_t InitializeNew(uint16_t flags, const TValue*, const TRecord*, TMessage*) {
        return flags;
    }
    // Reads a count and that many tagged values from a style sheet into the own data.
    virtual void InitFromStream(TStream* stream);
    // Takes one property of a piece (or of the piece's style) over into this style: inherited
    // when the base has the same value, else stored as its own.
    virtual int32_t DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                                   CStyle* pieceStyle, Sorvex::ITaggedAccess* data);
    // Appends the name to the value list; 0.
    virtual int32_t CollectTitle(TValue* out);
    // The list's name of the style into `into` (or a new string); null when unnamed.
    virtual CStr* Name(CStr* into);
    virtual void SetStyleFlags(uint16_t bits, bool clear);
    virtual void Invalidate(uint32_t tag, uint16_t flags);
    virtual void Validate(uint16_t) { state |= kStyleStateValid; }
    // Throws kStatusStyleCycle when this style is `base` or one of its bases.
    virtual void TestBase(CStyle* base);
    virtual int32_t SetBasedUpon(int32_t index);
    virtual void BecomeBaseOf(CStyle* child);
    virtual void WillLooseChild(CStyle* child);
    virtual uint32_t Kind() const { return Class()->tag; }
    virtual uint32_t ExceptionClass() const { return Class()->tag; }
    // 1 when equal, else 0. Mode 2: the same object, or both unnamed on one base. Mode 3: same
    // base (unless flags 0x01), class, named-ness and name, and the other matches this one's
    // own data. Other modes: 1 (subclasses compare the values).
    virtual uint16_t Compare(const CStyle* other, int mode, uint16_t flags) const;
    // Whether the own property data are byte for byte those of `data`.
    virtual bool Matches(XTaggedAccess* data, CStyle* style) const;
    // 0 for an unnamed style that adds nothing to its base, else a class tag.
    virtual uint32_t Simplify(uint16_t flags);
    // A new preview of the style (one reference for the caller) that takes changes without
    // touching the style or its entry, or null when the kind has none.
    virtual CStyle* CreateExceptionPreview() { return nullptr; }
    // A preview sends the changes made on it to the command's target (as one record when
    // `several` previews take part); false when it sends nothing and leaves the recorded
    // changes to the command.
    virtual bool SendPreviewChanges(IStyleChangeSender*, CObject*, TRecord*, bool) { return false; }
    virtual bool IsStyleProp(uint32_t) const { return false; }
    virtual int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag);
    virtual int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                                 Sorvex::ITaggedAccess* data, uint16_t flags);

    // Inherit-flag properties over {property, inherit flag} pairs ended by a 0 property; true
    // when `tag` is one of the pairs' inherit flags (the outcome then in *status).
    bool GetInheritProp(uint32_t tag, TValue* out, bool flag, const uint32_t* pairs,
                        int32_t* status);
    bool SetInheritProp(uint32_t tag, const TValue* value, const uint32_t* pairs, int32_t* status);
    // Stores a fixed-point property: a given value is converted to `typeId` and range-checked
    // (IntRangeCheck throws); a number equal to *baseValue removes the own element so that the
    // base's shows through (kStatusStyleChanged when something was removed, else 0).
    int32_t SetFixedProp(uint32_t tag, uint32_t typeId, const TValue* value, int32_t fixed,
                         int32_t minimum, int32_t maximum, uint16_t checkFlags,
                         Sorvex::ITaggedAccess* data, const int32_t* baseValue);
    // The document's stamp for this style's kind is taken anew.
    void TriggerDocuStyleChanged();

    // The string of the first entry of string list `listId` whose value equals `value`; the
    // output stays empty when none does.
    static void GetStrFromValueList(int16_t listId, const TValue* value, CStr* out);
    // Appends the phrase of one own property to an explanation, formatted by its stored type:
    // small integers and booleans (text 1 or 2 of the yes/no list) fill text `textIndex` of
    // the params' list, enumerations take their text from list `listId`, measures are filled
    // in as values of the params' value type. Properties that are missing add nothing.
    static void ExplainException(TTextExplParams* params, uint32_t tag, int32_t textIndex,
                                 int16_t listId);
    static void ExplainEnumException(TTextExplParams* params, uint32_t tag, int32_t textIndex,
                                     int16_t listId);
    static void ExplainIntException(TTextExplParams* params, uint32_t tag, int32_t textIndex);
    static void ExplainFixedException(TTextExplParams* params, uint32_t tag, int32_t textIndex);

    CStyleList* List() const { return list; }
    void ForgetList() { list = nullptr; }
    int32_t Index() const { return index; }
    int32_t BasedUpon() const { return basedUpon; }
    int32_t NameIndex() const { return nameIndex; }
    void SetNameIndex(int32_t n);
    bool Named() const { return nameIndex != 0; }
    uint16_t StyleFlags() const { return styleFlags; }
    uint8_t State() const { return state; }
    bool IsValid() const { return (state & kStyleStateValid) != 0; }
    // Sets (or clears) state bits: kStyleStateReading while a stored sheet is read into the
    // style, kStyleStateNamed for a style shown whether named or not.
    void SetStateBits(uint8_t bits, bool on) {
        state = static_cast<uint8_t>(on ? state | bits : state & ~bits);
    }
    uint16_t DocuStyleStamp() const { return docuStyleStamp; }
    // The style's own property data (the element behind its header); the caller releases it.
    Sorvex::ITaggedAccess* OwnData();
    // The base style object, or null.
    CStyle* Base() const;
    // The most steps a walk along the bases can take (a damaged list could hold a cycle that
    // does not pass through the style): the number of elements, plus one.
    int32_t BaseWalkLimit() const;
    // A style is never based on an exception (unnamed) style: when `base` is one, the nearest
    // named ancestor of the same kind becomes the base. Answers the base then in force.
    template <class TKind>
    TKind* SkipUnnamedBases(TKind* base);

private:
    // Tells every style below this one (through named parents) of the change.
    void InvalidateDescendants(uint32_t tag, uint16_t flags);
    // Appends the description of a named style (property kStylePropDescription).
    void Describe(TValue* out);
    // Writes the flag word into the element when it differs from `before`.
    void FlagsWritten(uint16_t before);

    CStyleList* list = nullptr; // not counted: the list keeps the style in its cache
    int16_t basedUpon = 0;
    int16_t index = 0;
    int16_t nameIndex = 0;
    uint16_t styleFlags = 0;
    uint8_t state = 0;
    uint16_t docuStyleStamp = 0;

    // ---- use counts ----
public:
    // Adds to `counts` one use of each entry of its own list that the style's record names, so
    // that a sheet can repair its use counts after loading. The base names none.
    virtual void CollectUseCounts(TStyleUseCounts*) {}
    // After a clone (this style) took over the bytes of `source`'s record: each reference the
    // record makes must name an entry of this style's document and hold a use of it. Within one
    // list the references stay and each gains a use; a kind whose records refer to other lists
    // brings the entries over into this style's document and rewrites the indexes.
    virtual void CloneRefs(CStyle* source, TStyleClonePB* pb);
    // A copy of the style as a new entry of the destination, a style list (or written over the
    // entry of the style given as the result): phase 0 only. Answers the copy with one
    // reference, its new entry with one use, both for the caller; null when the destination is
    // no style list.
    CObject* Clone(TClonePB* pb) override;
};

// Holds a style's own-data access for a scope (released also when an exception passes).
class TStyleOwnData {
public:
    explicit TStyleOwnData(CStyle* style);
    ~TStyleOwnData();
    TStyleOwnData(const TStyleOwnData&) = delete;
    TStyleOwnData& operator=(const TStyleOwnData&) = delete;
    Sorvex::ITaggedAccess* Get() const { return access; }

private:
    Sorvex::ITaggedAccess* access;
};

// One style class of a kind; constructed as a static record, linked newest first.
class TStyleClass {
public:
    TStyleClass(uint32_t kind, uint32_t styleClass, const uint32_t* properties,
                const uint32_t* triggers);
    ~TStyleClass();
    TStyleClass(const TStyleClass&) = delete;
    TStyleClass& operator=(const TStyleClass&) = delete;

    // Whether some record of the kind lists the tag among its triggers (or its properties).
    static bool PropKnown(uint32_t kind, uint32_t tag, bool trigger);
    // The first record of the kind that triggers on the tag: its non-zero trigger value is
    // appended to `out` as an enumeration; true when found.
    static bool GetTriggerProp(uint32_t kind, uint32_t tag, TValue* out);
    // The next record after `after` (from the head when null) of the kind that triggers on the
    // tag (any record for tag 0); null at the end.
    static TStyleClass* FindStyle(uint32_t kind, uint32_t tag, TStyleClass* after);
    // The record whose kind and class both are `kind`.
    static TStyleClass* FindStyleKind(uint32_t kind);

    TStyleClass* next;
    uint32_t kind;
    uint32_t styleClass;
    const uint32_t* properties; // {property, inherit flag} pairs, ended by 0; may be null
    const uint32_t* triggers;   // {property, trigger value} pairs, ended by 0; may be null

    static TStyleClass* sStyleClasses;
};

template <class TKind>
TKind* CStyle::SkipUnnamedBases(TKind* base) {
    if (!base || Index() <= 0 || base->Named()) return base;
    TKind* named = base;
    int32_t steps = BaseWalkLimit();
    while (named && !named->Named() && named->BasedUpon() > 0 && --steps > 0)
        named = dynamic_cast<TKind*>(named->Base());
    if (!named || named == base) return base;
    SetBasedUpon(named->Index());
    CStyle::Validate(0);
    return named;
}
