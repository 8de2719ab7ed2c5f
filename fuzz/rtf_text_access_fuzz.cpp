// Reads RTF bytes through the RTF text access as the word-processing component does: the
// prescan of the header (font table, colour table, style sheet) when the access is built, then
// every run with its characters, styles (with their colours, patterns and value formats) and
// ranges, and the texts of the headers and footers it passed. The first byte chooses the options
// and which range kinds are asked for. Bad input may throw the module's status; nothing may crash,
// hang or grow without bound.
#include <cstddef>
#include <cstdint>

#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/rtfio/rtf_text_access.h"
#include "extensions/tests/rtfio/rtf_test_support.h"
#include "core/strings/str.h"
#include "text/text_access/text_ranges.h"
#include "fuzz/fuzz_kernel.h"
#include "word/testing/styled_text_place.h"
#include "word/word_text_access.h"

#include <vector>

namespace {

void Read(word_testing::TStyledTextPlace& place, TStream* stream, uint8_t choice) {
    TempRef<XRTFTextAccessInterface> access(
        new XRTFTextAccessInterface(stream, place.document, choice & 7, true));
    TempRef<ISorvexTextRangeIterator> formulas, floaters, notes, indexes, names, urls, targets;
    if (choice & 8)
        formulas.Attach(
            access->AcquireRangeIterator(kRtfFormulaRangeKind, IID_ISorvexTextRangeIterator));
    if (choice & 16)
        floaters.Attach(
            access->AcquireRangeIterator(kRtfFloaterRangeKind, IID_ISorvexTextRangeIterator));
    if (choice & 64)
        notes.Attach(
            access->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator));
    if (choice & 128) {
        indexes.Attach(
            access->AcquireRangeIterator(kIndexEntryRangeKind, IID_ISorvexTextRangeIterator));
        names.Attach(access->AcquireRangeIterator(kNameRangeKind, IID_ISorvexTextRangeIterator));
        urls.Attach(access->AcquireRangeIterator(kURLRefRangeKind, IID_ISorvexTextRangeIterator));
        targets.Attach(access->AcquireRangeIterator(kXRefRangeKind, IID_ISorvexTextRangeIterator));
    }
    // Bookmarks and links run from run to run: each begins in the run that hands it out and
    // ends, once read, inside a run.
    std::vector<TempRef<ISorvexTextRange>> spans;
    access->SetSoftHyphens((choice & 32) != 0);
    while (access->NextRun()) {
        if (access->RunLength() > kRtfMaxRunBytes + 8) __builtin_trap();
        char16_t buffer[128];
        while (access->GetCharacters(buffer, 128) > 0) {
        }
        place.sheet->UseFreeAt(access->AcquireCharStyle(nullptr), false);
        place.sheet->UseFreeAt(access->AcquireParaStyle(nullptr), false);
        for (ISorvexTextRangeIterator* it : {names.Get(), urls.Get(), targets.Get()}) {
            if (!it) continue;
            while (ISorvexTextRange* r = it->AcquireNext()) {
                TempRef<ISorvexTextRange> range;
                range.Attach(r);
                if (range->RunStartOffset() < 0 || range->RunStartOffset() > access->RunLength())
                    __builtin_trap();
                CStr target;
                if (it == names.Get()) {
                    TempRef<IVLTextAccessNameInfo> name(r, IID_IVLTextAccessNameInfo);
                    if (!name) __builtin_trap();
                    name->GetName(&target);
                } else if (it == urls.Get()) {
                    TempRef<ISorvexURLRefAccess> url(r, IID_ISorvexURLRefAccess);
                    if (!url) __builtin_trap();
                    url->GetURL(&target);
                } else {
                    TempRef<IVLTextAccessXRefInfo> link(r, IID_IVLTextAccessXRefInfo);
                    if (!link) __builtin_trap();
                    link->GetTargetName(&target);
                }
                if (target.IsEmpty()) __builtin_trap();
                // The latest few are followed, so that many of them cost no more than that.
                if (spans.size() >= 64) spans.erase(spans.begin());
                spans.push_back(range);
            }
        }
        for (const TempRef<ISorvexTextRange>& span : spans) {
            const int32_t end = span->RunEndOffset();
            if (end < -1 || end > access->RunLength()) __builtin_trap();
        }
        // The ranges of the run lie inside it.
        for (ISorvexTextRangeIterator* it :
             {formulas.Get(), floaters.Get(), notes.Get(), indexes.Get()}) {
            if (!it) continue;
            while (ISorvexTextRange* r = it->AcquireNext()) {
                TempRef<ISorvexTextRange> range;
                range.Attach(r);
                if (range->RunEndOffset() > access->RunLength() || range->RunStartOffset() < 0 ||
                    range->RunStartOffset() > range->RunEndOffset())
                    __builtin_trap();
                if (it == indexes.Get()) {
                    // An entry's levels are bounded and each reads, with or without a key.
                    TempRef<IVLTextAccessIndexEntryInfo> entry(r, IID_IVLTextAccessIndexEntryInfo);
                    if (!entry) __builtin_trap();
                    const int32_t levels = entry->LevelCount(1);
                    if (levels < 1 || levels > int32_t(kRtfMaxIndexLevels)) __builtin_trap();
                    for (int32_t level = 1; level <= levels; ++level) {
                        CStr text, key;
                        entry->GetLevelText(1, level, &text);
                        entry->GetLevelSortKey(1, level, &key);
                    }
                    continue;
                }
                if (it != notes.Get()) continue;
                // A note's own text reads as the main text does.
                TempRef<ISorvexTextnoteAccess> note(r, IID_ISorvexTextnoteAccess);
                if (!note) __builtin_trap();
                TempRef<CStr> marker(note->GetMarkerText(nullptr));
                TempRef<ISorvexTextAccess> text(note->AcquireNoteTextAccess(IID_ISorvexTextAccess));
                while (text && text->NextRun())
                    while (text->GetCharacters(buffer, 128) > 0) {
                    }
            }
        }
    }
    // The headers and footers the body passed read as its notes do, their windows inside the
    // data.
    for (int story = 0; story < kImportPageStories; ++story) {
        const TRTFStoryWindow* window = access->PageStory(story);
        if (!window) continue;
        if (window->start < 0 || window->end < window->start || window->end > stream->EoF())
            __builtin_trap();
        TempRef<ISorvexTextAccess> text;
        text.Attach(access->AcquireStoryText(story));
        char16_t buffer[128];
        while (text && text->NextRun())
            while (text->GetCharacters(buffer, 128) > 0) {
            }
    }
    // Listed apart from the runs, every range once and outside every run.
    for (ISorvexTextRangeIterator* it : {formulas.Get(), floaters.Get(), notes.Get(), indexes.Get(),
                                         names.Get(), urls.Get(), targets.Get()}) {
        if (!it) continue;
        it->Reset();
        while (ISorvexTextRange* r = it->AcquireNext()) {
            TempRef<ISorvexTextRange> range;
            range.Attach(r);
            if (range->RunStartOffset() != -1 || range->RunEndOffset() != -1) __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > (1u << 18)) return 0;
    static TRtfInstalledTable* table =
        new TRtfInstalledTable(std::make_unique<CRTFControlWordTable>(RtfBuiltTableBytes()));
    (void)table;
    // Draw styles, so that colours, hidden text and dotted underlines make theirs. Their classes
    // are registered once for the process: each registration enters the classes' handlers in the
    // kernel's method list anew, so registering per input grew the process by every input and
    // had the fuzzer scan the whole heap for leaks after each one.
    static const bool drawStylesRegistered = [] {
        CDrawStyleList::RegisterClass();
        return true;
    }();
    (void)drawStylesRegistered;
    try {
        word_testing::TStyledTextPlace place;
        auto* drawStyles = new CDrawStyleList(nullptr, place.document);
        TempRef<TStream> stream(
            new TPtrStream(const_cast<uint8_t*>(data + 1), static_cast<int32_t>(size - 1)));
        try {
            Read(place, stream.Get(), data[0]);
        } catch (CException* e) {
            e->Release();
        }
        place.document->SetDrawStyleList(nullptr);
        drawStyles->Release();
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
