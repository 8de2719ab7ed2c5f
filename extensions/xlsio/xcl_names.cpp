// Defined names, external references and print titles of the Excel import: the definitions of
// the names (NAME) as formula text, the link table of referenced workbooks and sheets
// (EXTERNSHEET, SUPBOOK) with their external names (EXTERNNAME), and the lookups through which
// the formula converter writes such references. A referenced workbook is entered in the
// document's file list under the name it would have as a document of this program. The print
// titles of a sheet become its title rows and columns.
#include "extensions/xlsio/xcl_translator.h"

#include "calc/module/calc_module_document.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/xlsio/module_entry.h"
#include "extensions/xlsio/xcl_formula_text.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_list.h"

#include <algorithm>

namespace {

// Turns the name and link records of a workbook into tables that are filled in file order and read
// back by position. Because lookups go by index, a name whose formula cannot be converted still
// leaves a placeholder in its list. ReadExternName writes into the newest link, so it has to run
// after the record that made that link. In a link, a positive file is an entry of the document's
// file list, a negative one a sheet of the same workbook, and zero no file. ReleaseExternSheets
// deletes the file entries and empties the link tables, while ApplyPrintTitles works from texts
// that ReadName set aside.
constexpr uint16_t kRecordName4 = 0x0218;
constexpr uint16_t kRecordExternName = 0x0023;
// NAME: the built-in flag, and the one-character name of the print titles.
constexpr uint16_t kNameBuiltIn = 0x0020;
constexpr char16_t kBuiltInPrintTitles = 0x07;
// SUPBOOK kinds of a 4-byte record.
constexpr uint16_t kSupBookSelf = 0x0401;
constexpr uint16_t kSupBookAddIns = 0x3A01;
constexpr char16_t kAddInSheet[] = u"ExtendedFunction";
constexpr char16_t kUnnamedSheet[] = u"Sheet";
// EXTERNSHEET types before BIFF8.
constexpr uint8_t kExternEncodedDocument = 1;
constexpr uint8_t kExternOwnSheet = 3;
// EXTERNNAME: only plain names are read (not built-in, no DDE or OLE link).
constexpr uint16_t kExternNameKindMask = 0x001F;
constexpr uint16_t kExternNameBuiltIn8 = 0x0001;
// Encoded document names.
constexpr char16_t kEncVolume = 0x01, kEncRoot = 0x02, kEncFolder = 0x03, kEncUp = 0x04;
constexpr char16_t kEncLongVolume = 0x05, kEncOwnSheet = 0x09;
constexpr char16_t kDocumentExtension[] = u".vld";
// The sheet's title columns and rows.
constexpr uint32_t kPropTitleColumns = 0x164537A;
constexpr uint32_t kPropTitleRows = 0x164536A;
constexpr uint32_t kTypeTitleCount = 0x3B880;
constexpr int32_t kMostTitleColumns = 19;
constexpr int32_t kMostTitleRows = 39;
// Row and column numbers from here up do not narrow the titles, so the last row 65536 of a
// whole-column area sets no limit.
constexpr uint16_t kLargestTitleNumber = 0x8000;
// The largest lists one file may make.
constexpr size_t kMaxNames = 65535;
constexpr size_t kMaxLinks = 65535;

// Takes the text from the module's resources, and falls back to a fixed English one when the
// resource string is missing, so callers get an error text either way.
std::u16string ConstantText(int32_t item) {
    TempRef<CStr> s(ResGetString(kXclConstantList, item, nullptr, XlsModuleDomain()));
    return s ? s->ToUTF16() : std::u16string(item == kXclItemRef ? u"#REF!" : u"#NAME?");
}

// Folds a to z of the text but not of the tail, so the tail must be given in capitals. Other
// letters are compared as they are.
bool EndsWithNoCase(const std::u16string& s, const char16_t* tail) {
    const size_t n = std::char_traits<char16_t>::length(tail);
    // The text must be longer than the tail: a name that consists of ".XLS" alone does not match
    // and keeps its characters.
    if (s.size() <= n + 0) return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t a = s[s.size() - n + i], b = tail[i];
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
        if (a != b) return false;
    }
    return true;
}

} // namespace

