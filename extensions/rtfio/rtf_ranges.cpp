/*
 * Keeps what was found while an RTF text was read, such as footnotes, formulas, pictures, tables,
 * index entries, bookmarks and links, and hands it out as counted range objects. The Add methods
 * of the iterator append to one list, and a range's index is its place there, from 1. AcquireNext
 * walks that list either whole, after Reset, or run by run, following the position the text access
 * has read to. The iterator holds one reference to each range, while ranges point back without
 * counting; its destructor detaches them, so a range held by a caller outlives it. The last
 * functions work out picture types and sizes.
 */
#include "extensions/rtfio/rtf_ranges.h"

#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/rtfio/rtf_text_access.h"
#include "transfer/elements/picture_element.h"
#include "word/word_text_access.h"

#include <algorithm>
#include <limits>
#include <utility>

// A range of an iterator's list: where its source lies in the RTF stream and where it stands
// in the run that holds it.
class XRTFRange : public ISorvexTextRange {
public:
    // A range starts with one reference, which belongs to the iterator's list; each caller gets
    // another.
    XRTFRange(XRTFRangeIterator* iterator, int32_t index, int32_t startByte, int32_t endByte)
        : iterator(iterator), index(index), startByte(startByte), endByte(endByte) {}

    // A match returns a counted pointer that the caller must release; an interface not listed
    // gives null.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLUnknown || iid == IID_ISorvexTextRange) {
            AddRef();
            return static_cast<ISorvexTextRange*>(this);
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        // The count is copied first because the member is gone after the delete.
        const int32_t n = --refCount;
        if (n == 0) delete this;
        return n;
    }
    // Tells a caller how to read the offsets: they mean something only for a range handed out with
    // its run, and are -1 when the iterator lists all ranges or is gone.
    int32_t RunRelation() override {
        if (!iterator) return kRtfRangeDetached;
        return iterator->ListsAll() ? kRtfRangeListed : kRtfRangeInRun;
    }
    int32_t RunStartOffset() override { return InRun() ? StartInRun() : -1; }
    int32_t RunEndOffset() override { return InRun() ? EndInRun() : -1; }

    // Called by the iterator's destructor. Whatever needs the iterator later must test the pointer
    // or call CheckAttached.
    void Detach() { iterator = nullptr; }
    int32_t EndByte() const { return endByte; }

protected:
    // Protected, so that outside code ends a range through Release and not with delete.
    virtual ~XRTFRange() = default;
    virtual int32_t StartInRun() const = 0;
    virtual int32_t EndInRun() const = 0;
    bool InRun() const { return iterator && !iterator->ListsAll(); }
    void CheckAttached() const {
        if (!iterator) ThrowError(kRtfStatusBadObject);
    }

    XRTFRangeIterator* iterator; // not counted; null once detached
    int32_t index;
    // Positions in the RTF stream. The end also orders the run-by-run walk and, for several kinds,
    // tells whether a range is already listed.
    int32_t startByte, endByte;

private:
    int32_t refCount = 1;
};

namespace {

// A range whose own interface is a second face of the same object.
template <class IKind>
class XRTFRangeOf : public XRTFRange, public IKind {
public:
    using XRTFRange::XRTFRange;
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == InterfaceIdOf(TInterfaceTag<IKind>{})) {
            XRTFRange::AddRef();
            // The cast matters: the second interface lies at another address inside the object
            // than ISorvexTextRange does.
            return static_cast<IKind*>(this);
        }
        return XRTFRange::AcquireInterface(iid);
    }
    // Both bases declare these two methods. One override for both keeps a single count, whichever
    // face a caller holds.
    int32_t AddRef() override { return XRTFRange::AddRef(); }
    int32_t Release() override { return XRTFRange::Release(); }
};

