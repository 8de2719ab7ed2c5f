// The marked ranges of a text as the RTF writer turns them into groups: formulas, hyperlinks
// and cross references become fields, named markers bookmarks, index entries "\xe" groups and
// notes "\footnote" groups written by a note writer of their own. The writer walks each run
// from range boundary to range boundary.
#include "extensions/rtfio/rtf_export_writer.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"
#include "word/word_text_access.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint16_t kLatin1Encoding = kEncodingWinLatin1;
constexpr int32_t kStatusNoteNotWritten = static_cast<int32_t>(0x8003B018);
// A hyperlink's address is cut to this many bytes.
constexpr size_t kMostURLBytes = 255;

template <typename I>
I* AcquireFace(IVLUnknown* object, const TGUID& iid) {
    return object ? static_cast<I*>(object->AcquireInterface(iid)) : nullptr;
}

void Release(ISorvexTextRange*& range) {
    if (range) range->Release();
    range = nullptr;
}

// Formulas the program computes that are fields of the same meaning in RTF.
constexpr struct {
    const char16_t* formula;
    const char* instruction;
} kFieldFormulas[] = {
    {u"TODAY()", "{\\field{\\*\\fldinst DATE \\* MERGEFORMAT }{\\fldrslt "},
    {u"NOW()", "{\\field{\\*\\fldinst TIME \\* MERGEFORMAT }{\\fldrslt "},
    {u"VLCREATIONDATE()", "{\\field{\\*\\fldinst CREATEDATE \\* MERGEFORMAT }{\\fldrslt "},
    {u"VLPAGE()", "{\\field{\\*\\fldinst PAGE \\* MERGEFORMAT }{\\fldrslt "},
    {u"VLNOOFPAGES()", "{\\field{\\*\\fldinst NUMPAGES \\* MERGEFORMAT }{\\fldrslt "},
};
// The page of a named place; the program's own formula text has a space before the bracket.
constexpr std::u16string_view kPageOfPrefixes[] = {u"VLPAGEOF(", u"VLPAGEOF ("};

} // namespace

// ---- iterators and boundaries ----

void CRTFExportNew::AcquireRangeIterators() {
    AcquireRangeKinds(true);
}

void CRTFExportNew::AcquireRangeKinds(bool notes) {
    auto acquire = [&](const TGUID& kind) {
        return textAccess->AcquireRangeIterator(kind, IID_ISorvexTextRangeIterator);
    };
    if (notes) {
        // A text that keeps its notes at its end hands them out as endnotes.
        footnote.iterator = acquire(kFootnotesRangeKind);
        if (!footnote.iterator) {
            footnote.iterator = acquire(kEndnotesRangeKind);
            notesAreEndnotes = footnote.iterator != nullptr;
        }
        if (!footnote.iterator) footnote.iterator = acquire(kTextnotesRangeKind);
    }
    hyperlink.iterator = acquire(kURLRefRangeKind);
    crossReference.iterator = acquire(kXRefRangeKind);
    bookmarkIterator = acquire(kNameRangeKind);
    indexIterator = acquire(kIndexEntryRangeKind);
    formula.iterator = acquire(kFormulaRangeKind);
    floater.iterator = acquire(kFloatingObjectRangeKind);
}

void CRTFExportNew::ReleaseRanges() {
    for (TRTFRangeSlot* slot : {&footnote, &hyperlink, &crossReference, &formula, &floater}) {
        Release(slot->range);
        if (slot->iterator) slot->iterator->Release();
        *slot = TRTFRangeSlot();
    }
    for (std::vector<TRTFRangeEntry>* list : {&bookmarks, &indexEntries})
        for (TRTFRangeEntry& entry : *list)
            Release(entry.range);
    bookmarks.clear();
    indexEntries.clear();
    for (ISorvexTextRangeIterator** iterator : {&bookmarkIterator, &indexIterator}) {
        if (*iterator) (*iterator)->Release();
        *iterator = nullptr;
    }
}

