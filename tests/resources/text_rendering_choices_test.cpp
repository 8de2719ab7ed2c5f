// The text rendering qualities the drawing settings offer, read from the program's own list.
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "graphics/gdiplus/gdiplus_settings.h"
#include "tests/resources/resource_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Sorvex::Win;

TEST_F(ProgramResourcesTest, TheSettingsOfferEveryTextQualityOfTheirList) {
    auto* settings = new XGDIPlusSingleton();
    TValue choices;
    EXPECT_EQ(settings->GetProperty(kPropTextRenderingChoices, &choices, nullptr, false),
              kStatusPropertyChoices);
    EXPECT_EQ(settings->GetProperty(kPropTextRenderingChoices, nullptr, nullptr, false),
              kStatusPropertyChoices);
    ASSERT_EQ(choices.Type(), kTypeValueList);
    auto& list = static_cast<TValueList&>(choices);
    // Every choice, the last (fitted to LCD screens) too: each Linux desktop has it.
    ASSERT_EQ(list.ElementCount(), 3);
    std::vector<int16_t> values;
    for (int32_t i = 1; i <= 3; ++i) {
        TValue* element = list.NthElement(i);
        ASSERT_NE(element, nullptr);
        auto* record = static_cast<TRecord*>(element);
        TValue* text = record->LookupElement(kKeyChoiceText);
        TValue* value = record->LookupElement(kKeyChoiceValue);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(value, nullptr);
        CStr* s = text->AcquireStr();
        EXPECT_FALSE(s->ToUTF8().empty()) << i;
        s->Release();
        values.push_back(value->GetInt16());
        text->Release();
        value->Release();
        element->Release();
    }
    EXPECT_EQ(values, (std::vector<int16_t>{1, 4, 5}));
    // Each value is one the setting takes.
    for (int16_t q : values) {
        TValue v(kTypeInt16, static_cast<uintptr_t>(q));
        settings->SetProperty(kPropTextRenderingQuality, &v, nullptr);
        EXPECT_EQ(settings->TextRenderingQuality(), q);
    }
    settings->Release();
}
