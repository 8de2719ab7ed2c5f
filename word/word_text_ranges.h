// The range iterators of a word text access and their ranges, one pair per range kind:
// footnotes, URL references, cross references, names, index entries, formulas in text and
// floating objects. An iterator collects its ranges once, when it is made; in run mode (the
// mode it starts in) it hands out, run by run, the ranges that start in the text access's
// current run, and after Reset every range once, in order. A range places its element in the
// run being delivered and tells what the element is through the interface of its kind.
//
// Neither iterators nor ranges hold the text access or the text: they are used only while the
// text access lives. An iterator going away detaches its ranges, which then answer 0 or -1 and
// throw 0x8003B018 from the operations that need the text.
#pragma once

#include "core/kernel/interface_impl.h"
#include "text/calculated/calculated_text.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"

#include <cstdint>
#include <string>
#include <vector>

class CINDEXList;
class CWordContents;
class CTextBlockList;
class XMivoWordTextAccessInterface;
class XMivoWordRangeIterator;

// The separator of an index entry's path (its levels) and of a sort key's segments.
constexpr char16_t kIndexPathSeparator = u':';
constexpr char16_t kIndexSortKeySeparator = 0x001E;

// A range of one element of its iterator's list; kinds add the interface that tells what it is.
class XMivoWordRange : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextRange>> {
public:
    XMivoWordRange(XMivoWordRangeIterator* iterator, int32_t elementIndex);

    int32_t RunRelation() override;
    int32_t RunStartOffset() override;
    int32_t RunEndOffset() override;

    // The iterator goes: the range stays usable only as far as it needs nothing of the text.
    void Detach() { iterator = nullptr; }
    bool Detached() const { return iterator == nullptr; }
    int32_t ElementIndex() const { return elementIndex; }
    uint32_t ElementCode() const;
    // The element's record; false when it is no longer valid.
    bool ReadElement(TTextElemRecord* record) const;
    // Where the element lies, start before end; false when it is no longer valid. A footnote
    // lies over its reference character.
    bool ElementSpan(int32_t* start, int32_t* end) const;
    // The position a walk over the runs orders it by; -1 when it is no longer valid.
    int32_t ElementPosition() const;

protected:
    ~XMivoWordRange() override = default;
    // Throws 0x8003B018 when detached.
    void CheckAttached() const;
    bool IsFootnote() const;

    XMivoWordRangeIterator* iterator = nullptr; // not counted; null once detached
    CWordContents* contents = nullptr;          // not counted
    CTextBlockList* textBlocks = nullptr;
    CCalculatedText* elements = nullptr;
    int32_t elementIndex = 0;
};

// A range with its interface of kind as a second face: both answer for one object.
template <class IKind>
class XMivoWordRangeOf : public XMivoWordRange, public IKind {
public:
    using XMivoWordRange::XMivoWordRange;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        IVLUnknown* found = nullptr;
        if (iid == IID_IVLUnknown || iid == IID_ISorvexTextRange)
            found = static_cast<ISorvexTextRange*>(this);
        else if (iid == InterfaceIdOf(TInterfaceTag<IKind>{}))
            found = static_cast<IKind*>(this);
        if (found) found->AddRef();
        return found;
    }
    int32_t AddRef() override { return XMivoWordRange::AddRef(); }
    int32_t Release() override { return XMivoWordRange::Release(); }

protected:
    ~XMivoWordRangeOf() override = default;
};

class XMivoWordFootnoteRange final : public XMivoWordRangeOf<ISorvexTextnoteAccess> {
public:
    using XMivoWordRangeOf::XMivoWordRangeOf;
    int32_t GetNoteFlags() override { return 0; }
    int32_t GetNoteNumber() override { return elementIndex; }
    int32_t GetMarkerMode() override;
    CStr* GetMarkerText(CStr* out) override;
    ISorvexTextAccess* AcquireNoteTextAccess(const TGUID& iid) override;
};

class XMivoWordURLRefRange final : public XMivoWordRangeOf<ISorvexURLRefAccess> {
public:
    using XMivoWordRangeOf::XMivoWordRangeOf;
    CStr* GetURL(CStr* out) override;
};

class XMivoWordXRefRange final : public XMivoWordRangeOf<IVLTextAccessXRefInfo> {
public:
    using XMivoWordRangeOf::XMivoWordRangeOf;
    CStr* GetTargetName(CStr* out) override;
};

class XMivoWordNameRange final : public XMivoWordRangeOf<IVLTextAccessNameInfo> {
public:
    using XMivoWordRangeOf::XMivoWordRangeOf;
    CStr* GetName(CStr* out) override;
};