// Made on first use and then shared by the name records, so a workbook without formulas in its
// names makes no converter here.
CFormulaToText* CXCLTranslator::FormulaConverter() {
    if (!formulaText) formulaText = new CFormulaToText(this);
    return formulaText;
}

// ---- NAME ----

void CXCLTranslator::ReadName(const TBIFFRecord& record) {
    // Stores the name's definition, not the name itself: references find it by position. A
    // definition that is missing, longer than the record or not convertible is stored as the #REF!
    // text.
    TBIFFReader in(record);
    const uint16_t options = in.U16();
    in.U8();
    const uint8_t nameLength = in.U8();
    const uint16_t formulaSize = in.U16();
    std::vector<std::u16string>* target = &substreamNames;
    if (record.id != kRecordName4) {
        // A zero in the word after the formula size makes the name global; any other value leaves
        // it with the current substream. Records of the 0x0218 kind lack these eight bytes and go
        // to the substream list.
        if (in.U16() == 0) target = &globalNames;
        in.Skip(6);
    }
    // A full list drops the record before its formula is converted, so its print titles are not
    // noted either.
    if (target->size() >= kMaxNames) return;
    TempRef<CStr> name(ReadBIFFString(in, nameLength));
    std::u16string text;
    if (formulaSize > 0 && formulaSize <= in.Left()) {
        const uint16_t recordId = record.id == kRecordName4 ? 0x0406 : 0x0006;
        TempRef<CStr> converted(FormulaConverter()->Convert(recordId, in.Here(), formulaSize, 0,
                                                            nullptr, nullptr, kFormulaModeOffsets));
        if (converted) {
            text = converted->ToUTF16();
            const std::u16string n = name->ToUTF16();
            if ((options & kNameBuiltIn) && n.size() == 1 && n[0] == kBuiltInPrintTitles)
                printTitles.push_back(text);
        }
    }
    // An empty text would leave nothing to write where a formula uses the name, but leaving the
    // entry out would shift the index of the names after it.
    if (text.empty()) text = ConstantText(kXclItemRef);
    target->push_back(std::move(text));
}

// ---- EXTERNSHEET, SUPBOOK, EXTERNNAME ----

void CXCLTranslator::ReadExternSheet(const TBIFFRecord& record) {
    TBIFFReader in(record);
    // From BIFF8 on the record holds triples that point into linkTable: which SUPBOOK, then its
    // first and last sheet. They are not checked here, as the lookups test the indexes when they
    // are used.
    if (version >= kBIFF8) {
        const uint16_t count = in.U16();
        for (uint16_t i = 0; i < count; ++i) {
            TRefEntry entry;
            entry.supBook = in.U16();
            entry.first = in.U16();
            entry.last = in.U16();
            refList.push_back(entry);
        }
        return;
    }
    if (linkTable.size() >= kMaxLinks) return;
    // With a length of 5, five characters left after the type byte give a rest of 5, and four left
    // give a rest of 4.
    const uint8_t length = in.U8();
    const uint8_t type = in.U8();
    // The length counts the type character; some writers leave it out, and their record then
    // holds exactly that many characters after it.
    const int32_t rest = in.Left() == length ? length : length > 0 ? length - 1 : 0;
    // The type byte has been read already and stands for the leading 0x01 of the encoded name, so
    // the decoder gets the name without it.
    if (type == kExternEncodedDocument) {
        if (static_cast<size_t>(rest) > in.Left()) ThrowError(kStatusXclUnreadable);
        TempRef<CStr> encoded(CStr::Create(in.Here(), rest, static_cast<int16_t>(textEncoding)));
        AddExternalDocument(encoded->ToUTF16());
        return;
    }
    TLinkEntry entry;
    if (type == kExternOwnSheet) {
        TempRef<CStr> name(ReadBIFFString(in, rest));
        entry.sheets.push_back(name->ToUTF16());
        entry.hasSheets = true;
    }
    // Types other than these two also get an entry, though an empty one, because formulas before
    // BIFF8 number the links by their position from 1.
    linkTable.push_back(std::move(entry));
}

