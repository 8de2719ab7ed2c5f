// Editing workers of a word text around its text replacement: transposing two characters,
// deleting as the delete keys do (whole words take a space with them), applying a paragraph
// style to whole paragraphs, naming text markers; and the operations the text's property
// table calls for the style properties of ranges.
#include "word/word_contents.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_selection.h"
#include "text/editing/typing_text.h"
#include "text/editing/undo_word.h"
#include "text/encodings/script_manager.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "word/text_selection_value.h"
#include "word/word_style_properties.h"

#include <algorithm>
#include <string>
#include <vector>

TValue gRangeStyleValue;

namespace {

constexpr char16_t kTab = 9;
constexpr char16_t kSpace = 32;
constexpr int32_t kCharTypeSpace = 1;
constexpr int32_t kStrDefaultMarkerName = 14;
constexpr size_t kMarkerNameMost = 62;
constexpr int32_t kCharTypeLetter = 4;
// A footnote's texts are made without entering it; its own characters go in as typed ones.
constexpr int16_t kFootnoteTextsOnly = static_cast<int16_t>(0x8000);
constexpr uint16_t kReplaceOwnFlags = 0x1;

// Pointers given one gravity for a time, their own back afterwards.
struct TKeptGravity {
    CTPList* tps;
    std::vector<std::pair<int32_t, uint8_t>> kept;
    TKeptGravity(CTPList* list, std::initializer_list<int32_t> pointers, uint8_t gravity)
        : tps(list) {
        for (int32_t tp : pointers)
            if (tp && tps->IsLiveTP(tp)) {
                kept.emplace_back(tp, tps->TPFlags(tp));
                tps->SetTPFlags(tp, gravity, kTPAfter);
            }
    }
    ~TKeptGravity() {
        for (const auto& [tp, flags] : kept)
            tps->SetTPFlags(tp, flags, kTPAfter);
    }
};

bool IsBreak(char16_t c) {
    return c == 11 || c == 13 || c == kPartSeparator || c == kEndOfTextMark;
}

char16_t CharAt(CTextBlockList* blocks, int32_t position) {
    if (position < 0 || position >= blocks->TextLength()) return 0;
    TBlockCursor cursor(blocks, position);
    return cursor.CurrentChar();
}

// A tab or no character counts as none (-1); else its character type.
int32_t TypeOf(CTextBlockList* blocks, int32_t position) {
    const char16_t c = CharAt(blocks, position);
    if (c == 0 || c == kTab) return -1;
    return CScriptManager::CharType(c);
}

bool WordType(int32_t type) {
    return CScriptManager::IsWordCharType(type);
}

// The calls of the property table, to the text's own workers.
int32_t SetCharCall(CWordContents* text, uint32_t tag, const TValue* value, const TValue* range,
                    bool relative, int32_t symbolFontMode) {
    return text->SetCharProperty(tag, value, relative, range, symbolFontMode);
}
int32_t GetCharCall(CWordContents* text, uint32_t tag, TValue* out, const TValue* range,
                    bool recordForm) {
    return text->GetCharProperty(tag, out, range, recordForm);
}
bool StyleIndexesCall(CWordContents* text, const TValue* range, uint32_t kind,
                      TStyleIndexList* list) {
    return text->StyleIndexesOfValue(range, kind, nullptr, nullptr, list) != nullptr;
}
int32_t ApplyParagraphCall(CWordContents* text, uint32_t tag, const TValue* value,
                           const TValue* range, bool) {
    return text->ApplyParagraphStyleToValue(tag, value, range);
}

} // namespace

void CWordContents::InstallEditingWorkers() {
    TStylePropertyCalls calls = StylePropertyCalls();
    if (!calls.setCharProperty) calls.setCharProperty = &SetCharCall;
    if (!calls.getCharProperty) calls.getCharProperty = &GetCharCall;
    if (!calls.styleIndexesOfValue) calls.styleIndexesOfValue = &StyleIndexesCall;
    if (!calls.applyParagraphStyle) calls.applyParagraphStyle = &ApplyParagraphCall;
    SetStylePropertyCalls(calls);
}

