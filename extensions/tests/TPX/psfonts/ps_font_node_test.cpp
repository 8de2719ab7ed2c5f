// The PostScript font nodes: dependents, save levels and the xshow of a base font.
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/psfonts/discarding_focus.h"
#include "extensions/TPX/psfonts/ps_font_node.h"
#include "extensions/TPX/ps_text.h"
#include "print/postscript/ps_focus_interfaces.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

using namespace TPX;

namespace {

// A focus that records what the nodes write: texts as they stand, templates with their
// 16.16 arguments, strings as "(bytes)".
class XRecordingFocus final : public TPX::XDiscardingFocus {
public:
    std::vector<std::string> writes;

    // Ignores the first level and hands back the second with a new reference, so a node that asks
    // for a common level ends up with the one passed second. The counter lets a test see how often
    // nodes ask.
    IVLUnknown* CommonSaveLevel(IVLUnknown*, IVLUnknown* b, const TGUID& iid) override {
        ++commonAsked;
        return b->AcquireInterface(iid);
    }
    // Only the template is kept; its variable arguments are dropped, so expected texts must show
    // the placeholders unfilled.
    void WriteFormatted(const char* text, ...) override { writes.push_back(text); }
    void WriteText(const char* text) override { writes.push_back(text); }
    void WriteBytes(const char* data, int32_t count) override { writes.emplace_back(data, count); }
    // Arguments are appended as raw 16.16 integers: 10 points is recorded as 655360. The count
    // must match the values passed, since va_arg cannot tell where they end.
    void WriteFixed(const char* text, int32_t count, ...) override {
        std::string line = text;
        va_list args;
        va_start(args, count);
        for (int32_t i = 0; i < count; ++i)
            line += " " + std::to_string(va_arg(args, int32_t));
        va_end(args);
        writes.push_back(line);
    }
    void WriteName(const char* name) override { writes.push_back(name); }
    void WriteString(const uint8_t* text, int32_t count, int32_t) override {
        writes.push_back("(" + std::string(reinterpret_cast<const char*>(text), count) + ")");
    }
    int commonAsked = 0;
};

// A save level that lists what is added to it.
class XRecordingLevel final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IPSSaveLevel>> {
public:
    void Reserved() override {}
    // Holds plain pointers without taking references, so the list is good only for comparing
    // identities while the nodes live.
    void AddInsertion(IVLUnknown* insertion) override { added.push_back(insertion); }
    Sorvex::IPSSaveLevel* AcquireParent() override { return nullptr; }
    std::vector<IVLUnknown*> added;
};

// A node that stands for nothing but its tag, so the tests can exercise the list and save level
// handling of XPSFontNode by itself.
class XTestNode final : public XPSFontNode {
public:
    XTestNode(IPSFont* parent, int tag) : XPSFontNode(nullptr, parent), tag(tag) {}
    void WriteFontReference(Sorvex::IPSFocus*) override {}
    IPSFont* AcquireStyledFont(IVLUnknown*, const uint16_t*, int32_t, int32_t) override {
        return nullptr;
    }
    IPSFont* EncodeGlyph(uint16_t*, int32_t*) override { return nullptr; }
    // The cast is unchecked: whatever is compared with this node, including the pattern given to
    // FindDependent, has to be an XTestNode too.
    bool IsSameAs(IPSFont* other) override { return static_cast<XTestNode*>(other)->tag == tag; }
    void SendInsertion(Sorvex::IPSFocus*, Sorvex::IPSInsertionNotifier*) override {}
    int tag;
};

class XTestBase final : public XPSBaseFont {
public:
    // The 7 is the name that GetName gives back in the xshow test.
    XTestBase() : XPSBaseFont(nullptr, 7, nullptr) {}
    IPSFont* EncodeGlyph(uint16_t*, int32_t*) override { return nullptr; }
    void SendInsertion(Sorvex::IPSFocus*, Sorvex::IPSInsertionNotifier*) override {}
};

// A base font whose encoding holds the first `room` glyphs of any run (code = glyph + 32),
// under a node that refers to itself as "F<tag>".
class XTestEncoding final : public XPSFontNode {
public:
    XTestEncoding(IPSFont* parent, int tag) : XPSFontNode(nullptr, parent), tag(tag) {}
    void WriteFontReference(Sorvex::IPSFocus* focus) override {
        focus->WriteText(("F" + std::to_string(tag) + "\n").c_str());
    }
    IPSFont* AcquireStyledFont(IVLUnknown*, const uint16_t*, int32_t, int32_t) override {
        return nullptr;
    }
    IPSFont* EncodeGlyph(uint16_t*, int32_t*) override { return nullptr; }
    bool IsSameAs(IPSFont*) override { return false; }
    void SendInsertion(Sorvex::IPSFocus*, Sorvex::IPSInsertionNotifier*) override {}
    int tag;
};

// Stands in for a font with a tiny encoding. Each successful EncodeGlyph call makes a new
// XTestEncoding, and the rising tag shows in the output which piece of text used which encoding.
class XSplittingBase final : public XPSBaseFont {
public:
    explicit XSplittingBase(int32_t room) : XPSBaseFont(nullptr, 7, nullptr), room(room) {}
    void WriteFontReference(Sorvex::IPSFocus* focus) override { focus->WriteText("BASE\n"); }
    // Both parameters go in and out: the count shrinks to what fits and the accepted glyphs are
    // overwritten by their codes. With room 2 and glyphs 35, 36, 37 the count becomes 2, the first
    // two turn into 67 and 68 ('C', 'D'), and 37 stays a glyph for the next call.
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override {
        if (*count > room) *count = room;
        for (int32_t i = 0; i < *count; ++i)
            glyphs[i] = uint16_t(glyphs[i] + 32);
        // With no room there is no encoding to return; splitting a text turns this null into an
        // error.
        if (*count == 0) return nullptr;
        return new XTestEncoding(this, ++made);
    }
    void SendInsertion(Sorvex::IPSFocus*, Sorvex::IPSInsertionNotifier*) override {}
    int32_t room;
    int made = 0;
};

// A focus that records what is written and has one save level.
class XLevelFocus final : public TPX::XDiscardingFocus {
public:
    XLevelFocus() : level(new XRecordingLevel) {}
    IVLUnknown* AcquireSaveLevel(const TGUID& iid) override { return level->AcquireInterface(iid); }
    void WriteText(const char* text) override { writes += text; }
    void WriteString(const uint8_t* text, int32_t count, int32_t) override {
        writes += "(" + std::string(reinterpret_cast<const char*>(text), count) + ")";
    }
    // Shifts each 16.16 argument down to whole points, so 100 << 16 reads as 100; a fraction would
    // be lost, which is why the tests using this focus keep to whole positions.
    void WriteFixed(const char* text, int32_t count, ...) override {
        std::string line = text;
        va_list args;
        va_start(args, count);
        for (int32_t i = 0; i < count; ++i)
            line += " " + std::to_string(va_arg(args, int32_t) >> 16);
        va_end(args);
        writes += line;
    }
    TempRef<XRecordingLevel> level;
    std::string writes;
};

class PSFontNodeTest : public KernelTest {};

// A run whose font holds only its first glyphs becomes two texts of one origin: the first
// keeps those glyphs and their positions, the second the rest with the positions from where
// the first ends; each writes its own font's reference, "sf" and the show of its codes.
TEST_F(PSFontNodeTest, TextSplitsWhereItsFontStopsEncoding) {
    // Room for 2 cuts the five glyphs into pieces of 2, 2 and 1.
    TempRef<XSplittingBase> base(new XSplittingBase(2));
    TempRef<XLevelFocus> focus(new XLevelFocus);
    const uint16_t glyphs[] = {33, 34, 35, 36, 37};
    // One more position than glyphs: the last entry is where the final glyph ends, so every glyph
    // has an advance.
    const float xs[] = {0, 10, 20, 30, 40, 50};
    TempRef<XPSText> text(new XPSText(focus.Get(), base.Get(), 100, 200, 5, glyphs, xs, nullptr));
    TempRef<XPSText> rest;
    rest.Attach(text->SplitAtFontChange());
    ASSERT_TRUE(rest);
    EXPECT_EQ(text->Glyphs(), (std::vector<uint16_t>{'A', 'B'}));
    EXPECT_EQ(text->XPositions(), (std::vector<float>{0, 10, 20}));
    EXPECT_EQ(rest->Glyphs(), (std::vector<uint16_t>{35, 36, 37})); // not yet encoded
    EXPECT_EQ(rest->XPositions(), (std::vector<float>{20, 30, 40, 50}));
    // The rest keeps the origin of the whole run; its offset lives in its positions, which begin
    // at 20, and is added only when the text is written.
    EXPECT_EQ(rest->X(), 100);
    EXPECT_EQ(rest->Y(), 200);
    EXPECT_EQ(rest->Font(), static_cast<IPSFont*>(base.Get()));
    TempRef<XPSText> third;
    third.Attach(rest->SplitAtFontChange());
    ASSERT_TRUE(third);
    EXPECT_EQ(rest->Count(), 2);
    EXPECT_EQ(third->Count(), 1);
    TempRef<XPSText> none;
    // The last piece has one glyph and fits, so there is nothing to split off and null comes back.
    none.Attach(third->SplitAtFontChange());
    EXPECT_FALSE(none);

    text->SendInsertion(focus.Get(), nullptr);
    rest->SendInsertion(focus.Get(), nullptr);
    // The second text moves to 120, the origin 100 plus its first position 20. The bracketed
    // numbers are advances, the differences of neighbouring positions, here 10 each.
    EXPECT_EQ(focus->writes, "F1\nsf\n^0 ^1 :M\n 100 200(AB)\n[^0\n 10^0\n 10]xsh\n"
                             "F2\nsf\n^0 ^1 :M\n 120 200(CD)\n[^0\n 10^0\n 10]xsh\n");
    // The fonts are defined where the text's save level begins.
    text->RegisterFontUse(focus.Get());
    // Works only because registering the text's font use came first: a base with no noted save
    // level would add nothing.
    base->PlaceInSaveLevel();
    EXPECT_EQ(focus->level->added.size(), 1u);
    EXPECT_FALSE(text->HasGraphicalOutput(nullptr, nullptr));
}

// The same status reports both a font that encodes no glyph, found when splitting, and a missing
// font, refused by the constructor.
TEST_F(PSFontNodeTest, TextWhoseFontEncodesNothingFails) {
    TempRef<XSplittingBase> base(new XSplittingBase(0));
    TempRef<XLevelFocus> focus(new XLevelFocus);
    const uint16_t glyphs[] = {33};
    const float xs[] = {0, 10};
    TempRef<XPSText> text(new XPSText(focus.Get(), base.Get(), 0, 0, 1, glyphs, xs, nullptr));
    EXPECT_EQ(ErrorStatusOf([&] { text->SplitAtFontChange(); }), static_cast<int32_t>(0x80041018));
    EXPECT_EQ(ErrorStatusOf([&] {
                  TempRef<XPSText> orphan(
                      new XPSText(focus.Get(), nullptr, 0, 0, 1, glyphs, xs, nullptr));
              }),
              static_cast<int32_t>(0x80041018));
}

TEST_F(PSFontNodeTest, ShowGlyphsWritesAnXShow) {
    TempRef<XTestBase> base(new XTestBase);
    TempRef<XRecordingFocus> focus(new XRecordingFocus);
    const uint8_t codes[] = {'A', 'B'};
    const float positions[] = {0, 5.5f, 11};
    base->ShowGlyphs(focus.Get(), codes, 2, 10, 20, positions, 0);
    // The origin 10, 20 becomes 655360 and 1310720. Both advances are 5.5 (5.5 - 0 and 11 - 5.5),
    // written as 360448, which is 5.5 times 65536.
    EXPECT_EQ(focus->writes, (std::vector<std::string>{"^0 ^1 :M\n 655360 1310720", "(AB)", "\n[",
                                                       "^0\n 360448", "^0\n 360448", "]xsh\n"}));
    EXPECT_EQ(base->GetName(), 7u);
    EXPECT_EQ(base->AcquireStyledFont(nullptr, nullptr, 0, 0), nullptr);
}

TEST_F(PSFontNodeTest, DependentsKeepTheirOrderAndAreFoundByPattern) {
    TempRef<XTestNode> root(new XTestNode(nullptr, 0));
    // The search covers dependents alone: a node does not find itself, and an empty list gives
    // null.
    EXPECT_EQ(root->FindDependent(root.Get()), nullptr);
    EXPECT_TRUE(root->UseGlyph(3));
    EXPECT_EQ(root->GetName(), 0u);
    for (int tag : {1, 2, 3}) {
        // The local reference ends with each pass, so the root's list must hold its own for the
        // checks below to reach living nodes.
        TempRef<XTestNode> d(new XTestNode(root.Get(), tag));
        root->AddDependent(static_cast<IPSFont*>(d.Get()));
    }
    ASSERT_EQ(root->DependentCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<XTestNode*>(root->DependentAt(i))->tag, i + 1);
    // The pattern is a separate object that matches by IsSameAs, not by address: tag 2 finds the
    // second dependent, at index 1.
    TempRef<XTestNode> pattern(new XTestNode(nullptr, 2));
    TempRef<IPSFont> found;
    // FindDependent returns a reference the caller owns, hence Attach; DependentAt is used without
    // one.
    found.Attach(root->FindDependent(pattern.Get()));
    EXPECT_EQ(found.Get(), root->DependentAt(1));
    EXPECT_EQ(ErrorStatusOf([&] { root->AddDependent(nullptr); }),
              static_cast<int32_t>(0x80041018));
    EXPECT_EQ(root->DropDependents(), 0);
    EXPECT_EQ(root->DependentCount(), 0);
}

TEST_F(PSFontNodeTest, NodesArePlacedOnlyAfterASaveLevelWasNoted) {
    TempRef<XTestNode> root(new XTestNode(nullptr, 0));
    TempRef<XTestNode> child(new XTestNode(root.Get(), 1));
    root->AddDependent(static_cast<IPSFont*>(child.Get()));
    TempRef<XRecordingLevel> level(new XRecordingLevel);
    TempRef<XRecordingFocus> focus(new XRecordingFocus);

    // No level is noted yet, so placing has nowhere to put the nodes and quietly does nothing.
    root->PlaceInSaveLevel();
    EXPECT_TRUE(level->added.empty());

    child->NoteSaveLevel(level.Get(), focus.Get()); // reaches the parent too
    root->PlaceInSaveLevel();
    // Placing starts at the root and goes on to its dependents, so a parent's insertion precedes
    // the child's that builds on it.
    ASSERT_EQ(level->added.size(), 2u);
    // A node has several interface bases at different addresses; the cast picks the insertion one,
    // the face under which the level received it.
    EXPECT_EQ(level->added[0], static_cast<Sorvex::IPSInsertion*>(root.Get()));
    EXPECT_EQ(level->added[1], static_cast<Sorvex::IPSInsertion*>(child.Get()));

    // Noting again while a level is held asks the focus for a level common to both. The first
    // noting held nothing and asked nothing, so the count below comes from this call alone.
    child->NoteSaveLevel(level.Get(), focus.Get());
    EXPECT_EQ(focus->commonAsked, 2); // the child's and the parent's held levels widened
    EXPECT_EQ(ErrorStatusOf([&] {
                  TempRef<XTestNode> lone(new XTestNode(nullptr, 5));
                  lone->NoteSaveLevel(nullptr, focus.Get());
              }),
              static_cast<int32_t>(0x80041018));
    root->DropDependents();
}

// Goes from the node to its insertion face and from there back to the font face. Each acquire adds
// a reference that its Attach takes over, and the final address shows that both faces belong to
// one object.
TEST_F(PSFontNodeTest, BothFacesShareOneCount) {
    TempRef<XTestNode> node(new XTestNode(nullptr, 0));
    TempRef<Sorvex::IPSInsertion> insertion;
    insertion.Attach(
        static_cast<Sorvex::IPSInsertion*>(node->AcquireInterface(Sorvex::IID_IPSInsertion)));
    ASSERT_TRUE(insertion);
    EXPECT_FALSE(insertion->HasGraphicalOutput(nullptr, nullptr));
    TempRef<IPSFont> font;
    font.Attach(static_cast<IPSFont*>(insertion->AcquireInterface(IID_IPSFont)));
    EXPECT_EQ(font.Get(), static_cast<IPSFont*>(node.Get()));
}

} // namespace