void CXCLTranslator::ReadSupBook(const TBIFFRecord& record) {
    // Testing the limit first also guarantees that AddExternalDocument below adds its entry, so
    // linkTable.back() is the link of this record and not an older one.
    if (linkTable.size() >= kMaxLinks) return;
    TBIFFReader in(record);
    const uint16_t count = in.U16();
    const uint16_t word = in.U16();
    // A body of exactly 4 bytes has no book name: its second word is a kind. In longer records the
    // same word is the character count of the encoded name.
    if (record.body.size() == 4) {
        TLinkEntry entry;
        entry.hasSheets = true;
        if (word == kSupBookSelf) {
            for (uint16_t i = 1; i <= count; ++i) {
                // Sheets of the workbook are numbered from 1 here. A number without a sheet gets a
                // stand-by name, so that the later ones keep their places.
                const std::u16string* name = SheetName(i);
                entry.sheets.push_back(name ? *name : std::u16string(kUnnamedSheet));
            }
        } else if (word == kSupBookAddIns) {
            entry.sheets.assign(count, std::u16string(kAddInSheet));
        } else {
            return;
        }
        linkTable.push_back(std::move(entry));
        return;
    }
    TempRef<CStr> encoded(ReadBIFFString(in, word));
    const std::u16string name = encoded->ToUTF16();
    // The first 0x01 marks an encoded name and is cut off, since the decoder would take it for a
    // volume code and swallow the character after it. Names without the mark get an empty link
    // with no file.
    if (!name.empty() && name[0] == kEncVolume)
        AddExternalDocument(name.substr(1));
    else
        linkTable.emplace_back();
    // The sheet names follow the book name and replace whatever the entry holds. Their order
    // matters, as the first and last fields of EXTERNSHEET index this list.
    if (count > 0) {
        TLinkEntry& last = linkTable.back();
        last.sheets.clear();
        last.hasSheets = true;
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t length = in.U16();
            TempRef<CStr> sheet(ReadBIFFString(in, length));
            last.sheets.push_back(sheet->ToUTF16());
        }
    }
}

void CXCLTranslator::ReadExternName(const TBIFFRecord& record) {
    // The record does not say which link it belongs to: the last one added is taken, and without a
    // link there is nowhere to put the name.
    if (linkTable.empty()) return;
    TLinkEntry& entry = linkTable.back();
    if (entry.names.size() >= kMaxNames) return;
    entry.hasNames = true;
    // The placeholder holds the name's place, whatever the record turns out to be.
    entry.names.push_back(ConstantText(kXclItemName));
    // The index is kept rather than a reference, because the text is filled in after the converter
    // has run.
    const size_t at = entry.names.size() - 1;
    TBIFFReader in(record);
    const uint16_t options = in.U16();
    if (record.id == kRecordExternName) {
        if (options & kExternNameKindMask) return;
        in.Skip(4);
    } else if (options & kExternNameBuiltIn8) {
        return;
    }
    const uint8_t length = in.U8();
    TempRef<CStr> name(ReadBIFFString(in, length));
    std::u16string text = name->ToUTF16();
    // A record may end after the name. The formula size then counts as zero and the name's own
    // text is what formulas will show.
    const uint16_t formulaSize = in.Left() >= 2 ? in.U16() : 0;
    // A formula made of just the bytes 0x1C 0x17 is treated as no formula, so the name's text is
    // kept instead of an error text.
    const bool refError =
        formulaSize == 2 && in.Left() >= 2 && in.Here()[0] == 0x1C && in.Here()[1] == 0x17;
    if (formulaSize > 0 && !refError) {
        if (formulaSize > in.Left()) ThrowError(kStatusXclUnreadable);
        // In BIFF8 the sheet numbers in this formula index the sheets of the link being filled,
        // not refList. The added mode flag makes ExternalSheetRef look in linkTable.back().
        const uint16_t mode = version >= kBIFF8 ? kFormulaModeOffsets | kFormulaModeSheetIndexes
                                                : kFormulaModeOffsets;
        TempRef<CStr> converted(
            FormulaConverter()->Convert(0x0006, in.Here(), formulaSize, 0, nullptr, nullptr, mode));
        text =
            converted && !converted->IsEmpty() ? converted->ToUTF16() : ConstantText(kXclItemRef);
    }
    // The entry may have moved while the converter looked names up: it did not, the table
    // only grows in the record loop.
    linkTable.back().names[at] = std::move(text);
}