// A footnote: its marker in the run and, through a text access of its own, its text.
class XRTFFootnoteRange final : public XRTFRangeOf<ISorvexTextnoteAccess> {
public:
    // The marker and the property snapshot are copied, so the note keeps its state while reading
    // goes on.
    XRTFFootnoteRange(XRTFRangeIterator* iterator, int32_t index, int32_t startByte,
                      int32_t endByte, const TRTFFootnoteMarker& marker,
                      const TRTFPropertySnapshot& snapshot)
        : XRTFRangeOf(iterator, index, startByte, endByte), marker(marker), snapshot(snapshot) {}

    int32_t GetNoteFlags() override { return 0; }
    int32_t GetNoteNumber() override { return index; }
    int32_t GetMarkerMode() override {
        CheckAttached();
        return marker.kind;
    }
    CStr* GetMarkerText(CStr* out) override {
        // Numbered notes show their place in the list, so the third gives "3"; others show the
        // marker's own text. An empty text becomes an asterisk, so a marker is never blank.
        std::u16string text = marker.kind == kNoteMarkerNumber ? TextOfNumber(index) : marker.text;
        if (text.empty()) text.assign(1, u'*');
        // With no string to fill, a new one is made and passes to the caller. The other text
        // getters here follow the same rule.
        if (!out) return new CStr(text.c_str());
        *out = CStr(text.c_str());
        return out;
    }
    // Needs two things that can be missing: the iterator, and the text access that it was made
    // for. Either one missing throws.
    ISorvexTextAccess* AcquireNoteTextAccess(const TGUID&) override {
        CheckAttached();
        XRTFTextAccessInterface* parent = iterator->Access();
        if (!parent) ThrowError(kRtfStatusBadObject);
        // Only a marker that is part of the note's own text passes its length on; the other kinds
        // pass 0.
        const int32_t leading = marker.kind == kNoteMarkerOwnText ? marker.length : 0;
        return parent->AcquireNoteText(startByte, endByte, leading, snapshot);
    }

protected:
    int32_t StartInRun() const override { return marker.start; }
    int32_t EndInRun() const override { return marker.start + marker.length; }

private:
    static std::u16string TextOfNumber(int32_t n) {
        // Decimal digits and the minus sign have the same codes in UTF-16, so widening each char
        // is enough.
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
    }

    TRTFFootnoteMarker marker;
    TRTFPropertySnapshot snapshot;
};

// A range over the characters [startInRun, endInRun) of its run: a field's or a picture's place.
template <class IKind>
class XRTFPlaceRangeOf : public XRTFRangeOf<IKind> {
public:
    XRTFPlaceRangeOf(XRTFRangeIterator* iterator, int32_t index, int32_t startByte, int32_t endByte,
                     int32_t startInRun, int32_t endInRun)
        : XRTFRangeOf<IKind>(iterator, index, startByte, endByte), startInRun(startInRun),
          endInRun(endInRun) {}

protected:
    int32_t StartInRun() const override { return startInRun; }
    int32_t EndInRun() const override { return endInRun; }

private:
    int32_t startInRun, endInRun;
};

// A field: the formula that stands in its place.
class XRTFFormulaRange final : public XRTFPlaceRangeOf<IVLTextFormulaAccess> {
public:
    XRTFFormulaRange(XRTFRangeIterator* iterator, int32_t index, int32_t startByte, int32_t endByte,
                     int32_t startInRun, int32_t endInRun, const CStr& formula)
        : XRTFPlaceRangeOf(iterator, index, startByte, endByte, startInRun, endInRun),
          formula(formula) {}

    CStr* GetFormulaText(CStr* out) override {
        // Works on a detached range too, as the formula is a copy held by the range.
        if (!out) return new CStr(formula);
        *out = formula;
        return out;
    }

private:
    CStr formula;
};

