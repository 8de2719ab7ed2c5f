// Feeds raw bytes to the PPD reader as a printer description file would reach it: one request
// that collects every key (and keeps the values of a second one in memory), sent over the
// bytes; every key's parts are read back and must lie within the file. A third request reads
// the printer's fonts with their encodings and character sets, as the font manager does, and a
// fourth the halftone screens of separations with their spot function, as the separation loop
// does; a fifth the paper sources, as the print job does, whose setup lines must hold no
// structure comment of their own.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/strings/str.h"
#include "core/tests/stream_test_medium.h"
#include "fuzz/fuzz_kernel.h"
#include "print/postscript/ps_ppd_font_key.h"
#include "print/ppd/ppd_color_sep_keys.h"
#include "print/ppd/ppd_input_slots.h"
#include "print/ppd/ppd_parser.h"

#include <vector>

namespace {

void CheckKeys(const TPPDRequest* request, size_t size) {
    int32_t count = 0;
    for (const TPPDObject* object = request->FirstKey(); object; object = object->Next()) {
        if (++count > kPPDMostCollectedKeys + 1) __builtin_trap();
        const auto* key = static_cast<const TPPDKey*>(object);
        if (object->Name() && object->Name()->size() > static_cast<size_t>(kPPDMostLineChars))
            __builtin_trap();
        if (key->ValueLength() < 0) __builtin_trap();
        if (key->ValueLength() > 0 &&
            static_cast<size_t>(key->ValueOffset()) + static_cast<size_t>(key->ValueLength()) >
                size)
            __builtin_trap();
        CStr text;
        key->GetOption(&text);
        key->GetOptTrans(&text);
        key->GetValTrans(&text);
        if (key->GetValue(&text) && text.Len() > static_cast<int32_t>(size)) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > 0x200000) return 0;
    auto* stream = new TVectorStream(0, false);
    stream->bytes.assign(data, data + size);
    {
        TPPDParser parser(stream);
        TPPDRequest* all = parser.CreateRequest();
        all->AddKey(new TPPDKey(nullptr));
        if (!(all->Flags() & kPPDCollectAll)) __builtin_trap();
        all->Send();
        CheckKeys(all, size);
        TPPDRequest* named = parser.CreateRequest();
        named->SetFlags(kPPDKeepValues);
        for (const char* name : {"NickName", "DefaultColorSep", "ColorSepScreenAngle", "Font"})
            named->AddKey(new TPPDKey(name));
        named->Send();
        CheckKeys(named, size);
        std::vector<TPPDFont> fonts;
        TPPDRequest* printerFonts = parser.CreateRequest();
        printerFonts->AddKey(new TPPDFontKey(&fonts));
        printerFonts->Send();
        if (fonts.size() > kMostPrinterFonts) __builtin_trap();
        // The words are UTF-8 of 8-bit text: at most three bytes for each byte of the file.
        for (const TPPDFont& f : fonts)
            if (f.encoding.size() + f.charset.size() > 3 * size) __builtin_trap();
        TScreenSets sets;
        std::string procedure;
        TPPDRequest* screens = parser.CreateRequest();
        screens->AddKey(new TPPDScreenProcKey(&procedure));
        screens->AddKey(new TPPDColorSepKey(false, &sets));
        screens->AddKey(new TPPDColorSepKey(true, &sets));
        screens->Send();
        if (sets.size() > kMostScreenSets || procedure.size() > 3 * size) __builtin_trap();
        for (const TScreenSet& set : sets)
            if (set.screens.empty() || set.screens.size() > 5 || set.screens.begin()->first < 1 ||
                set.screens.rbegin()->first > kScreenKeyBlack)
                __builtin_trap();
        std::string defaultSlot;
        const std::vector<TPPDInputSlot> slots = ReadPPDInputSlots(&parser, &defaultSlot);
        if (slots.size() > kMostInputSlots || defaultSlot.size() > kLongestInputSlotName)
            __builtin_trap();
        for (const TPPDInputSlot& slot : slots) {
            if (slot.code.empty() || slot.code.size() > 3 * kLongestInputSlotCode) __builtin_trap();
            // Only the feature's own two comment lines begin with "%%".
            const std::string setup = InputSlotSetup(slot);
            size_t comments = 0;
            for (size_t at = 0; at < setup.size(); at = setup.find('\n', at) + 1) {
                const size_t start = setup.find_first_not_of(" \t\r", at);
                if (start != std::string::npos && setup.compare(start, 2, "%%") == 0) ++comments;
                if (setup.find('\n', at) == std::string::npos) break;
            }
            if (comments != 2) __builtin_trap();
        }
    }
    stream->Release();
    return 0;
}