// ---- external documents ----

std::u16string CXCLTranslator::RelativePath(const std::u16string& importedFile,
                                            const std::u16string& path, int up, bool absolute,
                                            bool fromRoot) {
    // Places a decoded path beside the imported file. For C:\A\B\book.xls and Other.XLS, no step
    // up gives C:\A\B\Other.XLS, one step gives C:\A\Other.XLS, and a path from the root gives
    // C:\Other.XLS.
    if (absolute) return path;
    std::vector<size_t> separators;
    for (size_t i = 0; i < importedFile.size() && separators.size() < 32; ++i)
        if (importedFile[i] == u'/' || importedFile[i] == u'\\') separators.push_back(i);
    // An imported file without folders gives nothing to build on, so the path stays relative.
    if (separators.empty()) return path;
    // The decoded folders join the file's own with its separator.
    const char16_t separator = importedFile[separators.back()];
    std::u16string tail = path;
    std::replace(tail.begin(), tail.end(), u'\\', separator);
    size_t keep;
    if (fromRoot) {
        keep = separators.front();
    } else {
        // n folders up: the separator n positions before the last one (the root at most).
        const size_t steps = static_cast<size_t>(std::max(up, 0));
        // With separators at 2, 4 and 6 and one step up, index 3 - 1 - 1 picks the one at 4. The
        // test comes first because the unsigned subtraction would wrap with too many steps.
        keep = steps < separators.size() ? separators[separators.size() - 1 - steps]
                                         : separators.front();
    }
    // The kept part ends with a separator, so leading ones of the tail would double it.
    while (!tail.empty() && tail[0] == separator)
        tail.erase(0, 1);
    return importedFile.substr(0, keep + 1) + tail;
}

// Decodes the control characters of a book name into a path and a sheet name. For example 0x01, C,
// Dir, 0x03, Book.XLS first gives C:Dir\Book.XLS, then C:\Dir\Book.XLS, and returns
// C:\Dir\Book.vld with the sheet Book. When ownSheet is set, the returned text is a sheet's name
// and not a path.
std::u16string CXCLTranslator::ExternalDocumentPath(const std::u16string& importedFile,
                                                    const std::u16string& encoded,
                                                    std::u16string* sheet, bool* ownSheet) {
    std::u16string path;
    sheet->clear();
    *ownSheet = false;
    int up = 0;
    bool absolute = false, fromRoot = false, inSheet = false, volume = false;
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char16_t c = encoded[i];
        // After the closing bracket all characters belong to the sheet name, even those that are
        // codes in a path.
        if (inSheet) {
            sheet->push_back(c);
            continue;
        }
        switch (c) {
        case kEncVolume:
            if (i + 1 < encoded.size()) {
                // The character after the volume code is a drive letter, or @ for a network path,
                // which begins with two backslashes. A code at the very end adds nothing.
                const char16_t v = encoded[++i];
                if (v == u'@') {
                    path += u"\\\\";
                } else {
                    path.push_back(v);
                    path.push_back(u':');
                }
            }
            absolute = true;
            volume = true;
            break;
        case kEncRoot:
            fromRoot = true;
            break;
        case kEncFolder:
            path.push_back(u'\\');
            break;
        case kEncUp:
            ++up;
            break;
        case kEncLongVolume:
            if (i + 1 < encoded.size()) {
                const size_t n = encoded[++i];
                // The character after 0x05 is a length, cut to what the text still holds. With 3
                // and Vol the path gains Vol\, and the index moves on to the last character taken.
                const size_t take = std::min(n, encoded.size() - i - 1);
                path += encoded.substr(i + 1, take);
                path.push_back(u'\\');
                i += take;
            }
            fromRoot = true;
            break;
        case 0x06:
        case 0x07:
        case 0x08:
            break;
        case kEncOwnSheet:
            *ownSheet = true;
            break;
        case u']':
            path.push_back(c);
            inSheet = true;
            break;
        default:
            path.push_back(c);
        }
    }
    // [Book.XLS] is the book's name.
    if (!path.empty() && path.back() == u']') {
        path.pop_back();
        // Only the bracket is removed, so a folder part before it stays: Dir\[Book.XLS] becomes
        // Dir\Book.XLS.
        const size_t open = path.rfind(u'[');
        if (open != std::u16string::npos) path.erase(open, 1);
    }
    // This must come before the path steps, which would put folders and an extension on a sheet
    // name.
    if (*ownSheet) return path;
    if (volume && path.size() > 1 && path[1] == u':' && path[0] != u'\\' &&
        (path.size() < 3 || path[2] != u'\\'))
        path.insert(2, 1, u'\\');
    std::u16string whole = RelativePath(importedFile, path, up, absolute, fromRoot && !volume);
    // A known Excel extension is replaced and any other stays in front of the new one: Book.XLS
    // becomes Book.vld, but Book.XLT becomes Book.XLT.vld.
    if (EndsWithNoCase(whole, u".XLS") || EndsWithNoCase(whole, u".XLW"))
        whole.resize(whole.size() - 4);
    whole += kDocumentExtension;
    // A book named without a sheet lends its own base name to the sheet. The path ends with the
    // extension at this point, so cutting that length cannot go below zero.
    if (sheet->empty()) {
        const size_t slash = whole.find_last_of(u"/\\");
        *sheet = whole.substr(slash == std::u16string::npos ? 0 : slash + 1);
        sheet->resize(sheet->size() - (std::char_traits<char16_t>::length(kDocumentExtension)));
    }
    return whole;
}

