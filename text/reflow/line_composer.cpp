#include "text/reflow/line_composer.h"

#include "components/kernel/band_sections.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "text/encodings/script_manager.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/para_style.h"

#include <algorithm>

namespace {

constexpr char16_t kHyphen = 45;
constexpr char16_t kDotTab = 0xE836;
constexpr char16_t kIdeographicSpace = 0x3000;
constexpr char16_t kObjectStandIn = 0xFFC0;

// The nearest whole point, halves upwards; kept inside the 16.16 range.
Fixed RoundToPoint(Fixed v) {
    const int64_t rounded = ((static_cast<int64_t>(v) + 0x8000) >> 16) << 16;
    return static_cast<Fixed>(std::min<int64_t>(rounded, INT32_MAX & ~0xFFFF));
}
// Text alignments of a paragraph.
constexpr uint8_t kAlignCentre = 1;
constexpr uint8_t kAlignRight = 2;
constexpr uint8_t kAlignJustify = 3;
constexpr uint8_t kAlignJustifyAll = 4;

// A sum of positions kept inside the 16.16 range, so that a line far down a tall area (or one
// of an immense spacing) ends at the range's last whole point instead of wrapping round.
Fixed AddPositions(Fixed a, Fixed b) {
    return static_cast<Fixed>(
        std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX & ~0xFFFF));
}

// Cut to a whole point (towards minus infinity).
Fixed CutToPoint(Fixed v) {
    return static_cast<Fixed>(static_cast<uint32_t>(v) & ~0xFFFFu);
}

bool EndsParagraphOrLine(char16_t c) {
    return c == 11 || c == 13 || c == 0xE834 || c == 0xE835;
}
bool IsSpace(char16_t c) {
    return c == u' ' || c == 9 || c == kDotTab;
}
bool IsWhite(char16_t c) {
    return IsSpace(c) || EndsParagraphOrLine(c) || CScriptManager::VisibleLength(&c, 1) == 0;
}
// The characters before the trailing white space (line and paragraph ends included).
int32_t VisibleCount(const char16_t* chars, int32_t count) {
    while (count > 0 && IsWhite(chars[count - 1]))
        --count;
    return count;
}
bool IsTabChar(char16_t c) {
    return c == 9 || c == kDotTab;
}

// The capital of a lower-case letter, or the character itself.
char16_t CapitalOf(char16_t c) {
    return gScriptMngr ? gScriptMngr->Upper(c)
                       : (c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c);
}
// Whether small capitals show the character as a smaller capital.
bool HasSmallCapital(char16_t c) {
    return CapitalOf(c) != c;
}

// A letter with diaeresis without it, or the letter itself.
char16_t WithoutDiaeresis(char16_t c) {
    switch (c) {
    case u'\u00C4':
        return u'A';
    case u'\u00CB':
        return u'E';
    case u'\u00CF':
        return u'I';
    case u'\u00D6':
        return u'O';
    case u'\u00DC':
        return u'U';
    case u'\u00E4':
        return u'a';
    case u'\u00EB':
        return u'e';
    case u'\u00EF':
        return u'i';
    case u'\u00F6':
        return u'o';
    case u'\u00FC':
        return u'u';
    case u'\u00FF':
        return u'y';
    case u'\u0178':
        return u'Y';
    default:
        return c;
    }
}

// A spacing before or after a paragraph: points as they are, a fraction of the line height
// beyond the one line it names by default, plus the added spacing.
Fixed ParagraphSpace(const TRLineInfo& info, Fixed added, Fixed lineHeight) {
    int64_t space = 0;
    if (info.kind == kSpacingPoints)
        space = info.value;
    else if (info.value > 0x10000)
        space = (static_cast<int64_t>(lineHeight) * (info.value - 0x10000)) >> 16;
    space += added;
    return static_cast<Fixed>(std::clamp<int64_t>(space, 0, kMaxAddedSpace));
}

const TRParaProp& DefaultParagraph() {
    static const TRParaProp plain;
    return plain;
}

TLineComposer::TComposeHook gComposeHook = nullptr;

} // namespace

TLineComposer::TComposeHook TLineComposer::SetComposeHook(TComposeHook hook) {
    TComposeHook old = gComposeHook;
    gComposeHook = hook;
    return old;
}

struct TLineComposer::TPiece {
    int32_t position = 0;
    int32_t count = 0;
    std::u16string text; // as stored: with an added hyphen, changed letters
    Fixed x = 0;
    Fixed width = 0;
    Fixed visible = 0; // width without trailing white space
    int32_t spaces = 0;
    Fixed share = 0;
    Fixed spaceAdjust = 0; // what the word spacing adds to (or takes from) each space
    int32_t span = 0;
    bool tab = false;
    bool hyphen = false;
    bool smallCaps = false;
    char16_t leader = 0;
    int32_t object = 0;        // an inline object's element index
    TPieceMetric objectMetric; // and its line metric
};

struct TLineComposer::TSpanState {
    int32_t index = 0;
    Fixed left = 0;
    Fixed right = 0;
    Fixed x = 0;
    size_t firstPiece = 0;
    bool noMore = false;
    // The pending tab: its piece, kind, stop and where its text starts.
    int32_t tabPiece = -1;
    int16_t tabKind = 0;
    Fixed tabStop = 0;
    char16_t decimal = 0;
    int32_t lastTab = -1;
};

TLineComposer::TLineComposer(CTextReflow* owner)
    : reflow(owner), blocks(owner ? owner->Blocks() : nullptr) {}

TLineComposer::~TLineComposer() = default;

int32_t TLineComposer::BreakAt(const char16_t* text, int32_t count, const Fixed* b, Fixed width,
                               bool* ended) {
    *ended = false;
    int32_t lastBreak = 0; // behind the last space run that fits
    for (int32_t k = 0; k < count; ++k) {
        const char16_t c = text[k];
        if (EndsParagraphOrLine(c)) {
            *ended = true;
            return k + 1;
        }
        if (IsSpace(c)) {
            // Spaces hang behind the width: the line may break behind them.
            lastBreak = k + 1;
            continue;
        }
        if (b[k + 1] > width) {
            if (lastBreak > 0) return lastBreak;
            return std::max<int32_t>(k, 1);
        }
    }
    return -1; // the whole chunk fits
}

