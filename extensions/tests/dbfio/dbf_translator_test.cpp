// The dBASE import through the program's own application: recognition, a table opened as a new
// document's sheet with its names, values and memos, records left out and beyond the sheet, the
// memo file beside the table, the encoding of the request, failures that close the new document,
// and the same tables read by python3-dbfread.
#include "extensions/dbfio/dbf_translator.h"
#include "extensions/tests/dbfio/dbf_writer.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "word/small_text.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/dbfio/dbf_reader.h"
#include "extensions/dbfio/module_entry.h"
#include "host/files/program_folder.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "core/kernel/data_exchange.h"
#include "text/text_access/text_access.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Asks the source that the set-data message names for its text access and reads every run
// into `text`; a status.
int32_t PullText(TMessage* message, std::u16string* text) {
    TValue* source = message->LookupElement(0x7D017);
    if (!source) return kStatusDbfNotHandled;
    CObject* translator =
        TToken::IsToken(source) ? static_cast<TToken*>(source)->Object() : nullptr;
    source->Release();
    TValue answer;
    if (!translator || translator->GetProperty(kPropTextAccess, &answer, nullptr, false) < 0)
        return kStatusDbfNotHandled;
    TempRef<ISorvexTextAccess> access(
        static_cast<ISorvexTextAccess*>(answer.AcquireInterface(IID_ISorvexTextAccess)));
    if (!access) return kStatusDbfNotHandled;
    access->Reset();
    char16_t buffer[64];
    while (access->NextRun())
        while (const int32_t n = access->GetCharacters(buffer, 64))
            text->append(buffer, static_cast<size_t>(n));
    return 0;
}

// A text that takes a table as text: on the set-data message it asks the source named in it for
// its text access and reads every run.
class CTextTarget : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgSetData, &SetData); }
    TClass* Class() const override { return &sClass; }

    static uintptr_t SetData(CObject* self, TMessage* message) {
        return static_cast<uint32_t>(PullText(message, &static_cast<CTextTarget*>(self)->text));
    }
    std::u16string text;
};
TClass CTextTarget::sClass(0x7FFE042, kCObjectClassTag, 0, &CTextTarget::RegisterClass);

// The same text as a component of a document, noting whether the document's style
// notifications waited while it pulled the table.
class CComponentTextTarget : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgSetData, &SetData); }
    TClass* Class() const override { return &sClass; }
    explicit CComponentTextTarget(CObject* document) : CMivoComponent(document, nullptr, 0, 0) {}
    CStr* CreateDefaultName() override { return new CStr(u"Text"); }

    static uintptr_t SetData(CObject* self, TMessage* message) {
        auto* target = static_cast<CComponentTextTarget*>(self);
        CMivoDocument* document = target->MivoDocument();
        target->suspended = document && document->StyleNotificationsSuspended();
        return static_cast<uint32_t>(PullText(message, &target->text));
    }
    std::u16string text;
    bool suspended = false;
};
TClass CComponentTextTarget::sClass(0x7FFE842, kCMivoComponentClassTag, 0,
                                    &CComponentTextTarget::RegisterClass);

// The module's translator description.
constexpr int16_t kDbfTranslator = 28240;

using dbf_testing::MemoRef;
using dbf_testing::TDbfField;
using dbf_testing::TDbfWriter;
using dbf_testing::TMemoWriter;
using dbf_testing::WriteFile;