// A picture's range: it answers the picture's size; the picture itself is not made from it yet.
class XRTFFloatingObjectRange final : public XRTFPlaceRangeOf<IVLTextAccessFloatingObjectAccess> {
public:
    XRTFFloatingObjectRange(XRTFRangeIterator* iterator, int32_t index, int32_t startByte,
                            int32_t endByte, int32_t startInRun, int32_t endInRun,
                            const TRTFPictureProperties& picture, int32_t dataStart,
                            int32_t dataEnd, const std::u16string& linkedName)
        : XRTFPlaceRangeOf(iterator, index, startByte, endByte, startInRun, endInRun),
          picture(picture), dataStart(dataStart), dataEnd(dataEnd), linkedName(linkedName) {}

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag == kRtfPropertyPictureElement) {
            // A null out asks only whether the property is supported: 0 says yes, and no picture
            // is made. Unknown tags are refused.
            if (!out) return 0;
            // A detached range has no source left to make its picture from.
            this->CheckAttached();
            MakeRtfPictureElement(this->iterator->PictureSource(), picture, dataStart, dataEnd,
                                  linkedName, out);
            return 0;
        }
        if (tag != kRtfPropertyPictureSize) return kStatusPropertyRefused;
        if (!out) return 0;
        // The first two numbers stay 0, and width and height go into the last two, in 16.16
        // points. They come from the copied picture properties, so no attached iterator is needed.
        int32_t rect[4] = {0, 0, 0, 0};
        RtfPictureSize(picture, &rect[2], &rect[3]);
        out->Set(kRtfTypeRangeRectangle, rect, int16_t(sizeof rect), false);
        return 0;
    }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override {
        ThrowError(kRtfStatusBadObject);
    }

    bool Data(int32_t* start, int32_t* end, TRTFPictureProperties* properties) const {
        // An empty or reversed data span is no data: the result is false and the outputs keep
        // their values. Only properties may be null.
        if (dataEnd <= dataStart) return false;
        *start = dataStart;
        *end = dataEnd;
        if (properties) *properties = picture;
        return true;
    }

private:
    TRTFPictureProperties picture;
    int32_t dataStart, dataEnd;
    std::u16string linkedName;
};

// A table's range: the sheet made from its rows, and that sheet's size once made.
class XRTFTableRange final : public XRTFPlaceRangeOf<IVLTextAccessFloatingObjectAccess> {
public:
    // Takes the rows by value and moves them in, which spares a second copy of the whole table.
    XRTFTableRange(XRTFRangeIterator* iterator, int32_t index, int32_t startByte, int32_t endByte,
                   int32_t startInRun, int32_t endInRun, TRTFTable rows)
        : XRTFPlaceRangeOf(iterator, index, startByte, endByte, startInRun, endInRun),
          table(std::move(rows)) {}

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag == kRtfPropertyPictureElement) {
            if (!out) return 0;
            // The sheet needs the document and styles that the iterator's picture source holds, so
            // a detached range cannot make one.
            this->CheckAttached();
            CObject* made = nullptr;
            int32_t w = 0, h = 0;
            const TRTFPictureSource& source = this->iterator->PictureSource();
            const int32_t status = MakeRtfTableElement(source.document, table, out, &made, &w, &h,
                                                       source.styles, &source);
            // Both a failing status and a missing object count as failure. The output is emptied
            // so that no half-made value is left, and a success status without an object becomes
            // kStatusElementNotMade.
            if (status < 0 || !made) {
                *out = TValue();
                return status < 0 ? status : kStatusElementNotMade;
            }
            made->Release(); // the document's component list holds it
            // Stored only after success: a failed attempt leaves the size of an earlier sheet in
            // place.
            width = w;
            height = h;
            return 0;
        }
        if (tag != kRtfPropertyPictureSize) return kStatusPropertyRefused;
        // The size is known once the sheet is made.
        if (height <= 0) return kStatusPropertyRefused;
        if (!out) return 0;
        const int32_t rect[4] = {0, 0, width, height};
        out->Set(kRtfTypeRangeRectangle, rect, int16_t(sizeof rect), false);
        return 0;
    }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override {
        ThrowError(kRtfStatusBadObject);
    }

    const TRTFTable& Table() const { return table; }

private:
    TRTFTable table;
    int32_t width = 0, height = 0;
};