TChunk TLineComposer::ReadChunk(int32_t position, int32_t limit, int32_t onLine) {
    TChunk chunk;
    chunk.position = position;
    if (!blocks || position >= limit) return chunk;
    int32_t most = std::min(kMaxChunkChars, limit - position);
    // A chunk keeps to one style run.
    ITextContents* contents = reflow ? reflow->Contents() : nullptr;
    CStyleRunsList* runs = contents ? contents->StyleRuns() : nullptr;
    if (runs && runs->Runs() > 0) {
        const int32_t at = blocks->NewTPAt(position, kTPTemporary);
        TFoundRun found;
        runs->FindRun(at, &found);
        blocks->FreeTP(at);
        if (found.rest > 0) most = std::min(most, found.rest);
    }
    if (kMaxLineChars - onLine < most) {
        most = std::max(kMaxLineChars - onLine, 0);
        chunk.flags |= kChunkLineLimit;
    }
    // Small capitals: the lower-case letters go in chunks of their own, shown as capitals of
    // the small-capitals style.
    ITextFlow* flow = reflow ? reflow->Flow() : nullptr;
    const bool smallCaps = flow && flow->SmallCapsScale(position) > 0;
    bool lowerRun = false;
    TBlockCursor cursor(blocks, position);
    for (int32_t k = 0; k < most; ++k) {
        const char16_t c = cursor.NextChar();
        if (smallCaps) {
            const bool lower = HasSmallCapital(c);
            if (k == 0) lowerRun = lower;
            if (lower != lowerRun) break;
            if (lowerRun) chunk.flags |= kChunkSmallCaps;
        }
        const bool alone = IsTabChar(c) || c == kIdeographicSpace || IsAnchorChar(c);
        if (alone) {
            if (k > 0) break; // ends the chunk before it
            chunk.count = 1;
            if (IsTabChar(c)) chunk.flags |= kChunkTab | (c == kDotTab ? kChunkDotTab : 0);
            if (IsAnchorChar(c)) chunk.flags |= kChunkField;
            break;
        }
        chunk.count = k + 1;
        if (c == 11) {
            chunk.flags |= kChunkLineBreak;
            break;
        }
        if (c == 13 || c == 0xE834) {
            chunk.flags |= kChunkParagraphEnd;
            break;
        }
        if (c == 0xE835) {
            chunk.flags |= kChunkParagraphEnd | kChunkEndOfText;
            break;
        }
    }
    // The line's limit cut the chunk only when it ended there.
    if ((chunk.flags & kChunkLineLimit) && chunk.count < most &&
        !(chunk.flags & (kChunkParagraphEnd | kChunkLineBreak)))
        chunk.flags &= ~kChunkLineLimit;
    return chunk;
}

void TLineComposer::Spread(Fixed width, const int32_t* counts, int32_t n, Fixed* shares) {
    int64_t w = width;
    int64_t s = 0;
    for (int32_t i = 0; i < n; ++i)
        s += std::max(counts[i], 0);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = std::max(counts[i], 0);
        if (s <= 0 || c == 0) {
            shares[i] = 0;
            continue;
        }
        // Rounded down per piece; the rest carries on to the pieces after it.
        const int64_t share = w * c / s;
        shares[i] = static_cast<Fixed>(share);
        w -= share;
        s -= c;
    }
}

bool TLineComposer::NextTabStop(const TRParaProp& p, bool first, Fixed x, Fixed width, Fixed* stop,
                                int16_t* kind, int16_t* fill) {
    *kind = kTabLeft;
    *fill = 0;
    // The other indent acts as a stop where the two differ.
    const Fixed implicit = first ? p.leftIndent : p.firstIndent;
    const bool hasImplicit = p.leftIndent != p.firstIndent && implicit > x;
    const TRTabInfo* tabs = p.TransformTabs(width);
    const int32_t n = p.TabCount(width);
    for (int32_t i = 0; tabs && i < n; ++i) {
        if (tabs[i].kind == kTabNone || tabs[i].position <= x) continue;
        if (hasImplicit && implicit <= tabs[i].position) break;
        *stop = tabs[i].position;
        *kind = tabs[i].kind;
        *fill = tabs[i].character;
        return true;
    }
    if (hasImplicit) {
        *stop = implicit;
        return true;
    }
    const Fixed interval = p.defaultTab.position;
    if (interval <= 0) return false;
    // The next multiple of the interval above the larger of x and the left indent.
    const int64_t from = std::max(x, p.leftIndent);
    const int64_t next = (from / interval + 1) * interval;
    if (next > 0x7FFFFFFF) return false;
    *stop = static_cast<Fixed>(next);
    *kind = p.defaultTab.kind > kTabNone ? p.defaultTab.kind : kTabLeft;
    *fill = p.defaultTab.character;
    return true;
}

void TLineComposer::MeasurePiece(int32_t position, const char16_t* text, int32_t count,
                                 Fixed* bounds, bool smallCaps) const {
    TComposedLine::MeasureChars(reflow, position, text, count, bounds);
    ITextFlow* flow = smallCaps && reflow ? reflow->Flow() : nullptr;
    int64_t scale = flow ? flow->SmallCapsScale(position) : 0;
    if (dropCapScale > 0) scale = scale > 0 ? (scale * dropCapScale) >> 16 : dropCapScale;
    if (scale <= 0 || scale == 0x10000) return;
    // The small-capitals style is the style scaled: every advance shrinks with it.
    for (int32_t k = 1; k <= count; ++k)
        bounds[k] = static_cast<Fixed>((static_cast<int64_t>(bounds[k]) * scale) >> 16);
}