int32_t CWordContents::TransposeCharacters(const TSimpleTextSelection* given, bool undo) {
    if (!given || !textBlocks) return kStatusBadParameter;
    TTextRange range{given->start, given->end, 0};
    OrderRange(&range);
    const int32_t s = textBlocks->PosOfTP(range.start);
    if (textBlocks->PosOfTP(range.end) - s != 2) return kStatusBadParameter;
    const std::u16string two = TextChars(textBlocks, s, 2);
    if (two.size() != 2) return kStatusBadParameter;
    if (two[0] == two[1] || IsBreak(two[0]) || IsBreak(two[1])) return kStatusNothingToSwap;
    for (char16_t c : two)
        if (c == 0 || c == kAnchorChar) return kStatusBadParameter;
    if (undo)
        if (CUndoWord* record = BeginTypingUndo(kUndoKindTranspose, false, nullptr))
            record->SetRange({range.start, range.end, 0});
    TransposeChars(range);
    return 0;
}

int32_t CWordContents::DeleteText(const TTextRange* given, bool keepWords, bool forward,
                                  bool noUndo) {
    if (!given || !textBlocks) return kStatusBadParameter;
    CTextBlockList* blocks = textBlocks;
    TTextRange ordered = *given;
    OrderRange(&ordered);
    int32_t s = blocks->PosOfTP(ordered.start);
    int32_t e = blocks->PosOfTP(ordered.end);
    // The body (or the footnote that holds the range) limits what goes.
    const int32_t first = blocks->PosOfTP(BodyRange().start);
    const int32_t last = blocks->PosOfTP(CurrentRangeEndTP());
    if (s == e) {
        if (forward)
            ++e;
        else
            --s;
    }
    s = std::max(s, first);
    e = std::min(e, last);
    if (s >= e) return 0;
    if (!keepWords) {
        // A range of whole words takes the white space before it, or else behind it, unless
        // a word character stands on the other side.
        const bool wordStart = WordType(TypeOf(blocks, s)) && !WordType(TypeOf(blocks, s - 1));
        const bool wordEnd = WordType(TypeOf(blocks, e - 1)) && !WordType(TypeOf(blocks, e));
        if (wordStart && wordEnd) {
            const int32_t before = s > first ? TypeOf(blocks, s - 1) : -1;
            const int32_t after = e < last ? TypeOf(blocks, e) : -1;
            if (before == kCharTypeSpace && !WordType(after)) {
                while (s > first && CharAt(blocks, s - 1) == kSpace)
                    --s;
            } else if (after == kCharTypeSpace && !WordType(before)) {
                while (e < last && CharAt(blocks, e) == kSpace)
                    ++e;
            }
        }
    }
    const TTextRange gone{blocks->NewTPAt(s, 0), blocks->NewTPAt(e, 0), 0};
    int32_t answer = 0;
    try {
        if (!noUndo) BeginTypingUndo(kUndoKindTyping, true, &gone);
        if (ReplaceText(&gone, nullptr, nullptr, 0, kReplaceInvalidateBit4) < 0)
            answer = kStatusInsertionRefused;
    } catch (...) {
        blocks->FreeTP(gone.start);
        blocks->FreeTP(gone.end);
        throw;
    }
    blocks->FreeTP(gone.start);
    blocks->FreeTP(gone.end);
    // Deleting into a protected element (a footnote reference) deletes the whole element
    // when it may go as a whole.
    int32_t a = 0, b = 0;
    if (answer == kStatusInsertionRefused && !keepWords && ProtectedElementAround(s, e, &a, &b)) {
        const TTextRange whole{blocks->NewTPAt(a, 0), blocks->NewTPAt(b, 0), 0};
        try {
            if (!noUndo) BeginTypingUndo(kUndoKindTyping, true, &whole);
            answer = ReplaceText(&whole, nullptr, nullptr, 0, kReplaceInvalidateBit4) < 0
                         ? kStatusInsertionRefused
                         : 0;
        } catch (...) {
            blocks->FreeTP(whole.start);
            blocks->FreeTP(whole.end);
            throw;
        }
        blocks->FreeTP(whole.start);
        blocks->FreeTP(whole.end);
    }
    return answer;
}

bool CWordContents::ProtectedElementAround(int32_t from, int32_t to, int32_t* start, int32_t* end) {
    CTextBlockList* blocks = textBlocks;
    const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
    bool found = false;
    for (int32_t kind = 0; kind < kElementListKinds && !found; ++kind) {
        auto* list = dynamic_cast<CCalculatedText*>(ElementList(kind, false));
        TTextElemRecord record;
        if (!list || !list->FindFirstTextElem(range, &record) || !record.head.Valid()) continue;
        const uint16_t flags = record.head.flags;
        if (!(flags & kElemRefusePartial) || (flags & kElemRefuseWhole)) continue;
        int32_t a = blocks->PosOfTP(record.head.range.start);
        int32_t b = blocks->PosOfTP(record.head.range.end);
        if (a > b) std::swap(a, b);
        if (a <= from && to <= b && (a < from || to < b)) {
            *start = a;
            *end = b;
            found = true;
        }
    }
    blocks->FreeTP(range.start);
    blocks->FreeTP(range.end);
    return found;
}