// An index entry: one text of one or more levels, with their sort keys where given.
class XRTFIndexRange final : public XRTFPlaceRangeOf<IVLTextAccessIndexEntryInfo> {
public:
    // The same offset is passed as start and end: an entry marks a point in the run and covers no
    // characters.
    XRTFIndexRange(XRTFRangeIterator* iterator, int32_t index, int32_t startByte, int32_t endByte,
                   int32_t inRun, const TRTFIndexEntry& entry)
        : XRTFPlaceRangeOf(iterator, index, startByte, endByte, inRun, inRun), entry(entry) {}

    int32_t SynonimCount() override { return 1; }
    // Synonyms are numbered from 1 and there is just one, so any other number has no levels.
    int32_t LevelCount(int32_t synonym) override {
        return synonym == 1 ? int32_t(entry.levels.size()) : 0;
    }
    CStr* GetLevelText(int32_t synonym, int32_t level, CStr* out) override {
        return Fill(out, Level(entry.levels, synonym, level));
    }
    CStr* GetLevelSortKey(int32_t synonym, int32_t level, CStr* out) override {
        const std::u16string key = Level(entry.keys, synonym, level);
        // The caller's string is cleared before the test, so it never keeps an old key when null
        // is returned for a level without one.
        if (out) *out = CStr();
        if (key.empty()) return nullptr;
        return Fill(out, key);
    }

    int32_t StartByte() const { return startByte; }

private:
    static std::u16string Level(const std::vector<std::u16string>& of, int32_t synonym,
                                int32_t level) {
        // Levels count from 1, so level 1 reads element 0. A number out of range gives an empty
        // text, which covers a key list shorter than the level list.
        if (synonym != 1 || level < 1 || size_t(level) > of.size()) return {};
        return of[size_t(level - 1)];
    }
    static CStr* Fill(CStr* out, const std::u16string& text) {
        if (!out) return new CStr(text.c_str());
        *out = CStr(text.c_str());
        return out;
    }

    TRTFIndexEntry entry;
};

// A bookmark or a link: a range from a point of one run to a point of the same or a later
// run, with the name it gives or the address or name it leads to. Its start is known when it is
// handed out, its end once the access has read it.
class XRTFSpanRange final : public XRTFRange,
                            public IVLTextAccessNameInfo,
                            public ISorvexURLRefAccess,
                            public IVLTextAccessXRefInfo {
public:
    // Only the start is passed in; the end point is filled in later through EndSpan.
    XRTFSpanRange(XRTFRangeIterator* iterator, int32_t index, int32_t startByte, int32_t endByte,
                  const TRTFRunPoint& start, const std::u16string& target)
        : XRTFRange(iterator, index, startByte, endByte), start(start), target(target) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        // Every span object carries all three faces, but only the one that fits the iterator's
        // kind is given out, so a bookmark does not answer as a link.
        const TGUID kind = iterator ? iterator->Kind() : TGUID{};
        IVLUnknown* face = nullptr;
        if (iid == IID_IVLTextAccessNameInfo && kind == kNameRangeKind)
            face = static_cast<IVLTextAccessNameInfo*>(this);
        else if (iid == IID_ISorvexURLRefAccess && kind == kURLRefRangeKind)
            face = static_cast<ISorvexURLRefAccess*>(this);
        else if (iid == IID_IVLTextAccessXRefInfo && kind == kXRefRangeKind)
            face = static_cast<IVLTextAccessXRefInfo*>(this);
        if (!face) return XRTFRange::AcquireInterface(iid);
        XRTFRange::AddRef();
        return face;
    }
    int32_t AddRef() override { return XRTFRange::AddRef(); }
    int32_t Release() override { return XRTFRange::Release(); }

    // The three getters return the same stored text; the iterator's kind decides whether it is a
    // name, an address or a target.
    CStr* GetName(CStr* out) override { return Fill(out); }
    CStr* GetURL(CStr* out) override { return Fill(out); }
    CStr* GetTargetName(CStr* out) override { return Fill(out); }

    int32_t StartByte() const { return startByte; }
    void End(const TRTFRunPoint& at) { end = at; }

protected:
    int32_t StartInRun() const override { return OffsetIn(start); }
    int32_t EndInRun() const override { return OffsetIn(end); }

