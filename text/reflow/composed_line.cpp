/*
 * Builds, copies, measures and frees the lines of composed text, and finds places in them from a
 * point or a text position. SetRun turns a line piece into a run that owns a text position (TP)
 * and a character buffer; both go back through Dispose or the next SetRun. MeasureRun fills one
 * shared array of boundaries, which HitTest then reads, so a second measurement overwrites the
 * first. Character widths, metrics and extra spacing come from three replaceable functions whose
 * defaults ask the character styles of the text. BeginDrawing and EndDrawing bracket the drawing
 * of a line: a Dispose in between is put off until the drawing ends.
 */
#include "text/reflow/composed_line.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "text/encodings/script_manager.h"
#include "core/kernel/script_services.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/layout_rules/char_style_data.h"
#include "text/layout_rules/jap_vert_text_rules.h"
#include "text/reflow/reflow_views.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/char_style.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

void RegisterComposedLine();
TStruct sComposedLineStruct(kRecComposedLine, 0, 0, &RegisterComposedLine);

void RegisterComposedLine() {
    const int32_t c =
        gClassList->RegisterClass(&sComposedLineStruct, 0, kComposedLineHeaderSize, nullptr);
    gClassList->AddField(c, kFldLineBounds, kTypeRect, 0, offsetof(TComposedLine, bounds));
    gClassList->AddField(c, kFldLineAscent, kTypeFixed, 0, offsetof(TComposedLine, ascent));
    gClassList->AddField(c, kFldLineFlags, kTypeUInt8, 0, offsetof(TComposedLine, flags));
    gClassList->AddField(c, kFldLineRunCount, kTypeInt8, 0, offsetof(TComposedLine, runCount));
}

// Every character the same advance, from `from` on.
void MeasureEvenly(int32_t from, int32_t count, Fixed* boundaries) {
    // boundaries[from] must be set already; with from 2 and count 3 the entries 3 to 5 lie one,
    // two and three advances behind entry 2.
    for (int32_t k = from + 1; k <= from + count; ++k)
        boundaries[k] = boundaries[from] + (k - from) * kDefaultCharAdvance;
}