bool CRTFExportNew::HasRanges() const {
    return footnote.iterator || hyperlink.iterator || crossReference.iterator || formula.iterator ||
           floater.iterator || bookmarkIterator || indexIterator;
}

int32_t CRTFExportNew::NextRangeBoundary(int32_t from, int32_t runLength) {
    int32_t next = runLength;
    auto consider = [&](int32_t at) {
        if (at >= from && at < next) next = at;
    };
    for (TRTFRangeSlot* slot : {&footnote, &hyperlink, &crossReference, &formula, &floater}) {
        if (!slot->iterator) continue;
        if (!slot->range) {
            slot->range = slot->iterator->AcquireNext();
            slot->started = false;
        }
        if (!slot->range) continue;
        consider(slot->range->RunEndOffset());
        if (!slot->started) consider(slot->range->RunStartOffset());
    }
    const std::pair<ISorvexTextRangeIterator*, std::vector<TRTFRangeEntry>*> lists[] = {
        {bookmarkIterator, &bookmarks}, {indexIterator, &indexEntries}};
    for (const auto& [iterator, list] : lists) {
        if (!iterator) continue;
        while (ISorvexTextRange* range = iterator->AcquireNext())
            list->push_back({range, false});
        for (const TRTFRangeEntry& entry : *list)
            consider(entry.started ? entry.range->RunEndOffset() : entry.range->RunStartOffset());
    }
    return next;
}

// A range that ended in the run without having started (its start lay where the walk had
// passed) is let go, so that it does not hold back the ranges of its kind after it.
void CRTFExportNew::DropPassedRanges() {
    for (TRTFRangeSlot* slot : {&footnote, &hyperlink, &crossReference, &formula, &floater})
        if (slot->range && !slot->started && slot->range->RunEndOffset() != -1)
            Release(slot->range);
    for (std::vector<TRTFRangeEntry>* list : {&bookmarks, &indexEntries})
        for (auto entry = list->begin(); entry != list->end();) {
            if (entry->started || entry->range->RunEndOffset() == -1) {
                ++entry;
                continue;
            }
            Release(entry->range);
            entry = list->erase(entry);
        }
}

// ---- starts ----

