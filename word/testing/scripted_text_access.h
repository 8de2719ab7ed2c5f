// A text access that plays a script: runs of characters (each may claim another length than
// it has), the styles each run names, and ranges of footnotes, formulas, floating objects and
// names placed by run and offset, any of them as damaged as a test or fuzz target wants. A
// footnote's text is a script of its own; an endless script repeats its last run for ever.
// It counts the characters asked for in each read. Tests, fuzz targets and benchmarks share it.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"
#include "word/word_style_properties.h"
#include "word/word_text_access.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace word_testing {

enum TScriptKind : int32_t { kScriptFootnote = 0, kScriptFormula, kScriptFloater, kScriptName };

struct TTextScript;

struct TScriptRun {
    std::u16string chars;
    int32_t length = -1; // the length the run claims; -1: its characters
    int32_t paraStyle = 0;
    int32_t charStyle = 0;
};

struct TScriptRange {
    int32_t kind = kScriptFootnote;
    int32_t startRun = 0, startOffset = 0;
    int32_t endRun = 0, endOffset = 0; // an end run of -1 never comes
    std::u16string text;               // a formula's source, a name
    std::shared_ptr<TTextScript> note; // a footnote's own text
    std::u16string mark;               // a footnote's own mark; empty: it is numbered
    TValue component;                  // a floating object's token
    TRect size;                        // and its size
};

struct TTextScript {
    std::vector<TScriptRun> runs;
    std::vector<TScriptRange> ranges;
    bool endless = false;
    bool styles = false; // offers IVLTextAccessStyleInfo
};

class XScriptedTextAccess;

// One object with every face a range of any kind may be asked for.
class XScriptedRange final : public ISorvexTextRange,
                             public ISorvexTextnoteAccess,
                             public IVLTextFormulaAccess,
                             public IVLTextAccessFloatingObjectAccess,
                             public IVLTextAccessNameInfo {
public:
    XScriptedRange(const XScriptedTextAccess* access, const TScriptRange* range)
        : access(access), range(range) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        IVLUnknown* face = nullptr;
        if (iid == IID_IVLUnknown || iid == IID_ISorvexTextRange)
            face = static_cast<ISorvexTextRange*>(this);
        else if (iid == IID_ISorvexTextnoteAccess)
            face = static_cast<ISorvexTextnoteAccess*>(this);
        else if (iid == IID_IVLTextFormulaAccess)
            face = static_cast<IVLTextFormulaAccess*>(this);
        else if (iid == IID_IVLTextAccessFloatingObjectAccess)
            face = static_cast<IVLTextAccessFloatingObjectAccess*>(this);
        else if (iid == IID_IVLTextAccessNameInfo)
            face = static_cast<IVLTextAccessNameInfo*>(this);
        if (face) ++count;
        return face;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override {
        const int32_t left = --count;
        if (left == 0) delete this;
        return left;
    }

    int32_t RunRelation() override { return 1; }
    int32_t RunStartOffset() override;
    int32_t RunEndOffset() override;

    int32_t GetNoteFlags() override { return 0; }
    int32_t GetNoteNumber() override { return 1; }
    int32_t GetMarkerMode() override { return range->mark.empty() ? 1 : 0; }
    CStr* GetMarkerText(CStr* out) override {
        return Fill(out, range->mark.empty() ? u"1" : range->mark.c_str());
    }
    ISorvexTextAccess* AcquireNoteTextAccess(const TGUID&) override;
    CStr* GetFormulaText(CStr* out) override { return Fill(out, range->text); }
    CStr* GetName(CStr* out) override { return Fill(out, range->text); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag == kPropComponentToken && !range->component.IsEmpty()) {
            if (out) out->Set(const_cast<TValue*>(&range->component), true);
            return 0;
        }
        if (tag == 0x7D0BA) {
            if (out) out->Set(0x74840, &range->size, static_cast<int16_t>(sizeof(TRect)), false);
            return 0;
        }
        return kStatusPropertyRefused;
    }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override {
        return kStatusPropertyRefused;
    }

private:
    ~XScriptedRange() = default;
    static CStr* Fill(CStr* out, const std::u16string& text) {
        if (!out) return new CStr(text.c_str());
        *out = CStr(text.c_str());
        return out;
    }
    const XScriptedTextAccess* access;
    const TScriptRange* range;
    int32_t count = 1;
};

class XScriptedIterator final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextRangeIterator>> {
public:
    XScriptedIterator(const XScriptedTextAccess* access, int32_t kind)
        : access(access), kind(kind) {}
    void Reset() override { next = 0; }
    ISorvexTextRange* AcquireNext() override;
    bool More() override;

private:
    ~XScriptedIterator() = default;
    const XScriptedTextAccess* access;
    int32_t kind;
    size_t next = 0;
};