class DbfTranslatorTest : public mivo_app_testing::MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        domains.emplace(ProgramResourceFolder());
        SetDbfModuleDomain(domains->Add("dbfio", TestBuildPath("program/Resources")));
    }
    void TearDown() override {
        SetDbfModuleDomain(nullptr);
        domains.reset();
        MivoAppTest::TearDown();
    }
    std::string Path(const std::string& name) { return temp.path + "/" + name; }

    int32_t Translate(const std::string& path, TValue* encoding = nullptr) {
        return TranslateInto(path, nullptr, 0, encoding);
    }
    // Into the target of the kind (a new document without a target).
    int32_t TranslateInto(const std::string& path, const TToken* target, uint32_t kind,
                          TValue* encoding = nullptr) {
        TFileSpec spec;
        spec.Set(path.c_str());
        request = TempRef<TMessage>(new TMessage(kMsgTranslate, nullptr));
        TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        request->SetElement(kElemTranslateFile, &fileValue, true);
        TValue flagValue(kTypeInt16, uintptr_t(target ? kDbfImportIntoTarget : kDbfOpenAsNew));
        request->SetElement(kElemTranslateFlags, &flagValue, true);
        if (target) {
            request->SetElement(kElemTranslateTargetToken, const_cast<TToken*>(target), true);
            TValue kindValue(kTypeInt32, uintptr_t(kind));
            request->SetElement(kElemTranslateTargetType, &kindValue, true);
        }
        if (encoding) request->SetElement(kElemDbfEncoding, encoding, true);
        TValue none;
        request->SetElement(kElemTranslateResult, &none, true);
        return ErrorStatusOf([&] { translator.HandleTranslate(request.Get()); });
    }
    bool Matches(const std::string& path) {
        TMatchParams params;
        TFileSpec spec;
        spec.Set(path.c_str());
        params.SetFile(spec);
        return translator.MatchOne(&params, 0, 0, nullptr);
    }
    CSpContents* Sheet() { return dynamic_cast<CSpContents*>(translator.LastComponent().Object()); }
    // The cell as text: a number in its shortest form, a text as it stands, "" when empty.
    std::string Cell(int16_t col, int16_t row) {
        TValue v;
        Sheet()->GetCell(T3DCoords(col, row, 1), &v);
        if (v.IsEmpty()) return "";
        if (v.Type() == kTypeDouble || v.Type() == kTypeDateTime) {
            std::ostringstream out;
            out.precision(15);
            double number = 0;
            if (v.Type() == kTypeDouble) {
                number = v.GetDouble();
            } else {
                // A date's payload points at its day number.
                std::memcpy(&number, reinterpret_cast<const void*>(v.payload), sizeof number);
            }
            out << number;
            return (v.Type() == kTypeDateTime ? "date " : "") + out.str();
        }
        // A line end stands in a sheet's text as the special return.
        std::string text = mivo_app_testing::TextOf(v);
        for (size_t at; (at = text.find("\xEE\xA0\xB2")) != std::string::npos;)
            text.replace(at, 3, "\r");
        return text;
    }
    // The text of a cell that holds a part of the sheet's rich text; "-" for another cell.
    std::u16string RichText(int16_t col, int16_t row) {
        TExtendedDataParams record;
        Sheet()->GetCellViaIndex(Sheet()->GetValueIndex(T3DCoords(col, row, 1)), &record);
        const uint16_t kind = record.flags & kCellKindMask;
        const uint32_t part = record.value1;
        FreeExtendedData(&record);
        CSmallText* server = Sheet()->RichTextServer();
        if ((kind != kCellKindSmallText2 && kind != kCellKindSmallText) || !server) return u"-";
        TValue text;
        if (!server->GetDataForPart(part, &text)) return u"-";
        TempRef<CStr> s(text.AcquireStr());
        if (!s) return u"-";
        std::u16string out = s->ToUTF16();
        for (char16_t& c : out)
            if (c == kSpecialReturn || c == kPrivateParagraphEnd) c = u'\r';
        return out;
    }
    int16_t LastRow() {
        int16_t last = 0;
        for (int16_t row = 1; row <= kDbfLastRow; ++row) {
            TValue v;
            Sheet()->GetCell(T3DCoords(1, row, 1), &v);
            if (!v.IsEmpty()) last = row;
        }
        return last;
    }

    std::optional<TTestDomainList> domains;
    CDBFTranslator translator;
    TempRef<TMessage> request;
};