bool CRTFExportNew::WriteRangeStarts(int32_t at) {
    bool changed = false;
    auto startsHere = [at](const TRTFRangeSlot& slot) {
        return slot.range && !slot.started && slot.range->RunStartOffset() == at;
    };
    auto drop = [&](TRTFRangeSlot& slot) {
        Release(slot.range);
        slot.started = false;
        changed = true;
    };
    // Something written after a table stands before the next paragraph end, which then ends
    // a paragraph of its own.
    auto writing = [&] {
        tableEndsParagraph = false;
        changed = true;
    };
    if (startsHere(footnote)) {
        TempRef<ISorvexTextnoteAccess> note;
        note.Attach(AcquireFace<ISorvexTextnoteAccess>(footnote.range, IID_ISorvexTextnoteAccess));
        if (note) {
            footnote.started = true;
            suppressText = true; // the reference's characters stand for the marker
            writing();
        } else {
            drop(footnote);
        }
    }
    if (startsHere(hyperlink)) {
        TempRef<ISorvexURLRefAccess> link;
        link.Attach(AcquireFace<ISorvexURLRefAccess>(hyperlink.range, IID_ISorvexURLRefAccess));
        CStr url;
        if (link) link->GetURL(&url);
        const std::u16string units = url.ToUTF16();
        if (units.empty()) {
            drop(hyperlink);
        } else {
            out.String("{\\cf9\\ul");
            out.String("{\\field{\\*\\fldinst HYPERLINK \"");
            WriteURL(units);
            out.String("\"}{\\fldrslt ");
            hyperlink.started = true;
            writing();
        }
    }
    if (startsHere(crossReference)) {
        TempRef<IVLTextAccessXRefInfo> reference;
        reference.Attach(
            AcquireFace<IVLTextAccessXRefInfo>(crossReference.range, IID_IVLTextAccessXRefInfo));
        CStr name;
        if (reference) reference->GetTargetName(&name);
        const std::u16string units = name.ToUTF16();
        if (units.empty()) {
            drop(crossReference);
        } else {
            out.String("{\\cf9");
            out.String("{\\field{\\*\\fldinst HYPERLINK \\\\l \"");
            WriteEscapedName(units);
            out.String("\"}{\\fldrslt ");
            crossReference.started = true;
            writing();
        }
    }
    if (startsHere(formula)) {
        TempRef<IVLTextFormulaAccess> access;
        access.Attach(AcquireFace<IVLTextFormulaAccess>(formula.range, IID_IVLTextFormulaAccess));
        CStr text;
        if (access) access->GetFormulaText(&text);
        if (access && WriteFieldStart(text.ToUTF16())) {
            formula.started = true;
            writing();
        } else {
            drop(formula); // its displayed characters stay as ordinary text
        }
    }
    if (startsHere(floater)) {
        // Written in place and let go.
        TempRef<ISorvexTextRange> held;
        held.Attach(floater.range);
        floater.range = nullptr;
        WriteFloatingObject(held.Get());
        changed = true;
    }
    for (TRTFRangeEntry& entry : bookmarks) {
        if (entry.started || entry.range->RunStartOffset() != at) continue;
        out.String("{\\*\\bkmkstart ");
        WriteEscapedName(NameOf(entry.range));
        out.String("}");
        entry.started = true;
        writing();
    }
    for (TRTFRangeEntry& entry : indexEntries) {
        if (entry.started || entry.range->RunStartOffset() != at) continue;
        entry.started = true; // written whole at its end
        changed = true;
    }
    return changed;
}

std::u16string CRTFExportNew::NameOf(ISorvexTextRange* range) {
    TempRef<IVLTextAccessNameInfo> info;
    info.Attach(AcquireFace<IVLTextAccessNameInfo>(range, IID_IVLTextAccessNameInfo));
    CStr name;
    if (info) info->GetName(&name);
    return name.ToUTF16();
}

void CRTFExportNew::WriteURL(const std::u16string& url) {
    size_t bytes = 0;
    for (const char16_t unit : url) {
        uint8_t code[4] = {};
        int32_t count = 0;
        if (!gScriptMngr ||
            !gScriptMngr->TranslateFromOneUnicode(kLatin1Encoding, unit, code, &count))
            count = 0;
        for (int32_t i = 0; i < std::clamp(count, 0, 4); ++i) {
            if (bytes >= kMostURLBytes) return;
            const uint8_t b = code[i];
            // A quote would end the quoted address: it goes as its URL escape, which a
            // browser reads as the same address.
            if (b == '"') {
                if (bytes + 3 > kMostURLBytes) return;
                out.String("%22");
                bytes += 3;
                continue;
            }
            // Only bytes that need no escape inside the quoted instruction pass.
            const bool plain =
                (b >= 32 && b <= 91) || (b >= 93 && b <= 122) || b == 124 || b == 126;
            out.Byte(plain ? b : '?');
            ++bytes;
        }
        if (count <= 0 && bytes < kMostURLBytes) {
            out.Byte('?');
            ++bytes;
        }
    }
}

bool CRTFExportNew::WriteFieldStart(std::u16string text) {
    for (const auto& field : kFieldFormulas)
        if (text == field.formula) {
            out.String(field.instruction);
            return true;
        }
    if (!text.empty() && text.back() == u')') text.pop_back();
    for (const std::u16string_view prefix : kPageOfPrefixes) {
        if (text.compare(0, prefix.size(), prefix) != 0) continue;
        std::u16string name = text.substr(prefix.size());
        name = name.substr(0, name.find(u','));
        out.String("{\\field{\\*\\fldinst ");
        out.String("PAGEREF ");
        WriteEscapedName(name);
        out.String("}{\\fldrslt ");
        return true;
    }
    return false;
}

