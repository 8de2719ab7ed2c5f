// The exporters that write what a document holds: the spreadsheet's table (its geometry, spans
// and empty cells, read back with Python's html.parser), the alignment of its cells, the pages
// exporter's page blocks, navigation bars, file names and rewritten links, the picture's table,
// the button's form controls and its place in its frame, and what happens when there is nothing
// to export.
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str_list.h"
#include "core/tests/exception_expect.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/tests/Button/button_document_fixture.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/ZHQ/boxes/css_boxes.h"
#include "extensions/ZHQ/elements/translate_elements.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/exporters/button_export.h"
#include "extensions/ZHQ/exporters/master_exporter.h"
#include "extensions/ZHQ/exporters/pages_export.h"
#include "extensions/ZHQ/exporters/pict_export.h"
#include "extensions/ZHQ/exporters/sp_export.h"
#include "extensions/ZHQ/exporters/sp_export_area.h"
#include "extensions/ZHQ/exporters/sp_table_writer.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"
#include "graphics/values/matrix.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ZHQ;
namespace fs = std::filesystem;

// Prints, per table row, the cells as "tag[:colspan x rowspan][=spacer WxH]" joined by spaces,
// and the table's width attribute first.
const char* const kTableShape = R"PY(
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.rows = []; self.width = None; self.cell = None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'table' and self.width is None: self.width = a.get('width')
        elif tag == 'tr': self.rows.append([])
        elif tag in ('td', 'th'):
            text = tag + a.get('width', '') + ('h' + a['height'] if 'height' in a else '')
            if 'colspan' in a: text += ':%sx%s' % (a['colspan'], a.get('rowspan'))
            self.rows[-1].append(text)
        elif tag == 'img' and self.rows and self.rows[-1]:
            self.rows[-1][-1] += '=%sx%s' % (a.get('width'), a.get('height'))
    def handle_data(self, data):
        if data.strip() and self.rows and self.rows[-1]: self.rows[-1][-1] += '"%s"' % data.strip()
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())
print('width', p.width)
for r in p.rows: print(' '.join(r))
)PY";

// A sheet with a name of its own, as a document would give it.
class CNamedSheet final : public CSpContents {
public:
    explicit CNamedSheet(std::u16string name) : CSpContents(nullptr, 0), name(std::move(name)) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropZHQThingName) return CSpContents::GetProperty(tag, out, parameter, flag);
        if (out) {
            TempRef<CStr> text(new CStr(name.c_str()));
            out->Set(text.Get(), kCStrClassTag);
        }
        return 0;
    }

private:
    std::u16string name;
};

class WebExportersTest : public zhq_testing::ZHQWriterTest {
protected:
    void SetUp() override {
        ZHQWriterTest::SetUp();
        C3DimTree::InvalidateCache();
        sheet = new CSpContents(nullptr, 0);
    }
    void TearDown() override {
        sheet->Release();
        C3DimTree::InvalidateCache();
        ZHQWriterTest::TearDown();
    }
    void Put(int16_t column, int16_t row, int32_t number) {
        TValue value(kTypeInt32, static_cast<uint32_t>(number));
        ASSERT_GT(sheet->SetCellValue(T3DCoords(column, row, 1), &value), 0);
    }
    // The table of the sheet's used cells as the Python script reads it.
    std::string TableShape() {
        TToken token(sheet, nullptr);
        TempRef<TSpExportArea> area(CZHQSpExport::MakeArea(&token));
        const std::string path = out + "/table.html";
        Written("table.html", [&](TStream* stream) {
            TSpTableWriter(sheet, area.Get(), 0x10000, 0x10000, false).Write(stream);
        });
        bool missing = false;
        return RunPython(kTableShape, path, &missing);
    }
    // What the stream receives from the writer.
    template <typename F>
    static std::string Into(F&& write) {
        TempRef<TTempStream> stream(new TTempStream());
        write(stream.Get());
        stream->Flush();
        std::string bytes(static_cast<size_t>(stream->BSEoF()), '\0');
        if (!bytes.empty()) stream->BSRead(int32_t(bytes.size()), 0, bytes.data());
        stream->Close();
        return bytes;
    }