private:
    // The point's offset when it stands in the run the access has just delivered, else -1.
    int32_t OffsetIn(const TRTFRunPoint& point) const {
        XRTFTextAccessInterface* access = iterator ? iterator->Access() : nullptr;
        // For a bookmark from offset 5 of run 3 to offset 2 of run 4, the start reads 5 and the
        // end -1 while run 3 is current; at run 4 the start reads -1 and the end 2. Run number 0
        // gives -1 as well.
        if (!access || point.run == 0 || point.run != access->RunNumber()) return -1;
        return point.offset;
    }
    CStr* Fill(CStr* out) const {
        if (!out) return new CStr(target.c_str());
        *out = CStr(target.c_str());
        return out;
    }

    TRTFRunPoint start, end;
    std::u16string target;
};

} // namespace

IVLUnknown* XRTFRangeIterator::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ISorvexTextRangeIterator) {
        AddRef();
        return static_cast<ISorvexTextRangeIterator*>(this);
    }
    // The marker list is offered by footnote iterators alone; asking an iterator of another kind
    // gives null.
    if (iid == IID_ISorvexTextnoteMarkerCycleList && IsFootnotes()) {
        AddRef();
        return static_cast<ISorvexTextnoteMarkerCycleList*>(this);
    }
    return nullptr;
}

int32_t XRTFRangeIterator::Release() {
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return n;
}

XRTFRangeIterator::~XRTFRangeIterator() {
    for (XRTFRange* range : ranges) {
        // Detached before the release, because a caller may still hold the range and would
        // otherwise follow a pointer to a destroyed iterator.
        range->Detach();
        range->Release();
    }
}

void XRTFRangeIterator::Reset() {
    // The cursor counts from 1. Reset also switches to listing all ranges, in which the offsets in
    // the run read -1.
    cursor = 1;
    allRanges = true;
}

// Each range comes with a reference for the caller, and null ends the walk. In the run-by-run walk
// null means no more for this run, and a later call can succeed once the access has read on.
ISorvexTextRange* XRTFRangeIterator::AcquireNext() {
    if (ranges.empty()) return nullptr;
    if (allRanges) {
        if (cursor > ranges.size()) return nullptr;
        XRTFRange* range = ranges[cursor++ - 1];
        range->AddRef();
        return range;
    }
    // Run by run: the ranges of the run just delivered, whose sources end at the position the
    // access has read to (a footnote's at the brace just before it). Ranges of runs the caller
    // did not ask about are passed over.
    if (!access) return nullptr;
    const int64_t reference = access->ReferencePosition();
    // With the access at 100, a footnote ending at 99 or 100 belongs to the run, while other
    // ranges must end at exactly 100.
    const int64_t floor = IsFootnotes() ? reference - 1 : reference;
    while (cursor <= ranges.size()) {
        XRTFRange* range = ranges[cursor - 1];
        // Skipping is final, as the cursor moves only forward until a Reset.
        if (range->EndByte() < floor) {
            ++cursor;
            continue;
        }
        // This range lies further on in the stream. The cursor stays on it so that the call for
        // its own run finds it; this relies on the list being in order of end positions.
        if (range->EndByte() > reference) return nullptr;
        ++cursor;
        range->AddRef();
        return range;
    }
    return nullptr;
}

// Two ranges with the same end count as one, which keeps a second reading of the text from listing
// a range twice.
bool XRTFRangeIterator::Recorded(int32_t endByte) const {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const XRTFRange* r) { return r->EndByte() == endByte; });
}

void XRTFRangeIterator::Append(XRTFRange* range) {
    try {
        // Takes over the range's first reference. If the list cannot grow, that reference is
        // released here, since no destructor would ever reach the range.
        ranges.push_back(range);
    } catch (...) {
        range->Release();
        throw;
    }
}

