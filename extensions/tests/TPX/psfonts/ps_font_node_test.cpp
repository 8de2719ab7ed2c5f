// The PostScript font nodes: dependents, save levels and the xshow of a base font.
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/psfonts/discarding_focus.h"
#include "extensions/TPX/psfonts/ps_font_node.h"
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

    IVLUnknown* CommonSaveLevel(IVLUnknown*, IVLUnknown* b, const TGUID& iid) override {
        ++commonAsked;
        return b->AcquireInterface(iid);
    }
    void WriteFormatted(const char* text, ...) override { writes.push_back(text); }
    void WriteText(const char* text) override { writes.push_back(text); }
    void WriteBytes(const char* data, int32_t count) override { writes.emplace_back(data, count); }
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
    void AddInsertion(IVLUnknown* insertion) override { added.push_back(insertion); }
    Sorvex::IPSSaveLevel* AcquireParent() override { return nullptr; }
    std::vector<IVLUnknown*> added;
};

class XTestNode final : public XPSFontNode {
public:
    XTestNode(IPSFont* parent, int tag) : XPSFontNode(nullptr, parent), tag(tag) {}
    void WriteFontReference(Sorvex::IPSFocus*) override {}
    IPSFont* AcquireStyledFont(IVLUnknown*, const uint16_t*, int32_t, int32_t) override {
        return nullptr;
    }
    IPSFont* EncodeGlyph(uint16_t*, int32_t*) override { return nullptr; }
    bool IsSameAs(IPSFont* other) override { return static_cast<XTestNode*>(other)->tag == tag; }
    void SendInsertion(Sorvex::IPSFocus*, Sorvex::IPSInsertionNotifier*) override {}
    int tag;
};

class XTestBase final : public XPSBaseFont {
public:
    XTestBase() : XPSBaseFont(nullptr, 7, nullptr) {}
    IPSFont* EncodeGlyph(uint16_t*, int32_t*) override { return nullptr; }
    void SendInsertion(Sorvex::IPSFocus*, Sorvex::IPSInsertionNotifier*) override {}
};

class PSFontNodeTest : public KernelTest {};

TEST_F(PSFontNodeTest, ShowGlyphsWritesAnXShow) {
    TempRef<XTestBase> base(new XTestBase);
    TempRef<XRecordingFocus> focus(new XRecordingFocus);
    const uint8_t codes[] = {'A', 'B'};
    const float positions[] = {0, 5.5f, 11};
    base->ShowGlyphs(focus.Get(), codes, 2, 10, 20, positions, 0);
    EXPECT_EQ(focus->writes, (std::vector<std::string>{"^0 ^1 :M\n 655360 1310720", "(AB)", "\n[",
                                                       "^0\n 360448", "^0\n 360448", "]xsh\n"}));
    EXPECT_EQ(base->GetName(), 7u);
    EXPECT_EQ(base->AcquireStyledFont(nullptr, nullptr, 0, 0), nullptr);
}

TEST_F(PSFontNodeTest, DependentsKeepTheirOrderAndAreFoundByPattern) {
    TempRef<XTestNode> root(new XTestNode(nullptr, 0));
    EXPECT_EQ(root->FindDependent(root.Get()), nullptr);
    EXPECT_TRUE(root->UseGlyph(3));
    EXPECT_EQ(root->GetName(), 0u);
    for (int tag : {1, 2, 3}) {
        TempRef<XTestNode> d(new XTestNode(root.Get(), tag));
        root->AddDependent(static_cast<IPSFont*>(d.Get()));
    }
    ASSERT_EQ(root->DependentCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<XTestNode*>(root->DependentAt(i))->tag, i + 1);
    TempRef<XTestNode> pattern(new XTestNode(nullptr, 2));
    TempRef<IPSFont> found;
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

    root->PlaceInSaveLevel();
    EXPECT_TRUE(level->added.empty());

    child->NoteSaveLevel(level.Get(), focus.Get()); // reaches the parent too
    root->PlaceInSaveLevel();
    ASSERT_EQ(level->added.size(), 2u);
    EXPECT_EQ(level->added[0], static_cast<Sorvex::IPSInsertion*>(root.Get()));
    EXPECT_EQ(level->added[1], static_cast<Sorvex::IPSInsertion*>(child.Get()));

    child->NoteSaveLevel(level.Get(), focus.Get());
    EXPECT_EQ(focus->commonAsked, 2); // the child's and the parent's held levels widened
    EXPECT_EQ(ErrorStatusOf([&] {
                  TempRef<XTestNode> lone(new XTestNode(nullptr, 5));
                  lone->NoteSaveLevel(nullptr, focus.Get());
              }),
              static_cast<int32_t>(0x80041018));
    root->DropDependents();
}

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