int32_t CWordContents::ApplyParagraphStyle(uint32_t tag, const TValue* value,
                                           const TTextRange* range) {
    if (!range || !textBlocks || !styleRuns || !textStyles) return kStatusBadParameter;
    TStyleNotificationSuspender suspender(dynamic_cast<CMivoDocument*>(Document()));
    const bool skipInvalidation = gSkipParagraphInvalidation;
    gSkipParagraphInvalidation = false;
    CTextBlockList* blocks = textBlocks;
    TTextRange ordered = *range;
    OrderRange(&ordered);
    int32_t from = blocks->PosOfTP(ordered.start);
    int32_t to = blocks->PosOfTP(ordered.end);
    std::vector<int32_t> starts;
    from = StyledParagraphStart(from);
    for (int32_t p = from; p < blocks->TextLength() && (p <= to || starts.empty());) {
        if (p > from && p == to) break; // a range ending at a paragraph start stops there
        starts.push_back(p);
        const int32_t next = StyledParagraphEnd(p);
        if (next <= p) break;
        p = next;
    }
    to = starts.empty() ? from : StyledParagraphEnd(starts.back());
    // The text behind the paragraphs keeps its styles: held, with a use each, and put back
    // behind them afterwards. The notes behind the text are such text too.
    int32_t heldPara = 0, heldChar = 0;
    const int32_t textEnd = StyledTextEnd();
    if (to < textEnd || (to == textEnd && to > from)) {
        const int32_t at = blocks->NewTPAt(to, 0);
        TFoundRun found;
        const bool exact = styleRuns->FindRun(at, &found);
        blocks->FreeTP(at);
        if (found.run >= 1 && !(exact && styleRuns->IsParaRun(found.run))) {
            CParaStyle* para = styleRuns->ParaStyleAt(found.run);
            CCharStyle* chars = styleRuns->RunCharStyle(found.run);
            heldPara = para ? para->Index() : 0;
            heldChar = chars ? chars->Index() : 0;
            UseStyle(heldPara);
            UseStyle(heldChar);
        }
    }
    struct THeld {
        CWordContents* text;
        int32_t* para;
        int32_t* chars;
        ~THeld() {
            text->ReleaseStyle(*para);
            text->ReleaseStyle(*chars);
        }
    } held{this, &heldPara, &heldChar};
    const bool styleTag = tag == kPropApplyParaStyle || tag == kCParaStyleClassTag;
    const bool charactersFollow = styleTag && value != &gRangeStyleValue;
    int32_t status = 0;
    for (int32_t p : starts) {
        int32_t at = blocks->NewTPAt(p, 0);
        TFoundRun found;
        styleRuns->FindRun(at, &found);
        blocks->FreeTP(at);
        CParaStyle* old = styleRuns->ParaStyleAt(std::max(found.run, 1));
        const int32_t oldIndex = old ? old->Index() : 0;
        CCharStyle* oldOwn = old ? old->CharStyleCache() : nullptr;
        const int32_t oldOwnIndex = oldOwn && oldOwn->Named() ? oldOwn->Index() : 0;
        auto slot = static_cast<int16_t>(oldIndex);
        UseStyle(slot);
        int32_t answer = 0;
        try {
            answer = textStyles->SetDirectProperty(&slot, tag, value, 0);
        } catch (...) {
            ReleaseStyle(slot);
            throw;
        }
        if (answer < 0) {
            ReleaseStyle(slot);
            return answer;
        }
        if (status == 0) status = answer;
        const int32_t paragraphEnd = StyledParagraphEnd(p);
        if (slot > 0 && slot != oldIndex) {
            const int32_t a = blocks->NewTPAt(p, 0), b = blocks->NewTPAt(p, 0);
            ApplyParagraphStyle(a, b, slot);
            blocks->FreeTP(a);
            blocks->FreeTP(b);
            // Character runs that used the old style's own character style take the new one's.
            auto* made =
                dynamic_cast<CParaStyle*>(textStyles->TextStyleAt(slot, kCParaStyleClassTag));
            CCharStyle* newOwn = made ? made->CharStyleCache() : nullptr;
            if (charactersFollow && oldOwnIndex > 0 && newOwn && newOwn->Index() != oldOwnIndex) {
                std::vector<std::pair<int32_t, int32_t>> spans;
                for (int32_t i = 1; i <= styleRuns->Runs(); ++i) {
                    if (styleRuns->IsParaRun(i) || styleRuns->RunAt(i).style != oldOwnIndex)
                        continue;
                    const int32_t rs = blocks->PosOfTP(styleRuns->RunAt(i).start);
                    if (rs < p || rs >= paragraphEnd) continue;
                    const int32_t re = i < styleRuns->Runs()
                                           ? blocks->PosOfTP(styleRuns->RunAt(i + 1).start)
                                           : paragraphEnd;
                    spans.emplace_back(rs, std::min(re, paragraphEnd));
                }
                for (const auto& [rs, re] : spans) {
                    const int32_t a = blocks->NewTPAt(rs, 0), b = blocks->NewTPAt(re, 0);
                    ChangeCharProperty(a, b, newOwn->Index());
                    blocks->FreeTP(a);
                    blocks->FreeTP(b);
                }
            }
        }
        ReleaseStyle(slot);
    }
    if (heldPara > 0) {
        auto insert = [&](int32_t style) {
            UseStyle(style);
            TStyleRun run;
            run.start = blocks->NewTPAt(to, 0);
            run.style = static_cast<int16_t>(style);
            styleRuns->InsertRun(run);
        };
        insert(heldPara);
        auto* para =
            dynamic_cast<CParaStyle*>(textStyles->TextStyleAt(heldPara, kCParaStyleClassTag));
        CCharStyle* own = para ? para->CharStyleCache() : nullptr;
        if (heldChar > 0 && (!own || own->Index() != heldChar)) insert(heldChar);
    }
    if (!skipInvalidation) {
        const TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        blocks->InvalidateRange(&r, kInvalidateLayout);
        BroadcastChangeNotification(r, true);
        blocks->FreeTP(r.start);
        blocks->FreeTP(r.end);
    }
    (void)status;
    return kStatusStyleChanged;
}