    // Has the sheet exporter write a whole page into the folder; answers what it threw.
    int32_t ExportInto(CSpContents* which, const std::string& folder) {
        TMessage message(kMsgTranslate, nullptr);
        TValue flags(kTypeUInt16, kTranslateToFile);
        message.AddElement(kElemTranslateFlags, &flags, true);
        TToken token(which, nullptr);
        message.AddElement(kElemTranslateSourceToken, &token, true);
        TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(Spec(folder))));
        message.AddElement(kElemTranslateOutput, &file, true);
        CZHQSpExport exporter;
        return ErrorStatusOf([&] { exporter.Translate(&message); });
    }

    CSpContents* sheet = nullptr;
};

// A sheet's name becomes the page's name inside the chosen folder: separators, dots and
// controls in it cannot lead the file out of the folder.
TEST_F(WebExportersTest, PageNamesStayInTheFolder) {
    const std::u16string names[] = {u"../../evil", u"/etc/passwd", u"..", u"a\\b\nc", u""};
    for (const std::u16string& name : names) {
        const std::string folder = out + "/named";
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto* named = new CNamedSheet(name);
        TValue value(kTypeInt32, 7u);
        ASSERT_GT(named->SetCellValue(T3DCoords(1, 1, 1), &value), 0);
        EXPECT_EQ(ExportInto(named, folder), 0);
        named->Release();
        std::vector<fs::path> written;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file()) written.push_back(entry.path());
        ASSERT_FALSE(written.empty());
        for (const fs::path& path : written) {
            EXPECT_EQ(path.parent_path(), fs::path(folder)) << path;
            EXPECT_EQ(path.filename().string().find(".."), std::string::npos) << path;
        }
        const auto page = std::find_if(written.begin(), written.end(),
                                       [](const fs::path& p) { return p.extension() == ".html"; });
        ASSERT_NE(page, written.end());
        EXPECT_NE(Read(page->string()).find("<table"), std::string::npos);
    }
}

// Three columns by three rows of the default size, a merged block of two by two, empty cells:
// the header row carries the widths, each row's first cell its height, the merged cell spans
// two columns and rows, every empty cell holds a spacer of its size, and the values are
// written as text where the program's text exporter is registered.
TEST_F(WebExportersTest, SheetTableHasTheGeometrySpansAndSpacers) {
    Put(1, 1, 1);
    Put(3, 3, 2);
    sheet->CreateUnion(T3DRange::Of(1, 2, 1, 3, 4, 2), true);
    const int16_t w = TSpExportArea::PixelsOf(sheet->GetWidth(1, false), 0x10000);
    const int16_t h = TSpExportArea::PixelsOf(sheet->GetWidth(1, true), 0x10000);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    const std::string shape = TableShape();
    const std::string W = std::to_string(w), H = std::to_string(h);
    const std::string cell = "td=" + W + "x" + H;
    const bool text = FindTextWebTranslator() > 0;
    const std::string one = text ? "td\"1\"" : cell;
    const std::string two = text ? "td\"2\"" : cell;
    const std::string expected = "width " + std::to_string(3 * w) + "\n" + "th0 th" + W + " th" +
                                 W + " th" + W + "\n" + "tdh" + H + " " + one + " " + cell + " " +
                                 cell + "\n" + "tdh" + H + " td:2x2=" + std::to_string(2 * w) +
                                 "x" + std::to_string(2 * h) + " " + cell + "\n" + "tdh" + H + " " +
                                 two + "\n";
    EXPECT_EQ(shape, expected);
}

// An empty sheet has nothing to export: the area cannot be made.
TEST_F(WebExportersTest, EmptySheetHasNothingToExport) {
    TToken token(sheet, nullptr);
    EXPECT_EQ(ErrorStatusOf([&] { TempRef<TSpExportArea> a(CZHQSpExport::MakeArea(&token)); }),
              kStatusZHQBadArea);
}

