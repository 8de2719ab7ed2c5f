/*
 * Supplies what concrete cell sources share: the type of a block worked out cell by cell, and the
 * conversion of one delimited field to a typed value. GetTypeOfRange and GetTypeOfCell are written
 * in terms of each other, so a source has to override at least one of them, or a type query never
 * ends.
 */
#include "components/cell_data/cell_data_interface.h"

#include "core/kernel/class_list.h"
#include "core/kernel/handle.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"

namespace {

// What a field may read as: integers, real numbers, dates, times and durations, with a sign,
// decimals and an exponent.
constexpr uint16_t kFieldScanFlags = 0x1F07;

} // namespace

TClass CCellDataInterface::sClass(kCCellDataInterfaceClassTag, kCObjectClassTag, 0,
                                  &CCellDataInterface::RegisterClass);

void CCellDataInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCellDataInterface), nullptr);
}

CCellDataInterface::CCellDataInterface(const CObject* owner) : CObject(owner) {}

uint32_t CCellDataInterface::GetTypeOfRange(int16_t firstColumn, int16_t firstRow,
                                            int16_t lastColumn, int16_t lastRow) {
    uint32_t type = 0;
    // The counters are 32 bits wide so that a block ending at 32767 still ends the loop; a 16-bit
    // counter could not go past that bound.
    for (int32_t row = firstRow; row <= lastRow; ++row)
        for (int32_t column = firstColumn; column <= lastColumn; ++column)
            if (const uint32_t t =
                    GetTypeOfCell(static_cast<int16_t>(column), static_cast<int16_t>(row)))
                type = t;
    return type;
}

uint32_t CCellDataInterface::GetTypeOfCell(int16_t column, int16_t row) {
    return GetTypeOfRange(column, row, column, row);
}

bool CCellDataInterface::FieldToValue(const char16_t* chars, int32_t count, bool quoted,
                                      TValue* out) const {
    out->Dispose();
    // A quoted field of no characters passes this test and goes on to the string branch, while an
    // unquoted one leaves `out` disposed.
    if (count <= 0 && !quoted) return false;
    if (!quoted) {
        CDocument* document = Document();
        TScanValueInfo* scan = CObject::IsA(document, kCMivoDocumentClassTag)
                                   ? static_cast<CMivoDocument*>(document)->ScanControlChars()
                                   : nullptr;
        THandle text(const_cast<char16_t*>(chars));
        TValue read;
        const int used = TArithmetic::TextToValue(&text, nullptr, count * 2,
                                                  static_cast<int16_t>(kEncodingUnicode), scan,
                                                  kFieldScanFlags, &read);
        // The reading counts only when it used the whole field. Both sides are in bytes: a field
        // of 5 characters must answer 10, and one whose scan stops earlier stays a string.
        if (used == count * 2 && !read.IsEmpty()) {
            *out = read;
            return true;
        }
    }
    TempRef<CStr> string(CStr::Create(chars, count * 2, kStrEncodingUTF16));
    out->Set(string.Get(), kTypeCStr);
    return !out->IsEmpty();
}
