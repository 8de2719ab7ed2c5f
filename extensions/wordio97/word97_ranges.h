// The ranges a Word 97 text access hands out beside its characters: formulas (a field or a
// special character that the text computes) and floating objects (pictures, drawn shapes, text
// boxes, embedded objects), each over the placeholder of its block, with one iterator per kind.
// The iterators share the list, cursor and reset rules of the note ranges.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/wordio97/word97_fields.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"

#include <cstdint>
#include <string>
#include <vector>

class CObject;

namespace Word97 {

class XWord97TextAccess;
class TWord97HeaderHandler;

// The kinds of floating objects.
constexpr int32_t kObjectShape = 0; // a text box
constexpr int32_t kObjectPictureShape = 4;
constexpr int32_t kObjectInlinePicture = 5;
constexpr int32_t kObjectOle = 6;
constexpr int32_t kObjectTable = 7;

// Property tags a floating-object range answers.
constexpr uint32_t kPropRangeObject = 0x7D0CA;
constexpr uint32_t kPropRangeSize = 0x7D0BA;
constexpr uint32_t kTypeRangeSize = 0x74840;
// Set on an object made for a range when its iterator goes away.
constexpr uint32_t kPropImportFinished = 0x145483A;
constexpr uint32_t kTypeImportFinished = 0x360C0;
constexpr int32_t kStatusNotMade = static_cast<int32_t>(0x8003B038);
// Sizes below a point are given six.
constexpr int32_t kSmallestObjectSize = 0x10000;
constexpr int32_t kTinyObjectSize = 6 * 0x10000;
// The text keeps this much (16.16 points) of its available height free of objects.
constexpr int32_t kObjectHeightMargin = 4 * 0x10000;

// The ranges of one kind in order of creation, each entry holding a reference, with the
// cursor (1-based) that Next moves and the reset mode in which Next answers every range.
template <class TRange>
class TWord97RangeList {
public:
    TWord97RangeList() = default;
    TWord97RangeList(const TWord97RangeList&) = delete;
    TWord97RangeList& operator=(const TWord97RangeList&) = delete;
    ~TWord97RangeList() {
        for (TRange* range : ranges) {
            range->Detach();
            range->Release();
        }
    }

    void Reset() {
        cursor = 1;
        resetMode = true;
    }
    bool InReset() const { return resetMode; }
    int32_t Count() const { return int32_t(ranges.size()); }
    TRange* At(int32_t i) const { return ranges[size_t(i)]; }
    bool HasAt(int32_t position) const {
        for (const TRange* range : ranges)
            if (range->Position() == position) return true;
        return false;
    }
    void Add(TRange* range) { ranges.push_back(range); }

    // The range at the block start (every range in turn in reset mode), with a reference.
    TRange* Next(int32_t blockStart) {
        if (ranges.empty() || cursor > ranges.size()) return nullptr;
        if (!resetMode) {
            while (cursor <= ranges.size() && ranges[cursor - 1]->Position() < blockStart)
                ++cursor;
            if (cursor > ranges.size() || ranges[cursor - 1]->Position() > blockStart)
                return nullptr;
        }
        TRange* range = ranges[cursor - 1];
        ++cursor;
        range->AddRef();
        return range;
    }

private:
    std::vector<TRange*> ranges;
    size_t cursor = 1;
    bool resetMode = false;
};

// Where a range lies in its block: status 0 detached, 5 while its holder is in reset mode,
// else 1; its offsets 0 and `length`, or -1 in the first two cases.
template <class THolder>
int32_t RangeStatus(const THolder* holder) {
    if (!holder) return 0;
    return holder->InReset() ? 5 : 1;
}
template <class THolder>
int32_t RangeOffset(const THolder* holder, int32_t offset) {
    return (!holder || holder->InReset()) ? -1 : offset;
}

class XWord97FormulaRange;
class XWord97FloatingObjectRange;
class XWord97IndexRange;

// The block start of the access, which the iterators compare their ranges with.
int32_t BlockStartOf(const XWord97TextAccess* access);

// An iterator over the ranges of one kind that its text access makes.
template <class TRange>
class XWord97RangeIteratorOf
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextRangeIterator>> {
public:
    explicit XWord97RangeIteratorOf(XWord97TextAccess* access) : access(access) {}

    void Reset() override { list.Reset(); }
    ISorvexTextRange* AcquireNext() override { return list.Next(BlockStartOf(access)); }
    bool More() override { return true; }

    bool InReset() const { return list.InReset(); }
    XWord97TextAccess* Access() const { return access; }
    const TWord97RangeList<TRange>& Ranges() const { return list; }

protected:
    ~XWord97RangeIteratorOf() override = default;
    // Whether a range may be made at the block start: none is there yet.
    bool Free() const { return !list.HasAt(BlockStartOf(access)); }

    XWord97TextAccess* access; // not counted: it owns this iterator
    TWord97RangeList<TRange> list;
};

class XWord97FormulaRangeIterator final : public XWord97RangeIteratorOf<XWord97FormulaRange> {
public:
    using XWord97RangeIteratorOf::XWord97RangeIteratorOf;
    // Makes a range at the block start over `length` code units, unless one is there.
    void Place(int32_t length, const std::u16string& formula);

protected:
    ~XWord97FormulaRangeIterator() override;
};

class XWord97FormulaRange final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextRange, IVLTextFormulaAccess>> {
public:
    XWord97FormulaRange(XWord97FormulaRangeIterator* holder, int32_t position, int32_t length,
                        std::u16string formula)
        : holder(holder), position(position), length(length), formula(std::move(formula)) {}