// The sizes of lines are whole pixels, rounded up after the scale.
TEST(SpExportAreaPixels, RoundUpAfterTheScale) {
    struct Case {
        int32_t size, scale, pixels;
    } cases[] = {{0x10000 * 50, 0x10000, 50},
                 {0x10000 * 50 + 1, 0x10000, 51},
                 {0x10000 * 50, 0x8000, 25},
                 {0x10000 * 51, 0x8000, 26},
                 {0, 0x10000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TSpExportArea::PixelsOf(c.size, c.scale), c.pixels) << c.size << " " << c.scale;
}

// Alignment of a cell's value: an explicit alignment wins, numbers go right and texts left,
// the vertical default is bottom (top for small texts, middle for a cell over several rows);
// each code writes its own word.
TEST_F(WebExportersTest, CellAlignmentsSelectTheirWords) {
    struct Case {
        uint32_t flags;
        uint16_t kind;
        bool spans;
        int32_t h, v;
        const char* written;
    } cases[] = {
        {0, kCellKindDouble, false, 3, 3, " align=\"right\" valign=\"bottom\">"},
        {0, kCellKindText, false, 1, 3, " align=\"left\" valign=\"bottom\">"},
        {2, kCellKindDouble, false, 2, 3, " align=\"center\" valign=\"bottom\">"},
        {1u | (1u << 18), kCellKindDouble, false, 1, 1, " align=\"left\" valign=\"top\">"},
        {3u | (2u << 18), kCellKindText, false, 3, 2, " align=\"right\" valign=\"middle\">"},
        {0, kCellKindText, true, 1, 2, " align=\"left\" valign=\"middle\">"},
        {0, kCellKindSmallText2, false, 1, 1, " align=\"left\" valign=\"top\">"},
    };
    for (const Case& c : cases) {
        const int32_t h = TSpTableWriter::HorizontalAlignment(c.flags, c.kind);
        const int32_t v = TSpTableWriter::VerticalAlignment(c.flags, c.kind, c.spans);
        EXPECT_EQ(h, c.h) << c.flags;
        EXPECT_EQ(v, c.v) << c.flags;
        EXPECT_EQ(Into([&](TStream* s) { TSpTableWriter::WriteAlignment(s, h, v); }),
                  std::string(c.written) + "\r\n");
    }
}

// A page block stands at its offset; the navigation bars link the neighbouring pages only.
TEST_F(WebExportersTest, PageBlocksAndNavigationBars) {
    EXPECT_EQ(Into([](TStream* s) { CZHQPagesExport::WritePageBlockStart(s, 16); }),
              "<div class=\"page\" style=\"position: absolute; top: 16px; \">\r\n");
    EXPECT_EQ(Into([](TStream* s) { CZHQPagesExport::WritePageBlockEnd(s); }), "</div>\r\n");
    const std::vector<std::u16string> names = {u"page1.html", u"page2.html", u"page3.html"};
    struct Case {
        int32_t page;
        bool previous, next;
    } cases[] = {{1, false, true}, {2, true, true}, {3, true, false}};
    for (const Case& c : cases) {
        const std::string bar =
            Into([&](TStream* s) { CZHQPagesExport::WriteNavigation(s, names, c.page, true); });
        EXPECT_NE(bar.find("navtop"), std::string::npos);
        const std::string before = "page" + std::to_string(c.page - 1) + ".html";
        const std::string after = "page" + std::to_string(c.page + 1) + ".html";
        EXPECT_EQ(bar.find("href=\"" + before + "\"") != std::string::npos, c.previous) << bar;
        EXPECT_EQ(bar.find("href=\"" + after + "\"") != std::string::npos, c.next) << bar;
    }
    const std::string one =
        Into([&](TStream* s) { CZHQPagesExport::WriteNavigation(s, {u"page1.html"}, 1, false); });
    EXPECT_EQ(one.find("href"), std::string::npos);
}

// Page files are numbered in the output folder; the links between them are rewritten in place,
// and stretches that do not fit the file are left alone.
TEST_F(WebExportersTest, PageFilesAndRewrittenLinks) {
    TDirSpec folder;
    ASSERT_TRUE(Spec(out).IsDirectory(&folder));
    const TFileSpec page = CZHQPagesExport::PageFileSpec(folder, 12);
    TempRef<CStr> path(new CStr(u""));
    page.Path(path.Get());
    EXPECT_EQ(fs::path(path->ToUTF8()).parent_path(), fs::path(out));
    EXPECT_EQ(fs::path(path->ToUTF8()).filename(), "page12.html");

    Write(out + "/page1.html", "<a href=\"#x\">one</a><a href=\"#y\">two</a>");
    THTMLFileReplacements file;
    file.file = fs::path(out + "/page1.html").u16string();
    file.replacements = {{29, 31, "page2.html#y"}, {9, 11, "page3.html#x"}, {40, 90, "far"}};
    CZHQPagesExport::RewriteReferences({file});
    EXPECT_EQ(Read(out + "/page1.html"),
              "<a href=\"page3.html#x\">one</a><a href=\"page2.html#y\">two</a>");
}

// A picture placed at its container's corner is one cell; moved into it, the first column and
// row keep the offset; cut off at the left, one column again.
TEST_F(WebExportersTest, PictureTablesKeepTheOffset) {
    struct Case {
        TRect r;
        const char* shape;
    } cases[] = {
        {{0, 0, 100 << 16, 50 << 16}, "td100h50=100x50\n"},
        {{20 << 16, 10 << 16, 120 << 16, 60 << 16}, "td20h10 td100\ntdh50 td=100x50\n"},
        {{-(30 << 16), 0, 70 << 16, 50 << 16}, "td100h50=100x50\n"},
    };
    const char* const shape = R"PY(
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.rows = []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'tr': self.rows.append([])
        elif tag == 'td': self.rows[-1].append('td' + a.get('width', '') + ('h' + a['height'] if 'height' in a else ''))
        elif tag == 'img' and a.get('src') == 'image1.jpg': self.rows[-1][-1] += '=%sx%s' % (a['width'], a['height'])
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())
for r in p.rows: print(' '.join(r))
)PY";
    for (const Case& c : cases) {
        const std::string table = Written("picture.html", [&](TStream* s) {
            CZHQPictExport::WritePictureTable(s, c.r, u"image1.jpg", false);
        });
        bool missing = false;
        const std::string read = RunPython(shape, out + "/picture.html", &missing);
        // Cells without the image hold spacers, which are not the picture.
        std::string expected = c.shape;
        EXPECT_EQ(read, expected) << table;
    }
}

