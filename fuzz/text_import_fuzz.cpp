// Drives the import of a text access into a word text from a scripted source that the bytes
// describe: runs whose claimed lengths need not match their characters, footnote, formula,
// floating-object and name ranges at any run and offset (inside, outside or backwards), styles
// of any index, note texts of their own (some endless) and endless sources. The import must
// end, within its limits, either done or with its status; the text stays whole.
//
// The bytes, an operation at a time (the low three bits of its first byte):
//   0 a run: a length byte (its low five bits count the characters that follow, one byte each),
//     then a byte for the claimed length (0x80 and above: a claim far beyond the characters)
//   1-4 a range of a footnote, formula, floating object or name: start run and offset, end run
//     and offset (each offset byte 0xFF is -1, 0xF0 and above far outside), then a text byte
//     count and its bytes; a footnote's note text is a script of the bytes that follow, up to
//     the count byte given
//   5 styles: a paragraph and a character style byte for the last run
//   6 the source never ends; 7 the source offers its styles
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "word/testing/scripted_text_access.h"
#include "word/testing/styled_text_place.h"
#include "word/word_text_importer.h"

namespace {

using word_testing::TScriptRange;
using word_testing::TTextScript;

constexpr int kMaxNoteDepth = 2;
// The characters a byte stands for: letters, paragraph and line ends, and the characters a
// source must not bring in.
constexpr char16_t kSpecials[] = {13, 11, 0, 31, 0xE820, 0xE824, 0xE834, 0xE835};

struct TReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

char16_t CharOf(uint8_t b) {
    if (b >= 0xF8) return kSpecials[b - 0xF8];
    return static_cast<char16_t>(u'a' + b % 26);
}

int32_t OffsetOf(uint8_t b) {
    if (b == 0xFF) return -1;
    if (b >= 0xF0) return (1 << 24) + b;
    return b;
}

std::shared_ptr<TTextScript> Parse(TReader& in, int depth) {
    auto script = std::make_shared<TTextScript>();
    while (in.More()) {
        const uint8_t op = in.Byte();
        switch (op & 7) {
        case 0: {
            word_testing::TScriptRun run;
            const int n = in.Byte() & 31;
            for (int i = 0; i < n; ++i)
                run.chars.push_back(CharOf(in.Byte()));
            const uint8_t claim = in.Byte();
            if (claim >= 0x80)
                run.length = (1 << 20) * (claim - 0x7F);
            else if (claim < 0x40)
                run.length = claim;
            script->runs.push_back(run);
            break;
        }
        case 1:
        case 2:
        case 3:
        case 4: {
            TScriptRange range;
            range.kind = (op & 7) - 1;
            range.startRun = in.Byte() % 16;
            range.startOffset = OffsetOf(in.Byte());
            const uint8_t endRun = in.Byte();
            range.endRun = endRun == 0xFF ? -1 : endRun % 16;
            range.endOffset = OffsetOf(in.Byte());
            const int n = in.Byte() & 15;
            if (range.kind == word_testing::kScriptFootnote && depth < kMaxNoteDepth) {
                TReader note{in.data + in.at, std::min<size_t>(n * 4u, in.size - in.at)};
                range.note = Parse(note, depth + 1);
                in.at += note.size;
                range.note->endless = (op & 0x80) != 0;
            } else {
                for (int i = 0; i < n; ++i)
                    range.text.push_back(CharOf(in.Byte()));
            }
            const auto width = static_cast<Fixed>(static_cast<uint32_t>(OffsetOf(in.Byte())) << 16);
            const auto height =
                static_cast<Fixed>(static_cast<uint32_t>(OffsetOf(in.Byte())) << 16);
            range.size = TRect(0, 0, width, height);
            script->ranges.push_back(range);
            break;
        }
        case 5:
            if (!script->runs.empty()) {
                script->runs.back().paraStyle = static_cast<int8_t>(in.Byte());
                script->runs.back().charStyle = static_cast<int8_t>(in.Byte());
            }
            break;
        case 6:
            script->endless = true;
            break;
        default:
            script->styles = true;
            break;
        }
    }
    return script;
}

void Run(word_testing::TStyledTextPlace& place, const uint8_t* data, size_t size) {
    CWordContents* text = place.Text();
    const std::u16string before = u"keep\r";
    {
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, before.data(), static_cast<int32_t>(before.size()), 0);
    }
    TReader in{data, size};
    auto* source = new word_testing::XScriptedTextAccess(Parse(in, 0));
    CTextBlockList* blocks = place.Blocks();
    const TTextRange body = text->BodyRange();
    const TTextRange at{blocks->NewTPAt(4, 0), blocks->NewTPAt(4, kTPAfter), 0};
    const TTextImportLimits limits{512, 512, 1 << 14};
    try {
        TWordTextImporter importer(text, limits);
        text->SetBusy(true);
        importer.Import(source, at, nullptr, source->ProgressUnitsRemaining());
    } catch (CException* e) {
        e->Release();
    }
    text->SetBusy(false);
    static_cast<ISorvexTextAccess*>(source)->Release();
    blocks->FreeTP(at.start);
    blocks->FreeTP(at.end);
    // The text stays whole: the characters around the insertion, one end mark at the end.
    const std::u16string& chars = blocks->Text();
    const int32_t length = blocks->TextLength();
    const int32_t a = blocks->PosOfTP(body.start), b = blocks->PosOfTP(body.end);
    if (a != 0 || b < static_cast<int32_t>(before.size()) || b > length) __builtin_trap();
    if (chars.compare(0, 4, before, 0, 4) != 0) __builtin_trap();
    if (std::count(chars.begin(), chars.end(), kEndOfTextMark) != 1) __builtin_trap();
    if (length > 4 * (1 << 14) + 64) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > 4096) return 0;
    try {
        word_testing::TStyledTextPlace place;
        try {
            Run(place, data, size);
        } catch (CException* e) {
            e->Release();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
