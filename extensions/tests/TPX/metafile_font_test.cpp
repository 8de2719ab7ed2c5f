// A metafile's text takes the installed font its logical font names, found through the font
// service's lookup of logical font records.
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "extensions/tests/TPX/font_service_fixture.h"
#include "graphics/typography/font_interfaces.h"
#include "pictures/tests/wmf/wmf_builder.h"
#include "pictures/wmf/wmf_drawer.h"
#include "pictures/wmf/wmf_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string TextOf(uint32_t atom) {
    CStr text;
    return atom && AcquireStringAtoms()->GetString(atom, &text) ? text.ToUTF8() : std::string();
}

// Keeps the full name of the font each drawn text shape's style gives ("" for none).
class TFontRecordingFocus : public TRecordingMetafileFocus {
public:
    int32_t DrawShape(RShape shape) override {
        if (shape.Type() == kShapeText) {
            TempRef<IVLUnknown> font(shape.GetStyle().AcquireFontInstance(TPX::IID_IFontAccess));
            fonts.push_back(font
                                ? TextOf(static_cast<TPX::IFontAccess*>(font.Get())->FullNameAtom())
                                : std::string());
        }
        return TRecordingMetafileFocus::DrawShape(shape);
    }
    std::vector<std::string> fonts;
};

// An old metafile whose one font (of that face, weight and italic byte) draws "Ab".
std::vector<uint8_t> TextInFont(const std::string& face, int32_t weight, bool italic) {
    TOldMetafile m;
    std::vector<uint8_t> font(18, 0);
    font[0] = uint8_t(-12 & 0xFF), font[1] = 0xFF; // a height of -12
    font[8] = uint8_t(weight), font[9] = uint8_t(weight >> 8);
    font[10] = italic ? 1 : 0;
    font.insert(font.end(), face.begin(), face.end());
    font.push_back(0);
    if (font.size() % 2) font.push_back(0);
    m.Raw(uint16_t(WMF::kMetaCreateFontIndirect), font);
    m.Record(uint16_t(WMF::kMetaSelectObject), {0});
    m.Record(uint16_t(WMF::kMetaTextOut), {2, 'A' | ('b' << 8), 20, 10});
    m.End();
    return m.bytes;
}

class MetafileFontTest : public FontTest::TFontServiceTest {
protected:
    void SetUp() override {
        FontTest::TFontServiceTest::SetUp();
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registry->RegisterService(TPX::kFontServiceId,
                                  static_cast<TPX::IFontService*>(service.Get()));
    }
    void TearDown() override {
        registry->UnregisterService(TPX::kFontServiceId,
                                    static_cast<TPX::IFontService*>(service.Get()));
        registry.Clear();
        FontTest::TFontServiceTest::TearDown();
    }
    std::vector<std::string> FontsDrawn(const std::vector<uint8_t>& bytes) {
        TempRef<TFontRecordingFocus> focus(new TFontRecordingFocus);
        TPtrStream stream(bytes.data(), int32_t(bytes.size()));
        TWMFDrawer drawer(focus.Get());
        drawer.ReadWMFData(&stream, kMetaFilePlain);
        return focus->fonts;
    }
    TempRef<ISorvexServiceRegistry> registry;
};

TEST_F(MetafileFontTest, TextTakesTheInstalledFontItsLogicalFontNames) {
    struct TCase {
        const char* face;
        int32_t weight;
        bool italic;
        const char* shown;
    } const cases[] = {
        {"DejaVu Sans Mono", 400, false, "DejaVu Sans Mono"},
        {"DejaVu Serif", 700, false, "DejaVu Serif Bold"},
        {"DejaVu Sans", 400, true, "DejaVu Sans Oblique"},
    };
    for (const TCase& c : cases) {
        const std::vector<std::string> fonts = FontsDrawn(TextInFont(c.face, c.weight, c.italic));
        ASSERT_EQ(fonts.size(), 1u) << c.face;
        EXPECT_EQ(fonts[0], c.shown) << c.face;
    }
    // A face nothing installed has still draws, in some installed font.
    const std::vector<std::string> fonts = FontsDrawn(TextInFont("Vorlano Nowhere", 400, false));
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_FALSE(fonts[0].empty());
}

} // namespace
