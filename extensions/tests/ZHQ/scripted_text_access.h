// A text access over a script of runs and marked ranges (footnotes, web links, cross
// references, named anchors, floating objects, formulas, index entries), for the web and RTF
// exports' tests and benchmarks.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "storage/item_addresses/address.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"
#include "word/word_text_access.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zhq_testing {

// One marked stretch of a run, with what its interfaces answer.
struct TMark {
    // Index into TScript::runs, counted from 0. XRange and XIterator compare it with the run the
    // text access is on.
    int run;
    // Offsets within that run, handed out unchanged by the range. They should not be negative,
    // because -1 is the answer for a mark that isn't in the current run.
    int32_t start, end;
    std::u16string text;                    // address, target, name or footnote marker
    int32_t number = 0;                     // of a footnote
    std::vector<std::u16string> noteRuns{}; // a note's text; an index entry's levels
    std::vector<std::u16string> sortKeys{}; // an index entry's, by level; empty: none
    TRect bounds{};                         // of a floating object
    // Copying the mark, as XRange does, copies only this pointer, so the address must outlive the
    // ranges made from the mark.
    const TAddress* container = nullptr;    // of a floating object, owned by the test
};

// The bounds value of a floating object.
constexpr uint32_t kScriptFloaterBoundsType = 0x74840;

// The marks of each kind are in the order of their runs.
struct TScript {
    std::vector<std::u16string> runs;
    // footnotes, web links, cross references, anchors, floating objects, formulas, index
    // entries
    std::vector<TMark> marks[7];
    // The notes are the text's endnotes: asked for as such, not as footnotes.
    bool notesAtEnd = false;
};

// Counts references for one interface. The count starts at 1, so whoever creates the object owns a
// reference and must release it. The last Release deletes the object and returns a literal 0,
// since the member can't be read any more. The count is a plain integer, so keep an object on one
// thread.
template <class I>
class TCounted : public I {
public:
    int32_t AddRef() override { return ++count; }
    int32_t Release() override {
        if (--count == 0) {
            delete this;
            return 0;
        }
        return count;
    }

protected:
    // It must be virtual, because Release deletes through this class and the derived object's
    // members have to go too.
    virtual ~TCounted() = default;

private:
    int32_t count = 1;
};

class XTextAccess;

// One object plays every kind of range, whatever its mark is; only the fields a test has filled in
// give useful answers. The interfaces other than ISorvexTextRange bring their own AddRef and
// Release, so both are overridden here and sent to the one count in TCounted.
class XRange final : public TCounted<ISorvexTextRange>,
                     public ISorvexURLRefAccess,
                     public IVLTextAccessXRefInfo,
                     public IVLTextAccessNameInfo,
                     public ISorvexTextnoteAccess,
                     public IVLTextAccessFloatingObjectAccess,
                     public IVLTextFormulaAccess,
                     public IVLTextAccessIndexEntryInfo {
public:
    // The mark is copied, but run points to the text access's own counter. The range therefore
    // follows the access as it moves, and the access must outlive it.
    XRange(const TMark& mark, const int* run) : mark(mark), run(run) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return TCounted<ISorvexTextRange>::AddRef(); }
    int32_t Release() override { return TCounted<ISorvexTextRange>::Release(); }
    int32_t RunRelation() override { return 1; }
    // A mark at 4 to 9 of run 2 answers 4 and 9 while the access is on run 2, and -1 for both as
    // soon as it is on another run.
    int32_t RunStartOffset() override { return *run == mark.run ? mark.start : -1; }
    int32_t RunEndOffset() override { return *run == mark.run ? mark.end : -1; }
    CStr* GetURL(CStr* out) override { return Put(out); }
    CStr* GetTargetName(CStr* out) override { return Put(out); }
    CStr* GetName(CStr* out) override { return Put(out); }
    CStr* GetFormulaText(CStr* out) override { return Put(out); }
    int32_t SynonimCount() override { return 1; }
    int32_t LevelCount(int32_t) override { return static_cast<int32_t>(mark.noteRuns.size()); }
    CStr* GetLevelText(int32_t, int32_t level, CStr* out) override {
        // Levels count from 1, so level 1 is noteRuns[0]. A level of 0 or one past the last makes
        // at() throw instead of reading outside the vector.
        return Put(out, mark.noteRuns.at(static_cast<size_t>(level - 1)));
    }
    CStr* GetLevelSortKey(int32_t, int32_t level, CStr* out) override {
        // An entry may have fewer sort keys than levels. With one key, level 1 gets it and level 2
        // gets null, with out left untouched.
        if (static_cast<size_t>(level) > mark.sortKeys.size()) return nullptr;
        return Put(out, mark.sortKeys[static_cast<size_t>(level - 1)]);
    }
    int32_t GetNoteFlags() override { return 0; }
    int32_t GetNoteNumber() override { return mark.number; }
    int32_t GetMarkerMode() override { return kNoteMarkerOwnText; }
    CStr* GetMarkerText(CStr* out) override { return Put(out); }
    ISorvexTextAccess* AcquireNoteTextAccess(const TGUID&) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        // The bounds are answered for a mark of any kind, as the default rectangle if the test set
        // none. The container tag is answered only where a container was set; otherwise it ends in
        // -1 like an unknown tag.
        if (tag == 0x7D0BA) {
            out->Set(kScriptFloaterBoundsType, &mark.bounds, sizeof mark.bounds, false);
            return 0;
        }
        if (tag == 0x14518AA && mark.container) {
            mark.container->ToValue(out);
            return 0;
        }
        return -1;
    }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override { return -1; }

