// The content elements of flowing HTML: what each writes, where line ends fall, what is left
// out when empty, that document texts come out escaped, and that the elements' references hold
// their children exactly as long as needed.
#include "extensions/ZHQ/elements/html_contents.h"

#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "extensions/tests/ZHQ/zhq_test_tools.h"
#include "extensions/tests/ZHQ/probe_element.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Expected strings are put together from entries of the translator's markup table, so a test pins
// which entries are written and in what order, not the spelling of an entry. Entry 5 opens a start
// tag, 7 opens an end tag and 6 closes either, with the element's name between them.
const std::string& M(int32_t entry) {
    return CHTMLTranslator::Markup(entry);
}
// For plain byte strings that go between quotes. The running text of an element is compared with
// EscapeText instead.
std::string Esc(const std::string& text) {
    return CHTMLTranslator::EscapeAttribute(text);
}

using zhq_testing::XProbe;

class HTMLContentsTest : public zhq_testing::ZHQWriterTest {
protected:
    using ZHQWriterTest::Written;
    // These overloads would hide the base's Written, which takes a file name, without the
    // using-declaration above, and the calls inside them would not compile.
    std::string Written(IHTMLContents* element) {
        return Written("written.txt", [&](TStream* s) { element->Write(s); });
    }
    // Serves writes that are not a whole element, such as the attributes of a cell. A lambda does
    // not convert to an element pointer, so the two overloads cannot be confused.
    std::string Written(const std::function<void(TStream*)>& write) {
        return Written("written.txt", write);
    }
};

TEST_F(HTMLContentsTest, ImagesWriteTheSizeOnlyWhenGiven) {
    struct TCase {
        int32_t width;
        int32_t height;
        std::string sizes;
    };
    // Each size is left out on its own when it is 0: {10, 0} gives the width piece alone, {0, 7}
    // the height piece alone, and with both the width comes first.
    const TCase cases[] = {
        {0, 0, ""},
        {10, 0, M(33) + "10\""},
        {0, 7, M(29) + "7\""},
        {10, 7, M(33) + "10\"" + M(29) + "7\""},
    };
    for (const TCase& c : cases) {
        TempRef<XHTMLImage> image;
        // Attach takes over the reference a new object starts with and adds none, so the TempRef
        // is the sole owner and the test calls no Release.
        image.Attach(new XHTMLImage());
        // The quote inside the name would end the attribute early if it were written as it stands.
        image->SetSource("a\"b.png");
        image->SetSize(c.width, c.height);
        EXPECT_EQ(Written(image.Get()),
                  M(5) + M(111) + M(46) + Esc("a\"b.png") + "\"" + c.sizes + M(6))
            << c.width << " x " << c.height;
    }
}

TEST_F(HTMLContentsTest, LinksLeaveOutAnEmptyTitleAndEndOnTheirLine) {
    struct TCase {
        std::string title;
        bool withContent;
        std::string expected;
    };
    const std::string start = M(5) + M(10) + M(12) + Esc("p.html#x") + "\"";
    const std::string end = M(7) + M(10) + M(6) + "\r\n";
    // An empty title drops the whole title attribute, not just its value, and a link without
    // content still gets its start and end tags.
    const TCase cases[] = {
        {"", false, start + M(6) + end},
        {"A & B", false, start + M(21) + Esc("A & B") + "\"" + M(6) + end},
        {"", true, start + M(6) + "probe" + end},
    };
    for (const TCase& c : cases) {
        bool alive = false;
        TempRef<XHTMLHyperlink> link;
        link.Attach(new XHTMLHyperlink("p.html#x"));
        link->SetTitle(c.title);
        if (c.withContent) {
            IHTMLContents* probe = new XProbe(&alive);
            link->SetContent(probe);
            // The test gives up its own reference, so from here the link alone keeps the probe
            // alive while it is written.
            probe->Release();
            EXPECT_TRUE(alive) << "the link holds its own reference";
        }
        EXPECT_EQ(Written(link.Get()), c.expected);
        // The TempRef held the last reference to the link, so this deletes it. In the cases
        // without content no probe ever set alive, and the check after it holds trivially.
        link.Attach(nullptr);
        EXPECT_FALSE(alive) << "the link lets go of its content";
    }
}

TEST_F(HTMLContentsTest, DivsWriteTheirClassOnlyWhenNamedAndTheirChildrenInOrder) {
    const std::string end = M(7) + M(75) + M(6) + "\r\n";
    {
        TempRef<XHTMLDiv> div;
        div.Attach(new XHTMLDiv(""));
        EXPECT_EQ(Written(div.Get()), M(5) + M(75) + M(6) + "\r\n" + end);
    }
    bool alive = false;
    TempRef<XHTMLDiv> div;
    div.Attach(new XHTMLDiv("para_1"));
    IHTMLContents* probe = new XProbe(&alive);
    div->AddContents(probe);
    probe->Release();
    TempRef<XHTMLText> text;
    text.Attach(new XHTMLText(u" & more"));
    div->AddContents(text.Get());
    // The children follow the order of the AddContents calls with nothing between them. A line end
    // comes after the start tag and after the end tag, but none before the end tag.
    EXPECT_EQ(Written(div.Get()), M(5) + M(75) + M(11) + Esc("para_1") + "\"" + M(6) + "\r\n" +
                                      "probe" + CHTMLTranslator::EscapeText(u" & more") + end);
    EXPECT_TRUE(alive);
    div.Attach(nullptr);
    EXPECT_FALSE(alive) << "the div lets go of its children";
}