// Adds one link unless the table is full. A document that cannot be entered in the file list still
// gets its link, with file 0, so the positions of later links hold.
void CXCLTranslator::AddExternalDocument(const std::u16string& encoded) {
    if (linkTable.size() >= kMaxLinks) return;
    std::u16string sheet;
    bool ownSheet = false;
    const std::u16string path = ExternalDocumentPath(importedPath, encoded, &sheet, &ownSheet);
    TLinkEntry entry;
    if (ownSheet) {
        if (sheetList)
            for (size_t k = 0; k < sheetList->size(); ++k)
                if ((*sheetList)[k].token.Object() && (*sheetList)[k].name == path) {
                    // Own sheets are stored negated and counted from 1, so the first sheet is -1
                    // and stays distinct from 0, which means no file.
                    entry.file = -static_cast<int32_t>(k + 1);
                    break;
                }
    } else {
        auto* document = dynamic_cast<CMivoDocument*>(documentToken.Object());
        // The file list holds only what formulas may refer to.
        CFileList* files = document && formulasOption ? document->FileList(true) : nullptr;
        if (files) {
            try {
                TempRef<CStr> text(new CStr(path.c_str()));
                entry.file = files->Create(*text.Get(), kFileLinkCalcImport, 0, 0);
            } catch (CException* e) {
                // A cancel by the user has to reach the import loop, so it is thrown on. Other
                // failures cost just this file entry, and the exception is released here.
                if (dynamic_cast<CCancelException*>(e)) throw;
                e->Release();
                entry.file = 0;
            }
            // A negative result must not be stored, as it would read as a sheet of this workbook.
            if (entry.file < 0) entry.file = 0;
        }
        // BIFF8 names the sheets in the SUPBOOK record.
        if (version < kBIFF8) {
            entry.sheets.push_back(sheet);
            entry.hasSheets = true;
        }
    }
    linkTable.push_back(std::move(entry));
}

// Undoes what AddExternalDocument entered in the file list. Afterwards the link lookups find empty
// tables and report nothing found.
void CXCLTranslator::ReleaseExternSheets() {
    auto* document = dynamic_cast<CMivoDocument*>(documentToken.Object());
    CFileList* files = document ? document->FileList(false) : nullptr;
    int32_t previous = 0;
    for (const TLinkEntry& entry : linkTable) {
        // Own sheets and missing files have no entry to delete. Neighbouring links with the same
        // number count once: 3, 3, 5 deletes 3 and 5.
        if (entry.file > 0 && entry.file != previous && files) {
            try {
                files->DeleteAt(entry.file);
            } catch (CException* e) {
                // A failed deletion is passed over so that the remaining entries still get their
                // turn; a cancel is not.
                if (dynamic_cast<CCancelException*>(e)) throw;
                e->Release();
            }
        }
        previous = entry.file;
    }
    linkTable.clear();
    refList.clear();
}