    int32_t RunRelation() override { return RangeStatus(holder); }
    int32_t RunStartOffset() override { return RangeOffset(holder, 0); }
    int32_t RunEndOffset() override { return RangeOffset(holder, length); }
    CStr* GetFormulaText(CStr* out) override;

    void Detach() { holder = nullptr; }
    int32_t Position() const { return position; }
    int32_t Length() const { return length; }
    const std::u16string& Formula() const { return formula; }

protected:
    ~XWord97FormulaRange() override = default;

private:
    XWord97FormulaRangeIterator* holder; // not counted; null once detached
    int32_t position, length;
    std::u16string formula;
};

class XWord97IndexRangeIterator final : public XWord97RangeIteratorOf<XWord97IndexRange> {
public:
    using XWord97RangeIteratorOf::XWord97RangeIteratorOf;
    // Makes an entry at the start of the block, for the field that begins at fieldCp, unless
    // that field has one. Several entries may stand at one place.
    void Place(int32_t fieldCp, const TWord97IndexEntry& entry);

protected:
    ~XWord97IndexRangeIterator() override;
};

// An index entry: a point at the start of its block.
class XWord97IndexRange final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextRange, IVLTextAccessIndexEntryInfo>> {
public:
    XWord97IndexRange(XWord97IndexRangeIterator* holder, int32_t position, int32_t fieldCp,
                      TWord97IndexEntry entry)
        : holder(holder), position(position), fieldCp(fieldCp), entry(std::move(entry)) {}

    int32_t RunRelation() override { return RangeStatus(holder); }
    int32_t RunStartOffset() override { return RangeOffset(holder, 0); }
    int32_t RunEndOffset() override { return RangeOffset(holder, 0); }
    int32_t SynonimCount() override { return 1; }
    int32_t LevelCount(int32_t synonym) override;
    CStr* GetLevelText(int32_t synonym, int32_t level, CStr* out) override;
    CStr* GetLevelSortKey(int32_t synonym, int32_t level, CStr* out) override;

    void Detach() { holder = nullptr; }
    int32_t Position() const { return position; }
    int32_t FieldCp() const { return fieldCp; }

protected:
    ~XWord97IndexRange() override = default;

private:
    XWord97IndexRangeIterator* holder; // not counted; null once detached
    int32_t position, fieldCp;
    TWord97IndexEntry entry;
};

// What a floating-object range stands for.
struct TWord97Object {
    int32_t type = kObjectInlinePicture;
    uint32_t id = 0; // shape id, picture position in "Data", object id or table length
    bool alternative = false;
    uint32_t alternativeFcPic = 0;
    int kind = 0;          // the story kind of the text it lies in
    int32_t textStart = 0; // and that text's start within the story
};

class XWord97FloatingObjectRangeIterator final
    : public XWord97RangeIteratorOf<XWord97FloatingObjectRange> {
public:
    using XWord97RangeIteratorOf::XWord97RangeIteratorOf;
    // Makes a range at the block start unless one is there.
    void Place(const TWord97Object& object);

protected:
    ~XWord97FloatingObjectRangeIterator() override;
};

class XWord97FloatingObjectRange final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<ISorvexTextRange, IVLTextAccessFloatingObjectAccess>> {
public:
    XWord97FloatingObjectRange(XWord97FloatingObjectRangeIterator* holder, int32_t position,
                               const TWord97Object& object)
        : holder(holder), position(position), object(object) {}

    int32_t RunRelation() override { return RangeStatus(holder); }
    int32_t RunStartOffset() override { return RangeOffset(holder, 0); }
    int32_t RunEndOffset() override { return RangeOffset(holder, 1); }
    // kPropRangeObject: the object, made on request; kPropRangeSize: its size fitted to the
    // text's height.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                        bool recordForm) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // Loses the holder; an object made for the range is told that its import is done.
    void Detach();
    int32_t Position() const { return position; }
    const TWord97Object& Object() const { return object; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    void SetSize(int32_t w, int32_t h) {
        width = w;
        height = h;
    }

protected:
    ~XWord97FloatingObjectRange() override;

private:
    int32_t AnswerObject(TValue* out);
    // A text box's text handed to a new text component.
    int32_t AnswerTextBox(TWord97HeaderHandler* reader, TValue* out);
    // A table as a new spreadsheet.
    int32_t AnswerTable(TWord97HeaderHandler* reader, TValue* out);
    static int32_t NotMade(TValue* out);
    int32_t AnswerSize(TValue* out) const;

    XWord97FloatingObjectRangeIterator* holder; // not counted; null once detached
    int32_t position;
    TWord97Object object;
    int32_t width = 0, height = 0; // 16.16 points, 0 until known
    CObject* made = nullptr;       // one reference once made
};

// The size (16.16 points) answered for an object of the type: with an available height
// (16.16, less the margin) a taller object is cut to it, pictures and embedded objects keeping
// their proportions; a side below a point becomes six.
void FitObjectSize(int32_t type, int32_t available, int32_t* width, int32_t* height);

} // namespace Word97
