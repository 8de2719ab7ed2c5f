// Feeds raw bytes to the line composer as a text would reach it from a document: the
// characters (tabs, line and paragraph ends, fields, punctuation, letters with diaeresis), their
// break and hyphenation marks, the paragraph's alignment, indents, hanging punctuation, word
// spacing, tab stops and line spacing, the styles' extra line spacing, the column width, the
// free spans of the band and vertical or whole-point layout. Every line must move on, hold at
// most 1024 characters, stay inside the text and have a height; the whole text is then laid out
// through a chain of two containers and typed into.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/tests/reflow/flow_text.h"

namespace {

constexpr size_t kMaxInput = 16 * 1024;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// The characters a byte stands for.
constexpr char16_t kAlphabet[] = {u'a', u'b',   u'c',   u'k',   u' ',   u' ',   9,      11,
                                  13,   0xE834, 0xE835, 0xE836, 0xE820, 0xE824, u'(',   u')',
                                  u'1', u'2',   u',',   u'.',   0x00C4, 0x00E4, 0x3000, u'C',
                                  u'K', u'-',   u'x',   u'y',   u'z',   u'W'};

class TReader {
public:
    TReader(const uint8_t* d, size_t n) : data(d), size(n) {}
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    bool More() const { return at < size; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// The extra line spacing every character style of the text asks for.
TCharLineExtra gExtra;
bool FuzzExtra(const CTextReflow*, int32_t, TCharLineExtra* extra) {
    *extra = gExtra;
    return true;
}

void Run(const uint8_t* data, size_t size) {
    SetCharExtra(&FuzzExtra);
    reflow_test::TFlowPlace place;
    reflow_test::TFlowText* text = place.Text();
    CTextBlockList* blocks = place.Blocks();
    TReader in(data, size);
    const uint8_t shape = in.Byte();
    // Footnotes, small capitals, drop caps, a common line width and page breaks.
    const uint8_t extra = in.Byte();
    TRParaProp para;
    para.alignment = static_cast<uint8_t>(shape % 5);
    para.hanging = (shape & 0x08) ? 1 : 0;
    para.letterSpaced = (shape & 0x10) ? 1 : 0;
    para.justDesired = static_cast<Fixed>(in.Byte()) << 10;
    const Fixed width = static_cast<Fixed>(in.Byte()) << 18;
    para.leftIndent = static_cast<Fixed>(static_cast<int8_t>(in.Byte())) << 16;
    para.firstIndent = static_cast<Fixed>(static_cast<int8_t>(in.Byte())) << 16;
    para.rightIndent = static_cast<Fixed>(static_cast<int8_t>(in.Byte())) << 16;
    para.defaultTab.position = static_cast<Fixed>(in.Byte()) << 16;
    const int tabs = in.Byte() % 8;
    Fixed last = 0;
    for (int i = 0; i < tabs; ++i) {
        last += static_cast<Fixed>(in.Byte()) << 16;
        const uint8_t kind = in.Byte();
        para.tabs.push_back(TRTabInfo{last, static_cast<int16_t>(kind % 6),
                                      static_cast<int16_t>((kind & 0x80) ? u'.' : 0)});
    }
    if (extra & 0x80) para.breakBefore = (extra & 0x10) ? kBreakNextOdd : kBreakNextPage;
    text->paragraph = para;
    text->smallCapsScale = (shape & 0x40) ? 0x8000 : 0;
    if (extra & 0x01) text->SetTextFlags(kTextFlagFootnotesPerBox, kTextFlagFootnotesPerBox);
    if (shape & 0x80) text->footnoteSymbols = u"*,+,,";
    text->dropCapChars = 1 + (extra >> 3) % 3;
    // The free spans, and whether the text is vertical or laid out on whole points.
    const uint8_t layout = in.Byte();
    const int spans = layout % 4;
    text->SetTextFlags(((layout & 0x10) ? kTextFlagVertical : 0) |
                           ((layout & 0x20) ? kTextFlagWholePoints : 0),
                       kTextFlagVertical | kTextFlagWholePoints);
    // Exact or proportional line spacing, and the character styles' extra line spacing.
    if (layout & 0x40) {
        const uint8_t spacing = in.Byte();
        para.lineSpacing = {static_cast<int16_t>(spacing & 1 ? kSpacingPoints : kSpacingFraction),
                            static_cast<Fixed>(spacing) << 13};
        para.addedLine = static_cast<Fixed>(static_cast<int8_t>(in.Byte())) << 14;
        text->paragraph = para;
    }
    gExtra = TCharLineExtra();
    if (layout & 0x80) {
        const uint8_t e = in.Byte();
        gExtra.amount = static_cast<Fixed>(static_cast<int8_t>(e)) << 14;
        gExtra.proportional = (e & 1) != 0;
        gExtra.size = static_cast<Fixed>(in.Byte()) << 16;
        gExtra.scale = static_cast<Fixed>(in.Byte()) << 9;
    }
    Fixed x = 0;
    for (int i = 0; i < spans; ++i) {
        const Fixed left = x + (static_cast<Fixed>(in.Byte()) << 16);
        x = left + (static_cast<Fixed>(in.Byte()) << 16);
        text->bandSpans.push_back({left, x});
    }
    text->hyphenLanguage = (shape & 0x20) ? kHyphenLanguageGerman : 0;
    std::u16string chars;
    std::basic_string<uint8_t> marks;
    while (in.More()) {
        const uint8_t c = in.Byte();
        chars += kAlphabet[c % (sizeof kAlphabet / sizeof kAlphabet[0])];
        marks += static_cast<uint8_t>(c >> 4);
        // Long runs of one letter test the line limit.
        if ((c & 0xF0) == 0xF0) chars.append(static_cast<size_t>(c & 0x0F) * 100, u'w');
        if (chars.size() > 8000) break;
    }
    text->Insert(0, chars);
    for (size_t i = 0; i < chars.size(); ++i)
        if (chars[i] == 0xE824) text->footnoteAt.push_back(static_cast<int32_t>(i));
    if ((extra >> 1) % 4 > 1) text->dropCaps.emplace_back(0, (extra >> 1) % 4);
    {
        TBlockCursor cursor(blocks, 0);
        for (size_t i = 0; i < marks.size() && i < chars.size(); ++i)
            cursor.SetCharBits(static_cast<int32_t>(i), marks[i], kMarkAll);
    }
    auto* reflow = new CTextReflow(text, 0, 0);
    if (!text->bandSpans.empty()) reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
    const int32_t length = blocks->TextLength();
    {
        TLineComposer composer(reflow);
        int32_t position = 0;
        Fixed top = 0;
        for (int32_t lines = 0; position < length; ++lines) {
            Check(lines <= length);
            int32_t behind = 0;
            TComposeInfo info;
            TComposedLine* line = composer.ComposeLine(
                position, length, TRect(0, 0, width, 1 << 30), top, nullptr, &behind, &info);
            Check(behind > position && behind <= length);
            Check(behind - position <= kMaxLineChars);
            Check(line->Length() == behind - position);
            Check(line->bounds.bottom > line->bounds.top);
            // Past the area's bottom the next line starts a new box.
            top = line->bounds.bottom < (1 << 30) ? line->bounds.bottom : 0;
            TComposedLine::Dispose(line, blocks);
            position = behind;
        }
    }
    reflow->Release();
    // Laid out through a chain, then typed into.
    text->MakeChain(3, TPoint(std::max<Fixed>(width, 1 << 16), 200 << 16));
    text->SetPages({1, static_cast<int16_t>((extra & 0x40) ? 1 : 2), 3});
    text->MakeReflows();
    if (extra & 0x20) text->Reflow(1)->SetCommonLineWidth(0);
    text->Reflow(1)->ReflowAll();
    text->Insert(length / 2, u"q ");
    TTextRange range{blocks->NewTPAt(length / 2, 0), blocks->NewTPAt(length / 2 + 2, 0), 0};
    text->Reflow(1)->DoReflow(0, &range, true);
    blocks->DisposeTP(&range.start);
    blocks->DisposeTP(&range.end);
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > kMaxInput) return 0;
    try {
        Run(data, size);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
