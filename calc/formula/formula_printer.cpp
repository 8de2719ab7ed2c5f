// Printing stored formulas back as text: token by token in the language's operators (or
// SYLK's), references through their components, names quoted as needed. Stored tokens come
// from documents: every token is checked against the bytes and lists it may read.
#include "calc/formula/formula_printer.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/functions/function_group.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/parser/scanner_operator_table.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/number_text/decimal_record.h"
#include "core/numeric/extended80.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/document.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr uint16_t kSylkNumberOption = 0x40;
constexpr int kDateForm = 6;
constexpr int kDurationForm = 8;
constexpr int kSylkDateForm = 9;
constexpr int kSylkDurationForm = 11;
constexpr int kSylkDateString = 1;
constexpr int kSylkDateTimeString = 2;

[[noreturn]] void BadTokens() {
    ThrowError(kStatusInvalidReference);
}

void Append(std::u16string* out, const CStr& text) {
    *out += text.ToUTF16();
}

void AppendOperator(std::u16string* out, TScannerOperatorTable* table, int opId, int variant) {
    CStr text;
    table->TranslateBack(opId, variant, &text);
    const std::u16string op = text.ToUTF16();
    // Word operators stand apart from their operands.
    const bool word =
        !op.empty() && ((op[0] >= u'A' && op[0] <= u'Z') || (op[0] >= u'a' && op[0] <= u'z'));
    if (word) out->push_back(u' ');
    *out += op;
    if (word) out->push_back(u' ');
}

std::u16string Padded(int32_t value, int digits) {
    std::u16string text;
    const std::string ascii = std::to_string(value);
    for (int i = static_cast<int>(ascii.size()); i < digits; ++i)
        text.push_back(u'0');
    for (char c : ascii)
        text.push_back(static_cast<char16_t>(c));
    return text;
}

// A date in SYLK notation through the string list; false when the list or date fails.
bool SylkDateText(double value, std::u16string* out) {
    double seconds = 0;
    TDateStruct date;
    try {
        date.SetDate(TDateStruct::SplitDays(value, &seconds));
    } catch (CException* e) {
        e->Release();
        return false;
    }
    const int32_t whole = static_cast<int32_t>(seconds);
    TStringList list(kStrListSylkDates, nullptr);
    list.Init();
    CStr pattern;
    if (!list.GetNonEmptyString(whole == 0 ? kSylkDateString : kSylkDateTimeString, &pattern))
        return false;
    const std::u16string fields[] = {Padded(date.day, 1),        Padded(date.month, 1),
                                     Padded(date.year, 4),       Padded(whole / 3600, 1),
                                     Padded(whole / 60 % 60, 2), Padded(whole % 60, 2)};
    const int count = whole == 0 ? 3 : 6;
    for (int n = 1; n <= count; ++n) {
        CStr field(fields[n - 1].c_str());
        pattern.ReplaceParam(&field, n);
    }
    *out += pattern.ToUTF16();
    return true;
}

void AppendNumber(std::u16string* out, double number, int kind, uint16_t flags) {
    const bool sylk = (flags & kPrintSylk) != 0;
    if (kind == kNumberDate || kind == kNumberTime) {
        if (sylk && kind == kNumberDate && SylkDateText(number, out)) return;
        const int form = sylk ? (kind == kNumberDate ? kSylkDateForm : kSylkDurationForm)
                              : (kind == kNumberDate ? kDateForm : kDurationForm);
        CStr* text = TArithmetic::SecondsToSystemText(
            number, form, sylk ? TArithmetic::SylkScanInfo() : TArithmetic::ApplScanInfo());
        if (text) {
            Append(out, *text);
            text->Release();
        }
        return;
    }
    TValue value;
    value.Set(kTypeDouble, &number, sizeof number, false);
    CStr text;
    TDecimalRecord::NumberToGeneralFormat(
        &value, &text, sylk ? TArithmetic::SylkScanInfo() : TArithmetic::ApplScanInfo(),
        sylk ? kSylkNumberOption : 0);
    Append(out, text);
}

void AppendText(std::u16string* out, TScannerOperatorTable* table, const std::u16string& chars,
                uint16_t flags) {
    CStr quoteText;
    table->TranslateBack(kOpIdQuote, (flags & kPrintQuoteVariant1) ? 1 : 0, &quoteText);
    const std::u16string quote = quoteText.ToUTF16();
    *out += quote;
    for (char16_t c : chars) {
        out->push_back(c);
        // A quote character inside the text is doubled.
        if (quote.size() == 1 && c == quote[0]) out->push_back(c);
    }
    *out += quote;
}

// The function's descriptor flags (0 when it cannot be found).
uint16_t FunctionFlags(CCalcModuleDocument* module, int32_t number) {
    TRuntimeFunction entry;
    module->GetRuntimeFunction(number, &entry);
    TRuntimeFunctionDesc desc;
    if (!entry.group || !entry.group->GetFunctionDesc(entry.id, &desc)) return 0;
    return desc.flags;
}