// Buttons become form controls; item texts are escaped wherever they are written.
TEST_F(WebExportersTest, ButtonsBecomeFormControls) {
    TButtonFacts push;
    push.kind = 1;
    push.items = {u"Say \"hi\" <now>"};
    EXPECT_EQ(Into([&](TStream* s) { CZHQButtonExport::WriteBody(push, s, 0x10000); }),
              "<form>\r\n<input type=\"button\" value=\"Say &quot;hi&quot; &lt;now&gt;\">\r\n"
              "</form>\r\n");
    TButtonFacts popup;
    popup.kind = 4;
    popup.items = {u"One", u"Two & three"};
    popup.value = 2;
    EXPECT_EQ(Into([&](TStream* s) { CZHQButtonExport::WriteBody(popup, s, 0x10000); }),
              "<form>\r\n<select>\r\n<option>One</option>\r\n"
              "<option selected>Two &amp; three</option>\r\n</select>\r\n</form>\r\n");
    TButtonFacts empty;
    empty.kind = 4;
    EXPECT_EQ(Into([&](TStream* s) { CZHQButtonExport::WriteBody(empty, s, 0x10000); }),
              "<form>\r\n<select>\r\n</select>\r\n</form>\r\n");
    TButtonFacts invisible;
    invisible.kind = 5;
    invisible.items = {u"x"};
    EXPECT_EQ(Into([&](TStream* s) { CZHQButtonExport::WriteBody(invisible, s, 0x10000); }), "");
}