TEST_F(DbfTranslatorTest, RecognitionNeedsAValidHeaderOf65BytesWhateverTheName) {
    TDbfWriter w;
    w.fields = {{"A", 'C', 1, 0}};
    w.endMark = false;
    const std::string bytes = w.Bytes(); // 65 bytes: header, one descriptor, terminator
    ASSERT_EQ(bytes.size(), 65u);
    WriteFile(Path("table.txt"), bytes);
    EXPECT_TRUE(Matches(Path("table.txt")));
    WriteFile(Path("short.dbf"), bytes.substr(0, 64));
    EXPECT_FALSE(Matches(Path("short.dbf")));
    std::string other = bytes;
    other[0] = 0x01;
    WriteFile(Path("other.dbf"), other);
    EXPECT_FALSE(Matches(Path("other.dbf")));
    EXPECT_FALSE(Matches(Path("missing.dbf")));
}

TEST_F(DbfTranslatorTest, AnImportIntoASheetFillsItAndAnImportIntoATextDeliversLines) {
    TDbfWriter w;
    w.fields = {{"NAME", 'C', 6, 0}, {"AGE", 'N', 3, 0}};
    w.Add({"Ann", " 41"});
    w.Add({"Bad", "  1"}, '#');
    w.Add({"Bob", "  7"});
    WriteFile(Path("PAIR.DBF"), w.Bytes());
    ASSERT_EQ(Translate(Path("PAIR.DBF")), 0);
    const TToken sheet = translator.LastComponent();
    // A sheet range: the same sheet is filled again, once asked whether it may be.
    TDbfWriter other;
    other.fields = {{"CITY", 'C', 6, 0}};
    other.Add({"Rome"});
    WriteFile(Path("CITY.DBF"), other.Bytes());
    ASSERT_EQ(TranslateInto(Path("CITY.DBF"), &sheet, kDbfTargetRange), 0);
    EXPECT_EQ(translator.LastComponent().Object(), sheet.Object());
    EXPECT_EQ(Cell(1, 1), "CITY");
    EXPECT_EQ(Cell(1, 2), "Rome");
    EXPECT_EQ(RequestBoolean(request.Get(), kElemDbfWarned), 1);
    // A text pulls the lines through the translator's text access.
    TempRef<CTextTarget> text(new CTextTarget);
    const TToken textToken(text.Get(), nullptr);
    ASSERT_EQ(TranslateInto(Path("PAIR.DBF"), &textToken, kDbfTargetText), 0);
    EXPECT_EQ(text->text, u"NAME\tAGE\rAnn\t41\rBob\t7\r");
    EXPECT_EQ(translator.SkippedCount(), 1);
    EXPECT_NE(translator.LastNotes().find(u"1 record"), std::u16string::npos);
    // A text of a document pulls the table while the document's style notifications wait.
    auto* document =
        dynamic_cast<CMivoDocument*>(static_cast<CMivoComponent*>(sheet.Object())->MivoDocument());
    ASSERT_NE(document, nullptr);
    TempRef<CComponentTextTarget> part(new CComponentTextTarget(document));
    const TToken partToken(part.Get(), nullptr);
    ASSERT_EQ(TranslateInto(Path("PAIR.DBF"), &partToken, kDbfTargetText), 0);
    EXPECT_EQ(part->text, u"NAME\tAGE\rAnn\t41\rBob\t7\r");
    EXPECT_TRUE(part->suspended);
    EXPECT_FALSE(document->StyleNotificationsSuspended());
}