// ---- lookups ----

const std::u16string* CXCLTranslator::SheetName(int32_t index) const {
    // Indexes run from 1, and null stands for an unknown sheet. The pointer leads into sheetList,
    // so it holds only while that list is unchanged.
    if (!sheetList || index < 1 || static_cast<size_t>(index) > sheetList->size()) return nullptr;
    return &(*sheetList)[static_cast<size_t>(index - 1)].name;
}

// Looks among the global names only, counted from 1. On false the output is left as it was, unlike
// in ExternalNameText.
bool CXCLTranslator::NameText(uint16_t index, std::u16string* out) const {
    if (index < 1 || index > globalNames.size()) return false;
    *out = globalNames[index - 1];
    return true;
}

// In BIFF8 the link goes through refList to a SUPBOOK; before that it is a position in linkTable
// from 1, with 0 for the names of the current substream. When nothing fits, the output gets the
// #REF! text and the result is false.
bool CXCLTranslator::ExternalNameText(int16_t link, uint16_t index, std::u16string* out) const {
    const std::vector<std::u16string>* names = nullptr;
    if (version >= kBIFF8) {
        if (link >= 0 && static_cast<size_t>(link) < refList.size()) {
            const size_t s = refList[static_cast<size_t>(link)].supBook;
            if (s < linkTable.size()) names = &linkTable[s].names;
        }
    } else if (link == 0) {
        names = &substreamNames;
    } else if (link > 0 && static_cast<size_t>(link) <= linkTable.size()) {
        names = &linkTable[static_cast<size_t>(link - 1)].names;
    }
    if (names && index >= 1 && index <= names->size()) {
        *out = (*names)[index - 1];
        return true;
    }
    *out = ConstantText(kXclItemRef);
    return false;
}

// Returns the file number of the link and writes the sheet name if there is one. An unknown link
// gives 0, and the sheet text then stays as the caller set it.
int32_t CXCLTranslator::ExternalSheetRef(int32_t link, std::u16string* sheet,
                                         uint16_t flags) const {
    if (linkTable.empty()) return 0;
    if (version >= kBIFF8) {
        // While an external name is being converted the number is a sheet of the newest link,
        // which is the one ReadExternName is filling.
        if (flags & kFormulaModeSheetIndexes) {
            const TLinkEntry& entry = linkTable.back();
            if (link >= 0 && static_cast<size_t>(link) < entry.sheets.size())
                *sheet = entry.sheets[static_cast<size_t>(link)];
            return entry.file;
        }
        if (link < 0 || static_cast<size_t>(link) >= refList.size()) return 0;
        const TRefEntry& ref = refList[static_cast<size_t>(link)];
        if (ref.supBook >= linkTable.size()) return 0;
        const TLinkEntry& entry = linkTable[ref.supBook];
        // For a span of sheets this is the first one; ExternalSheetRange gives both ends.
        if (ref.first < entry.sheets.size()) *sheet = entry.sheets[ref.first];
        return entry.file;
    }
    if (link < 1 || static_cast<size_t>(link) > linkTable.size()) return 0;
    const TLinkEntry& entry = linkTable[static_cast<size_t>(link - 1)];
    if (!entry.sheets.empty()) *sheet = entry.sheets.front();
    return entry.file;
}

// Both ends are 0 for an unknown link. The stored values are unsigned 16-bit words, so 0xFFFF
// comes out as -1.
void CXCLTranslator::ExternalSheetRange(int16_t link, int16_t* first, int16_t* last) const {
    *first = *last = 0;
    if (link < 0 || static_cast<size_t>(link) >= refList.size()) return;
    *first = static_cast<int16_t>(refList[static_cast<size_t>(link)].first);
    *last = static_cast<int16_t>(refList[static_cast<size_t>(link)].last);
}