// Measures `count` characters in the drawing style into boundaries[from + 1 ...]; false
// (nothing written) when the style cannot measure text (no typography for its font).
bool MeasureWith(const RStyle& style, const char16_t* chars, int32_t from, int32_t count,
                 Fixed* boundaries) {
    try {
        RStyle drawing(style);
        // The characters measured together, as they are drawn together: kerning and ligatures
        // place them. A style that gives no positions measures them one by one.
        if (count > 0) {
            constexpr Fixed kUnwritten = INT32_MIN;
            // Each slot starts with a marker value, so one slot left untouched shows that the
            // style gave no full set of positions and sends the text to the loop below.
            std::vector<Fixed> positions(static_cast<size_t>(count) + 1, kUnwritten);
            const Fixed width = drawing.MeasureText(chars + from, count * 2, kEncodingUnicode,
                                                    positions.data(), nullptr, nullptr);
            if (std::find(positions.begin(), positions.end(), kUnwritten) == positions.end()) {
                // Visible characters without width: the style has no widths for its font.
                if (width <= 0 && CScriptManager::VisibleLength(chars + from, count) > 0)
                    return false;
                for (int32_t k = 1; k <= count; ++k)
                    boundaries[from + k] = boundaries[from] + positions[static_cast<size_t>(k)];
                return true;
            }
        }
        // This loop may fail after it has filled some entries. boundaries[from] stays as it was,
        // so the same characters can still be laid out evenly from there.
        Fixed x = boundaries[from];
        for (int32_t k = 0; k < count; ++k) {
            const char16_t c = chars[from + k];
            const Fixed advance =
                drawing.MeasureText(&c, 2, kEncodingUnicode, nullptr, nullptr, nullptr);
            // A visible character without width: the style has no widths for its font.
            if (advance < 0 || (advance == 0 && CScriptManager::VisibleLength(&c, 1) > 0))
                return false;
            x += advance;
            boundaries[from + k + 1] = x;
        }
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

bool MeasureInStyle(const CTextReflow* reflow, CCharStyle* style, const char16_t* chars,
                    int32_t from, int32_t count, Fixed* boundaries) {
    // A run without a character style shows in the standard style.
    if (!style) return MeasureWith(RStyle(), chars, from, count, boundaries);
    try {
        RStyle drawing = style->GetDrawingStyle();
        TComposedLine::ApplyLayoutRules(reflow, &drawing);
        return MeasureWith(drawing, chars, from, count, boundaries);
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// Measures with the character styles of the text where its styles can measure; characters
// of no style run (a text without runs, characters of no position) in the standard style, as
// they are drawn; whatever no style can measure with the same advance for every character.
Fixed DefaultMeasure(const CTextReflow* reflow, int32_t position, const char16_t* chars,
                     int32_t count, Fixed* boundaries) {
    boundaries[0] = 0;
    ITextContents* contents = reflow ? reflow->Contents() : nullptr;
    CStyleRunsList* runs = contents ? contents->StyleRuns() : nullptr;
    CTextBlockList* blocks = reflow ? reflow->Blocks() : nullptr;
    if (!runs || !blocks || position < 0 || runs->Runs() < 1) {
        if (!MeasureWith(RStyle(), chars, 0, count, boundaries))
            MeasureEvenly(0, count, boundaries);
        return boundaries[count];
    }
    // Each turn takes the characters up to the next style run: of 10 characters with 4 left in the
    // first run, 4 are measured, then the run of the fifth is looked up. boundaries goes on from
    // the last turn's end, so the widths add up over the whole text.
    for (int32_t done = 0; done < count;) {
        const int32_t at = blocks->NewTPAt(position + done, kTPTemporary);
        TFoundRun found;
        runs->FindRun(at, &found);
        blocks->FreeTP(at);
        // The characters up to the next style run share the style.
        const int32_t span = found.rest > 0 ? std::min(found.rest, count - done) : count - done;
        if (!MeasureInStyle(reflow, runs->RunCharStyle(found.run), chars, done, span, boundaries))
            MeasureEvenly(done, span, boundaries);
        done += span;
    }
    return boundaries[count];
}

// The character style of the style run at the position; null without one.
CCharStyle* CharStyleAt(const CTextReflow* reflow, int32_t position) {
    ITextContents* contents = reflow ? reflow->Contents() : nullptr;
    CStyleRunsList* runs = contents ? contents->StyleRuns() : nullptr;
    CTextBlockList* blocks = reflow ? reflow->Blocks() : nullptr;
    if (!runs || !blocks || position < 0 || runs->Runs() < 1) return nullptr;
    const int32_t at = blocks->NewTPAt(position, kTPTemporary);
    TFoundRun found;
    runs->FindRun(at, &found);
    blocks->FreeTP(at);
    return runs->RunCharStyle(found.run);
}

// The metric of the character style at the position, as the style's drawing style for the
// reflow gives it, and the style's metric data that the layout rules correct it by. Text of no
// character style has the standard style's metric, as it is measured and drawn in that style.
bool DefaultMetric(const CTextReflow* reflow, int32_t position, TCharStyleMetric* metric,
                   TCharStyleData* data) {
    CCharStyle* style = CharStyleAt(reflow, position);
    try {
        // data keeps its initial values here; only a real character style fills it.
        if (!style) {
            RStyle standard;
            TComposedLine::ApplyLayoutRules(reflow, &standard);
            standard.CharStyleMetric(metric);
            return true;
        }
        RStyle drawing = style->GetDrawingStyle();
        TComposedLine::ApplyLayoutRules(reflow, &drawing);
        drawing.CharStyleMetric(metric);
        if (const TCharStyleData* own = drawing.CharStyle()) {
            data->metricBase = own->metricBase;
            data->metricFactor = own->metricFactor;
        }
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// Never null, so that callers need no test: SetCharMetric puts the default back for null. The same
// holds for gCharExtra and gCharMeasure.
TCharMetricFn gCharMetric = &DefaultMetric;

// The extra line spacing of the character style at the position, from its resolved record.
bool DefaultExtra(const CTextReflow* reflow, int32_t position, TCharLineExtra* extra) {
    CCharStyle* style = CharStyleAt(reflow, position);
    if (!style) return false;
    try {
        const TRCharProp* prop = style->GetStyleInfo(0);
        if (!prop) return false;
        extra->amount = prop->lineExtra;
        extra->proportional = prop->lineExtraProportional;
        if (extra->proportional) {
            RStyle drawing = prop->style;
            extra->size = drawing.GetSize();
            extra->scale = drawing.GetVerScale();
        }
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

TCharExtraFn gCharExtra = &DefaultExtra;

// A caret kept inside its column stays this far from its edges.
constexpr Fixed kCaretInset = 0x8000;

TCharMeasureFn gCharMeasure = &DefaultMeasure;
// Ascents and descents above this (4096 points) are not a font's.
constexpr Fixed kMaxMetric = 0x10000000;
// The boundaries of the last measured run; shared, as only one thread measures at a time.
std::vector<Fixed> gBoundaries(1, 0);
// Set by MeasureRun: the character extra it took off the end of the run, or 0.
Fixed gRemovedExtra = 0;

bool EndsLine(char16_t c) {
    return c == 11 || c == 13 || c == 0xE834 || c == 0xE835;
}
bool IsTab(char16_t c) {
    return c == 9 || c == 0xE836;
}
bool IsWhite(char16_t c) {
    return CScriptManager::VisibleLength(&c, 1) == 0;
}

// The address malloc gave, which is not that of the characters when an extra stands before them.
// Freeing and copying must start here.
uint8_t* BufferStartOf(const TComposedRun& run) {
    auto* chars = reinterpret_cast<uint8_t*>(run.characters);
    if (run.flags & (kRunObject | kRunSpaceExtra | kRunCharExtra)) chars -= kExtraBytes;
    return chars;
}

void FreeRunBuffer(TComposedRun& run) {
    if (run.HasBuffer()) std::free(BufferStartOf(run));
    run.characters = 0;
}

Fixed ReadFixed(const uint8_t* at) {
    // Copied with memcpy because the value may sit at an address unfit for a Fixed: behind 4
    // characters and a leader the tab width starts at byte 10.
    Fixed v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

} // namespace

TCharMeasureFn SetCharMeasure(TCharMeasureFn measure) {
    TCharMeasureFn old = gCharMeasure;
    gCharMeasure = measure ? measure : &DefaultMeasure;
    // The default is answered as null, and null installs the default, so a caller can put back
    // what it got without a special case.
    return old == &DefaultMeasure ? nullptr : old;
}

TCharMetricFn SetCharMetric(TCharMetricFn metric) {
    TCharMetricFn old = gCharMetric;
    gCharMetric = metric ? metric : &DefaultMetric;
    return old == &DefaultMetric ? nullptr : old;
}

TCharExtraFn SetCharExtra(TCharExtraFn extra) {
    TCharExtraFn old = gCharExtra;
    gCharExtra = extra ? extra : &DefaultExtra;
    return old == &DefaultExtra ? nullptr : old;
}

// ---- TComposedRun ----

void TComposedRun::SetTrailingCount(int32_t count) {
    count = std::clamp(count, 0, kMaxTrailing);
    flags = static_cast<uint16_t>((flags & ~kRunTrailingMask) | (count << kRunTrailingShift));
}

const char16_t* TComposedRun::Chars() const {
    return HasBuffer() ? reinterpret_cast<const char16_t*>(characters) : nullptr;
}

int32_t TComposedRun::ObjectIndex() const {
    return (flags & kRunObject) ? static_cast<int32_t>(characters) : 0;
}

Fixed TComposedRun::CharExtra() const {
    if (!(flags & kRunCharExtra) || !HasBuffer()) return 0;
    // The same place before the characters holds either the character extra or the space extra;
    // the flag says which, and SetRun sets only one of them.
    return ReadFixed(BufferStartOf(*this));
}

Fixed TComposedRun::SpaceExtra() const {
    if (!(flags & kRunSpaceExtra) || !HasBuffer()) return 0;
    return ReadFixed(BufferStartOf(*this));
}

bool TComposedRun::AddExtras(const char16_t* chars, int32_t count, Fixed* boundaries) const {
    const Fixed charExtra = CharExtra();
    const Fixed spaceExtra = SpaceExtra();
    if (!charExtra && !spaceExtra) return false;
    Fixed added = 0;
    // added grows along the run, since each extra pushes all later boundaries too. A space extra
    // of 3 over "a b c" adds 0, 3, 3, 6 and 6 to boundaries 1 to 5; boundaries[0] stays.
    for (int32_t k = 1; k <= count; ++k) {
        added += charExtra + (chars[k - 1] == u' ' ? spaceExtra : 0);
        boundaries[k] += added;
    }
    return true;
}

char16_t TComposedRun::Leader() const {
    if (!(flags & kRunLeader) || !HasBuffer()) return 0;
    return Chars()[storedCount];
}

Fixed TComposedRun::TabWidth() const {
    if (!(flags & kRunLeader) || !HasBuffer()) return 0;
    return ReadFixed(reinterpret_cast<const uint8_t*>(Chars() + storedCount + 1));
}

bool TComposedRun::EndsInTab() const {
    const char16_t* chars = Chars();
    return chars && storedCount > 0 && IsTab(chars[storedCount - 1]);
}

// ---- TComposedLine ----

int32_t TComposedLine::AllocationBytes(int16_t headerSize, int32_t runCount) {
    return headerSize + kComposedRunBytes * (runCount - 1);
}

TComposedLine* TComposedLine::Allocate(int16_t headerSize, int32_t runCount) {
    if (headerSize < kComposedLineHeaderSize || runCount < 1 || runCount > kMaxComposedRuns)
        ThrowError(kStatusBadParameter);
    // Line and runs share one block, so a single delete in Dispose frees them together.
    // runCapacity keeps the number of runs made here; runCount may later be smaller.
    void* block = ::operator new(sizeof(TComposedLine) + sizeof(TComposedRun) * runCount);
    auto* line = new (block) TComposedLine;
    line->runCapacity = static_cast<uint8_t>(runCount);
    for (int32_t i = 0; i < runCount; ++i)
        new (&line->Run(i)) TComposedRun;
    return line;
}

void TComposedLine::Init(const TComposedLine* previous, int32_t runs) {
    flags = kNewLineFlags;
    runCount = static_cast<uint8_t>(std::clamp<int32_t>(runs, 0, runCapacity));
    bounds = previous ? previous->bounds : TRect();
    ascent = 0;
    // The runs are overwritten, not freed: a TP or buffer still held by one would be lost. Init is
    // therefore for a fresh line or one whose runs hold nothing.
    for (int32_t i = 0; i < runCapacity; ++i)
        Run(i) = TComposedRun();
}

void TComposedLine::SetRun(const TLinePiece& piece, CTextBlockList* blocks, int32_t index,
                           bool lastRun) {
    if (index < 1) index = 1;
    if (index > runCount) ThrowError(kStatusBadParameter);
    TComposedRun& run = Run(index - 1);
    // The old buffer and TP go first, as the assignment below wipes the only record of them.
    FreeRunBuffer(run);
    if (run.start && blocks) blocks->FreeTP(run.start);
    run = TComposedRun();
    run.start = blocks ? blocks->NewTPAt(piece.position, kRunStartTPFlags) : 0;
    run.x = piece.x;
    run.baseline = piece.baseline;
    run.textCount = static_cast<uint16_t>(std::clamp(piece.count, 0, 0xFFFF));
    // textCount is what the run covers in the text, storedCount what its buffer holds: a piece of
    // 5 characters with 1 added has 5 and 6.
    const int32_t stored = std::clamp(piece.count + piece.added, 0, 0xFFFF);
    run.storedCount = static_cast<uint16_t>(stored);
    run.flags = piece.kind & kRunKindMask;
    int32_t trailing = 0;
    // Other kinds begin with the piece's own count, and a line end or tab found below adds one;
    // kind 0 begins at 0.
    if (run.Kind() != 0) trailing = std::min(piece.tabIndex, kMaxTrailing);
    if (piece.styleBits & kPieceSmallCaps) run.flags |= kRunSmallCaps;
    if (piece.endsSpan && !lastRun) run.flags |= kRunEndsSpan;
    if ((piece.styleBits & kPieceAddedHyphen) == kPieceAddedHyphen) run.flags |= kRunHyphen;

    bool found = false;
    int32_t leaderBytes = 0;
    if (stored > 0 && piece.chars) {
        const char16_t last = piece.chars[stored - 1];
        if (EndsLine(last)) {
            ++trailing;
            found = true;
        } else if (IsTab(last)) {
            ++trailing;
            found = true;
            if (piece.leader && !IsWhite(piece.leader)) {
                run.flags |= kRunLeader;
                leaderBytes = kLeaderBytes;
            }
        }
    }
    if (piece.objectIndex) {
        run.flags |= kRunObjectFlags;
        // An object run has no buffer; the field carries the object's index instead, as
        // ObjectIndex reads it.
        run.characters = static_cast<uintptr_t>(piece.objectIndex);
    } else {
        const bool extra = piece.spaceExtra != 0 || piece.charExtra != 0;
        const int32_t before = extra ? kExtraBytes : 0;
        // The buffer holds the extra if there is one, the stored characters of two bytes each,
        // then the leader and the tab width. characters points behind the extra, which is why
        // BufferStartOf has to step back.
        const size_t bytes = before + 2 * static_cast<size_t>(stored) + leaderBytes;
        // Without characters there is nothing to copy; a failed allocation leaves no buffer.
        auto* buffer = bytes > 0 ? static_cast<uint8_t*>(std::malloc(bytes)) : nullptr;
        if (buffer) {
            if (extra) {
                // There is room for one extra only; when a piece brings both, the space extra
                // wins.
                const Fixed value = piece.spaceExtra ? piece.spaceExtra : piece.charExtra;
                run.flags |= piece.spaceExtra ? kRunSpaceExtra : kRunCharExtra;
                std::memcpy(buffer, &value, sizeof value);
            }
            auto* chars = reinterpret_cast<char16_t*>(buffer + before);
            if (stored > 0) {
                if (piece.chars)
                    std::memcpy(chars, piece.chars, 2 * static_cast<size_t>(stored));
                else
                    std::memset(chars, 0, 2 * static_cast<size_t>(stored));
            }
            if (leaderBytes) {
                chars[stored] = piece.leader;
                std::memcpy(chars + stored + 1, &piece.tabWidth, sizeof piece.tabWidth);
            }
            run.characters = reinterpret_cast<uintptr_t>(chars);
        } else {
            run.flags &= ~kRunLeader;
        }
    }
    // White characters at the end of the line count as trailing when no line end or tab was found:
    // "end" with two spaces behind it stores 5, shows 3 and gets 2.
    if (!found && lastRun && run.Kind() == 0 && run.Chars())
        trailing = stored - CScriptManager::VisibleLength(run.Chars(), stored);
    run.SetTrailingCount(trailing);
}

int32_t TComposedLine::Length() const {
    // Sums the characters of the text, not the stored ones, because NewEndTP moves a TP by this
    // number and an added hyphen has no place in the text.
    int32_t n = 0;
    for (int32_t i = 0; i < runCount; ++i)
        n += Run(i).textCount;
    return n;
}

int32_t TComposedLine::NewStartTP(CTextBlockList* blocks) const {
    if (runCount < 1 || !Run(0).start) return 0;
    // The clone belongs to the caller, who has to dispose of it; 0 means that there is no start to
    // clone.
    return blocks->TPList()->CloneTP(Run(0).start, kLineTPAfter, 0xFF);
}

int32_t TComposedLine::NewEndTP(CTextBlockList* blocks, uint8_t tpFlags) const {
    if (runCount < 1 || !Run(0).start) return 0;
    CTPList* list = blocks->TPList();
    const int32_t tp = list->CloneTP(Run(0).start, tpFlags, 0xFF);
    list->MoveTP(tp, Length());
    return tp;
}

bool TComposedLine::IsFollowedBy(CTextBlockList* blocks, const TComposedLine* next) const {
    if (!next) return false;
    int32_t end = NewEndTP(blocks, kLineTPAfter);
    int32_t start = next->NewStartTP(blocks);
    const bool same = end && start && blocks->TPList()->CompareTPs(end, start) == 1;
    blocks->DisposeTP(&end);
    blocks->DisposeTP(&start);
    return same;
}

int32_t TComposedLine::Compare(const TComposedLine* other, CTextBlockList* blocks) const {
    // Each difference sets its own bit. With this top at 100, the other at 90 and equal heights,
    // the answer holds kLineTopChanged and kLineOtherAbove but not kLineHeightChanged.
    int32_t changes = 0;
    if (bounds.top != other->bounds.top) changes |= kLineTopChanged;
    if (bounds.bottom - bounds.top != other->bounds.bottom - other->bounds.top)
        changes |= kLineHeightChanged;
    if (other->bounds.top < bounds.top) changes |= kLineOtherAbove;
    if (Length() != other->Length()) changes |= kLineLengthChanged;
    const int32_t a = runCount ? Run(0).start : 0;
    const int32_t b = other->runCount ? other->Run(0).start : 0;
    // Two starts can be compared only through blocks; without it they count as unmoved, while one
    // start against none counts as moved.
    if (blocks && a && b) {
        const int32_t order = blocks->TPList()->CompareTPs(a, b);
        if (order == 2 || order == 4) changes |= kLineStartMoved;
    } else if ((a == 0) != (b == 0)) {
        changes |= kLineStartMoved;
    }
    if ((flags ^ other->flags) & kLineFootnoteRefs) changes |= kLineFootnotesChanged;
    return changes;
}

int32_t TComposedLine::Dispose(TComposedLine* line, CTextBlockList* blocks, CTextReflow* reflow) {
    if (!line) return 0;
    // A line in the middle of its drawing is not freed yet. The cleared flag is the message to
    // EndDrawing, which finds it gone and calls Dispose again, this time to the end. A second
    // Dispose before that would free the line under the drawing code, so one call is the limit.
    if (line->flags & kLineDrawing) {
        line->flags &= ~kLineDrawing;
        return kComposedLineHeaderSize;
    }
    const int32_t n = line->runCount;
    int32_t stored = 0;
    IInlineObjectViews* objects = reflow ? InlineObjectViews() : nullptr;
    // Goes to runCapacity, as a run behind runCount can still hold a TP or a buffer; only the runs
    // in use count for the object views and the byte total.
    for (int32_t i = 0; i < line->runCapacity; ++i) {
        TComposedRun& run = line->Run(i);
        if (objects && i < n && run.ObjectIndex()) objects->ObjectGone(reflow, run.ObjectIndex());
        if (i < n) stored += run.storedCount;
        if (run.start && blocks) blocks->FreeTP(run.start);
        FreeRunBuffer(run);
    }
    line->runCount = 0;
    ::operator delete(line);
    // n and stored are locals because the line is gone. Two runs with 10 and 5 stored characters
    // answer the header, one further run and 30 bytes.
    return AllocationBytes(kComposedLineHeaderSize, n) + 2 * stored;
}

bool TComposedLine::BeginDrawing() {
    // The caller keeps this answer and passes it to EndDrawing, so that only the outermost drawing
    // ends the state.
    const bool nested = (flags & kLineDrawing) != 0;
    flags = static_cast<uint8_t>((flags & ~kLineNotDrawn) | kLineDrawing);
    return nested;
}

bool TComposedLine::EndDrawing(TComposedLine* line, bool nested, CTextBlockList* blocks,
                               CTextReflow* reflow) {
    // The outer drawing still uses the line, so neither the flag nor the line is touched.
    if (nested) return false;
    if (line->flags & kLineDrawing) {
        line->flags &= ~kLineDrawing;
        return false;
    }
    // The flag was cleared by a Dispose during the drawing; it is carried out now, and true tells
    // the caller that the line no longer exists.
    Dispose(line, blocks, reflow);
    return true;
}

TComposedLine* TComposedLine::Copy(CTextBlockList* blocks) const {
    // Allocate refuses a count of 0, so a line without runs still gets room for one; Init then
    // sets runCount to the true number.
    TComposedLine* copy = Allocate(kComposedLineHeaderSize, std::max<int32_t>(runCount, 1));
    copy->Init(this, runCount);
    copy->ascent = ascent;
    // The copy is not being drawn; with the flag kept, its first Dispose would free nothing.
    copy->flags = flags & ~kLineDrawing;
    for (int32_t i = 0; i < runCount; ++i) {
        const TComposedRun& from = Run(i);
        TComposedRun& to = copy->Run(i);
        to = from;
        // The plain copy shares the buffer and the TP with the original. Both are replaced,
        // because each line frees its own and sharing would free them twice.
        to.characters = 0;
        to.start = from.start && blocks ? blocks->TPList()->CloneTP(from.start, 0, 0) : 0;
        if (!from.HasBuffer()) {
            to.characters = from.characters;
            continue;
        }
        const int32_t before = (from.flags & (kRunSpaceExtra | kRunCharExtra)) ? kExtraBytes : 0;
        const int32_t behind = (from.flags & kRunLeader) ? kLeaderBytes : 0;
        const size_t bytes = before + 2 * static_cast<size_t>(from.storedCount) + behind;
        auto* buffer = static_cast<uint8_t*>(std::malloc(bytes));
        if (!buffer) throw std::bad_alloc();
        // One copy takes the extra, the characters, the leader and the tab width along, since the
        // sizes above follow the layout that SetRun writes.
        std::memcpy(buffer, BufferStartOf(from), bytes);
        to.characters = reinterpret_cast<uintptr_t>(buffer + before);
    }
    return copy;
}

Fixed TComposedLine::RemovedExtra() {
    return gRemovedExtra;
}

const Fixed* TComposedLine::Boundaries() {
    // Holds until the next MeasureRun, which refills the vector and may move it.
    return gBoundaries.data();
}

Fixed TComposedLine::MeasureChars(const CTextReflow* reflow, int32_t position,
                                  const char16_t* chars, int32_t count, Fixed* boundaries) {
    // boundaries needs count + 1 entries: entry k is the place behind k characters, entry 0 the
    // start.
    boundaries[0] = 0;
    if (count <= 0) return 0;
    return gCharMeasure(reflow, position, chars, count, boundaries);
}

void TComposedLine::ApplyLayoutRules(const CTextReflow* reflow, RStyle* style) {
    if (reflow && style && reflow->Vertical())
        style->SetLayoutRules(CTextReflow::JapVertTextRules());
}

RStyle TComposedLine::MeasuringStyle(const CTextReflow* reflow, int32_t position) {
    CCharStyle* style = CharStyleAt(reflow, position);
    if (!style) return RStyle();
    try {
        RStyle drawing = style->GetDrawingStyle();
        ApplyLayoutRules(reflow, &drawing);
        return drawing;
    } catch (CException* e) {
        e->Release();
        return RStyle();
    }
}

bool TComposedLine::MetricsAt(const CTextReflow* reflow, int32_t position, Fixed* ascent,
                              Fixed* descent) {
    TPieceMetric metric;
    if (!MetricsAt(reflow, position, &metric)) return false;
    *ascent = metric.ascent;
    *descent = metric.descent;
    return true;
}

bool TComposedLine::MetricsAt(const CTextReflow* reflow, int32_t position, TPieceMetric* out) {
    TCharStyleMetric metric;
    TCharStyleData data;
    if (!gCharMetric(reflow, position, &metric, &data)) return false;
    Fixed a = metric.values[kMetricAscent];
    Fixed d = metric.values[kMetricDescent];
    Fixed h = metric.values[kMetricHeight];
    Fixed k = metric.values[kMetricDepth];
    if (reflow && reflow->Vertical()) {
        // Upright characters stand in a square cell: the rules give its height and the depth
        // below the baseline, which then runs through the cell's middle.
        CTextReflow::JapVertTextRules()->ModifyCharStyleMetric(&metric, &data);
        // A cell of 12 with depth 3 gives ascent 9 and descent 3. A cell outside the tested range
        // leaves the font's ascent and descent. In both cases height and depth are then taken from
        // these two, so the font's own line height has no say in vertical text.
        const Fixed cell = metric.values[kMetricHeight];
        const Fixed depth = metric.values[kMetricDepth];
        if (cell > 0 && depth >= 0 && depth < cell) {
            a = cell - depth;
            d = depth;
        }
        h = a + d;
        k = d;
    }
    // A font without metrics keeps the plain line.
    if (a <= 0 || d < 0 || a > kMaxMetric || d > kMaxMetric) return false;
    // A height without room for ascent and descent (or none) is their sum; a depth outside
    // the height is the descent.
    if (h < a + d || h > 3 * kMaxMetric) h = a + d;
    // By now an ascent of 10 and a descent of 3 with a height of 12 have made the height 13. The
    // sum cannot overflow, as the test above holds both to kMaxMetric.
    if (k < 0 || k > h) k = d;
    out->ascent = a;
    out->descent = d;
    out->height = h;
    out->depth = k;
    out->extra = 0;
    out->raise = 0;
    return true;
}

Fixed TComposedLine::ExtraSpacingAt(const CTextReflow* reflow, int32_t position) {
    TCharLineExtra extra;
    if (!gCharExtra(reflow, position, &extra)) return 0;
    int64_t e = extra.amount;
    if (extra.proportional) {
        // Values are 16.16 fixed point, so 0x10000 is one. An amount of 0x4000 at size 12 and
        // scale 1 gives 3 points; at scale 2 it is halved first and gives 1.5. The 64-bit type
        // keeps the shift and the product from overflowing.
        if (e > 0 && extra.scale > 0) e = (e << 16) / extra.scale;
        e = (e * extra.size) >> 16;
    }
    // Nothing beyond what a font's own metrics may be.
    return static_cast<Fixed>(std::clamp<int64_t>(e, -kMaxMetric, kMaxMetric));
}

Fixed TComposedLine::MeasureRun(const CTextReflow* reflow, int mode, int32_t runIndex,
                                int32_t index) const {
    if (runIndex < 0 || runIndex >= runCount) return 0;
    const TComposedRun& run = Run(runIndex);
    // A negative index asks for the same place without the character extra behind the run's last
    // character; 0 cannot ask for this.
    const bool dropExtra = index < 0;
    if (dropExtra) index = -index;
    gRemovedExtra = 0;
    // One entry for the start, one behind each stored character and one to spare; a run that
    // stores nothing still has entry 1, which an object's width needs.
    gBoundaries.assign(std::max<size_t>(run.storedCount, 1) + 2, 0);
    if (!run.start) return 0;
    index = std::min<int32_t>(index, std::max<int32_t>(run.textCount, run.storedCount));
    if (run.Kind() != 0 && mode == kMeasureHit && index == run.storedCount - 1)
        index = run.storedCount;
    if (run.Kind() == 0 && mode == kMeasureVisibleEnd && index >= run.storedCount &&
        run.TrailingCount())
        index = run.storedCount;
    if (run.flags & kRunObject) {
        // The object's width in the line; an object without its element in use 12 points.
        gBoundaries[1] = kUnusedObjectWidth;
        ITextFlow* flow = reflow ? reflow->Flow() : nullptr;
        CTextBlockList* text = reflow ? reflow->Blocks() : nullptr;
        Fixed width = 0;
        TPieceMetric unused;
        if (flow && text && flow->InlineObjectAt(text->PosOfTP(run.start), &width, &unused))
            gBoundaries[1] = width;
        return index >= 1 ? gBoundaries[1] : 0;
    }
    const char16_t* chars = run.Chars();
    int32_t count = chars ? run.storedCount : 0;
    if ((run.flags & kRunHyphen) && run.TrailingCount() && count > 0) --count;
    Fixed* positions = gBoundaries.data();
    CTextBlockList* blocks = reflow ? reflow->Blocks() : nullptr;
    const int32_t runAt = blocks ? blocks->PosOfTP(run.start) : -1;
    MeasureChars(reflow, runAt, chars, count, positions);
    if ((run.flags & kRunSmallCaps) || (flags & kLineDropCap)) {
        // Shown in the small-capitals style or a drop cap's: the style scaled.
        ITextFlow* flow = reflow && runAt >= 0 ? reflow->Flow() : nullptr;
        int64_t scale = flow && (run.flags & kRunSmallCaps) ? flow->SmallCapsScale(runAt) : 0;
        const Fixed drop = flow && (flags & kLineDropCap)
                               ? std::clamp<Fixed>(flow->DropCapScale(runAt), 0, kMaxDropCapScale)
                               : 0;
        // Both scales multiply: 0xC000 (0.75) and 0x30000 (3) give 0x24000 (2.25), so a boundary
        // at 8 points moves to 18. The extras are added after this and so stay unscaled.
        if (drop > 0) scale = scale > 0 ? (scale * drop) >> 16 : drop;
        if (scale > 0 && scale != 0x10000)
            for (int32_t k = 1; k <= count; ++k)
                positions[k] =
                    static_cast<Fixed>((static_cast<int64_t>(positions[k]) * scale) >> 16);
    }
    if (run.AddExtras(chars, count, positions)) {
        const Fixed charExtra = run.CharExtra();
        if (dropExtra && charExtra > 0 && count > 0) {
            // Only the boundary behind the last measured character moves back. The amount is kept
            // for RemovedExtra; a negative extra is left in place.
            positions[count] -= charExtra;
            gRemovedExtra = charExtra;
        }
    }
    if (index > count) {
        positions[index] = positions[count];
        return positions[count];
    }
    return positions[index];
}

bool TComposedLine::HitTest(bool leadingEdge, const CTextReflow* reflow, CTextBlockList* blocks,
                            TPoint point, int32_t* position, uint8_t* side,
                            bool ignoreHeight) const {
    // Cleared first, so a miss answers 0 for both and leaves the caller no TP to free.
    if (position) *position = 0;
    if (side) *side = 0;
    if (!ignoreHeight && (point.y < bounds.top || point.y > bounds.bottom)) return false;
    if (runCount < 1) return false;
    // The run whose span holds the point, else the one whose start is nearest.
    int32_t chosen = -1;
    Fixed nearest = 0;
    for (int32_t i = 0; i < runCount; ++i) {
        const TComposedRun& run = Run(i);
        if (!run.start) continue;
        const Fixed left = bounds.left + run.x;
        const Fixed width = MeasureRun(reflow, kMeasureHit, i, 0x7FFF);
        if (point.x >= left && point.x < left + width) {
            chosen = i;
            break;
        }
        // Distances run to the left edges only. With runs from 0 to 50 and from 60 to 70, a point
        // at 55 is 55 from the first and 5 from the second, so it falls to the second run, at its
        // start.
        const Fixed distance = point.x > left ? point.x - left : left - point.x;
        if (chosen < 0 || distance < nearest) {
            chosen = i;
            nearest = distance;
        }
    }
    if (chosen < 0) return false;
    const TComposedRun& run = Run(chosen);
    bool previousIsTab = false;
    if (chosen > 0) {
        const TComposedRun& before = Run(chosen - 1);
        previousIsTab = (before.flags & kRunLeader) ||
                        (before.storedCount == 1 && before.Chars() && IsTab(before.Chars()[0]));
    }
    // The loop may have measured another run last, so the shared boundaries are filled again for
    // the chosen one.
    MeasureRun(reflow, kMeasureHit, chosen, 0x7FFF);
    const Fixed* b = Boundaries();
    // An object is a single cell, and an added hyphen is none, so no hit lands behind it.
    int32_t cells = run.storedCount;
    if ((run.flags & kRunObject)) cells = 1;
    if ((run.flags & kRunHyphen) && cells > 0) --cells;
    const Fixed x = point.x - (bounds.left + run.x);
    int32_t at = 0;
    bool pastMiddle = false;
    if (x > 0) {
        int32_t k = 1;
        while (k < cells && b[k] <= x)
            ++k;
        // x lies in cell k (from b[k-1] to b[k]).
        at = k - 1;
        const Fixed cellLeft = b[k - 1];
        const Fixed cellWidth = b[k] - cellLeft;
        // With boundaries 0, 10, 20 and 30, x at 17 lies in the second cell: 7 is more than half
        // of 10, so the place is 2, but 1 when the leading edge is asked for.
        const Fixed threshold = leadingEdge ? cellWidth : cellWidth / 2;
        if (cells > 0 && x - cellLeft > threshold) {
            at = k;
            pastMiddle = true;
        } else if (cells > 0 && x >= b[cells]) {
            at = cells;
            pastMiddle = true;
        }
    }
    uint8_t s = 0;
    if (at > 0 && run.TrailingCount() && !previousIsTab) s = 1;
    if (at > run.storedCount || (run.Kind() != 0 && at > run.textCount && pastMiddle)) s = 2;
    if ((run.flags & kRunHyphen) && at == run.textCount - 1) s = 0;
    if (chosen == 0 && at == 0) s = 0;
    // A hit behind the end of the line goes before its trailing characters: with 5 stored and 2
    // trailing the place is 3.
    const bool endsLine = chosen == runCount - 1;
    if (run.Kind() == 0 && !(run.flags & (kRunHyphen | kRunObject | kRunSmallCaps)) && endsLine &&
        at >= run.storedCount)
        at = run.storedCount - run.TrailingCount();
    // Added characters have no place in the text, so the TP may move by textCount at most.
    at = std::clamp<int32_t>(at, 0, run.textCount);
    if (side) *side = s;
    if (position && blocks) {
        CTPList* list = blocks->TPList();
        *position = list->CloneTP(run.start, kLineTPAfter, 0xFF);
        list->MoveTP(*position, at);
    }
    return true;
}

Fixed TComposedLine::EndX(const CTextReflow* reflow) const {
    if (runCount < 1) return 0;
    const int32_t last = runCount - 1;
    const TComposedRun& run = Run(last);
    // The visible text of the last run, without its trailing characters and final extra.
    const int32_t visible = run.textCount - run.TrailingCount();
    // Relative to the line: bounds.left is not added here, while PositionShape adds it.
    return run.x + MeasureRun(reflow, kMeasureVisibleEnd, last, -visible);
}

bool TComposedLine::DropCapInfo(const CTextReflow* reflow, Fixed* width, Fixed* height,
                                Fixed* adjustment) const {
    if (!(flags & kLineDropCap) || runCount < 1 || !Run(0).start) return false;
    const TComposedRun& run = Run(0);
    if (width) {
        *width = MeasureRun(reflow, kMeasureHit, 0, 0x7FFF);
        if (run.CharExtra() && RemovedExtra()) *width += run.CharExtra();
    }
    // The drop cap spans its paragraph's drop-cap lines; it is placed on the text's baseline
    // grid, so no baseline adjustment is taken off.
    int32_t lines = 1;
    CTextBlockList* blocks = reflow ? reflow->Blocks() : nullptr;
    if (ITextFlow* flow = reflow ? reflow->Flow() : nullptr; flow && blocks)
        lines = std::clamp(flow->DropCapLines(blocks->PosOfTP(run.start)), 1, kMaxDropCapLines);
    if (adjustment) *adjustment = 0;
    // Three lines of height 12 give 36; without a flow or blocks the drop cap counts as one line.
    if (height) *height = lines * (bounds.bottom - bounds.top);
    return true;
}

int32_t TComposedLine::PositionShape(bool clamp, const TRect* column, uint8_t* side,
                                     const CTextReflow* reflow, CTextBlockList* blocks,
                                     int32_t pointer, int mode, TRect* shape,
                                     TDropCapRecord* dropCap) const {
    if (!blocks || !pointer) return 0;
    const int32_t at = blocks->PosOfTP(pointer);
    // Where one run ends and the next begins, both hold the position. With runs 0 to 5 and 5 to 9
    // and the position 5, the first run only sets this, and the second answers with its start. A
    // caller that passes side gets the end of the first run instead.
    bool previousEndedHere = false;
    for (int32_t i = 0; i < runCount; ++i) {
        const TComposedRun& run = Run(i);
        if (!run.start) continue;
        const int32_t start = blocks->PosOfTP(run.start);
        const int32_t end = start + run.textCount;
        if (start > at || end < at) {
            previousEndedHere = false;
            continue;
        }
        const bool last = i == runCount - 1;
        if (shape) {
            const int32_t offset = at - start;
            // In the last run the negative offset leaves out the extra behind the final character,
            // so the caret stands close to it.
            Fixed x =
                bounds.left + run.x + MeasureRun(reflow, kMeasureHit, i, last ? -offset : offset);
            if (clamp && column) {
                const Fixed low = column->left + kCaretInset;
                const Fixed high = column->right - kCaretInset;
                // In a column narrower than two insets high would fall below low, which std::clamp
                // does not allow; the caret then stays at low.
                x = std::clamp(x, low, std::max(low, high));
            }
            *shape = TRect(x, bounds.top, x, bounds.bottom);
            TDropCapRecord record;
            if (i == 0 && DropCapInfo(reflow, &record.width, &record.height, &record.adjustment)) {
                record.inDropCap = at < end ? 1 : 0;
                record.caretX = x;
                record.baselineY = bounds.top + run.baseline;
                if (dropCap) *dropCap = record;
                // The caret spans the drop cap, at the line's bottom when it is lower.
                if (record.height < bounds.bottom - bounds.top)
                    *shape = TRect(x, bounds.bottom - record.height, x, bounds.bottom);
                else
                    *shape = TRect(x, bounds.top, x, bounds.top + record.height);
            }
        }
        if (at < end || previousEndedHere) return kCaretFound;
        // At the run's end.
        if (side) {
            *side = run.TrailingCount() ? 1 : 2;
            return kCaretFound;
        }
        if (mode == 1 && run.Kind() != 0) return kCaretFound;
        if (last) return kCaretFound;
        previousEndedHere = true;
    }
    return 0;
}

void TComposedLine::CaretPoint(const TRect* column, int32_t pointer, const CTextReflow* reflow,
                               CTextBlockList* blocks, TPoint* out) const {
    // The line's top left corner is the answer when no run holds the pointer.
    TRect shape(bounds.left, bounds.top, bounds.left, bounds.bottom);
    PositionShape(true, column, nullptr, reflow, blocks, pointer, 0, &shape);
    *out = TPoint(shape.left, shape.top);
}