TEST_F(HTMLContentsTest, ADirectPNGImageMakesItsIdOnceAndWritesNothingIntoTheCell) {
    TempRef<XHTMLDirectPNGImage> image;
    image.Attach(new XHTMLDirectPNGImage());
    image->SetSource("image3.png");
    // The element puts nothing between the cell's tags. What it gives goes through the cell
    // interface below, as an id and an entry among the background images.
    EXPECT_EQ(Written(image.Get()), "");
    IHTMLContents* asContents = image.Get();
    // Crosses from one interface to the other of the same object. It adds no reference, so the
    // pointer is good only while image holds the element.
    IHTMLTableCellContents* cell = dynamic_cast<IHTMLTableCellContents*>(asContents);
    ASSERT_NE(cell, nullptr);
    // The id is the source's file name without its extension: image3.png gives image3.
    const std::string expected = M(13) + "image3\"";
    EXPECT_EQ(Written([&](TStream* s) { EXPECT_TRUE(cell->WriteCellAttributes(s)); }), expected);
    // A repeated write must give the same id again, not a new one.
    EXPECT_EQ(Written([&](TStream* s) { EXPECT_TRUE(cell->WriteCellAttributes(s)); }), expected);
    EXPECT_EQ(THTMLClassRegistries::BackgroundImages(), std::set<std::string>{"image3.png"})
        << "the source is entered once";
    EXPECT_EQ(Written([&](TStream* s) { EXPECT_FALSE(cell->WriteCellStyle(s)); }), "");
}

TEST_F(HTMLContentsTest, ScriptingLinkTargetsAreNotWrittenAsAddresses) {
    struct TCase {
        const char* target;
        const char* written;
    };
    // Browsers skip leading spaces and tabs inside a scheme and ignore its letter case, so those
    // spellings must be caught too. The word javascript after a # is no scheme and stays.
    const TCase cases[] = {
        {"javascript:alert(1)", "#"},
        {" JavaScript:alert(1)", "#"},
        {"java\tscript:alert(1)", "#"},
        {"vbscript:x", "#"},
        {"data:text/html,<b>", "#"},
        {"http://example.org/a?b=1&c=2", "http://example.org/a?b=1&c=2"},
        {"page2.html#javascript", "page2.html#javascript"},
        {"mailto:a@b.c", "mailto:a@b.c"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HTMLSafeLinkTarget(c.target), c.written) << c.target;
}

// A page of elements holding document texts with markup characters: html5lib reads the same
// texts back, and no element or attribute comes from them.
TEST_F(HTMLContentsTest, DocumentTextsComeOutEscapedAndParseBackToTheSameText) {
    // The character reference at the end must survive as text. Written unescaped, it would read
    // back as a lone ampersand.
    const std::u16string hostile = u"\"<script>alert('x')</script>&amp;";
    TempRef<XHTMLDiv> div;
    div.Attach(new XHTMLDiv("c\"><script>x</script>"));
    TempRef<XHTMLText> text;
    text.Attach(new XHTMLText(hostile));
    div->AddContents(text.Get());
    TempRef<XHTMLHyperlink> link;
    link.Attach(new XHTMLHyperlink("a\"onmouseover=\"x"));
    link->SetTitle("t\"><script>y</script>");
    TempRef<XHTMLDiv> inner;
    inner.Attach(new XHTMLDiv(""));
    // The same text element goes into both divs, each holding its own reference, so the parser
    // must find the text twice.
    inner->AddContents(text.Get());
    link->SetContent(inner.Get());
    div->AddContents(link.Get());
    TempRef<XHTMLImage> image;
    image.Attach(new XHTMLImage());
    image->SetSource("x\" onerror=\"alert(1)");
    div->AddContents(image.Get());
    const std::string body = Written(div.Get());
    const std::string page = "<!DOCTYPE html>\r\n<html><head><title>t</title></head><body>\r\n" +
                             body + "</body></html>\r\n";
    // Made before the block below, where the stream named out hides the fixture's folder of that
    // name.
    const std::string file = out + "/page.html";
    {
        // The end of this block closes the stream and so flushes the page before the parser opens
        // it.
        std::ofstream out(file, std::ios::binary);
        out << page;
    }
    // Text pieces of white space alone are skipped, since the line ends between tags would
    // otherwise count as texts.
    const ZHQTest::TToolRun parsed =
        ZHQTest::RunPython("import sys, html5lib\n"
                           "doc = html5lib.parse(open(sys.argv[1], 'rb'), treebuilder='etree',\n"
                           "                     namespaceHTMLElements=False)\n"
                           "body = doc.find('body')\n"
                           "tags = sorted({e.tag for e in body.iter()})\n"
                           "print(' '.join(tags))\n"
                           "texts = [t for t in body.itertext() if t.strip()]\n"
                           "print(len(texts), all(t.strip() == sys.argv[2] for t in texts))\n"
                           "for e in body.iter():\n"
                           "    for k, v in sorted(e.attrib.items()):\n"
                           "        print(e.tag, k, v)\n",
                           {file, "\"<script>alert('x')</script>&amp;"});
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    // No script among the tags and no onmouseover or onerror among the attribute names shows that
    // the texts stayed texts. Attributes are sorted by name, so alt comes before src, and the
    // inner div prints nothing because it has no class.
    EXPECT_EQ(parsed.output, "a body div img\n"
                             "2 True\n"
                             "div class c\"><script>x</script>\n"
                             "a href a\"onmouseover=\"x\n"
                             "a title t\"><script>y</script>\n"
                             "img alt \n"
                             "img src x\" onerror=\"alert(1)\n");
}

} // namespace
