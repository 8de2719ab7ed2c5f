// Strings of the Excel import: the byte-counted texts of names (8-bit text in the workbook's code
// page; in BIFF8 an option byte says whether the characters are 16-bit) and the shared-string
// table, which is passed over with its CONTINUE records for now.
#include "extensions/xlsio/xcl_translator.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/strings/str.h"

#include <string>

namespace {

constexpr uint16_t kRecordContinue = 0x003C;
constexpr uint8_t kStringWideCharacters = 0x01;

} // namespace

CStr* CXCLTranslator::ReadBIFFString(TBIFFReader& in, int32_t length) {
    if (length < 0) ThrowError(kStatusXclUnreadable);
    if (version >= kBIFF8) {
        const uint8_t options = in.U8();
        if (options & kStringWideCharacters) {
            std::u16string text;
            for (int32_t i = 0; i < length; ++i)
                text.push_back(static_cast<char16_t>(in.U16()));
            return new CStr(text.c_str());
        }
        // Compressed: the low bytes of 16-bit characters.
        std::u16string text;
        for (int32_t i = 0; i < length; ++i)
            text.push_back(static_cast<char16_t>(in.U8()));
        return new CStr(text.c_str());
    }
    if (static_cast<size_t>(length) > in.Left()) ThrowError(kStatusXclUnreadable);
    const uint8_t* bytes = in.Here();
    in.Skip(static_cast<size_t>(length));
    return CStr::Create(bytes, length, static_cast<int16_t>(textEncoding));
}

int32_t CXCLTranslator::ReadSST(const TBIFFRecord& record) {
    int32_t next = record.position + 4 + static_cast<int32_t>(record.body.size());
    const int32_t end = stream->EoF();
    // The table goes on in CONTINUE records; the loop resumes after the last of them.
    while (next <= end - 4) {
        stream->SetPos(next);
        uint16_t id = 0, length = 0;
        *stream >> id >> length;
        if (id != kRecordContinue || next + 4 + length > end) break;
        next += 4 + length;
    }
    return next;
}