// A button stands in its frame's box as the screen draws it: a push button, check box or pop-up
// menu by its own alignment across (the boxes' codes 1 left, 2 centre, 3 right) and centred
// down; radio buttons at the places of their items, with no alignment of the box.
TEST_F(WebExportersTest, AButtonStandsInItsFrameAsTheScreenDrawsIt) {
    TOwnDocument own;
    const struct {
        int16_t kind;
        uint32_t alignment;
        int32_t across;
        int32_t down;
    } cases[] = {
        {kBtKindPush, kBtAlignLeft, 1, 2},
        {kBtKindPush, kBtAlignCentre, 2, 2},
        {kBtKindPush, kBtAlignRight, 3, 2},
        {kBtKindCheckBox, kBtAlignLeft, 1, 2},
        {kBtKindPopup, kBtAlignRight, 3, 2},
        {kBtKindRadio, kBtAlignRight, kZHQAlignNone, kZHQAlignNone},
    };
    CZHQButtonExport exporter;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " alignment " << c.alignment);
        CButtonContents* button = own.NewButton();
        button->SetKind(c.kind);
        const TValue alignment(kTypeEnumeration, c.alignment);
        button->SetProperty(kPropBtAlignment, &alignment, nullptr);
        TMessage query(kMsgZHQAlignment, nullptr);
        TToken token(button, nullptr);
        query.AddElement(kElemTranslateSourceToken, &token, true);
        exporter.Message(&query);
        TempRef<TValue> across(query.LookupElement(kElemZHQAlignHorizontal));
        TempRef<TValue> down(query.LookupElement(kElemZHQAlignVertical));
        EXPECT_EQ(AlignmentCode(across.Get()), c.across);
        EXPECT_EQ(AlignmentCode(down.Get()), c.down);
    }
}

// A button is written as controls under equal scales; distorted, or overlapped outside the
// positioned mode, the caller renders it instead.
TEST_F(WebExportersTest, ButtonQueryFollowsScaleAndOverlap) {
    struct Case {
        Fixed sx, sy;
        bool overlapped;
        bool answer;
    } cases[] = {{0x10000, 0x10000, false, true},
                 {0x20000, 0x20000, false, true},
                 {0x20000, 0x10000, false, false},
                 {0x10000, 0x10000, true, true}};
    for (const Case& c : cases) {
        TMessage query(kMsgZHQCanWriteHTML, nullptr);
        TSMatrix m;
        m.a = c.sx;
        m.d = c.sy;
        m.UpdateComplexity();
        TMatrix stored(m);
        TValue matrix;
        matrix.Set(kTMatrixClassTag, &stored, kMatrixStoredBytes, false);
        query.AddElement(kElemZHQTransformation, &matrix, true);
        TValue flow(kTypeBoolean, 1u);
        if (c.overlapped) query.AddElement(kElemZHQTextFlowAddress, &flow, true);
        EXPECT_EQ(CZHQButtonExport::CanWriteHTML(&query), c.answer) << c.sx << " " << c.sy;
    }
}

// The dispatcher writes nothing, and fails nothing, for a token without an exporter, and
// passes a sheet's token to the sheet's exporter (which finds nothing in an empty sheet); the
// pages exporter refuses a token that names no layout before it touches the folder.
TEST_F(WebExportersTest, NothingToExport) {
    TempRef<CStrList> nothing(new CStrList());
    TMessage message(kMsgTranslate, nullptr);
    TValue flags(kTypeUInt16, kTranslateToFile);
    message.AddElement(kElemTranslateFlags, &flags, true);
    TToken token(nothing.Get(), nullptr);
    message.AddElement(kElemTranslateSourceToken, &token, true);
    const std::string folder = out + "/pages";
    TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(Spec(folder))));
    message.AddElement(kElemTranslateOutput, &file, true);
    CZHQMasterExporter dispatcher;
    EXPECT_EQ(dispatcher.Translate(&message), 0);
    CZHQPagesExport pages;
    EXPECT_EQ(ErrorStatusOf([&] { pages.Translate(&message); }), kStatusNothingExportable);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_empty(out));

    TToken sheetToken(sheet, nullptr);
    message.SetElement(kElemTranslateSourceToken, &sheetToken, true);
    if (FindWebTranslator(&sheetToken) > 0) {
        EXPECT_EQ(ErrorStatusOf([&] { dispatcher.Translate(&message); }), kStatusZHQBadArea);
        EXPECT_TRUE(fs::is_empty(out));
    }
}

} // namespace