class XMivoWordIndexRange final : public XMivoWordRangeOf<IVLTextAccessIndexEntryInfo> {
public:
    using XMivoWordRangeOf::XMivoWordRangeOf;
    int32_t SynonimCount() override;
    int32_t LevelCount(int32_t synonym) override;
    CStr* GetLevelText(int32_t synonym, int32_t level, CStr* out) override;
    CStr* GetLevelSortKey(int32_t synonym, int32_t level, CStr* out) override;

private:
    // The entry of the index list that belongs to the marker (0: none, or no list).
    int32_t Entry() const;
    // The synonym read for the one asked.
    static int32_t SynonymRead(CINDEXList* list, int32_t entry, int32_t synonym);
};

class XMivoWordFormulaRange final : public XMivoWordRangeOf<IVLTextFormulaAccess> {
public:
    using XMivoWordRangeOf::XMivoWordRangeOf;
    CStr* GetFormulaText(CStr* out) override;
};

class XMivoWordFloaterRange final : public XMivoWordRangeOf<IVLTextAccessFloatingObjectAccess> {
public:
    using XMivoWordRangeOf::XMivoWordRangeOf;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                        bool recordForm) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
};

class XMivoWordRangeIterator
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextRangeIterator>> {
public:
    // Collects the ranges of the kind (a slot of TWordRangeKind) in the text access's range.
    // The text access is not counted: it outlives its iterators.
    XMivoWordRangeIterator(XMivoWordTextAccessInterface* access, int32_t kind);

    void Reset() override;
    ISorvexTextRange* AcquireNext() override;
    bool More() override;

    int32_t Kind() const { return kind; }
    XMivoWordTextAccessInterface* Access() const { return access; }
    CWordContents* Contents() const;
    CTextBlockList* TextBlocks() const { return textBlocks; }
    CCalculatedText* Elements() const { return elements; }
    bool WholeRangeMode() const { return wholeRangeMode; }
    int32_t StartPosition() const { return startPosition; }
    int32_t EndPosition() const { return endPosition; }
    int32_t RangeCount() const { return static_cast<int32_t>(ranges.size()); }

protected:
    ~XMivoWordRangeIterator() override;

private:
    void CollectFootnotes();
    void CollectElements();
    XMivoWordRange* MakeRange(int32_t index);
    // Whether the element belongs to the kind (valid, and of its sub-kind).
    bool Keeps(const TTextElemRecord& record) const;

    XMivoWordTextAccessInterface* access = nullptr; // not counted
    int32_t kind = 0;
    CTextBlockList* textBlocks = nullptr;
    CCalculatedText* elements = nullptr;
    int32_t startPosition = 0;
    int32_t endPosition = 0;
    int32_t position = 1; // 1-based place of the next range to hand out
    bool wholeRangeMode = false;
    std::vector<XMivoWordRange*> ranges; // one reference each
};

#define VL_WORD_RANGE_ITERATOR(Name)                                                               \
    class Name final : public XMivoWordRangeIterator {                                             \
    public:                                                                                        \
        using XMivoWordRangeIterator::XMivoWordRangeIterator;                                      \
    };

VL_WORD_RANGE_ITERATOR(XMivoWordURLRefRangeIterator)
VL_WORD_RANGE_ITERATOR(XMivoWordXRefRangeIterator)
VL_WORD_RANGE_ITERATOR(XMivoWordNameRangeIterator)
VL_WORD_RANGE_ITERATOR(XMivoWordIndexRangeIterator)
VL_WORD_RANGE_ITERATOR(XMivoWordFormulaRangeIterator)
VL_WORD_RANGE_ITERATOR(XMivoWordFloaterRangeIterator)

#undef VL_WORD_RANGE_ITERATOR

// The footnote iterator also hands out the text's marker cycle.
class XMivoWordFootnoteRangeIterator final : public XMivoWordRangeIterator,
                                             public ISorvexTextnoteMarkerCycleList {
public:
    using XMivoWordRangeIterator::XMivoWordRangeIterator;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return XMivoWordRangeIterator::AddRef(); }
    int32_t Release() override { return XMivoWordRangeIterator::Release(); }
    CStrList* AcquireMarkerCycle() override;
};

// A name as the text's ranges give it, without the owner's own name in front ("Text!name" as
// the formula language writes it): the name inside the owner. Any other name stays whole.
// A name written under another text's name ("old.rtf!name", from a file since renamed or
// pasted elsewhere) loses `shared` too: the front that every name of the source carries.
std::u16string WithoutObjectName(const std::u16string& name, CObject* owner,
                                 const std::u16string& shared = {});
// The "X!" that every one of the names starts with, X not empty and each name longer; else
// empty. A single name keeps its front unless that front is a file's name (holds a ".").
std::u16string SharedObjectName(const std::vector<std::u16string>& names);
