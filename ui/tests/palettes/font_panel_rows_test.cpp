// The font panel's reading of its tree: open nodes show their lists beneath them, closed ones
// do not, the elements a document uses read as in use, and the separator as a row without text.
#include "ui/palettes/fonts/font_panel.h"

#include "core/kernel/interface_impl.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/list_provider.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/typography/font_interfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A tree list of named elements: each has a text (none for a separator), whether it is in
// use, and a sub-list (closed or open) or none.
class XTree final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IHierachicalListProvider>> {
public:
    struct TElement {
        std::string text;
        bool inUse = false;
        XTree* sub = nullptr; // counted
        bool open = false;
    };
    ~XTree() override {
        for (TElement& e : elements)
            if (e.sub) e.sub->Release();
    }
    void Add(const std::string& text, bool inUse = false, XTree* sub = nullptr, bool open = false) {
        elements.push_back({text, inUse, sub, open});
    }
    IVLUnknown* AcquireInfo() override { return nullptr; }
    int32_t Count() override { return int32_t(elements.size()); }
    TValue* GetAt(int32_t, TValue*) override { return nullptr; }
    int32_t Find(const TValue*, Sorvex::IListIndexSink*) override { return 0; }
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out, const TValue*) override {
        const TElement& e = elements.at(size_t(index));
        if (tag != TPX::kFontListElementText || e.text.empty()) return kStatusPropertyRefused;
        TempRef<CStr> text(CStr::Create(e.text.c_str()));
        TValue held(text.Get(), kTypeCStr);
        TPX::AppendFontListText(out, held, e.inUse);
        return 0;
    }
    void AddObserver(Sorvex::IListObserver*) override {}
    void RemoveObserver(Sorvex::IListObserver*) override {}
    int32_t SubTreeState(int32_t index) override {
        const TElement& e = elements.at(size_t(index));
        return e.sub ? (e.open ? 2 : 1) : 0;
    }
    IVLUnknown* AcquireSubList(int32_t index, const TGUID& iid) override {
        XTree* sub = elements.at(size_t(index)).sub;
        return sub ? sub->AcquireInterface(iid) : nullptr;
    }
    void SetSubTreeExpanded(int32_t index, bool open) override {
        elements.at(size_t(index)).open = open;
    }
    std::vector<TElement> elements;
};

std::vector<std::string> Shown(const std::vector<TFontPanelRow>& rows) {
    std::vector<std::string> shown;
    for (const TFontPanelRow& row : rows)
        shown.push_back(std::string(size_t(row.level), ' ') + (row.inUse ? "*" : "") +
                        (row.subTree == 1   ? "+"
                         : row.subTree == 2 ? "-"
                                            : "") +
                        CStr(row.text.c_str()).ToUTF8());
    return shown;
}

class FontPanelRowsTest : public KernelTest {};

TEST_F(FontPanelRowsTest, OpenNodesShowTheirListsAndUsedElementsReadAsInUse) {
    auto* serif = new XTree;
    serif->Add("Book", true);
    serif->Add("Bold");
    auto* sans = new XTree;
    sans->Add("Book");
    // The document's node lists its families unmarked (all of them are used); their used
    // typefaces are marked.
    auto* document = new XTree;
    document->Add("DejaVu Serif", false, serif, true);
    auto* all = new XTree;
    all->Add("DejaVu Sans", false, sans, false);
    serif->AddRef();
    all->Add("DejaVu Serif", true, serif, false);
    all->Add("");
    TempRef<XTree> top(new XTree);
    top->Add("Fonts of Letter", false, document, true);
    top->Add("All Fonts", false, all, true);
    // How many hold each list: the reading gives back every hold it takes.
    auto holds = [](XTree* list) {
        list->AddRef();
        return list->Release();
    };
    const std::vector<XTree*> lists{top.Get(), document, all, serif, sans};
    std::vector<int32_t> held;
    for (XTree* list : lists)
        held.push_back(holds(list));

    EXPECT_EQ(Shown(FontPanelRows(top.Get())),
              (std::vector<std::string>{"-Fonts of Letter", " -DejaVu Serif", "  *Book", "  Bold",
                                        "-All Fonts", " +DejaVu Sans", " *+DejaVu Serif", " "}));
    // Opening a family shows its typefaces; the deepest level shows no sub-trees.
    all->SetSubTreeExpanded(0, true);
    top->SetSubTreeExpanded(0, false);
    EXPECT_EQ(Shown(FontPanelRows(top.Get())),
              (std::vector<std::string>{"+Fonts of Letter", "-All Fonts", " -DejaVu Sans", "  Book",
                                        " *+DejaVu Serif", " "}));
    // The reading holds no list once it is done.
    for (size_t i = 0; i < lists.size(); ++i)
        EXPECT_EQ(holds(lists[i]), held[i]) << i;
    EXPECT_EQ(FontPanelRows(nullptr).size(), 0u);
}

} // namespace