private:
    CStr* Put(CStr* out) { return Put(out, mark.text); }
    static CStr* Put(CStr* out, const std::u16string& text) {
        // A null target is handed back as null and nothing is written.
        if (!out) return out;
        // The length is passed in bytes, two for each UTF-16 unit: "abc" gives 6.
        out->Set(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16);
        return out;
    }
    TMark mark;
    const int* run;
};

// Walks the marks of one kind in two ways. Fresh from the text access, it gives the marks of the
// current run and returns null when that run has no more; after Reset it gives every mark
// regardless of the run. It owns neither the marks nor the run counter, so the text access must
// outlive it.
class XIterator final : public TCounted<ISorvexTextRangeIterator> {
public:
    XIterator(const std::vector<TMark>* marks, const int* run) : marks(marks), run(run) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    void Reset() override {
        // Nothing sets this back to false: to go run by run again, acquire a new iterator.
        all = true;
        next = 0;
    }
    ISorvexTextRange* AcquireNext() override {
        // The marks are in the order of their runs: those of the current run follow those
        // already given.
        if (all) return next < marks->size() ? new XRange((*marks)[next++], run) : nullptr;
        // Marks of runs that were passed without asking are skipped for good. With marks in runs
        // 0, 2 and 2 and the access on run 2, the first is dropped, two calls give the others and
        // the third gives null. Each range given out carries a reference for the caller to
        // release.
        while (next < marks->size() && (*marks)[next].run < *run)
            ++next;
        if (next < marks->size() && (*marks)[next].run == *run)
            return new XRange((*marks)[next++], run);
        return nullptr;
    }
    // Tells whether marks are left in the list, not in the current run. On run 0 with one mark
    // left in run 3 it is true although AcquireNext gives null.
    bool More() override { return next < marks->size(); }

private:
    const std::vector<TMark>* marks;
    const int* run;
    bool all = false;
    size_t next = 0;
};