int32_t CWordContents::ApplyParagraphStyleToValue(uint32_t tag, const TValue* value,
                                                  const TValue* part) {
    if (!textBlocks) return kStatusBadParameter;
    TTextRangeInfo info;
    if (!ValueToTextRange(part, &info, true, true)) return kStatusNoTextRange;
    const TTextRange range{info.start, info.end, 0};
    int32_t answer = 0;
    try {
        answer = ApplyParagraphStyle(tag, value, &range);
    } catch (CException* e) {
        e->Release();
        answer = kStatusBadParameter;
    }
    textBlocks->FreeTP(info.start);
    textBlocks->FreeTP(info.end);
    return answer;
}

int32_t CWordContents::MakeMarkerName(uint32_t marker, const CStr* given) {
    std::u16string name;
    if (given) {
        name = given->ToUTF16();
    } else if (CTextMarkersList* markers = TextMarkers(false)) {
        TTextElemRecord record;
        if (markers->GetTextElem(marker, &record) && record.head.Valid()) {
            int32_t a = textBlocks->PosOfTP(record.head.range.start);
            int32_t b = textBlocks->PosOfTP(record.head.range.end);
            if (a > b) std::swap(a, b);
            for (char16_t c : TextChars(textBlocks, a, b - a))
                if (c != kAnchorChar && name.size() < kMarkerNameMost) name.push_back(c);
            if (name.empty() || CScriptManager::CharType(name.front()) != kCharTypeLetter)
                name.clear();
        }
    }
    if (name.empty()) {
        CStr byDefault;
        ResGetString(kStrListWordTexts, kStrDefaultMarkerName, &byDefault, nullptr);
        name = byDefault.ToUTF16();
    }
    const CStr key(name.c_str());
    AddElementName(key, marker);
    CUDict* names = CalcPropertyDict(false);
    return names ? names->Lookup(key) : 0;
}

int32_t CWordContents::NameTextMarker(uint32_t marker, const CStr* name) {
    const int32_t entry = MakeMarkerName(marker, name);
    // The document lists the names its components define; a clipboard copy defines none.
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    if (entry != 0 && document && !(ComponentFlags() & kCompUnnamed))
        document->AddName(CalcPropertyDict(false), entry, MarkerNamesObject());
    return entry;
}

