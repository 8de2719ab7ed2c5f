// Tokenizes RTF bytes and dispatches every token through the RTF parser as the text pass does:
// group opens look ahead and push a state, closes pop one, control words are dispatched (a group
// that asks for it is skipped to its close) and text words give their characters. The first
// byte chooses which destinations are wanted. Bad structure may throw the module's status;
// nothing may crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "extensions/rtfio/rtf_parser.h"
#include "extensions/tests/rtfio/rtf_test_support.h"

namespace {

void Drive(TRTFParser& parser) {
    bool first = false, pending = false;
    int32_t skipping = 0;
    for (;;) {
        TRTFToken token;
        parser.Reader().NextToken(&token);
        if (token.kind == kRtfTokenEnd) return;
        if (skipping) {
            if (token.kind == kRtfTokenGroupOpen) ++skipping;
            if (token.kind == kRtfTokenGroupClose && --skipping == 0) parser.PopState();
            continue;
        }
        switch (token.kind) {
        case kRtfTokenGroupOpen:
            parser.PeekDestination(true);
            parser.PushState();
            first = true;
            break;
        case kRtfTokenGroupClose:
            parser.PopState();
            first = false;
            break;
        case kRtfTokenWord:
            if (TRTFParser::IsTextWord(token.entry))
                (void)TRTFParser::SpecialCharacter(token.entry.id, token.parameter, 1);
            if (TRTFParser::IsFieldWord(token.entry.id)) (void)TRTFParser::FieldFormula(token.entry.id);
            if (parser.HandleControlWord(token.entry, token.parameter, first, &pending))
                skipping = 1;
            if (token.entry.id != kRtfIdIgnorable) first = false;
            if (parser.Destination() == kRtfDestBody) parser.bodyMode = true;
            break;
        default:
            first = false;
            break;
        }
        if (parser.StateCount() > TRTFParser::kMaxGroupDepth + 1 ||
            parser.Reader().QueuedTokens() > TRTFReader::kMaxQueuedTokens)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    static TRtfInstalledTable* table = new TRtfInstalledTable(
        std::make_unique<CRTFControlWordTable>(RtfBuiltTableBytes()));
    (void)table;
    TPtrStream* stream = nullptr;
    try {
        stream = new TPtrStream(const_cast<uint8_t*>(data + 1), static_cast<int32_t>(size - 1));
        TRTFParser parser(stream);
        parser.picturesWanted = (data[0] & 1) != 0;
        parser.footnotesWanted = (data[0] & 2) != 0;
        parser.indexEntriesWanted = (data[0] & 4) != 0;
        Drive(parser);
    } catch (CException* e) {
        e->Release();
    }
    delete stream;
    return 0;
}