TEST_F(DbfTranslatorTest, TheRegistryAsksTheTranslatorAboutFilesOfAnyName) {
    // The module's translator description, as the program's registry reads it.
    std::vector<uint8_t> description;
    {
        RItem item(AcquireDomainResource(DbfModuleDomain(), kResTypeTranslators, kDbfTranslator));
        ASSERT_FALSE(item.IsEmpty());
        THandle handle;
        item.Lock(&handle, false);
        description.assign(handle.Lock(), handle.Lock() + item.Size());
        item.Unlock(&handle);
    }
    ASSERT_FALSE(description.empty());
    TempRef<CTranslators> registry(new CTranslators(true));
    registry->AddResourceData(description.data(), static_cast<int32_t>(description.size()),
                              "dbfio");
    ASSERT_EQ(registry->TranslatorCount(), 1);
    TDbfWriter w;
    w.fields = {{"NAME", 'C', 4, 0}};
    w.Add({"abc"});
    WriteFile(Path("people.txt"), w.Bytes());
    WriteFile(Path("other.dbf"), std::string(100, 'x'));
    const struct {
        const char* name;
        int32_t found;
    } files[] = {{"people.txt", 1}, {"other.dbf", 0}};
    for (const auto& f : files) {
        TMatchParams p;
        TFileSpec spec;
        spec.Set(Path(f.name).c_str());
        p.SetFile(spec);
        p.flags = registry->Header(1).kindFlags;
        p.listMask = 0xFFFF;
        EXPECT_EQ(registry->Lookup(&p), f.found) << f.name;
    }
    // The document of a table is named without the tables' own extension, whatever its case;
    // another extension stays part of the name.
    auto* made = dynamic_cast<CTranslator*>(registry->GetTranslator(1));
    ASSERT_NE(made, nullptr);
    const struct {
        const char* file;
        const char16_t* name;
    } names[] = {{"people.dbf", u"people"},
                 {"PEOPLE.DBF", u"PEOPLE"},
                 {"people.txt", u"people.txt"},
                 {"people", u"people"}};
    for (const auto& n : names) {
        TFileSpec spec;
        spec.Set(Path(n.file).c_str());
        TempRef<CStr> name(new CStr());
        made->GetDocName(&spec, name.Get());
        EXPECT_EQ(name->ToUTF16(), n.name) << n.file;
    }
    registry->FreeTranslator(made, 1);
}

TEST_F(DbfTranslatorTest, ATableBecomesASheetOfNamesAndRecords) {
    TDbfWriter w;
    w.fields = {{"NAME", 'C', 8, 0}, {"AGE", 'N', 5, 1},        {"BORN", 'D', 8, 0},
                {"OK", 'L', 1, 0},   {"WIDE", 'C', 0x2C, 0x01}, {"RAW", 'G', 2, 0},
                {"LAST", 'C', 3, 0}};
    w.Add({std::string("A\0B", 3), " 41.5", "20040229", "T", "wide", "xx", "end"});
    w.Add({"gone", "  1.0", "20000101", "F", "", "", ""}, '*');
    w.Add({"bad", "  2.0", "20000101", "F", "", "", ""}, '#');
    w.Add({"", "*****", "2004 229", "?", std::string(299, 'w') + "v", "", ""});
    w.Add({"x", "  3.0", "20000101", "F", "", "", ""}, '*');
    WriteFile(Path("PEOPLE.DBF"), w.Bytes());
    ASSERT_EQ(Translate(Path("PEOPLE.DBF")), 0);
    ASSERT_NE(Sheet(), nullptr);
    const char* names[] = {"NAME", "AGE", "BORN", "OK", "WIDE", "RAW", "LAST"};
    for (int16_t c = 1; c <= 7; ++c)
        EXPECT_EQ(Cell(c, 1), names[c - 1]);
    EXPECT_EQ(Cell(1, 2), "AB");
    EXPECT_EQ(Cell(2, 2), "41.5");
    EXPECT_EQ(Cell(3, 2), "date 36584");
    EXPECT_EQ(Cell(4, 2), "1"); // a number, not a logical value
    EXPECT_EQ(Cell(5, 2), "wide");
    EXPECT_EQ(Cell(6, 2), "");
    EXPECT_EQ(Cell(7, 2), "end");
    // The next valid record fills row 3; the fields without a value leave their cells alone.
    for (int16_t c = 1; c <= 4; ++c)
        EXPECT_EQ(Cell(c, 3), "") << c;
    EXPECT_EQ(Cell(5, 3).size(), 300u); // length byte 0x2C and decimal byte 1
    EXPECT_EQ(Cell(1, 4), "");
    EXPECT_EQ(translator.SkippedCount(), 1);
    EXPECT_NE(translator.LastNotes().find(u"1 record"), std::u16string::npos);
}