std::u16string TLineComposer::FootnoteMark(int32_t number, const std::u16string& symbols) {
    if (!symbols.empty()) {
        std::vector<std::u16string> entries(1);
        for (char16_t c : symbols) {
            if (c == u',')
                entries.emplace_back();
            else
                entries.back() += c;
        }
        const auto count = static_cast<int32_t>(entries.size());
        const int32_t rest = ((number % count) + count) % count;
        const std::u16string& entry = entries[static_cast<size_t>(rest ? rest - 1 : count - 1)];
        if (!entry.empty()) return entry.substr(0, kMaxFootnoteMark);
    }
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

void TLineComposer::NoteLineFootnotes(TComposedLine* line, int32_t from, int32_t to) {
    ITextFlow* flow = reflow ? reflow->Flow() : nullptr;
    if (!flow || !blocks || reflow->IsA(kCFootnoteReflowClassTag) || flow->FootnoteCount() <= 0)
        return;
    // Notes collected at the end of the text follow its last line: no container's foot holds
    // them.
    ITextContents* contents = reflow->Contents();
    if (contents && (contents->TextFlags() & kTextFlagNotesAtEnd)) return;
    int32_t first = 0;
    int32_t last = 0;
    TBlockCursor cursor(blocks, from);
    for (int32_t p = from; p < to; ++p) {
        int32_t n = 0;
        std::u16string unused;
        if (cursor.NextChar() != kFootnoteReferenceChar ||
            !flow->FootnoteReference(p, &n, &unused) || n < 1)
            continue;
        first = first ? std::min(first, n) : n;
        last = std::max(last, n);
    }
    if (!first) return;
    line->flags |= kLineFootnoteRefs;
    reflow->AddFootnotes(first, last);
}

bool TLineComposer::FootnoteMarkAt(int32_t position, std::u16string* mark) {
    ITextFlow* flow = reflow ? reflow->Flow() : nullptr;
    int32_t number = 0;
    std::u16string symbols;
    if (!flow || !flow->FootnoteReference(position, &number, &symbols)) return false;
    ITextContents* contents = reflow->Contents();
    const uint32_t textFlags = contents ? contents->TextFlags() : 0;
    if ((textFlags & kTextFlagFootnotesPerBox) && !(textFlags & kTextFlagNotesAtEnd) &&
        !reflow->IsA(kCFootnoteReflowClassTag)) {
        // Counted from the box's first footnote: the first reference of the share.
        if (boxFirstFootnote == 0) {
            boxFirstFootnote = number;
            const int32_t first = reflow->FirstTP();
            const int32_t from = first && blocks ? blocks->PosOfTP(first) : position;
            TBlockCursor cursor(blocks, from);
            for (int32_t p = from; p < position; ++p) {
                int32_t n = 0;
                std::u16string unused;
                if (cursor.NextChar() == kFootnoteReferenceChar &&
                    flow->FootnoteReference(p, &n, &unused)) {
                    boxFirstFootnote = n;
                    break;
                }
            }
        }
        number = std::max(number - boxFirstFootnote + 1, 1);
    }
    *mark = FootnoteMark(number, symbols);
    return !mark->empty();
}

char16_t TLineComposer::DecimalCharacter() const {
    const TScanValueInfo* scan = TArithmetic::ApplScanInfo();
    return scan && scan->decimalSeparator ? static_cast<char16_t>(scan->decimalSeparator) : u'.';
}

bool TLineComposer::BreakBefore(int32_t position, uint8_t mask, int32_t* kind) {
    *kind = 0;
    if (!blocks || position <= 0) return false;
    TBlockCursor cursor(blocks, position);
    const uint8_t marks = cursor.CharBits(position);
    if (marks & mask & kMarkPieceStart) return true;
    const int32_t hyphen = (marks & kMarkHyphenation) >> 2;
    if (hyphen && (mask & kMarkHyphenation)) {
        *kind = hyphen;
        return true;
    }
    // Behind white space the line may always break.
    const char16_t before = cursor.PrevChar();
    const char16_t at = (cursor.NextChar(), cursor.CurrentChar());
    return IsWhite(before) && !IsWhite(at);
}

void TLineComposer::ResolveTab(TSpanState& span) {
    if (span.tabPiece < 0) return;
    std::vector<TPiece>& list = *pieces;
    TPiece& tab = list[static_cast<size_t>(span.tabPiece)];
    const Fixed start = tab.x + tab.width;
    Fixed end = start;
    Fixed decimalX = -1;
    int32_t stretch = 0;
    for (size_t i = static_cast<size_t>(span.tabPiece) + 1; i < list.size(); ++i) {
        end = std::max(end, list[i].x + list[i].visible);
        stretch += list[i].spaces;
        if (span.tabKind == kTabDecimal && decimalX < 0) {
            // The separator, or behind the digits.
            std::vector<Fixed> b(list[i].text.size() + 1, 0);
            TComposedLine::MeasureChars(reflow, list[i].position, list[i].text.data(),
                                        static_cast<int32_t>(list[i].text.size()), b.data());
            for (size_t k = 0; k < list[i].text.size(); ++k) {
                const char16_t c = list[i].text[k];
                if (c == span.decimal ||
                    (span.decimal != u'.' && span.decimal != u',' && (c == u'.' || c == u','))) {
                    decimalX = list[i].x + b[k];
                    break;
                }
                if (c >= u'0' && c <= u'9') decimalX = list[i].x + b[k + 1];
            }
        }
    }
    const Fixed textWidth = end - start;
    Fixed shift = 0;
    switch (span.tabKind) {
    case kTabRight:
        if (end < span.tabStop) shift = span.tabStop - end;
        break;
    case kTabCentred:
        shift = std::max<Fixed>(span.tabStop - textWidth / 2 - start, 0);
        break;
    case kTabDecimal:
        if (end < span.tabStop) shift = span.tabStop - end;
        if (decimalX >= 0 && decimalX + shift < span.tabStop &&
            end + (span.tabStop - decimalX) <= span.right)
            shift = span.tabStop - decimalX;
        break;
    case kPendingTabFill: {
        // The width up to the stop goes to the spaces of the text, or to its characters.
        const Fixed room = std::max<Fixed>(span.tabStop - end, 0);
        std::vector<int32_t> counts;
        for (size_t i = static_cast<size_t>(span.tabPiece) + 1; i < list.size(); ++i)
            counts.push_back(stretch ? list[i].spaces : list[i].count);
        std::vector<Fixed> shares(counts.size(), 0);
        Spread(room, counts.data(), static_cast<int32_t>(counts.size()), shares.data());
        Fixed moved = 0;
        for (size_t i = static_cast<size_t>(span.tabPiece) + 1, k = 0; i < list.size(); ++i, ++k) {
            list[i].x += moved;
            list[i].share += shares[k];
            list[i].width += shares[k];
            list[i].visible += shares[k];
            moved += shares[k];
        }
        span.x += moved;
        break;
    }
    default:
        break;
    }
    if (shift > 0) {
        tab.width += shift;
        for (size_t i = static_cast<size_t>(span.tabPiece) + 1; i < list.size(); ++i)
            list[i].x += shift;
        span.x += shift;
    }
    span.tabPiece = -1;
}

bool TLineComposer::WordFitsWidth(const TSpanState& span, int32_t at, int32_t limit, Fixed left,
                                  Fixed right) {
    if (span.left <= left && span.right >= right) return false;
    // A trial in a span of the whole width; the narrow span is composed again or left empty
    // after it, and the line's facts stay as they were.
    const TComposeInfo facts = *info;
    TSpanState whole;
    whole.index = span.index;
    whole.left = whole.x = left;
    whole.right = right;
    whole.firstPiece = span.firstPiece;
    pieceStore.resize(span.firstPiece);
    const int32_t next = FillSpan(whole, at, limit, true, false);
    pieceStore.resize(span.firstPiece);
    *info = facts;
    return next != kForceSpan && next != at;
}

int32_t TLineComposer::FillSpan(TSpanState& span, int32_t at, int32_t limit, bool lastSpan,
                                bool forced) {
    std::vector<TPiece>& list = *pieces;
    const Fixed origin = span.left - (firstLine ? para->firstIndent : para->leftIndent);
    int32_t onLine = 0;
    for (const TPiece& p : list)
        onLine += p.count;
    int32_t pos = at;
    const uint8_t mask = kBreakMaskHyphens;
    while (pos < limit && !span.noMore) {
        const TChunk chunk = ReadChunk(pos, limit, onLine);
        if (chunk.count <= 0) {
            if (chunk.flags & kChunkLineLimit) span.noMore = true;
            break;
        }
        chars.resize(static_cast<size_t>(chunk.count));
        {
            TBlockCursor cursor(blocks, pos);
            for (int32_t k = 0; k < chunk.count; ++k)
                chars[static_cast<size_t>(k)] = cursor.NextChar();
        }
        if (chunk.flags & kChunkTab) {
            ResolveTab(span);
            TPiece tab;
            tab.position = pos;
            tab.count = 1;
            tab.text.assign(1, chars[0]);
            tab.x = span.x;
            tab.tab = true;
            tab.span = span.index;
            Fixed stop = 0;
            int16_t kind = kTabLeft;
            int16_t fill = 0;
            const bool found = NextTabStop(*para, firstLine, span.x - origin, span.right - origin,
                                           &stop, &kind, &fill);
            pos += 1;
            ++onLine;
            if (!found || origin + stop > span.right) {
                // No stop left on the line: it ends at the tab.
                list.push_back(tab);
                span.noMore = true;
                break;
            }
            tab.leader = static_cast<char16_t>(fill);
            span.lastTab = static_cast<int32_t>(list.size());
            if (kind == kTabLeft || kind <= kTabNone || kind > kPendingTabFill) {
                tab.width = origin + stop - span.x;
                span.x = origin + stop;
                list.push_back(tab);
            } else {
                list.push_back(tab);
                span.tabPiece = static_cast<int32_t>(list.size()) - 1;
                span.tabKind = kind;
                span.tabStop = origin + stop;
                span.decimal = (chunk.flags & kChunkDotTab) ? u'.' : DecimalCharacter();
            }
            continue;
        }
        TPiece piece;
        piece.position = pos;
        piece.span = span.index;
        if (chunk.flags & kChunkField) {
            // A footnote reference shows its mark; an anchored element is measured as its
            // stand-in.
            std::u16string mark;
            if (chars[0] != kFootnoteReferenceChar || !FootnoteMarkAt(pos, &mark))
                mark.assign(1, chars[0]);
            const bool shown =
                chars[0] == kFootnoteReferenceChar && mark[0] != kFootnoteReferenceChar;
            const char16_t standIn = kObjectStandIn;
            std::vector<Fixed> b(mark.size() + 1, 0);
            // A floating object takes its own width and metric.
            ITextFlow* flow = reflow ? reflow->Flow() : nullptr;
            Fixed objectWidth = 0;
            if (chars[0] == kAnchorChar && flow)
                piece.object = flow->InlineObjectAt(pos, &objectWidth, &piece.objectMetric);
            if (piece.object)
                b[1] = objectWidth;
            else if (shown)
                TComposedLine::MeasureChars(reflow, pos, mark.data(),
                                            static_cast<int32_t>(mark.size()), b.data());
            else
                TComposedLine::MeasureChars(reflow, pos, &standIn, 1, b.data());
            piece.count = 1;
            piece.text = mark;
            piece.x = span.x;
            piece.width = piece.visible = shown && !piece.object ? b.back() : b[1];
            if (span.x + piece.width > span.right && list.size() > span.firstPiece) {
                span.noMore = true;
                break;
            }
            list.push_back(piece);
            span.x += piece.width;
            pos += 1;
            ++onLine;
            continue;
        }
        // Letters with diaeresis lose it behind a "ck" break in German.
        int32_t kindBefore = 0;
        if (pos == at && BreakBefore(pos, mask, &kindBefore) && kindBefore == kHyphenCK && reflow &&
            reflow->Flow() && reflow->Flow()->HyphenLanguage(pos) == kHyphenLanguageGerman)
            chars[0] = WithoutDiaeresis(chars[0]);
        const int32_t n = chunk.count;
        const bool smallCaps = (chunk.flags & kChunkSmallCaps) != 0;
        if (smallCaps)
            for (char16_t& c : chars)
                c = CapitalOf(c);
        boundaries.assign(static_cast<size_t>(n) + 1, 0);
        MeasurePiece(pos, chars.data(), n, boundaries.data(), smallCaps);
        // Word spacing of a justified line widens (or narrows) every space.
        const Fixed spaceAdjust = WidenSpaces(chars.data(), n, boundaries.data());
        // Hanging punctuation at the start of the line.
        Fixed hang = 0;
        if (para->hanging && list.empty() && CScriptManager::CharType(chars[0]) >= 6)
            hang = boundaries[1] / 2;
        const Fixed x0 = span.x - hang;
        const int32_t visible = VisibleCount(chars.data(), n);
        int32_t take = n;
        bool cut = false;
        int32_t hyphenKind = 0;
        if (x0 + boundaries[visible] > span.right) {
            cut = true;
            // The fitting prefix, with the white space behind it.
            int32_t k = n;
            while (k > 0 && x0 + boundaries[k] > span.right)
                --k;
            int32_t fitted = k;
            while (k < n && IsWhite(chars[static_cast<size_t>(k)]))
                ++k;
            take = -1;
            for (int32_t round = 0; round < kMaxMeasureRounds && k > 0; ++round) {
                int32_t q = pos + k;
                int32_t kind = 0;
                while (q > pos &&
                       !BreakBefore(q, (chunk.flags & kChunkField) ? kBreakMaskPlain : mask, &kind))
                    --q;
                if (q <= pos) break;
                const int32_t c = q - pos;
                Fixed width = boundaries[c];
                if (kind) {
                    Fixed hb[2] = {0, 0};
                    TComposedLine::MeasureChars(reflow, q, &kHyphen, 1, hb);
                    width += hb[1];
                }
                int32_t vis = VisibleCount(chars.data(), c);
                if (x0 + (kind ? width : boundaries[vis]) <= span.right) {
                    take = c;
                    hyphenKind = kind;
                    break;
                }
                k = c - 1;
            }
            if (take < 0) {
                // No break in this chunk: back to the span's pieces for an earlier one.
                for (int32_t q = pos; q > at; --q) {
                    int32_t kind = 0;
                    if (BreakBefore(q, mask, &kind)) return -q;
                }
                if (forced) {
                    take = std::max<int32_t>(fitted, list.size() > span.firstPiece ? 0 : 1);
                    if (take == 0) {
                        span.noMore = true;
                        break;
                    }
                } else if (!lastSpan) {
                    list.resize(span.firstPiece);
                    span.noMore = true;
                    return at; // the span stays empty
                } else {
                    return kForceSpan;
                }
            }
        }
        piece.count = take;
        piece.text.assign(chars.begin(), chars.begin() + take);
        if (hyphenKind) {
            const int32_t c = take;
            if (hyphenKind == kHyphenCK && c > 0 &&
                (piece.text[c - 1] == u'c' || piece.text[c - 1] == u'C'))
                piece.text[c - 1] = piece.text[c - 1] == u'c' ? u'k' : u'K';
            // Without the linguistic service a kind-3 point is a plain hyphen as well.
            piece.text.push_back(kHyphen);
            piece.hyphen = true;
            info->hyphenKind = hyphenKind;
        }
        std::vector<Fixed> b(piece.text.size() + 1, 0);
        MeasurePiece(pos, piece.text.data(), static_cast<int32_t>(piece.text.size()), b.data(),
                     smallCaps);
        piece.smallCaps = smallCaps;
        WidenSpaces(piece.text.data(), static_cast<int32_t>(piece.text.size()), b.data());
        piece.spaceAdjust = spaceAdjust;
        const int32_t vis =
            VisibleCount(piece.text.data(), static_cast<int32_t>(piece.text.size()));
        piece.x = x0;
        piece.width = take == n && !hyphenKind ? boundaries[n] : b.back();
        piece.visible = take == n && !hyphenKind ? boundaries[visible] : b[vis];
        for (int32_t k = 0; k < vis; ++k)
            if (piece.text[static_cast<size_t>(k)] == u' ' ||
                piece.text[static_cast<size_t>(k)] == kIdeographicSpace)
                ++piece.spaces;
        list.push_back(piece);
        span.x = x0 + piece.width;
        pos += take;
        onLine += take;
        if (cut) {
            span.noMore = true;
            break;
        }
        if (chunk.flags & kChunkParagraphEnd) info->endsParagraph = true;
        if (chunk.flags & kChunkLineBreak) info->lineBreak = true;
        if (chunk.flags & (kChunkParagraphEnd | kChunkLineBreak)) {
            span.noMore = true;
            break;
        }
        if ((chunk.flags & kChunkLineLimit) || onLine >= kMaxLineChars) {
            span.noMore = true;
            break;
        }
    }
    ResolveTab(span);
    return pos;
}

Fixed TLineComposer::WidenSpaces(const char16_t* text, int32_t n, Fixed* bounds) const {
    if (wordSpacing == 0x10000) return 0;
    Fixed added = 0;
    Fixed perSpace = 0;
    Fixed measured = bounds[0];
    for (int32_t k = 0; k < n; ++k) {
        // The advance as measured, before the spaces in front were widened.
        const Fixed advance = bounds[k + 1] - measured;
        measured = bounds[k + 1];
        if (text[k] == u' ') {
            perSpace =
                static_cast<Fixed>((static_cast<int64_t>(advance) * (wordSpacing - 0x10000)) >> 16);
            added += perSpace;
        }
        bounds[k + 1] += added;
    }
    return perSpace;
}

Fixed TLineComposer::AlignShift(Fixed left, Fixed right, Fixed end, Fixed* used,
                                Fixed* remaining) const {
    // The width the line uses, from where its span starts before the indent.
    const Fixed origin = left - (firstLine ? para->firstIndent : para->leftIndent);
    *used = std::max<Fixed>(end - origin, 0);
    *remaining = std::max<Fixed>(right - end, 0);
    // With a common line width the lines align within it, not within their span.
    const Fixed common = reflow ? reflow->CommonLineWidth() : -1;
    if (common >= 0) *remaining = std::clamp<Fixed>(common - *used, 0, *remaining);
    if (para->alignment == kAlignCentre) return *remaining / 2;
    if (para->alignment == kAlignRight) return *remaining;
    return 0;
}

void TLineComposer::Align(TSpanState& span, bool lastLine) {
    std::vector<TPiece>& list = *pieces;
    const size_t from = span.lastTab >= 0 ? static_cast<size_t>(span.lastTab) + 1 : span.firstPiece;
    Fixed end = span.left;
    for (size_t i = span.firstPiece; i < list.size(); ++i)
        if (list[i].visible > 0) end = std::max(end, list[i].x + list[i].visible);
    Fixed used = 0;
    Fixed remaining = 0;
    const Fixed shift = AlignShift(span.left, span.right, end, &used, &remaining);
    info->usedWidth = std::max(info->usedWidth, used);
    if (from >= list.size()) return;
    const uint8_t alignment = para->alignment;
    if (shift) {
        for (size_t i = from; i < list.size(); ++i)
            list[i].x += shift;
        return;
    }
    const bool justify = alignment == kAlignJustifyAll || (alignment == kAlignJustify && !lastLine);
    if (!justify || remaining <= 0) return;
    std::vector<int32_t> counts;
    int32_t total = 0;
    for (size_t i = from; i < list.size(); ++i) {
        counts.push_back(list[i].tab ? 0 : list[i].spaces);
        total += counts.back();
    }
    if (total == 0 && para->letterSpaced) {
        // Over the characters when there are no spaces.
        counts.clear();
        for (size_t i = from; i < list.size(); ++i)
            counts.push_back(list[i].tab ? 0 : std::max(list[i].count - 1, 0));
    }
    std::vector<Fixed> shares(counts.size(), 0);
    Spread(remaining, counts.data(), static_cast<int32_t>(counts.size()), shares.data());
    Fixed moved = 0;
    for (size_t i = from, k = 0; i < list.size(); ++i, ++k) {
        list[i].x += moved;
        list[i].share += shares[k];
        list[i].width += shares[k];
        list[i].visible += shares[k];
        moved += shares[k];
    }
}

void TLineHeight::Add(const TPieceMetric& metric, bool wholePoints, bool exactSpacing) {
    Fixed a = metric.ascent;
    Fixed d = metric.descent;
    Fixed h = metric.height;
    Fixed k = metric.depth;
    if (wholePoints) {
        // The ascent takes the leading; nothing is left for half the free height.
        a = RoundToPoint(a + RoundToPoint(h - d - a));
        d = RoundToPoint(d);
        h = a + d;
        k = d;
    }
    const Fixed e = metric.extra;
    if (e < 0x10000) {
        if (!exactSpacing) {
            d += extra - e / 2;
            h += extra - e / 2;
        }
        extraAscent = -e / 2;
    } else {
        extra = std::max(extra, e);
        if (!exactSpacing) {
            a += e;
            h += e;
        }
        extraAscent = -e;
    }
    const Fixed g = wholePoints ? 0 : (h - d - a) / 2;
    ascent = std::max(ascent, a + g + metric.raise);
    descent = std::max(descent, d + g);
    baseline = std::max(baseline, h - k + metric.raise);
}

TComposedLine* TLineComposer::ComposeLine(int32_t position, int32_t limit, const TRect& area,
                                          Fixed top, const TComposedLine* previous, int32_t* behind,
                                          TComposeInfo* out) {
    if (gComposeHook) gComposeHook(position);
    // Layout on whole points rounds the column's edges, never in vertical text.
    TRect column = area;
    const uint32_t textFlags = reflow && reflow->Contents() ? reflow->Contents()->TextFlags() : 0;
    const bool wholePoints = (textFlags & kTextFlagWholePoints) && !(textFlags & kTextFlagVertical);
    if (wholePoints) {
        column.left = RoundToPoint(column.left);
        column.top = RoundToPoint(column.top);
        column.right = RoundToPoint(column.right);
        column.bottom = RoundToPoint(column.bottom);
    }
    TComposeInfo local;
    TComposeInfo* result = out ? out : &local;
    *result = TComposeInfo();
    info = result;
    ITextFlow* flow = reflow ? reflow->Flow() : nullptr;
    // An empty line (the text's last paragraph in front of the notes' texts, which start at its
    // position) has the paragraph and the character metrics of the text in front of it.
    const bool emptyLine = position == limit && position > 0;
    const int32_t propertiesAt = emptyLine ? position - 1 : position;
    const TRParaProp* own = flow ? flow->ParagraphPropAt(propertiesAt) : nullptr;
    para = own ? own : &DefaultParagraph();
    firstLine = position == 0;
    if (!firstLine && blocks) {
        TBlockCursor cursor(blocks, position);
        firstLine = EndsParagraphOrLine(cursor.PrevChar());
    }
    result->startsParagraph = firstLine;
    // Justified paragraphs widen their spaces by the normal word spacing, at most 200 %.
    wordSpacing = 0x10000;
    if (para->alignment >= kAlignJustify) {
        const Fixed asked =
            requestedSpacing == kNormalWordSpacing ? para->justDesired : requestedSpacing;
        wordSpacing = std::clamp<Fixed>(asked, 0, kMaxWordSpacing);
        result->spacingApplied = true;
        result->spacing = wordSpacing;
        result->minSpacing = para->justMin;
        result->normalSpacing = para->justDesired;
        result->maxSpacing = para->justMax;
    }

    // The line's vertical place: space before a paragraph, the line spacing.
    const bool firstInBox = !previous;
    Fixed lineTop = top;
    const Fixed plainHeight = kComposedLineHeight;
    Fixed before = 0;
    if (firstLine) {
        before = ParagraphSpace(para->spaceBefore, para->addedBefore, plainHeight);
        if (!firstInBox && previous && previous->runCount && previous->Run(0).start && blocks &&
            !(reflow->Contents() && (reflow->Contents()->TextFlags() & kTextFlagOwnSpacing))) {
            const TRParaProp* other =
                flow ? flow->ParagraphPropAt(blocks->PosOfTP(previous->Run(0).start)) : nullptr;
            if (other)
                before = std::max(
                    before, ParagraphSpace(other->spaceAfter, other->addedAfter, plainHeight));
        }
        lineTop = AddPositions(lineTop, before);
    }

    // The spans of the line: the indented column, or, once the container has answered for the
    // line's band, the free spans it leaves there.
    const Fixed indent = firstLine ? para->firstIndent : para->leftIndent;
    const Fixed left = column.left + indent;
    const Fixed right = column.right - para->rightIndent;
    const bool flowsAround = flow && reflow && (reflow->Flags() & kReflowAreaSet);
    const bool widestOnly = (textFlags & kTextFlagWidestSegment) != 0;
    const Fixed baseTop = lineTop;
    Fixed down = 0; // how far the container's answers moved the line down
    std::vector<TBandSpan> answered;
    bool haveAnswer = false;
    bool mayStayEmpty = false;
    std::vector<TBandSpan> spans;
    int32_t pos = position;
    const bool exactSpacing = para->lineSpacing.kind == kSpacingPoints;
    TLineHeight metrics;
    Fixed natural = 0;
    Fixed height = 0;
    for (int32_t attempts = kMaxLinePlacements;;) {
        result->endsParagraph = result->lineBreak = false;
        result->hyphenKind = 0;
        result->usedWidth = 0;
        result->result = 0;
        lineTop = AddPositions(baseTop, down);
        spans.clear();
        if (!haveAnswer) {
            spans.push_back({left, right});
        } else {
            for (const TBandSpan& s : answered)
                spans.push_back({std::max(s.left, left), std::min(s.right, right)});
        }
        for (TBandSpan& s : spans)
            if (s.right - s.left <= 0) {
                s.left = s.right - kEmptySpanWidth;
            }
        pieceStore.clear();
        pieces = &pieceStore;
        pos = position;
        for (size_t s = 0; s < spans.size() && pos < limit; ++s) {
            TSpanState span;
            span.index = static_cast<int32_t>(s);
            span.left = spans[s].left;
            span.right = spans[s].right;
            span.x = span.left;
            span.firstPiece = pieceStore.size();
            const bool last = s + 1 == spans.size();
            int32_t spanLimit = limit;
            bool forced = false;
            bool leftEmpty = false;
            int32_t next = pos;
            for (int32_t round = 0; round < kMaxLinePlacements; ++round) {
                pieceStore.resize(span.firstPiece);
                span.x = span.left;
                span.noMore = false;
                span.tabPiece = -1;
                span.lastTab = -1;
                next = FillSpan(span, pos, spanLimit, last, forced);
                if (next == kForceSpan) {
                    // A band that may stay empty ends the line here rather than force a
                    // character into the last span. So does a band that the container
                    // narrowed, when the word breaks within the line's whole width: the line
                    // moves down to where the outline leaves it room, rather than cut the word.
                    if (mayStayEmpty ||
                        (haveAnswer && WordFitsWidth(span, pos, spanLimit, left, right))) {
                        leftEmpty = true;
                        pieceStore.resize(span.firstPiece);
                        next = pos;
                        break;
                    }
                    forced = true;
                    continue;
                }
                if (next < 0) {
                    // Break earlier, at the piece's last break, and end the span there.
                    spanLimit = -next;
                    continue;
                }
                break;
            }
            if (leftEmpty) break;
            if (next < 0) next = pos;
            if (spanLimit < limit && next == spanLimit) span.noMore = true;
            Align(span, result->endsParagraph || result->lineBreak || next >= limit);
            pos = next;
            if (result->endsParagraph || result->lineBreak) break;
            if (!span.noMore) break;
        }
        if (pieceStore.empty() && pos == position && position < limit) {
            // Nothing fits anywhere: one character goes, at least.
            TPiece piece;
            piece.position = position;
            piece.count = 1;
            TBlockCursor cursor(blocks, position);
            piece.text.assign(1, cursor.NextChar());
            piece.x = spans.empty() ? column.left : spans.front().left;
            pieceStore.push_back(piece);
            pos = position + 1;
            result->result |= kComposeNothingPlaced;
        }

        // Height: the pieces' metrics with their styles' extra spacing, then the paragraph's
        // line spacing. Exact spacing keeps the extra spacing out of the height.
        metrics = TLineHeight();
        // An empty line has the plain line's metrics.
        const auto addAt = [&](int32_t at, bool plain, const TPiece* object) {
            TPieceMetric m;
            if (object)
                m = object->objectMetric;
            else if (plain || !TComposedLine::MetricsAt(reflow, at, &m)) {
                m.ascent = kComposedLineAscent;
                m.descent = kComposedLineHeight - kComposedLineAscent;
                m.height = kComposedLineHeight;
                m.depth = m.descent;
            }
            m.extra = TComposedLine::ExtraSpacingAt(reflow, at);
            metrics.Add(m, wholePoints, exactSpacing);
        };
        for (const TPiece& p : pieceStore)
            addAt(p.position, false, p.object ? &p : nullptr);
        if (pieceStore.empty()) addAt(propertiesAt, !emptyLine, nullptr);
        natural = metrics.ascent + metrics.descent;
        height = flow ? flow->LineSpacing(propertiesAt, natural) : natural;
        if (height <= 0) height = natural;
        height = std::min(height, kMaxLineHeight);
        if (wholePoints) {
            height = std::max<Fixed>(CutToPoint(height), 0x10000);
            // The first line of a box: the space before gives way to the line's extra
            // spacing, and exact spacing puts three quarters of the distance above it.
            if (firstInBox) {
                lineTop = AddPositions(AddPositions(top, down),
                                       std::max<Fixed>(before - metrics.extra, 0));
                if (exactSpacing)
                    lineTop = AddPositions(lineTop,
                                           static_cast<Fixed>(static_cast<int64_t>(height) * 3 / 4 -
                                                              metrics.extraAscent));
            }
            lineTop = RoundToPoint(lineTop);
        }

        // Placing: a line that flows around other objects asks the container for the free
        // spans of its band. An answer that moves the band down moves the line with it; spans
        // that differ from those the line was composed in compose it again, at most
        // kMaxLinePlacements times.
        if (!flowsAround || (result->result & kComposeNothingPlaced) || --attempts <= 0) break;
        TTwoSides band{lineTop, AddPositions(lineTop, height), column.left, column.right};
        TBandSpan got[kMaxLineSpans];
        bool bandMayStayEmpty = false;
        const int32_t count = flow->BandSpans(reflow, &band, got, kMaxLineSpans, reflow->Vertical(),
                                              &bandMayStayEmpty);
        if (count < 0) break; // the whole band is free
        std::vector<TBandSpan> fresh;
        for (int32_t i = 0; i < std::min(count, kMaxLineSpans); ++i) {
            const Fixed l = std::max(got[i].left, column.left);
            const Fixed r = std::min(got[i].right, column.right);
            if (r - l > kMinSpanWidth) fresh.push_back({l, r});
        }
        if (widestOnly && fresh.size() > 1) {
            const auto widest =
                std::max_element(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
                    return a.right - a.left < b.right - b.left;
                });
            fresh = {*widest};
        }
        if (fresh.empty()) {
            // No room anywhere in the rest of the box.
            result->result |= kComposeNoFit;
            break;
        }
        mayStayEmpty = bandMayStayEmpty;
        if (band.top > lineTop) {
            down = static_cast<Fixed>(
                std::clamp<int64_t>(int64_t{down} + band.top - lineTop, 0, INT32_MAX));
            lineTop = band.top;
        }
        bool differ = false;
        if (fresh.size() == 1) {
            // One span: the pieces stay when they fit it, moved right where it starts further
            // right than the span they were composed in.
            Fixed low = spans.front().left;
            Fixed high = low;
            for (const TPiece& p : pieceStore) {
                low = std::min(low, p.x);
                high = std::max(high, AddPositions(p.x, p.visible));
            }
            const Fixed shift = std::max<Fixed>(fresh.front().left - spans.front().left, 0);
            differ = spans.size() != 1 || AddPositions(low, shift) < fresh.front().left ||
                     AddPositions(high, shift) > fresh.front().right;
            if (!differ && shift > 0)
                for (TPiece& p : pieceStore)
                    p.x = AddPositions(p.x, shift);
        } else {
            const auto total = [](const std::vector<TBandSpan>& list) {
                int64_t sum = 0;
                for (const TBandSpan& s : list)
                    sum += int64_t{s.right} - s.left;
                return sum;
            };
            const bool same = fresh.size() == spans.size() &&
                              std::equal(fresh.begin(), fresh.end(), spans.begin(),
                                         [](const auto& a, const auto& b) {
                                             return a.left == b.left && a.right == b.right;
                                         });
            differ = !same && total(fresh) < total(spans);
        }
        if (!differ) {
            // A line the answer moved below the box does not fit it.
            if (down > 0 && static_cast<int64_t>(lineTop) + height > column.bottom)
                result->result |= kComposeNoFit;
            break;
        }
        answered = std::move(fresh);
        haveAnswer = true;
    }
    const Fixed baseline = metrics.baseline + std::max<Fixed>(height - natural, 0);
    // A paragraph on the baseline grid asks the container how far its baseline is off it.
    if (para->alignToGrid && flow) {
        const Fixed shift = flow->BaselineGridInfo(reflow, AddPositions(lineTop, baseline));
        if (shift > 0) result->gridShift = shift;
    }

    const int32_t runs = std::max<int32_t>(static_cast<int32_t>(pieceStore.size()), 1);
    TComposedLine* line =
        TComposedLine::Allocate(kComposedLineHeaderSize, std::min(runs, kMaxComposedRuns));
    line->Init(previous, std::min(runs, kMaxComposedRuns));
    line->bounds = TRect(column.left, lineTop, column.right, AddPositions(lineTop, height));
    line->ascent = baseline;
    try {
        if (pieceStore.empty()) {
            TLinePiece piece;
            piece.position = position;
            piece.baseline = baseline;
            // The caret of an empty line stands where its paragraph's text would start.
            if (emptyLine && !spans.empty()) {
                const TBandSpan& span = spans.front();
                Fixed used = 0;
                Fixed remaining = 0;
                const Fixed x =
                    span.left + AlignShift(span.left, span.right, span.left, &used, &remaining);
                piece.x = std::max<Fixed>(x - column.left, 0);
            }
            line->SetRun(piece, blocks, 1, true);
        }
        const int32_t n =
            std::min<int32_t>(static_cast<int32_t>(pieceStore.size()), kMaxComposedRuns);
        for (int32_t i = 0; i < n; ++i) {
            const TPiece& p = pieceStore[static_cast<size_t>(i)];
            TLinePiece piece;
            piece.position = p.position;
            piece.x = p.x - column.left;
            piece.baseline = baseline;
            piece.count = p.count;
            piece.added = static_cast<int32_t>(p.text.size()) - p.count;
            piece.chars = p.text.data();
            if (p.hyphen) piece.styleBits |= kPieceAddedHyphen;
            if (p.smallCaps) piece.styleBits |= kPieceSmallCaps;
            if (p.spaces > 0)
                piece.spaceExtra = (p.share > 0 ? p.share / p.spaces : 0) + p.spaceAdjust;
            piece.leader = p.leader;
            piece.tabWidth = p.tab ? p.width : 0;
            piece.objectIndex = p.object;
            piece.endsSpan = i + 1 < n && pieceStore[static_cast<size_t>(i) + 1].span != p.span;
            // The last run takes the rest of the pieces' characters when runs ran out.
            if (i == n - 1 && static_cast<int32_t>(pieceStore.size()) > n)
                piece.count = pos - p.position, piece.added = 0, piece.chars = nullptr,
                piece.objectIndex = 0;
            line->SetRun(piece, blocks, i + 1, i == n - 1);
        }
    } catch (...) {
        TComposedLine::Dispose(line, blocks);
        throw;
    }
    try {
        NoteLineFootnotes(line, position, pos);
    } catch (...) {
        TComposedLine::Dispose(line, blocks);
        throw;
    }
    for (const TPiece& p : pieceStore)
        result->pieces.push_back({p.position, p.count, p.x, p.visible, p.share, p.span, p.tab});
    result->result |= kComposePlaced;
    info = nullptr;
    *behind = pos;
    return line;
}