CStr Utf16Str(const std::u16string& text) {
    CStr result;
    if (!text.empty())
        result.Set(text.data(), static_cast<int32_t>(text.size() * sizeof(char16_t)),
                   static_cast<int16_t>(kEncodingUnicode));
    return result;
}

// The document of an import: the name of the open document when it is open and shown, else
// the file's path from the file list of the list's document.
std::u16string ImportedDocumentText(CCalcImportList* list, int32_t file) {
    CFileList* files = DocFileList(list, false);
    if (!files || file < 1) return {};
    if (CDocument* open = files->FindOpenDocument(file); open && open->Visible())
        return open->Name();
    TFileSpec spec;
    if (!files->GetFileSpec(file, &spec)) return {};
    CStr path;
    spec.Path(&path);
    return path.ToUTF16();
}

} // namespace

// A name wrapped as the flags ask: each non-empty part of a path one after the other, else
// the whole.
void CFormulaParser::AppendObjectName(std::u16string* out, const CStr& name, uint16_t flags) {
    if (name.IsPath()) {
        for (int32_t n = 1;; ++n) {
            CStr piece;
            if (!name.GetPartFromPath(n, &piece)) break;
            if (piece.IsEmpty()) continue;
            WrapObjectName(&piece, flags);
            Append(out, piece);
        }
    } else if (!name.IsEmpty()) {
        CStr whole(name);
        WrapObjectName(&whole, flags);
        Append(out, whole);
    }
}

void CFormulaParser::DecompileCode(CStr* text, const TAddress& owner, const uint8_t* tokenBytes,
                                   int32_t length, const std::vector<TAddress>* addresses,
                                   const std::vector<uint32_t>* parts,
                                   const std::vector<int16_t>* functions, uint16_t flags) {
    *text = Utf16Str(u"");
    if (length <= 0) return;
    if (!tokenBytes) BadTokens();
    const bool sylk = (flags & kPrintSylk) != 0;
    TScannerOperatorTable* table = GetOperatorTable(sylk ? kParseSylk : 0, CachedLanguage());
    CObject* ownerObject = owner.Object();
    std::u16string out;
    bool noListPending = false;
    int32_t at = 0;
    while (at < length) {
        const uint8_t* token = tokenBytes + at;
        const int32_t left = length - at;
        // The size fields themselves must lie inside the tokens before they are read.
        const int kind = token[0] >> kTokenVariantBits;
        const int variant = token[0] & 3;
        if (TokenSizeFieldsEnd(kind, variant) > left) BadTokens();
        int size = 0;
        ExamineToken(token, &size, nullptr, nullptr);
        if (size > left) BadTokens();
        if (noListPending && !(kind == kOpIdOpenParen)) {
            AppendOperator(&out, table, kOpIdOpenParen, 0);
            AppendOperator(&out, table, kOpIdCloseParen, 0);
        }
        noListPending = false;
        switch (kind) {
        case kTokenInteger: {
            int32_t v = 1;
            if (variant == 1) {
                v = token[1];
            } else if (variant == 2) {
                int16_t w;
                std::memcpy(&w, token + 1, 2);
                v = w;
            } else if (variant == 3) {
                std::memcpy(&v, token + 1, 4);
            }
            for (char c : std::to_string(v))
                out.push_back(static_cast<char16_t>(c));
            break;
        }
        case kTokenNumber: {
            double number = 0;
            if (variant == kNumberExtended) {
                TExtended80 x{};
                std::memcpy(x.mantissa, token + 1, sizeof x.mantissa);
                std::memcpy(&x.signExponent, token + 1 + sizeof x.mantissa, 2);
                number = Extended80ToTNum(&x);
            } else {
                std::memcpy(&number, token + 1, sizeof number);
            }
            AppendNumber(&out, number, variant == kNumberExtended ? kNumberPlain : variant, flags);
            break;
        }
        case kTokenText8: {
            std::u16string chars;
            for (int i = 0; i < token[1]; ++i)
                chars.push_back(token[2 + i]);
            AppendText(&out, table, chars, flags);
            break;
        }
        case kTokenText16: {
            uint16_t n;
            std::memcpy(&n, token + 1, 2);
            std::u16string chars(n, u'\0');
            if (n) std::memcpy(chars.data(), token + 3, 2u * n);
            AppendText(&out, table, chars, flags);
            break;
        }
        case kTokenReference: {
            const size_t n = token[1];
            CObject* object = nullptr;
            uint32_t part = 0;
            if (addresses && n >= 1 && n <= addresses->size()) {
                object = (*addresses)[n - 1].Object();
                part = (*addresses)[n - 1].Part();
            } else if (parts && n >= 1 && n <= parts->size()) {
                object = ownerObject;
                part = (*parts)[n - 1];
            } else {
                BadTokens();
            }
            CStr reference = Utf16Str(out);
            DecompileRef(object, part, owner, flags, &reference);
            out = reference.ToUTF16();
            break;
        }
        case kTokenFunction: {
            const size_t n = token[1];
            if (!functions || n < 1 || n > functions->size()) BadTokens();
            const int32_t number = (*functions)[n - 1];
            CCalcModuleDocument* module = CCalcModule::ModuleDoc(ownerObject, false);
            if (!module) BadTokens();
            CStr name;
            if (module->GetFunctionName(number, &name, flags)) Append(&out, name);
            if (sylk) noListPending = (FunctionFlags(module, number) & kFunctionFlagNoParameters);
            break;
        }
        case kTokenLegacy:
            AppendOperator(&out, table, kOpIdNullReference, 0);
            break;
        default:
            AppendOperator(&out, table, kind, variant);
            break;
        }
        at += size;
    }
    if (noListPending) {
        AppendOperator(&out, table, kOpIdOpenParen, 0);
        AppendOperator(&out, table, kOpIdCloseParen, 0);
    }
    *text = Utf16Str(out);
}