TEST_F(DbfTranslatorTest, ATableWithoutRecordsGivesTheNamesOnly) {
    TDbfWriter w;
    w.fields = {{"ONE", 'C', 2, 0}, {"TWO", 'N', 3, 0}, {"THREE", 'D', 8, 0}};
    WriteFile(Path("EMPTY.DBF"), w.Bytes());
    ASSERT_EQ(Translate(Path("EMPTY.DBF")), 0);
    EXPECT_EQ(Cell(1, 1), "ONE");
    EXPECT_EQ(Cell(3, 1), "THREE");
    EXPECT_EQ(LastRow(), 1);
    EXPECT_TRUE(translator.LastNotes().empty());
}

TEST_F(DbfTranslatorTest, RecordsBeyondRow16000AreLeftOutAndNoted) {
    TDbfWriter w;
    w.fields = {{"N", 'N', 5, 0}};
    for (int i = 1; i <= 20000; ++i)
        w.Add({std::to_string(i)});
    WriteFile(Path("MANY.DBF"), w.Bytes());
    ASSERT_EQ(Translate(Path("MANY.DBF")), 0);
    EXPECT_EQ(LastRow(), 16000);
    EXPECT_EQ(Cell(1, 16000), "15999");
    EXPECT_NE(translator.LastNotes().find(u"15999"), std::u16string::npos);
}

TEST_F(DbfTranslatorTest, ARecordCountPastTheFileStopsAtItsEnd) {
    TDbfWriter w;
    w.fields = {{"N", 'N', 3, 0}};
    w.Add({"  1"});
    w.recordCountOverride = 0x7FFFFFFF;
    WriteFile(Path("HUGE.DBF"), w.Bytes());
    ASSERT_EQ(Translate(Path("HUGE.DBF")), 0);
    EXPECT_EQ(LastRow(), 2);
}

TEST_F(DbfTranslatorTest, TheMemoFileBesideTheTableFillsMemoCells) {
    struct TCase {
        const char* table;
        const char* memoName; // null: none written
        const char* memoFound;
    } cases[] = {{"DATA.DBF", "DATA.DBT", "DATA.DBT"},
                 {"FOX.DBF", "FOX.FPT", "FOX.FPT"},
                 {"LOWER.dbf", "LOWER.DBT", "LOWER.DBT"},
                 {"NOEXT", "NOEXT.DBT", ""},
                 {"NONE.DBF", nullptr, ""}};
    for (const TCase& c : cases) {
        TMemoWriter m(TMemoWriter::kDBaseIII);
        const uint32_t block = m.Add("first\r\nsecond");
        TDbfWriter w;
        w.version = 0x83;
        w.fields = {{"ID", 'N', 2, 0}, {"NOTE", 'M', 10, 0}};
        w.Add({" 1", MemoRef(block)});
        WriteFile(Path(c.table), w.Bytes());
        if (c.memoName) WriteFile(Path(c.memoName), m.Bytes());
        ASSERT_EQ(Translate(Path(c.table)), 0) << c.table;
        const bool found = *c.memoFound != 0;
        EXPECT_EQ(translator.LastMemoPath(), found ? Path(c.memoFound) : "") << c.table;
        EXPECT_EQ(Cell(2, 2), found ? "first\rsecond" : "") << c.table;
    }
}

