// Rich texts of the Excel import: a cell whose string carries formatting runs becomes a text
// part of the sheet's rich text, which pulls the string piece by piece through the text access
// the translator lends it while the part is filled.
#include "extensions/xlsio/xcl_text_access.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/xlsio/xcl_formats.h"
#include "extensions/xlsio/xcl_translator.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"
#include "transfer/translators/text_import.h"
#include "word/small_text.h"

#include <algorithm>

namespace {

// Hands a formatted cell string to the sheet's text server in pieces that each have one font.
// MakeRichTextPart creates an empty part and sends it a message naming the translator as the
// source; GetProperty answers with an XExcelTextAccess over a copy of richSource. The reader calls
// NextRun to load a piece, then takes its characters and style. The cell gets the part only after
// the text has been set without an error.
constexpr uint32_t kPropTextAccessClass = 0x70042;
constexpr uint32_t kElemPartIsWhole = 0x7D247;
// The BIFF8 head: character count and run count; the BIFF5 head: the character count.
constexpr size_t kHead8 = 8, kHead5 = 2;
constexpr size_t kRunBytes8 = 4, kRunBytes5 = 2;
// A character the text cannot show stands as the private-use character.
constexpr char16_t kReplacementChar = 0xFFFD, kPrivateUseChar = 0xF8FF;
constexpr char16_t kOptionalHyphen = 0x1F;
constexpr uint16_t kUTF16Encoding = 0x8000;

} // namespace

// ---- XExcelTextAccess ----

XExcelTextAccess::XExcelTextAccess(std::vector<uint8_t> bytes, CTextStyles* s, CXCLFontServer* f,
                                   uint16_t font, bool formatsOn, uint16_t version,
                                   uint16_t encoding)
    : source(std::move(bytes)), styles(s), fonts(f), cellFont(font), formats(formatsOn && f),
      wide(version >= kBIFF8), textEncoding(encoding) {
    // The reference keeps the font table alive for as long as the access is held; the destructor
    // gives it back.
    if (fonts) fonts->AddRef();
    const size_t length = source.size();
    int64_t c = 0, r = 0;
    if (wide) {
        c = static_cast<int32_t>(At(0, 4));
        // A count that is negative or too large is first set to the limit, and the length test
        // below then cuts it to the characters really present.
        if (c < 0 || c > kXclRichTextLimit) c = kXclRichTextLimit;
        r = At(4, 4);
        // The runs follow the characters: 10 characters of two bytes after the 8-byte head put
        // them at 28, and two runs then need 36 bytes in all.
        runsOffset = static_cast<size_t>(2 * c) + kHead8;
        if (length < runsOffset) {
            // With 20 bytes for a stated 10 characters, (20 - 8) / 2 leaves 6, and the runs are
            // given up because their place lies beyond the data.
            c = length > kHead8 ? static_cast<int64_t>((length - kHead8) / 2) : 0;
            r = 0;
        }
        // More runs than characters, or runs that do not fit, are dropped together, and the text
        // is then read in the cell's font alone.
        if (r > c || runsOffset + kRunBytes8 * static_cast<uint64_t>(r) > length) r = 0;
    } else {
        c = std::min<int64_t>(At(0, 2), kXclRichTextLimit5);
        // The extra byte is the run count between characters and runs: with 10 characters it lies
        // at 12 and the runs start at 13.
        runsOffset = static_cast<size_t>(c) + kHead5 + 1;
        if (length < runsOffset) {
            c = length > kHead5 + 1 ? static_cast<int64_t>(length - kHead5 - 1) : 0;
            // For a text cut short the offset is the end of the data, so a run count above zero
            // fails the fit test below.
            runsOffset = length;
        }
        r = runsOffset > 0 && runsOffset <= length ? At(runsOffset - 1, 1) : 0;
        if (r > c || runsOffset + kRunBytes5 * static_cast<uint64_t>(r) > length) r = 0;
    }
    // Without runs NextRun gives the whole text as a single piece.
    if (!formats) r = 0;
    count = static_cast<int32_t>(c);
    runs = static_cast<int32_t>(r);
}

