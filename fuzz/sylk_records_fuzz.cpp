// Reads bytes as the SYLK import reads a file: the record loop filling a loose sheet (values,
// formulas and, by the first byte's bits, formats), then the same bytes as the text of a quoted
// value through the escapes, and the bytes taken as UTF-16 text written with the escapes and read
// back. No document is open; nothing may crash, hang, read past the bytes or allocate beyond
// them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/sylkio/sylk_escapes.h"
#include "extensions/sylkio/sylk_translator.h"
#include "fuzz/fuzz_kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1 << 20)) return 0;
    TempRef<TStream> bytes(new TPtrStream(data, static_cast<int32_t>(size)));
    {
        TempRef<CSpContents> sheet(new CSpContents(nullptr, 0));
        const TToken token(sheet.Get(), nullptr);
        CSYLKTranslator translator;
        try {
            translator.BeginRead(bytes.Get(), &token, nullptr, size > 0 && (data[0] & 1),
                                 size > 0 && (data[0] & 2));
            translator.ReadRecords();
        } catch (CException* e) {
            e->Release();
        }
        // The importer ends before the sheet goes.
        translator.EndImport();
    }
    try {
        bytes->SetPos(0);
        int32_t count = static_cast<int32_t>(size);
        std::u16string text;
        ReadSYLKString(bytes.Get(), &count, &text, kSylkByteEncoding);
    } catch (CException* e) {
        e->Release();
    }
    try {
        std::u16string units(size / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
        std::vector<uint8_t> out(units.size() * kSylkMostBytesPerChar + 1);
        const int32_t n = EncodeSYLKText(units.data(), static_cast<int32_t>(units.size()),
                                         kSylkByteEncoding, out.data());
        if (n < 0 || static_cast<size_t>(n) > out.size()) __builtin_trap();
        TempRef<TStream> written(new TPtrStream(out.data(), n));
        int32_t count = n;
        std::u16string back;
        ReadSYLKString(written.Get(), &count, &back, kSylkByteEncoding);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