void CRTFExportNew::WriteEscapedName(const std::u16string& name) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (const char16_t unit : name) {
        // Group braces are escaped too, so that no name can unbalance the file.
        if (unit >= 33 && unit <= 125 && unit != '+' && unit != '\\' && unit != '{' &&
            unit != '}') {
            out.Byte(static_cast<uint8_t>(unit));
            continue;
        }
        const char escape[] = {'+',
                               kDigits[(unit >> 12) & 0x3F],
                               kDigits[(unit >> 6) & 0x3F],
                               kDigits[unit & 0x3F],
                               '=',
                               '-',
                               '\0'};
        out.String(escape);
    }
}

// ---- ends ----

bool CRTFExportNew::WriteRangeEnds(uint16_t encoding, int32_t at) {
    bool changed = false;
    for (auto entry = indexEntries.begin(); entry != indexEntries.end();) {
        if (!entry->started || entry->range->RunEndOffset() != at) {
            ++entry;
            continue;
        }
        WriteIndexEntry(entry->range, encoding);
        Release(entry->range);
        entry = indexEntries.erase(entry);
        changed = true;
    }
    for (auto entry = bookmarks.begin(); entry != bookmarks.end();) {
        if (!entry->started || entry->range->RunEndOffset() != at) {
            ++entry;
            continue;
        }
        WriteBookmarkEnd(entry->range);
        Release(entry->range);
        entry = bookmarks.erase(entry);
        changed = true;
    }
    auto endsHere = [at](const TRTFRangeSlot& slot) {
        return slot.range && slot.started && slot.range->RunEndOffset() == at;
    };
    const std::pair<TRTFRangeSlot*, const char*> fields[] = {
        {&formula, "}}"}, {&crossReference, "}}}"}, {&hyperlink, "}}}"}};
    for (const auto& [slot, closing] : fields)
        if (endsHere(*slot)) {
            out.String(closing);
            Release(slot->range);
            slot->started = false;
            changed = true;
        }
    if (endsHere(footnote)) {
        WriteFootnote();
        Release(footnote.range);
        footnote.started = false;
        changed = true;
    }
    return changed;
}

void CRTFExportNew::WriteBookmarkEnd(ISorvexTextRange* range) {
    out.String("{\\*\\bkmkend ");
    WriteEscapedName(NameOf(range));
    out.String("}");
}

void CRTFExportNew::WriteIndexEntry(ISorvexTextRange* range, uint16_t encoding) {
    TempRef<IVLTextAccessIndexEntryInfo> info;
    info.Attach(AcquireFace<IVLTextAccessIndexEntryInfo>(range, IID_IVLTextAccessIndexEntryInfo));
    if (!info) return;
    const int32_t entries = info->SynonimCount();
    for (int32_t c = 1; c <= entries; ++c) {
        const int32_t levels = info->LevelCount(c);
        if (levels <= 0) continue;
        out.String("{\\xe{\\v ");
        bool sorted = false;
        for (int32_t level = 1; level <= levels; ++level) {
            if (level > 1) out.String("\\:");
            CStr text;
            info->GetLevelText(c, level, &text);
            for (const char16_t unit : text.ToUTF16())
                WriteCharacter(unit, encoding);
            CStr key;
            if (info->GetLevelSortKey(c, level, &key)) sorted = true;
        }
        if (sorted) {
            out.String("\\yxe ");
            for (int32_t level = 1; level <= levels; ++level) {
                if (level > 1) out.String("\\:");
                CStr key;
                if (!info->GetLevelSortKey(c, level, &key)) continue;
                for (const char16_t unit : key.ToUTF16())
                    WriteCharacter(unit, encoding);
            }
        }
        out.String("}}");
    }
}