// ---- print titles ----

void CXCLTranslator::ApplyPrintTitles() {
    if (printTitles.empty() || !importer) return;
    std::u16string text;
    if (version == kBIFF4) {
        text = printTitles.front();
    } else {
        TValue named;
        sheetToken.GetProperty(kXclPropComponentName, &named, 0, false);
        std::u16string sheetName;
        if (named.Type() == kTypeCStr && named.payload)
            sheetName = reinterpret_cast<CStr*>(named.payload)->ToUTF16();
        if (sheetName.empty()) return;
        // Converted names carry the sheet in front of each area, and this prefix picks the entry
        // of the current sheet from those of the whole workbook.
        const std::u16string prefix = u"'" + sheetName + u"'!";
        bool found = false;
        for (const std::u16string& item : printTitles) {
            if (item.compare(0, prefix.size(), prefix) != 0) continue;
            std::u16string rest = item.substr(prefix.size());
            const size_t comma = rest.find(u',');
            if (comma != std::u16string::npos) {
                // Both areas must lie on this sheet. Dropping the second prefix leaves plain text
                // such as R1C1:R65536C2,R1C1:R3C256 for the parser below.
                if (rest.compare(comma + 1, prefix.size(), prefix) != 0) continue;
                rest.erase(comma + 1, prefix.size());
            }
            text = rest;
            found = true;
            break;
        }
        if (!found) return;
    }
    // Areas "RnCn:RnCn" separated by commas: the titles are what every area has in common.
    int32_t firstRow = 0, firstCol = 0, lastRow = 0x7FFF, lastCol = 0x7FFF;
    size_t i = 0;
    auto number = [&](int32_t* out) {
        int32_t n = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            // The cap keeps long digit runs from overflowing and still lies above the largest
            // number that counts.
            n = std::min(n * 10 + (text[i] - u'0'), 0x10000);
            ++i;
            ++digits;
        }
        if (!digits) return false;
        *out = n;
        return true;
    };
    auto letter = [&](char16_t c) {
        if (i >= text.size() || text[i] != c) return false;
        ++i;
        return true;
    };
    while (i < text.size()) {
        int32_t r1, c1, r2, c2;
        if (!letter(u'R') || !number(&r1) || !letter(u'C') || !number(&c1) || !letter(u':') ||
            !letter(u'R') || !number(&r2) || !letter(u'C') || !number(&c2))
            return;
        // Each area narrows the common part. R1C1:R65536C2 and R1C1:R3C256 leave last column 2 and
        // last row 3, so two title columns and three title rows are set.
        if (r1 < kLargestTitleNumber) firstRow = std::max(firstRow, r1);
        if (c1 < kLargestTitleNumber) firstCol = std::max(firstCol, c1);
        if (r2 < kLargestTitleNumber) lastRow = std::min(lastRow, r2);
        if (c2 < kLargestTitleNumber) lastCol = std::min(lastCol, c2);
        if (i < text.size() && !letter(u',')) return;
    }
    // Titles must start at the first row and column. Both values begin at 0, so a text without
    // areas sets nothing.
    if (firstRow == 1 && firstCol == 1) {
        // The two counts are tested apart: R1C1:R3C256 alone gives a last column of 256, which is
        // too many, and sets just three title rows.
        if (lastCol >= 1 && lastCol <= kMostTitleColumns) {
            TValue v(kTypeTitleCount, uintptr_t(static_cast<uint16_t>(lastCol)));
            importer->SetImpProp(nullptr, 0, kPropTitleColumns, &v);
        }
        if (lastRow >= 1 && lastRow <= kMostTitleRows) {
            TValue v(kTypeTitleCount, uintptr_t(static_cast<uint16_t>(lastRow)));
            importer->SetImpProp(nullptr, 0, kPropTitleRows, &v);
        }
    }
    // In BIFF4 the first entry is taken without a sheet test, so a used one must not remain for
    // the next call. Later versions keep the list, as other sheets look for their own prefix in
    // it.
    if (version == kBIFF4) printTitles.clear();
}
