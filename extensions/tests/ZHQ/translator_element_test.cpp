// The place where a component's own exporter writes it: without a container (none given, or
// one that is gone) or without an exporter for what it holds, the element writes nothing and
// its questions answer no and 0.
#include "extensions/ZHQ/elements/translator_element.h"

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

} // namespace