XExcelTextAccess::~XExcelTextAccess() {
    if (fonts) fonts->Release();
}

// A returned interface carries a new reference that the caller must release. IVLUnknown is
// answered through the same base as the text access, so both give one pointer.
IVLUnknown* XExcelTextAccess::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ISorvexTextAccess) {
        AddRef();
        return static_cast<ISorvexTextAccess*>(this);
    }
    if (iid == IID_IVLTextAccessStyleInfo) {
        AddRef();
        return static_cast<IVLTextAccessStyleInfo*>(this);
    }
    return nullptr;
}

int32_t XExcelTextAccess::Release() {
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return n;
}

// Reads low byte first, and bytes past the end count as zero, so a short source needs no test at
// each call.
uint32_t XExcelTextAccess::At(size_t offset, int bytes) const {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        if (offset + i < source.size()) v |= uint32_t{source[offset + i]} << (8 * i);
    return v;
}

void XExcelTextAccess::Reset() {
    pieceIndex = 0;
    pieceFirst = 0;
    position = 0;
    piece.clear();
}

// Gives one piece more than there are runs. With 10 characters and one run at 4, the pieces are 0
// to 4 in the cell's font and 4 to 10 in the run's. True can come with an empty piece; false means
// that the pieces are used up.
bool XExcelTextAccess::NextRun() {
    position = 0;
    piece.clear();
    if (pieceIndex > runs) return false;
    const size_t runBytes = wide ? kRunBytes8 : kRunBytes5;
    const int fieldBytes = wide ? 2 : 1;
    // The first piece is in the cell's font up to the first run; each run then to the next.
    int32_t first = 0;
    uint16_t font = cellFont;
    if (pieceIndex > 0) {
        const size_t run = runsOffset + runBytes * static_cast<size_t>(pieceIndex - 1);
        first = static_cast<int32_t>(At(run, fieldBytes));
        font = static_cast<uint16_t>(At(run + fieldBytes, fieldBytes) & 0xFF);
    }
    int32_t next = count;
    if (pieceIndex < runs)
        next = static_cast<int32_t>(
            At(runsOffset + runBytes * static_cast<size_t>(pieceIndex), fieldBytes));
    // Runs out of order or past the text give empty pieces.
    first = std::min(first, count);
    // The start was limited to the count just before, since clamp needs its lower bound not to
    // exceed the upper one.
    next = std::clamp(next, first, count);
    ++pieceIndex;
    pieceFirst = first;
    pieceFont = font;
    const auto length = static_cast<size_t>(next - first);
    if (wide) {
        piece.reserve(length);
        for (size_t i = 0; i < length; ++i) {
            const auto c = static_cast<char16_t>(At(kHead8 + 2 * (first + i), 2));
            piece.push_back(c == kReplacementChar ? kPrivateUseChar : c);
        }
    } else if (length > 0) {
        TempRef<CStr> text(CStr::Create(source.data() + kHead5 + first,
                                        static_cast<int32_t>(length),
                                        static_cast<int16_t>(textEncoding)));
        if (text) piece = text->ToUTF16();
    }
    return true;
}

int32_t XExcelTextAccess::GetCharacters(char16_t* buffer, int32_t most) {
    if (!buffer || most <= 0) return 0;
    int32_t n = 0;
    while (n < most && position < piece.size()) {
        const char16_t c = piece[position++];
        // An optional hyphen is passed over unless it is asked for.
        if (c == kOptionalHyphen && !raw) continue;
        buffer[n++] = c;
    }
    // Passed-over hyphens do not count, so fewer characters than asked for means that the piece is
    // finished and NextRun is due.
    return n;
}

// Counts from the start of the current piece, not from the last character taken: 10 characters
// with a piece from 4 give 6 until the next piece.
int32_t XExcelTextAccess::ProgressUnitsRemaining() {
    return std::max(count - pieceFirst, 0);
}