// The result tells whether the range is new. The index is the list's size plus one, taken before
// the range is appended.
bool XRTFRangeIterator::AddFootnote(int32_t startByte, int32_t endByte,
                                    const TRTFFootnoteMarker& marker,
                                    const TRTFPropertySnapshot& snapshot) {
    if (Recorded(endByte)) return false;
    Append(new XRTFFootnoteRange(this, int32_t(ranges.size()) + 1, startByte, endByte, marker,
                                 snapshot));
    return true;
}

bool XRTFRangeIterator::AddFormula(int32_t startByte, int32_t endByte, int32_t startInRun,
                                   int32_t endInRun, const CStr& formula) {
    if (Recorded(endByte)) return false;
    Append(new XRTFFormulaRange(this, int32_t(ranges.size()) + 1, startByte, endByte, startInRun,
                                endInRun, formula));
    return true;
}

bool XRTFRangeIterator::AddPicture(int32_t startByte, int32_t endByte, int32_t startInRun,
                                   int32_t endInRun, const TRTFPictureProperties& picture,
                                   int32_t dataStart, int32_t dataEnd,
                                   const std::u16string& linkedName) {
    // Pictures and tables share one list, so they share the numbering, and a picture and a table
    // with the same end exclude each other.
    if (Recorded(endByte)) return false;
    Append(new XRTFFloatingObjectRange(this, int32_t(ranges.size()) + 1, startByte, endByte,
                                       startInRun, endInRun, picture, dataStart, dataEnd,
                                       linkedName));
    return true;
}

bool XRTFRangeIterator::AddTable(int32_t startByte, int32_t endByte, int32_t startInRun,
                                 int32_t endInRun, TRTFTable table) {
    // Tested before the move, so a table already listed is dropped without building a range.
    if (Recorded(endByte)) return false;
    Append(new XRTFTableRange(this, int32_t(ranges.size()) + 1, startByte, endByte, startInRun,
                              endInRun, std::move(table)));
    return true;
}

bool XRTFRangeIterator::AddIndexEntry(int32_t startByte, int32_t endByte, int32_t inRun,
                                      const TRTFIndexEntry& entry) {
    // The kind test also guards the cast below, which is unchecked and right only when every range
    // in the list is an index entry.
    if (kind != kIndexEntryRangeKind) return false;
    // Reading the text again meets the same groups: each is recorded once.
    const bool known = std::any_of(ranges.begin(), ranges.end(), [&](const XRTFRange* r) {
        return static_cast<const XRTFIndexRange*>(r)->StartByte() == startByte;
    });
    if (known) return false;
    Append(new XRTFIndexRange(this, int32_t(ranges.size()) + 1, startByte, endByte, inRun, entry));
    return true;
}

// Returns the span's number, to be given to EndSpan once the end is read, or 0 when nothing was
// recorded.
size_t XRTFRangeIterator::AddSpan(int32_t startByte, int32_t endByte, const TRTFRunPoint& start,
                                  const std::u16string& target) {
    if (kind != kNameRangeKind && kind != kURLRefRangeKind && kind != kXRefRangeKind) return 0;
    // Reading the text again meets the same groups: each is recorded once. Spans are recorded
    // in the order of the stream, so a start at or before the last one's was met before.
    if (!ranges.empty() &&
        startByte <= static_cast<const XRTFSpanRange*>(ranges.back())->StartByte())
        return 0;
    // A full list refuses further spans for good; the 0 it returns is harmless to EndSpan.
    if (ranges.size() >= kRtfMostSpans) return 0;
    Append(new XRTFSpanRange(this, int32_t(ranges.size()) + 1, startByte, endByte, start, target));
    return ranges.size();
}

void XRTFRangeIterator::EndSpan(size_t number, const TRTFRunPoint& end) {
    // Ignores 0, so the result of AddSpan can be passed on untested.
    if (number == 0 || number > ranges.size()) return;
    // Only lists of these kinds hold XRTFSpanRange objects, which the unchecked cast below depends
    // on.
    if (kind != kNameRangeKind && kind != kURLRefRangeKind && kind != kXRefRangeKind) return;
    static_cast<XRTFSpanRange*>(ranges[number - 1])->End(end);
}