class XTextAccess final : public TCounted<ISorvexTextAccess> {
public:
    // The script is shared and constant, so several accesses can read one script, each with its
    // own position.
    explicit XTextAccess(std::shared_ptr<const TScript> script) : script(std::move(script)) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_ISorvexTextAccess) return nullptr;
        AddRef();
        return this;
    }
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID& kind, const TGUID&) override {
        // The order here must match that of TScript::marks, as the position found in this table
        // picks the list of marks. A kind without marks gives null, not an empty iterator.
        const TGUID* kinds[7] = {
            &kFootnotesRangeKind,      &kURLRefRangeKind,  &kXRefRangeKind,      &kNameRangeKind,
            &kFloatingObjectRangeKind, &kFormulaRangeKind, &kIndexEntryRangeKind};
        // The endnotes kind takes the place of the footnotes kind, so a request for footnotes then
        // finds nothing.
        if (script->notesAtEnd) kinds[0] = &kEndnotesRangeKind;
        for (int k = 0; k < 7; ++k)
            if (kind == *kinds[k] && !script->marks[k].empty())
                return new XIterator(&script->marks[k], &run);
        return nullptr;
    }
    void SetSoftHyphens(bool) override {}
    // Goes to before the first run. NextRun must succeed before RunLength or GetCharacters is
    // called, since both use run as an index.
    void Reset() override { run = -1; }
    bool NextRun() override {
        // At the end the position stays on the last run: with 3 runs and run at 2, 3 >= 3 returns
        // false and changes nothing.
        if (run + 1 >= static_cast<int>(script->runs.size())) return false;
        ++run;
        read = 0;
        return true;
    }
    // Looks in all seven lists for a mark in the current run. The binary search relies on the
    // marks being in run order. With marks in runs 0, 2 and 5 and the access on run 3, it lands on
    // the one in run 5, which doesn't match, and goes on to the next list.
    bool RunHasRanges() override {
        for (const auto& marks : script->marks) {
            const auto at =
                std::lower_bound(marks.begin(), marks.end(), run,
                                 [](const TMark& mark, int value) { return mark.run < value; });
            if (at != marks.end() && at->run == run) return true;
        }
        return false;
    }
    uint16_t SourceEncoding() override { return 0; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return static_cast<int32_t>(script->runs[run].size()); }
    int32_t GetCharacters(char16_t* buffer, int32_t most) override {
        const std::u16string& text = script->runs[run];
        // Each call continues where the last one stopped. A run of 10 units read 4 at a time gives
        // 4, 4, 2 and then 0; NextRun sets the position back to the start.
        const int32_t n = std::min<int32_t>(most, static_cast<int32_t>(text.size()) - read);
        std::copy(text.begin() + read, text.begin() + read + n, buffer);
        read += n;
        return n;
    }
    int32_t ProgressUnitsRemaining() override { return 0; }

private:
    std::shared_ptr<const TScript> script;
    int run = -1;
    int32_t read = 0;
};

// The cast picks the base that belongs to the interface asked for, as each base has its own
// address within the object and the caller will treat the pointer as that interface. An identifier
// not listed gives null and takes no reference.
inline IVLUnknown* XRange::AcquireInterface(const TGUID& iid) {
    IVLUnknown* face = nullptr;
    if (iid == IID_ISorvexURLRefAccess) face = static_cast<ISorvexURLRefAccess*>(this);
    if (iid == IID_IVLTextAccessXRefInfo) face = static_cast<IVLTextAccessXRefInfo*>(this);
    if (iid == IID_IVLTextAccessNameInfo) face = static_cast<IVLTextAccessNameInfo*>(this);
    if (iid == IID_ISorvexTextnoteAccess) face = static_cast<ISorvexTextnoteAccess*>(this);
    if (iid == IID_IVLTextAccessFloatingObjectAccess)
        face = static_cast<IVLTextAccessFloatingObjectAccess*>(this);
    if (iid == IID_IVLTextFormulaAccess) face = static_cast<IVLTextFormulaAccess*>(this);
    if (iid == IID_IVLTextAccessIndexEntryInfo)
        face = static_cast<IVLTextAccessIndexEntryInfo*>(this);
    if (face) AddRef();
    return face;
}

// The note's text is a script of its own, with runs but no marks, so it has no ranges. The new
// access shares ownership of that script and stays valid after the range is released. The body
// stands here because it needs the complete XTextAccess.
inline ISorvexTextAccess* XRange::AcquireNoteTextAccess(const TGUID&) {
    auto script = std::make_shared<TScript>();
    script->runs = mark.noteRuns;
    return new XTextAccess(script);
}

} // namespace zhq_testing
