// The place where a component's own exporter writes it: without a container (none given, or
// one that is gone) or without an exporter for what it holds, the element writes nothing and
// its questions answer no and 0; a component found through the program's own contents-to-token
// answer is written by its exporter.
#include "extensions/ZHQ/elements/translator_element.h"

#include "components/kernel/mivo_component.h"
#include "components/tests/tenant_host.h"
#include "extensions/tests/ZHQ/floating_object_place.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"

#include <gtest/gtest.h>

namespace {

using TranslatorElementTest = zhq_testing::ZHQWriterTest;

TEST_F(TranslatorElementTest, WithoutAContainerItWritesNothingAndAnswersNo) {
    TSMatrix shifted;
    shifted.MoveTo(0x50000, 0x30000);
    TempRef<CObject> loose(new CObject());
    const TAddress none;
    const TAddress outsideAnyCluster(loose.Get(), 0);
    for (const TAddress* address :
         {static_cast<const TAddress*>(nullptr), &none, &outsideAnyCluster}) {
        for (const TSMatrix* transformation :
             {static_cast<const TSMatrix*>(nullptr), static_cast<const TSMatrix*>(&shifted)}) {
            TempRef<XHTMLTranslator> element;
            element.Attach(new XHTMLTranslator(address, transformation));
            EXPECT_EQ(Written("component.txt", [&](TStream* s) { element->Write(s); }), "");
            EXPECT_FALSE(element->CanWriteInline());
            EXPECT_EQ(element->HorizontalAlignment(), 0);
            EXPECT_EQ(element->VerticalAlignment(), 0);
        }
    }
}

// A component that heads its cluster and is of the inline exporter's kind; the contents-to-token
// message is answered by the component's own handler, not by the test.
class CInlineKindComponent : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    CInlineKindComponent(const CObject* owner, const std::string&)
        : CMivoComponent(owner, nullptr, 0, 0) {}
    CStr* CreateDefaultName() override { return nullptr; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropClassTags && !parameter) {
            out->AddToList(kTypeTag, uintptr_t(zhq_testing::kKindInline), true);
            return 0;
        }
        return CMivoComponent::GetProperty(tag, out, parameter, flag);
    }
};
TClass CInlineKindComponent::sClass(0x7E6E842, kCMivoComponentClassTag, 1,
                                    &CInlineKindComponent::RegisterClass);

TEST_F(TranslatorElementTest, AComponentsOwnTokenAnswerFindsItsExporter) {
    zhq_testing::TWebExporterRegistry exporter(zhq_testing::kInlineExporterClass,
                                               zhq_testing::kKindInline, u"Inline");
    tenant_host::TComponentStore components;
    CInlineKindComponent* component = components.Make<CInlineKindComponent>("inline");
    const TAddress container(component, 0);

    TValue token;
    ASSERT_TRUE(XHTMLTranslator::ComponentToken(container, &token));
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(*static_cast<const TToken&>(token), component);

    TempRef<XHTMLTranslator> element;
    element.Attach(new XHTMLTranslator(&container, nullptr));
    EXPECT_TRUE(element->CanWriteInline());
    EXPECT_EQ(element->HorizontalAlignment(), 2);
    EXPECT_EQ(Written("component.txt", [&](TStream* s) { element->Write(s); }),
              zhq_testing::kInlineMarker);
}

} // namespace
