// Texts read from a script, for the tests, the benchmark and the fuzz target of the text
// export: a sequential text access (CTextAccess) of runs with footnote anchors whose footnotes
// are scripts of their own, and a text access (ISorvexTextAccess) of runs with text-note ranges
// that give a marker and the note's text. A script can lie about its runs (a length beyond
// the characters, a piece larger than asked for) or never end, as a damaged source does.
#pragma once

#include "core/strings/str.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"
#include "transfer/text_export/text_access.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TransferTest {

struct TScript;

// One run of a script. Scripts are shared as pointers to const, so several accesses can read the
// same one, each with its own position.
struct TScriptRun {
    uint32_t kind = kTextRunPlain;
    std::u16string text;
    // Any negative value means the text's length, while 0 declares an empty run. With the text
    // "ab" and 10 here, PlusPlus announces ten characters and GetCharacters still delivers two.
    int32_t declaredLength = -1;         // -1: the text's length
    std::shared_ptr<const TScript> note; // a footnote anchor's footnote
    int32_t overAnswer = 0;              // GetCharacters answers this many more than asked
};

struct TScript {
    std::vector<TScriptRun> runs;
    bool footnotes = true; // whether the access supports footnote information
    bool endless = false;  // starts over at its end, forever
};

inline std::shared_ptr<const TScript> MakeScript(std::vector<TScriptRun> runs,
                                                 bool footnotes = true) {
    auto script = std::make_shared<TScript>();
    script->runs = std::move(runs);
    script->footnotes = footnotes;
    return script;
}

inline TScriptRun Plain(std::u16string text) {
    TScriptRun run;
    run.text = std::move(text);
    return run;
}

inline TScriptRun Anchor(std::u16string marker, std::shared_ptr<const TScript> note) {
    TScriptRun run;
    run.kind = kTextRunFootnote;
    run.text = std::move(marker);
    run.note = std::move(note);
    return run;
}

// Reads a script run by run. The position is -1 before the first run and the number of runs after
// the last, and Valid is false at both ends, so nothing is read there.
class CScriptedTextAccess : public CTextAccess {
public:
    explicit CScriptedTextAccess(std::shared_ptr<const TScript> s) : script(std::move(s)) {}

    bool InfoSupported(uint32_t kind) override {
        return kind == kTextRunFootnote && script->footnotes;
    }
    bool PlusPlus(TTextRunDesc* run) override {
        // This comes before the endless case, which would otherwise set the position to 0 and read
        // a run that doesn't exist.
        if (script->runs.empty()) return false;
        if (++at >= static_cast<int32_t>(script->runs.size())) {
            if (!script->endless) {
                // The position is put back to the end each time, so further calls keep answering
                // false and the counter doesn't grow.
                at = static_cast<int32_t>(script->runs.size());
                return false;
            }
            at = 0;
        }
        const TScriptRun& r = Current();
        run->kind = r.kind;
        run->length =
            r.declaredLength >= 0 ? r.declaredLength : static_cast<int32_t>(r.text.size());
        return true;
    }
    void Reset() override {
        at = -1;
        ++resets;
    }
    bool More() override {
        return script->endless || at + 1 < static_cast<int32_t>(script->runs.size());
    }
    int32_t GetCharacters(int32_t offset, uint16_t* buffer, int32_t max) override {
        if (!Valid() || offset < 0 || max < 0) return 0;
        const TScriptRun& r = Current();
        const int32_t size = static_cast<int32_t>(r.text.size());
        if (offset >= size) return 0;
        const int32_t n = std::min(max, size - offset);
        std::copy(r.text.begin() + offset, r.text.begin() + offset + n, buffer);
        // Only n characters are copied, so an over-answer is a lie in the count and never writes
        // beyond max. Offsets at or past the end have already answered a plain 0.
        return n + r.overAnswer;
    }
    bool GetRunInfo(uint32_t kind, void* info) override {
        // For an anchor, info must point to a TFootnoteRunInfo. When the answer is false the
        // record is left untouched.
        if (kind != kTextRunFootnote || !Valid() || !info) return false;
        const TScriptRun& r = Current();
        if (r.kind != kTextRunFootnote || !r.note) return false;
        auto* record = static_cast<TFootnoteRunInfo*>(info);
        record->present = true;
        // Each call makes a new access that starts before the footnote's first run. Nothing here
        // keeps it, so the reference goes to the caller.
        record->access = new CScriptedTextAccess(r.note);
        return true;
    }
    int32_t ProgressUnitsRemaining() override {
        int32_t left = 0;
        // Counts the whole current run and all later ones by their real text, not the declared
        // length. For "ab", "cd" and "e" that is 5 before and on the first run, 3 on the second
        // and 0 at the end.
        for (size_t i = static_cast<size_t>(std::max(at, 0)); i < script->runs.size(); ++i)
            left += static_cast<int32_t>(script->runs[i].text.size());
        return left;
    }

    // Counts the calls of Reset, so a test can tell how often the text was started over.
    int resets = 0;

private:
    bool Valid() const { return at >= 0 && at < static_cast<int32_t>(script->runs.size()); }
    const TScriptRun& Current() const { return script->runs[static_cast<size_t>(at)]; }

    std::shared_ptr<const TScript> script;
    int32_t at = -1;
};

// ---- the text access with text notes ----

struct TNoteScript;

// The notes belong to the text as a whole and not to a single run. TNoteScript is still incomplete
// here, which std::vector allows as long as the type is completed before its members are used.
struct TAccessScript {
    std::vector<std::u16string> runs;
    std::vector<TNoteScript> notes;
};