bool XRTFRangeIterator::PictureData(size_t i, int32_t* dataStart, int32_t* dataEnd,
                                    TRTFPictureProperties* picture) const {
    // Here i counts from 0, unlike a range's index. False also comes back when the entry is a
    // table or its picture has no data.
    if (i >= ranges.size() || kind != kRtfFloaterRangeKind) return false;
    // Tables share the list with the pictures.
    const auto* range = dynamic_cast<const XRTFFloatingObjectRange*>(ranges[i]);
    return range && range->Data(dataStart, dataEnd, picture);
}

const TRTFTable* XRTFRangeIterator::TableAt(size_t i) const {
    if (i >= ranges.size() || kind != kRtfFloaterRangeKind) return nullptr;
    const auto* range = dynamic_cast<const XRTFTableRange*>(ranges[i]);
    // Points into the range, so the table must not be used after the range is gone. An entry that
    // is a picture gives null.
    return range ? &range->Table() : nullptr;
}

uint32_t RtfPictureFileType(int32_t kind) {
    switch (kind) {
    case kRtfPictureKindPict:
        return 0x51840;
    case kRtfPictureKindWmf:
        return 0x58840;
    case kRtfPictureKindEmf:
        return 0x5A040;
    case kRtfPictureKindJpeg:
        return 0x172D840;
    case kRtfPictureKindPng:
        return 0x5B840;
    case kRtfPictureKindDib:
        return 0x172C840;
    default:
        // A kind with no file type gives 0 and does not throw.
        return 0;
    }
}

namespace {

constexpr int64_t kFixedOnePoint = 0x10000;
// Five points, used in place of a side that comes out smaller than one point.
constexpr int64_t kFixedSmallestSide = 5 * kFixedOnePoint;
// Twips to 16.16 points: 65536 / 20, with the fraction left off as the stored sizes have it.
constexpr int64_t kFixedPerTwip = 3276;

// Used with both signs to clamp a side before scaling, and again as the upper limit of the
// finished side.
constexpr int64_t kFixedLargestSide = std::numeric_limits<int32_t>::max();

// side × scale / 100, half away from zero; the side is held to 32 bits first so that the
// product stays inside 64.
int64_t Scaled(int64_t side, int32_t scale) {
    const int64_t product = std::clamp(side, -kFixedLargestSide, kFixedLargestSide) * scale;
    // The half takes the product's sign because integer division cuts toward zero: 5 at scale 50
    // gives 300 / 100 = 3, and -5 gives -3.
    const int64_t half = product < 0 ? -50 : 50;
    return (product + half) / 100;
}

int32_t Side(int64_t side) {
    // Catches zero and negative sides too, so a picture without a stated size still gets a visible
    // square of 5 points.
    if (side < kFixedOnePoint) return int32_t(kFixedSmallestSide);
    return int32_t(std::min(side, kFixedLargestSide));
}

} // namespace

// Sizes come out in 16.16 points. A goal size of 1440 by 720 twips gives 4717440 by 2358720, just
// under 72 by 36 points; a horizontal scale of 50 then halves the width to 2358720.
void RtfPictureSize(const TRTFPictureProperties& picture, int32_t* width, int32_t* height) {
    int64_t w = int64_t(picture.width) * kFixedOnePoint;
    int64_t h = int64_t(picture.height) * kFixedOnePoint;
    // The goal size replaces width and height only when both of its sides are positive, so the two
    // sources are never mixed. Otherwise width and height are taken as whole points.
    if (picture.goalWidth > 0 && picture.goalHeight > 0) {
        w = int64_t(picture.goalWidth) * kFixedPerTwip;
        h = int64_t(picture.goalHeight) * kFixedPerTwip;
    }
    // A scale of 0, the default, or below leaves the side as it is. Scaling comes before the
    // limits in Side, so a side scaled down to less than a point is raised to 5 points.
    if (picture.scaleX > 0) w = Scaled(w, picture.scaleX);
    if (picture.scaleY > 0) h = Scaled(h, picture.scaleY);
    *width = Side(w);
    *height = Side(h);
}