int32_t CWordContents::CreateTextMarker(const TSimpleTextSelection* given, const CStr* name) {
    if (!given || !textBlocks) return 0;
    CTextMarkersList* markers = TextMarkers(true);
    if (!markers) return 0;
    TTextRange ordered{given->start, given->end, 0};
    OrderRange(&ordered);
    TTextElemRecord record;
    record.head.range.start = textBlocks->NewTPAt(textBlocks->PosOfTP(ordered.start), 0);
    record.head.range.end = textBlocks->NewTPAt(textBlocks->PosOfTP(ordered.end), 0);
    record.head.flags = kElemSubkind; // a marker a user made
    const uint32_t marker = markers->CreateTextElem(&record);
    markers->PrepareForPassiveStorage(&record);
    const int32_t entry = NameTextMarker(marker, name);
    if (CUndoWord* undo = BeginTypingUndo(kUndoKindMarkerMade, false, nullptr)) {
        if (name) undo->PreserveName(name);
        undo->AddMarkerUndoInfo(marker);
        undo->SetRange(ordered);
    }
    return entry;
}

void CWordContents::TransferFootnoteFrom(CWordContents* from, const TTextElemRecord& source,
                                         const TTextRange& range) {
    if (!from || !from->textBlocks || !textBlocks) return;
    TTextRange anchor = range;
    OrderRange(&anchor);
    TTextElemRecord made;
    // A custom mark is an entry of the module document's marks: it stays within the document.
    if (from->WordModuleDocument() == WordModuleDocument())
        made.SetData<int16_t>(kFootnoteMarkAt, source.Data<int16_t>(kFootnoteMarkAt));
    const uint32_t code = InsertFootnote(anchor, &made, false, 0);
    CFootnotes* notes = Footnotes(false);
    if (code == 0 || !notes || !notes->GetTextElem(code, &made)) return;
    // The new note's own text takes the source note's text, its styles with it.
    TTextRange sourceNote{source.Data<int32_t>(kFootnoteTextAt),
                          source.Data<int32_t>(kFootnoteTextAt + 4), 0};
    CTPList* theirs = from->textBlocks->TPList();
    if (!theirs->IsLiveTP(sourceNote.start) || !theirs->IsLiveTP(sourceNote.end)) return;
    from->OrderRange(&sourceNote);
    const TTextRange note{made.Data<int32_t>(kFootnoteTextAt),
                          made.Data<int32_t>(kFootnoteTextAt + 4), 0};
    CopyTextFrom(note, from, sourceNote);
}

bool CWordContents::TakesFootnoteAtPosition(int32_t at) const {
    // The body's end, where the note area opens, still takes a reference: it stays in front of
    // the notes.
    return !noteArea.start || at < textBlocks->PosOfTP(noteArea.start) ||
           at <= textBlocks->PosOfTP(bodyRange.end);
}

bool CWordContents::TakesFootnoteOver(const TTextRange& range) const {
    const int32_t from = std::min(textBlocks->PosOfTP(range.start), textBlocks->PosOfTP(range.end));
    const int32_t to = std::max(textBlocks->PosOfTP(range.start), textBlocks->PosOfTP(range.end));
    return TakesFootnoteAtPosition(from) && TakesFootnoteAtPosition(to);
}

bool CWordContents::InNoteAreaOnly(const TTextRange& range) const {
    if (!textBlocks || !noteArea.start || !bodyRange.end) return false;
    // A stored text's pointers are outside data: without both, the range is asked about as any.
    CTPList* tps = textBlocks->TPList();
    if (!tps->IsLiveTP(noteArea.start) || !tps->IsLiveTP(bodyRange.end)) return false;
    const int32_t from = std::min(textBlocks->PosOfTP(range.start), textBlocks->PosOfTP(range.end));
    return !TakesFootnoteAtPosition(from);
}