int32_t XExcelTextAccess::AcquireCharStyle(CDocument*) {
    if (!styles) return 0;
    // The formats flag is set only when there is a font table, so this needs no null test of its
    // own.
    const int16_t style = formats ? fonts->CharStyle(pieceFont) : 0;
    // The font table makes its styles in the same document's text styles.
    if (style <= 0) return styles->DefaultCharStyle();
    styles->UseFreeAt(style, true);
    return style;
}

int32_t XExcelTextAccess::AcquireParaStyle(CDocument*) {
    // The part keeps the paragraph style the sheet gave it.
    return 0;
}

// ---- the translator's rich texts ----

ISorvexTextAccess* CXCLTranslator::AcquireRichTextAccess() {
    if (richSource.empty() || (version != kBIFF5 && version != kBIFF8)) return nullptr;
    TXclXF xf;
    const uint16_t font = xfTable && xfTable->Fields(richXF, &xf) ? xf.font : 0;
    // The constructor takes the bytes by value, so the access keeps its own copy and outlasts the
    // clearing of richSource. A cell format that cannot be read leaves font 0 for the first piece.
    return new XExcelTextAccess(richSource, DocumentTextStyles(), fontTable, font, formatsOption,
                                version, textEncoding);
}

int32_t CXCLTranslator::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The text-access objects of the older kind are not lent.
    if (tag == kPropTextAccessClass) return kStatusXclNotHandled;
    if (tag == kPropTextAccess) {
        if (version != kBIFF5 && version != kBIFF8) return kStatusXclNotHandled;
        TempRef<ISorvexTextAccess> access(AcquireRichTextAccess());
        // Outside MakeRichTextPart's use of the source the string is empty, and the request counts
        // as not handled.
        if (!access) return kStatusXclNotHandled;
        if (out) out->Set(static_cast<IVLUnknown*>(access.Get()));
        return 0;
    }
    return CTranslator::GetProperty(tag, out, parameter, flag);
}

bool CXCLTranslator::MakeRichTextPart(uint16_t row, uint16_t col, const TXclXF& xf) {
    // The source lasts while the part is made.
    struct TSourceEnds {
        std::vector<uint8_t>& source;
        // Clears the string on each way out, also when an exception passes, so a caller that gets
        // false no longer finds it in richSource.
        ~TSourceEnds() { source.clear(); }
    } ends{richSource};
    if (!importer) return false;
    CSmallText* server = importer->GetSmallTextComponent();
    if (!server) return false;
    // Rows and columns arrive counted from 0 and the sheet counts from 1, column first: row 0,
    // column 2 becomes (3, 1, 1).
    const T3DCoords cell(static_cast<int16_t>(col + 1), static_cast<int16_t>(row + 1), 1);
    const uint32_t part = importer->NewCellTextPart(cell, xf.wraps ? kPartRealWhiteSpace : 0);
    if (!part) return false;
    TempRef<TValue> code(server->BuildPartCode(part, 0, -1));
    TToken partToken(server, code.Get());
    // The translator itself is the source, and the flavour names the property to ask it for, so
    // richSource and richXF must be set before the message goes out.
    TToken sourceToken(this, nullptr);
    TValue flavour(kTypeTag, uintptr_t{kPropTextAccess});
    TValue whole(kTypeBoolean, uintptr_t{1});
    TMessage setData(kMsgSetData, this, 0, 4, kElemTarget, kEncodeCopy, &partToken, kElemData,
                     kEncodeCopy, &sourceToken, kElemFlavor, kEncodeCopy, &flavour,
                     kElemPartIsWhole, kEncodeCopy, &whole);
    const int32_t status = SendWithStyleNoticesHeld(
        dynamic_cast<CMivoDocument*>(documentToken.Object()), server, &setData);
    if (status < 0) ThrowError(status);
    TValue partValue(kTypeInt32, uintptr_t(part));
    // The cell is given the part's number once the text is in place; a failed message throws
    // before this and leaves the cell without it.
    importer->SetImpVal(&cell, kImpPartCell, &partValue,
                        xf.wraps ? kImpValuesRichLine : kImpValuesRichArea, 0);
    return true;
}