TEST_F(DbfTranslatorTest, LongMemosBecomeTextPartsInAPreparedColumn) {
    TMemoWriter m(TMemoWriter::kDBaseIII);
    std::string shorter = "a\r\n" + std::string(16383 - 3, 's');
    std::string longer(16384, 'l');
    longer[10] = '\r';
    longer[11] = '\n';
    TDbfWriter w;
    w.version = 0x83;
    w.fields = {{"CODE", 'C', 4, 0}, {"NOTE", 'M', 10, 0}, {"MORE", 'M', 10, 0}};
    w.Add({"0042", MemoRef(m.Add(shorter)), MemoRef(m.Add("x"))});
    w.Add({"7", MemoRef(m.Add(longer)), MemoRef(m.Add("y"))});
    w.Add({"8", MemoRef(m.Add(longer)), MemoRef(m.Add("z"))});
    WriteFile(Path("LONG.DBF"), w.Bytes());
    WriteFile(Path("LONG.DBT"), m.Bytes());
    ASSERT_EQ(Translate(Path("LONG.DBF")), 0);
    // Digits of a text field stay a text.
    EXPECT_EQ(Cell(1, 2), "0042");
    // Every memo of the prepared column is a text part of the sheet's rich text (the column's
    // wrapped texts turn its earlier cell text into one too): 16383 bytes as the cell text
    // was, CR LF as CR, and 16384 bytes as a part made for it.
    CSpContents* sheet = Sheet();
    EXPECT_EQ(RichText(2, 2), u"a\r" + std::u16string(16383 - 3, u's'));
    std::u16string part(16384 - 1, u'l');
    part[10] = u'\r';
    EXPECT_EQ(RichText(2, 3), part);
    EXPECT_EQ(RichText(2, 4), part);
    EXPECT_EQ(Cell(3, 3), "y");
    // The memo column shows wrapped texts, the rows from 2 on are 36 points high; the other
    // memo column (short memos only) and row 1 are left as they were.
    EXPECT_EQ(sheet->CellStyleOf(T3DCoords(2, 200, 1)).ValueTypeBits(), kStyleValueTypeWrapped);
    EXPECT_NE(sheet->CellStyleOf(T3DCoords(3, 200, 1)).ValueTypeBits(), kStyleValueTypeWrapped);
    T2DRange row200;
    row200.colStart = 1;
    row200.colEnd = 2;
    row200.rowStart = 200;
    row200.rowEnd = 201;
    T2DRange row1 = row200;
    row1.rowStart = 1;
    row1.rowEnd = 2;
    EXPECT_EQ(sheet->RangeSize(row200).y, 36 << 16);
    EXPECT_NE(sheet->RangeSize(row1).y, 36 << 16);
}

TEST_F(DbfTranslatorTest, TheRequestNamesTheEncodingOfATableWithoutAMark) {
    TDbfWriter w;
    w.codePageMark = 0;
    w.fields = {{"N\xC4ME", 'C', 4, 0}};
    w.Add({"\xE9t\xE9"});
    WriteFile(Path("LATIN.DBF"), w.Bytes());
    TempRef<CStr> name(new CStr("windows-1252"));
    TValue encoding;
    encoding.Set(name.Get(), kTypeCStr);
    ASSERT_EQ(Translate(Path("LATIN.DBF"), &encoding), 0);
    EXPECT_EQ(Cell(1, 1), "N\xC3\x84ME");
    EXPECT_EQ(Cell(1, 2), "\xC3\xA9t\xC3\xA9");
}

TEST_F(DbfTranslatorTest, AFailureEndsTheRequestAndClosesTheNewDocument) {
    struct TCase {
        const char* name;
        std::string bytes;
        int32_t status;
    };
    TDbfWriter good;
    good.fields = {{"A", 'C', 1, 0}};
    std::string encrypted = good.Bytes();
    encrypted[15] = 1;
    std::string notATable = good.Bytes();
    notATable[0] = 0x01;
    std::string damaged = good.Bytes();
    damaged[2] = 13;
    const TCase cases[] = {{"ENC.DBF", encrypted, kStatusDbfEncrypted},
                           {"NOT.DBF", notATable, kStatusDbfNotATable},
                           {"BAD.DBF", damaged, kStatusDbfDamaged}};
    for (const TCase& c : cases) {
        WriteFile(Path(c.name), c.bytes);
        const int32_t before = gApplication->CountDocuments();
        EXPECT_EQ(Translate(Path(c.name)), c.status) << c.name;
        EXPECT_EQ(gApplication->CountDocuments(), before) << c.name;
    }
    EXPECT_EQ(Translate(Path("MISSING.DBF")), kStatusDbfNotHandled);
}