void CFormulaParser::DecompileRef(CObject* object, uint32_t part, const TAddress& owner,
                                  uint16_t flags, CStr* text) {
    CCalcInterface* calc = object ? CCalculator::CalcInterface(object) : nullptr;
    const bool sylk = (flags & kPrintSylk) != 0;
    if (!calc) {
        std::u16string out = text->ToUTF16();
        AppendOperator(&out, GetOperatorTable(sylk ? kParseSylk : 0, CachedLanguage()),
                       kOpIdNullReference, 0);
        *text = Utf16Str(out);
        return;
    }
    CStr reference;
    const int32_t complete = calc->CreateText(&owner, part, flags, &reference);
    std::u16string out = text->ToUTF16();
    if (object != owner.Object() && !complete) {
        CStr name;
        if (ObjNameToText(object, part, &name, flags | kPrintQuoteIfNeeded)) Append(&out, name);
    }
    Append(&out, reference);
    *text = Utf16Str(out);
}

bool CFormulaParser::ObjNameToText(CObject* object, uint32_t part, CStr* text, uint16_t flags) {
    if (!object) return false;
    std::u16string out;
    TValue value;
    CStr* held = nullptr;
    if (object->GetProperty(kPropComponentName, &value, nullptr, false) == 0)
        held = value.AcquireStr();
    const TempRef<CStr> name(held);
    const bool element = part <= static_cast<uint32_t>(INT32_MAX);
    if (name.Get() && !name->IsEmpty()) {
        AppendObjectName(&out, *name.Get(), flags);
    } else if (object->IsA(kCCalcVirtualListClassTag) && element) {
        // The component a reference names that is not there (yet).
        auto* list = static_cast<CCalcVirtualList*>(object);
        const uint16_t number = list->ElementName(static_cast<int32_t>(part));
        if (list->Module() && number)
            AppendObjectName(&out, Utf16Str(list->Module()->ComponentName(number)), flags);
    } else if (object->IsA(kCCalcImportListClassTag) && element) {
        // The document (forced into quotes), then the object in it.
        auto* list = static_cast<CCalcImportList*>(object);
        std::u16string objectName;
        int32_t file = 0;
        if (list->ComponentName(static_cast<int32_t>(part), &objectName, &file) != 0) {
            const std::u16string document = ImportedDocumentText(list, file);
            if (!document.empty()) {
                CStr wrapped = Utf16Str(document);
                WrapObjectName(&wrapped, static_cast<uint16_t>(flags | kPrintQuoteNames));
                Append(&out, wrapped);
            }
            if (!objectName.empty()) {
                CStr wrapped = Utf16Str(objectName);
                WrapObjectName(&wrapped, flags);
                Append(&out, wrapped);
            }
        }
    }
    if (out.empty()) return false;
    *text = Utf16Str(text->ToUTF16() + out);
    return true;
}

void CFormulaParser::WrapObjectName(CStr* name, uint16_t flags) {
    TScannerOperatorTable* table =
        GetOperatorTable((flags & kPrintSylk) ? kParseSylk : 0, CachedLanguage());
    std::u16string out = name->ToUTF16();
    const bool quote =
        (flags & kPrintQuoteNames) || ((flags & kPrintQuoteIfNeeded) && !ReadsAsPlainName(out));
    if (quote) {
        std::u16string quoted;
        AppendText(&quoted, table, out, kPrintQuoteVariant1);
        out = quoted;
    }
    CStr separator;
    table->TranslateBack(kOpIdNameSeparator, 0, &separator);
    Append(&out, separator);
    *name = Utf16Str(out);
}