uint32_t CWordContents::InsertFootnote(const TTextRange& given, TTextElemRecord* element, bool undo,
                                       int16_t paraStyle) {
    if (!textBlocks || !element) return 0;
    CTextBlockList* blocks = textBlocks;
    CCalculatedText* notes = Footnotes(true);
    if (!notes) return 0;
    TTextRange anchor = given;
    OrderRange(&anchor);
    // A note holds no footnote: a reference that lands in the note area (a copied or imported
    // piece put into a note) stays a character.
    if (!TakesFootnoteOver(anchor)) return 0;
    // Where the reference goes, taken before the note's own text goes in: at the body's end the
    // note area opens at the same position, and the given pointers may stick to either side.
    const int32_t anchorFrom = blocks->PosOfTP(anchor.start);
    const int32_t anchorTo = blocks->PosOfTP(anchor.end);
    // The note area opens where its anchor is, the end sticking right.
    if (!noteArea.start) {
        const int32_t at = blocks->PosOfTP(noteAreaAnchor);
        noteArea.start = blocks->NewTPAt(at, 0);
        noteArea.end = blocks->NewTPAt(at, kTPAfter);
    }
    CUndoWord* record = undo ? BeginTypingUndo(kUndoKindTyping, false, &anchor) : nullptr;
    // Behind the own text of the last footnote anchored earlier (past its paragraph end), else
    // at the start of the note area.
    TTextElemRecord before;
    int32_t at = blocks->PosOfTP(noteArea.start);
    if (LastFootnoteBefore(anchor.start, &before))
        at = blocks->PosOfTP(before.Data<int32_t>(kFootnoteTextAt + 4)) + 1;
    at = std::min(at, blocks->TextLength());
    const char16_t own[] = {kFootnoteReferenceChar, u'\t', u'\r'};
    {
        // The body's end and the area's anchor stay in front of what goes into the area. So
        // does the paragraph run of the first note, which text typed at the body's end goes in
        // front of: a note put before it is a note's paragraph too.
        int32_t notesRun = 0;
        if (at == NotesStartForStyles() && styleRuns) {
            const int32_t there = blocks->NewTPAt(at, kTPTemporary);
            TFoundRun found;
            if (styleRuns->FindRun(there, &found) && styleRuns->IsParaRun(found.run))
                notesRun = styleRuns->RunAt(found.run).start;
            blocks->FreeTP(there);
        }
        TKeptGravity body(blocks->TPList(), {bodyRange.end, noteAreaAnchor, notesRun}, 0);
        const TTextRange there{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
        ReplaceText(&there, nullptr, own, 3, kReplaceOwnFlags);
        blocks->FreeTP(there.start);
        blocks->FreeTP(there.end);
    }
    // The footnote's own text is the tab between its number and its paragraph end; text typed
    // at its edges goes into it.
    TSimpleTextSelection text{blocks->NewTPAt(at + 1, 0), blocks->NewTPAt(at + 2, 0)};
    CCalculatedText::DoPrepareForPassiveStorage(this, &text, kPassiveKeepPasteForm);
    element->SetData<int32_t>(kFootnoteTextAt, text.start);
    element->SetData<int32_t>(kFootnoteTextAt + 4, text.end);
    element->head.range.start = blocks->NewTPAt(anchorFrom, 0);
    element->head.range.end = blocks->NewTPAt(anchorTo, 0);
    if (paraStyle & kFootnoteTextsOnly) {
        CCalculatedText::DoPrepareForPassiveStorage(this, &element->head.range, 0);
        return 0;
    }
    if (paraStyle > 0) {
        const TValue style(kTypeTextStyleRef, static_cast<uint32_t>(paraStyle));
        const TTextRange footnote{text.start, text.end, 0};
        ApplyParagraphStyle(kPropApplyParaStyle, &style, &footnote);
        CCalculatedText::DoPrepareForPassiveStorage(this, &element->head.range, 0);
        return 0;
    }
    // The footnote is entered and its anchor becomes the reference character.
    const uint32_t code = notes->CreateTextElem(element);
    // The record knows the note it made: its undo puts the selection back at the reference,
    // and typing elsewhere never continues it.
    if (record) record->SetElementKey(code);
    const bool wasBusy = notes->ChangeBusyState(code, true);
    notes->PrepareForPaste(element);
    gExactCharPropertyRange = true;
    const TTextRange reference{element->head.range.start, element->head.range.end, 0};
    const char16_t mark = kFootnoteReferenceChar;
    {
        // A reference at the body's end stays in the body, in front of the note area.
        TKeptGravity area(blocks->TPList(), {noteArea.start}, kTPAfter);
        ReplaceText(&reference, nullptr, &mark, 1, kReplaceOwnFlags);
    }
    gExactCharPropertyRange = false; // no style change took it
    notes->PrepareForPassiveStorage(element);
    notes->ChangeBusyState(code, wasBusy);
    return code;
}