// python3-dbfread's reading of a table: per record one line of its values, memos included; a
// date as its day number from 1 January 1904. dbfread takes a dBASE IV memo block's length as
// that of the text alone (the block's length word counts its 8 header bytes too), so it reads
// that many bytes of the block's zero padding as well: they are dropped.
std::string DbfreadRecords(const std::string& path) {
    const std::string script =
        "import sys, datetime\n"
        "from dbfread import DBF\n"
        "t = DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')\n"
        "print('|'.join(t.field_names))\n"
        "for r in t:\n"
        "    out = []\n"
        "    for v in r.values():\n"
        "        if isinstance(v, datetime.date): out.append('date %d' % (v - datetime.date(1904, "
        "1, "
        "1)).days)\n"
        "        elif isinstance(v, bool): out.append('1' if v else '0')\n"
        "        elif v is None: out.append('')\n"
        "        elif isinstance(v, float): out.append(repr(v).rstrip('0').rstrip('.'))\n"
        "        else: out.append(str(v).rstrip('\\0').replace('\\r\\n', '\\r').replace('\\n', "
        "'\\r'))\n"
        "    print('|'.join(out).replace('\\r', '<CR>'))\n";
    WriteFile(path + ".py", script);
    FILE* pipe = popen(("/usr/bin/python3 " + path + ".py " + path + " 2>&1").c_str(), "r");
    if (!pipe) return "no python";
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST_F(DbfTranslatorTest, DbfreadReadsTheSameRecordsAndMemos) {
    if (system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-dbfread is not installed (tools/setup installs it)";
    struct TCase {
        const char* name;
        uint8_t version;
        TMemoWriter::TKind memoKind;
        const char* memoSuffix;
    } cases[] = {{"THREE.DBF", 0x83, TMemoWriter::kDBaseIII, ".DBT"},
                 {"FOUR.DBF", 0x8B, TMemoWriter::kDBaseIV, ".DBT"},
                 {"FOX.DBF", 0xF5, TMemoWriter::kFoxPro, ".FPT"}};
    for (const TCase& c : cases) {
        TMemoWriter m(c.memoKind);
        TDbfWriter w;
        w.version = c.version;
        w.fields = {{"NAME", 'C', 12, 0},
                    {"PRICE", 'N', 8, 2},
                    {"DAY", 'D', 8, 0},
                    {"PAID", 'L', 1, 0},
                    {"NOTE", 'M', 10, 0}};
        w.Add({"Caf\xE9", "   12.50", "20040229", "T", MemoRef(m.Add("two\r\nlines"))});
        w.Add({"deleted", "    1.00", "19991231", "F", MemoRef(m.Add("never"))}, '*');
        w.Add({"Zebra", "-3.25", "19040101", "n", MemoRef(m.Add(std::string(700, 'm')))});
        w.Add({"Plain", " 1000", "20231231", "Y", MemoRef(m.Add("x"))});
        const std::string table = Path(c.name);
        WriteFile(table, w.Bytes());
        std::string memoPath = table.substr(0, table.size() - 4) + c.memoSuffix;
        WriteFile(memoPath, m.Bytes());
        ASSERT_EQ(Translate(table), 0) << c.name;
        std::string ours;
        for (int16_t row = 1; row <= LastRow(); ++row) {
            for (int16_t col = 1; col <= 5; ++col) {
                std::string cell = Cell(col, row);
                for (size_t at; (at = cell.find('\r')) != std::string::npos;)
                    cell.replace(at, 1, "<CR>");
                ours += (col > 1 ? "|" : "") + cell;
            }
            ours += "\n";
        }
        EXPECT_EQ(ours, DbfreadRecords(table)) << c.name;
    }
}

} // namespace