void CRTFExportNew::CloseOpenRanges() {
    for (TRTFRangeEntry& entry : indexEntries)
        Release(entry.range);
    indexEntries.clear();
    for (TRTFRangeEntry& entry : bookmarks) {
        if (entry.started) WriteBookmarkEnd(entry.range);
        Release(entry.range);
    }
    bookmarks.clear();
    const std::pair<TRTFRangeSlot*, const char*> fields[] = {{&formula, "}}"},
                                                             {&crossReference, "}}}"},
                                                             {&hyperlink, "}}}"},
                                                             {&footnote, ""},
                                                             {&floater, ""}};
    for (const auto& [slot, closing] : fields) {
        if (slot->range && slot->started) out.String(closing);
        Release(slot->range);
        slot->started = false;
    }
    suppressText = false;
}

// ---- notes ----

void CRTFExportNew::WriteFootnote() {
    TempRef<ISorvexTextnoteAccess> note;
    note.Attach(AcquireFace<ISorvexTextnoteAccess>(footnote.range, IID_ISorvexTextnoteAccess));
    if (note) CRTFFootnoteExport writer(note.Get(), *this);
    suppressText = false;
}

CRTFExportNew::CRTFExportNew(const CRTFExportNew& parent, ISorvexTextAccess* access)
    : out(parent.out.Stream()), textAccess(access), notesAreEndnotes(parent.notesAreEndnotes),
      progress(nullptr), fontList(parent.fontList), colorList(parent.colorList),
      styleList(parent.styleList), documentFormat(parent.documentFormat), document(parent.document),
      textStyles(parent.textStyles), currentUC(parent.currentUC) {
    styleInfo = AcquireFace<IVLTextAccessStyleInfo>(access, IID_IVLTextAccessStyleInfo);
    if (styleInfo && !textStyles) {
        styleInfo->Release();
        styleInfo = nullptr;
    }
}

// The note's own text access, with a reference; null when the note has none.
static ISorvexTextAccess* NoteTextOf(ISorvexTextnoteAccess* note, TStream* stream) {
    if (!note || !stream) ThrowError(kStatusNoteNotWritten);
    return note->AcquireNoteTextAccess(IID_ISorvexTextAccess);
}

CRTFFootnoteExport::CRTFFootnoteExport(ISorvexTextnoteAccess* note, const CRTFExportNew& parent)
    : CRTFExportNew(parent, NoteTextOf(note, parent.out.Stream())) {
    if (!textAccess) return;
    // A note's last paragraph ends with the note.
    closeLastParagraph = false;
    // The writer holds the note's text access for its life.
    heldAccess = textAccess;
    try {
        std::u16string marker;
        const int32_t mode = note->GetMarkerMode();
        if (mode == kNoteMarkerOwnText || mode == kNoteMarkerCycle) {
            CStr text;
            note->GetMarkerText(&text);
            marker = text.ToUTF16();
        }
        const char* const opening = notesAreEndnotes ? "{\\footnote\\ftnalt " : "{\\footnote ";
        if (marker.empty()) {
            out.String(notesAreEndnotes ? "\\chftn{\\footnote\\ftnalt\\chftn "
                                        : "\\chftn{\\footnote\\chftn ");
        } else {
            for (const char16_t unit : marker)
                WriteCharacter(unit, kLatin1Encoding);
            out.String(opening);
            for (const char16_t unit : marker)
                WriteCharacter(unit, kLatin1Encoding);
        }
        WriteBody();
    } catch (...) {
        // The destructor does not run for a writer that failed in its constructor.
        ReleaseRanges();
        heldAccess->Release();
        heldAccess = nullptr;
        throw;
    }
    out.String("}");
}

CRTFFootnoteExport::~CRTFFootnoteExport() {
    ReleaseRanges(); // the iterators go before the text they walk
    if (heldAccess) heldAccess->Release();
}

// Notes inside a note are not written.
void CRTFFootnoteExport::AcquireRangeIterators() {
    AcquireRangeKinds(false);
}