class XScriptedTextAccess final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextAccess, IVLTextAccessStyleInfo>> {
public:
    explicit XScriptedTextAccess(std::shared_ptr<TTextScript> script) : script(std::move(script)) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLTextAccessStyleInfo && !script->styles) return nullptr;
        return XBase::AcquireInterface(iid);
    }
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID& kind, const TGUID&) override {
        int32_t k = -1;
        if (kind == kTextnotesRangeKind) k = kScriptFootnote;
        if (kind == kFormulaRangeKind) k = kScriptFormula;
        if (kind == kFloatingObjectRangeKind) k = kScriptFloater;
        if (kind == kNameRangeKind) k = kScriptName;
        if (k < 0) return nullptr;
        return new XScriptedIterator(this, k);
    }
    void SetSoftHyphens(bool) override {}
    void Reset() override { run = -1, read = 0; }
    bool NextRun() override {
        if (script->runs.empty()) return false;
        ++run;
        read = 0;
        if (run >= static_cast<int32_t>(script->runs.size()) && !script->endless) return false;
        return true;
    }
    bool RunHasRanges() override {
        return std::any_of(script->ranges.begin(), script->ranges.end(),
                           [&](const TScriptRange& r) { return r.startRun == Run(); });
    }
    uint16_t SourceEncoding() override { return kTextAccessUnicode; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override {
        const TScriptRun* r = Current();
        if (!r) return 0;
        return r->length >= 0 ? r->length : static_cast<int32_t>(r->chars.size());
    }
    int32_t GetCharacters(char16_t* buffer, int32_t most) override {
        asked.push_back(most);
        const TScriptRun* r = Current();
        if (!r) return 0;
        const int32_t n =
            std::clamp(static_cast<int32_t>(r->chars.size()) - read, 0, std::max(most, 0));
        std::copy_n(r->chars.data() + read, n, buffer);
        read += n;
        return n;
    }
    int32_t ProgressUnitsRemaining() override {
        return std::max(static_cast<int32_t>(script->runs.size()) - run - 1, 0);
    }
    // The caller receives a use of a style its sheet holds.
    int32_t AcquireCharStyle(CDocument* target) override {
        return HandOut(target, Current() ? Current()->charStyle : 0);
    }
    int32_t AcquireParaStyle(CDocument* target) override {
        return HandOut(target, Current() ? Current()->paraStyle : 0);
    }

    // The run being read; an endless script stays at its last one.
    int32_t Run() const { return std::min(run, static_cast<int32_t>(script->runs.size()) - 1); }
    int32_t RawRun() const { return run; }
    const TTextScript& Script() const { return *script; }

    std::vector<int32_t> asked; // the room of every read

private:
    ~XScriptedTextAccess() = default;
    static int32_t HandOut(CDocument* target, int32_t index) {
        auto* document = dynamic_cast<CMivoDocument*>(target);
        CTextStyles* sheet = document ? document->TextStyles() : nullptr;
        if (sheet && index > 0 && sheet->UseCountAt(index) > 0) sheet->UseFreeAt(index, true);
        return index;
    }
    const TScriptRun* Current() const {
        if (run < 0 || script->runs.empty()) return nullptr;
        return &script->runs[static_cast<size_t>(Run())];
    }
    std::shared_ptr<TTextScript> script;
    int32_t run = -1;
    int32_t read = 0;
};

inline int32_t XScriptedRange::RunStartOffset() {
    return access->RawRun() == range->startRun ? range->startOffset : -1;
}
inline int32_t XScriptedRange::RunEndOffset() {
    return access->RawRun() == range->endRun ? range->endOffset : -1;
}
inline ISorvexTextAccess* XScriptedRange::AcquireNoteTextAccess(const TGUID&) {
    if (!range->note) return nullptr;
    return new XScriptedTextAccess(range->note);
}

inline ISorvexTextRange* XScriptedIterator::AcquireNext() {
    const auto& ranges = access->Script().ranges;
    for (; next < ranges.size(); ++next) {
        const TScriptRange& r = ranges[next];
        if (r.kind != kind) continue;
        // Run by run: the ranges that start in the current run.
        if (r.startRun < access->RawRun()) continue;
        if (r.startRun > access->RawRun()) return nullptr;
        ++next;
        return new XScriptedRange(access, &r);
    }
    return nullptr;
}
inline bool XScriptedIterator::More() {
    return next < access->Script().ranges.size();
}

} // namespace word_testing