struct TNoteScript {
    std::u16string marker;
    std::shared_ptr<const TAccessScript> text;
};

class XScriptedAccess;

// A face of one interface that counts its references and answers only itself.
template <class I>
class TScriptedFace : public I {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        // An unknown interface gives null and leaves the count alone; a known one adds a reference
        // that the caller must release.
        if (iid != InterfaceIdOf(TInterfaceTag<I>{}) && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override {
        // The count is copied first because delete takes the member away with the object. It is a
        // plain integer, so a face belongs to one thread.
        const int32_t left = --count;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Virtual, so that the delete in Release also ends the derived class and its hold on the
    // script; protected, so that outside code goes through Release.
    virtual ~TScriptedFace() = default;

private:
    // The first reference belongs to whoever called new, so the Acquire methods return new objects
    // without a further AddRef.
    int32_t count = 1;
};

// One note: where it lies is not asked by the export; its marker and text are.
class XScriptedNote final : public ISorvexTextRange, public ISorvexTextnoteAccess {
public:
    explicit XScriptedNote(const TNoteScript& n) : note(n) {}
    // Both bases have a face of their own, and the cast picks the right one. IVLUnknown is always
    // answered through the range, so comparing those pointers identifies the object. One count
    // serves both faces.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_ISorvexTextnoteAccess) {
            AddRef();
            return static_cast<ISorvexTextnoteAccess*>(this);
        }
        if (iid == IID_ISorvexTextRange || iid == IID_IVLUnknown) {
            AddRef();
            return static_cast<ISorvexTextRange*>(this);
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override {
        const int32_t left = --count;
        if (left == 0) delete this;
        return left;
    }
    int32_t RunRelation() override { return 5; }
    int32_t RunStartOffset() override { return -1; }
    int32_t RunEndOffset() override { return -1; }
    int32_t GetNoteFlags() override { return 0; }
    int32_t GetNoteNumber() override { return 0; }
    int32_t GetMarkerMode() override { return 0; }
    CStr* GetMarkerText(CStr* out) override {
        // The marker goes into the caller's string if there is one, otherwise into a new string
        // that is left to the caller. It is passed without a length and so ends at its first null
        // unit.
        CStr* text = out ? out : new CStr;
        *text = CStr(note.marker.c_str());
        return text;
    }
    // Defined at the end of the header, because it makes an XScriptedAccess, which is only
    // declared up to here.
    ISorvexTextAccess* AcquireNoteTextAccess(const TGUID& iid) override;

private:
    ~XScriptedNote() = default;
    // A copy, so a note stays usable after the iterator it came from has gone.
    TNoteScript note;
    int32_t count = 1;
};

class XScriptedNotes final : public TScriptedFace<ISorvexTextRangeIterator> {
public:
    explicit XScriptedNotes(std::shared_ptr<const TAccessScript> s) : script(std::move(s)) {}
    void Reset() override { at = 0; }
    ISorvexTextRange* AcquireNext() override {
        if (at >= script->notes.size()) return nullptr;
        return new XScriptedNote(script->notes[at++]);
    }
    bool More() override { return at < script->notes.size(); }

private:
    std::shared_ptr<const TAccessScript> script;
    size_t at = 0;
};

class XScriptedAccess final : public TScriptedFace<ISorvexTextAccess> {
public:
    explicit XScriptedAccess(std::shared_ptr<const TAccessScript> s) : script(std::move(s)) {}
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID& kind, const TGUID&) override {
        // A text without notes gives null and not an empty iterator, and so does any other kind of
        // range.
        if (kind != kTextnotesRangeKind || script->notes.empty()) return nullptr;
        return new XScriptedNotes(script);
    }
    void SetSoftHyphens(bool) override {}
    void Reset() override {
        run = -1;
        read = 0;
    }
    bool NextRun() override {
        read = 0;
        if (run + 1 >= static_cast<int32_t>(script->runs.size())) return false;
        ++run;
        return true;
    }
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override { return kTextAccessUnicode; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override {
        return run < 0 ? 0 : static_cast<int32_t>(script->runs[static_cast<size_t>(run)].size());
    }
    // Unlike CScriptedTextAccess there is no offset: each call goes on where the last one stopped.
    // A run of ten units read with most = 8 gives 8, then 2, then 0.
    int32_t GetCharacters(char16_t* buffer, int32_t most) override {
        if (run < 0) return 0;
        const std::u16string& text = script->runs[static_cast<size_t>(run)];
        const int32_t n = std::min<int32_t>(most, static_cast<int32_t>(text.size()) - read);
        if (n <= 0) return 0;
        std::copy(text.begin() + read, text.begin() + read + n, buffer);
        read += n;
        return n;
    }
    int32_t ProgressUnitsRemaining() override {
        int32_t left = 0;
        for (size_t i = static_cast<size_t>(std::max(run, 0)); i < script->runs.size(); ++i)
            left += static_cast<int32_t>(script->runs[i].size());
        // The units already taken from the current run are subtracted. With the runs "abcd" and
        // "ef" and three units read, 6 - 3 = 3 remain.
        return left - read;
    }

private:
    std::shared_ptr<const TAccessScript> script;
    int32_t run = -1;
    int32_t read = 0;
};

inline ISorvexTextAccess* XScriptedNote::AcquireNoteTextAccess(const TGUID&) {
    // A note scripted without a text has no access to give, so callers must expect null.
    if (!note.text) return nullptr;
    return new XScriptedAccess(note.text);
}

} // namespace TransferTest
