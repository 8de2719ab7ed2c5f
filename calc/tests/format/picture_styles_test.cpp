// Styles and colours named in the brackets of picture sections: resolving them in a document,
// the uses a compiled picture holds, writing them back, moving them to another document; and
// fill characters and spaces as wide as a character.
#include "calc/format/complete_picture.h"
#include "calc/format/format_list.h"
#include "calc/format/picture_styles.h"
#include "calc/tests/format/picture_test_support.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using picture_test::PictureBytes;
using picture_test::TPicturePtr;

// One section's style indexes as stored (0 where the section names none).
struct TSectionStyles {
    int16_t text = 0;
    int16_t fill = 0;
};

std::vector<TSectionStyles> StylesOf(const TCompletePicture* picture) {
    std::vector<TSectionStyles> out;
    const auto* p = reinterpret_cast<const uint8_t*>(picture) + kPictHeaderBytes;
    for (int k = 0; k < picture->sectionCount; ++k) {
        TSectionStyles styles;
        const uint8_t* field = p + kSectionHeaderBytes + p[6];
        if (p[5] & kSectionTextStyle) {
            std::memcpy(&styles.text, field, 2);
            field += 2;
        }
        if (p[5] & kSectionFillStyle) std::memcpy(&styles.fill, field, 2);
        out.push_back(styles);
        int32_t size = kSectionHeaderBytes + p[6];
        if (p[5] & kSectionTextStyle) size += 2;
        if (p[5] & kSectionFillStyle) size += 2;
        if (p[5] & kSectionOperatorMask) size += (p[5] & kSectionFixedCondition) ? 4 : 8;
        p += size;
    }
    return out;
}

class PictureStylesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        resources.emplace();
        CDrawStyleList::RegisterClass();
        CCharStyle::RegisterClass();
        document = NewDocument();
    }
    void TearDown() override {
        for (CMivoDocument* d : documents) {
            d->DrawStyleList()->Release();
            d->TextStyles()->Release();
            d->Release();
        }
        documents.clear();
        resources.reset();
        KernelTest::TearDown();
    }
    CMivoDocument* NewDocument() {
        auto* d = new CMivoDocument;
        auto* draw = new CDrawStyleList(nullptr, d);
        draw->InitList(kInitialDrawStyleSheet);
        auto* texts = new CTextStyles(nullptr, nullptr, 0, 0);
        texts->SetStyleDocument(d);
        d->SetTextStyles(texts);
        documents.push_back(d);
        return d;
    }
    TPicturePtr Compile(const char16_t* text, uint16_t notation, CMivoDocument* d = nullptr) {
        CStr str(text);
        return TPicturePtr(TCompletePicture::CompilePictFormat(&str, notation, d ? d : document));
    }
    std::u16string Written(const TCompletePicture* picture, uint16_t flags,
                           CMivoDocument* d = nullptr) {
        CStr out;
        TCompletePicture::DecompilePictFormat(picture, &out, flags, d ? d : document);
        return out.ToUTF16();
    }
    int16_t NamedFill(const char16_t* name, const TDirectColor& colour,
                      CMivoDocument* d = nullptr) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        CStr n(name);
        return static_cast<int16_t>((d ? d : document)
                                        ->DrawStyleList()
                                        ->AddStyleElement(kCFillStyleClassTag, kFillRootIndex, &n,
                                                          a.Buffer(), a.BufferSize()));
    }
    int16_t NamedCharStyle(const char16_t* name) {
        CStr n(name);
        return static_cast<int16_t>(
            document->TextStyles()->AddStyleElement(kCCharStyleClassTag, 0, &n, nullptr, 0));
    }
    int32_t FillUses(int16_t index, CMivoDocument* d = nullptr) {
        return (d ? d : document)->DrawStyleList()->UseCountAt(index);
    }
    TDirectColor FillColour(int16_t index) {
        TValue value;
        TDirectColor colour;
        document->DrawStyleList()->GetFillStyleProp(index, kFillPropColor, &value, false);
        ColorOfValue(&value, &colour);
        return colour;
    }

    std::optional<TEnglishProgramResources> resources;
    std::vector<CMivoDocument*> documents;
    CMivoDocument* document = nullptr;
};

// The eight colour names of the neutral notation find the document's fill style of that name
// or make one of that colour; the picture holds one use of each and writes them back.
TEST_F(PictureStylesTest, NeutralColourNamesFindOrMakeTheirFillStyles) {
    TPicturePtr picture = Compile(u"[Red]0.00;[black]-0.00;[Blue]\"zero\"", 1);
    const std::vector<TSectionStyles> styles = StylesOf(picture.get());
    ASSERT_EQ(styles.size(), 3u);
    const int16_t black = document->DrawStyleList()->StandardStyle(kStdFill2);
    EXPECT_EQ(styles[1].fill, black) << "an existing style of the colour's name";
    ASSERT_GT(styles[0].fill, 0);
    ASSERT_GT(styles[2].fill, 0);
    const TDirectColor red = FillColour(styles[0].fill);
    EXPECT_EQ(red.kind, kColorRGB);
    EXPECT_EQ(red.components[0], kComponentFull);
    EXPECT_EQ(red.components[1], 0);
    EXPECT_EQ(FillColour(styles[2].fill).components[2], kComponentFull);
    // The made style's name keeps one use, the picture another.
    EXPECT_EQ(FillUses(styles[0].fill), 2);
    EXPECT_EQ(Written(picture.get(), kDecompileNeutral),
              u"[Red]0.00;[Black]\"-\"0.00;[Blue]\"zero\"");
    // A second picture naming red finds the style made for the first.
    TPicturePtr again = Compile(u"[RED]#", 1);
    EXPECT_EQ(StylesOf(again.get())[0].fill, styles[0].fill);
    EXPECT_EQ(FillUses(styles[0].fill), 3);
    again->FreeReferences(document);
    picture->FreeReferences(document);
    EXPECT_EQ(FillUses(styles[0].fill), 1) << "only the name's use is left";
}

// The local notation looks a name up among the fill styles, then the character styles; a name
// of neither leaves the section as it would be without the bracket, byte for byte.
TEST_F(PictureStylesTest, LocalNamesResolveToFillOrCharacterStyles) {
    const int16_t sea = NamedFill(u"Sea", TDirectColor(kColorRGB, 0, 0x4000, 0xFFFF));
    const int16_t heading = NamedCharStyle(u"Heading");
    TPicturePtr picture = Compile(u"[Sea]0;[Heading]-0", 0);
    const std::vector<TSectionStyles> styles = StylesOf(picture.get());
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_EQ(styles[0].fill, sea);
    EXPECT_EQ(styles[0].text, 0);
    EXPECT_EQ(styles[1].text, heading);
    EXPECT_EQ(styles[1].fill, 0);
    EXPECT_EQ(Written(picture.get(), 0), u"[Sea]0;[Heading]\"-\"0");
    // The neutral notation writes the fill as the colour nearest to it and leaves the
    // character style out; with style names, the fill's own name.
    EXPECT_EQ(Written(picture.get(), kDecompileNeutral), u"[Blue]0;\"-\"0");
    EXPECT_EQ(Written(picture.get(), kDecompileNeutral | kDecompileStyleNames), u"[Sea]0;\"-\"0");
    picture->FreeReferences(document);

    TPicturePtr unknown = Compile(u"[Nowhere]0.0", 0);
    TPicturePtr plain = Compile(u"0.0", 0);
    EXPECT_EQ(PictureBytes(unknown.get()), PictureBytes(plain.get()));
    // Without a document no name resolves.
    CStr text(u"[Red]0.0");
    TPicturePtr bare(TCompletePicture::CompilePictFormat(&text, 1, nullptr));
    EXPECT_EQ(PictureBytes(bare.get()), PictureBytes(plain.get()));
}

// A picture that fails to compile, and a section the picture drops, give back the uses of the
// styles their brackets named.
TEST_F(PictureStylesTest, RefusedTextAndDroppedSectionsGiveTheirUsesBack) {
    const int16_t sea = NamedFill(u"Sea", TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    const int32_t uses = FillUses(sea);
    const char16_t* refused[] = {u"[Sea][>]0", u"[Sea]0;[Sea][<1 x]0", u"[Sea][<1][>2]0"};
    for (const char16_t* text : refused) {
        CStr str(text);
        EXPECT_ERROR_STATUS(TCompletePicture::CompilePictFormat(&str, 0, document),
                            kStatusBadPictureText);
        EXPECT_EQ(FillUses(sea), uses) << "after " << std::string(text, text + 3);
    }
    // The fourth unconditional section is dropped; an unconditional first section drops a
    // conditional second one.
    TPicturePtr four = Compile(u"[Sea]0;[Sea]-0;[Sea]\"z\";[Sea]\"t\"", 0);
    EXPECT_EQ(FillUses(sea), uses + 3);
    four->FreeReferences(document);
    TPicturePtr conditional = Compile(u"0;[Sea][<0]-0", 0);
    EXPECT_EQ(FillUses(sea), uses);
}

// Brought into another document, a picture names that document's styles (copies of the
// source's), each with a use there; the source keeps its own uses.
TEST_F(PictureStylesTest, TransferBringsTheStylesIntoTheTarget) {
    const int16_t sea = NamedFill(u"Sea", TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    const int16_t heading = NamedCharStyle(u"Heading");
    TPicturePtr picture = Compile(u"[Sea]0;[Heading]-0", 0);
    const int32_t size = picture->ByteSize();
    CMivoDocument* other = NewDocument();
    const int32_t seaUses = FillUses(sea);
    TPicturePtr copy(TCompletePicture::CloneFormat(picture.get(), size, document, other, 0));
    ASSERT_TRUE(copy);
    const std::vector<TSectionStyles> moved = StylesOf(copy.get());
    ASSERT_GT(moved[0].fill, 0);
    ASSERT_GT(moved[1].text, 0);
    EXPECT_EQ(Written(copy.get(), 0, other), u"[Sea]0;[Heading]\"-\"0");
    EXPECT_GE(FillUses(moved[0].fill, other), 1);
    EXPECT_EQ(FillUses(sea), seaUses);
    // Keeping the indexes (a whole document cloned with its lists) leaves them.
    TPicturePtr kept(
        TCompletePicture::CloneFormat(picture.get(), size, document, other, kTransferKeepStyles));
    EXPECT_EQ(PictureBytes(kept.get()), PictureBytes(picture.get()));
    // A target without documents' lists takes no style.
    TPicturePtr loose(TCompletePicture::CloneFormat(picture.get(), size, document, nullptr, 0));
    EXPECT_EQ(StylesOf(loose.get())[0].fill, 0);
    const int32_t before = FillUses(moved[0].fill, other);
    copy->FreeReferences(other);
    EXPECT_EQ(FillUses(moved[0].fill, other), before - 1);
    picture->FreeReferences(document);
    EXPECT_EQ(FillUses(sea), seaUses - 1);
    EXPECT_EQ(PictTextStyleName(heading, document), u"Heading");
    EXPECT_EQ(PictTextStyleName(moved[1].text, other), u"Heading") << "the target's own style";
}

// A format list entry that is freed gives back the styles its picture names.
TEST_F(PictureStylesTest, AFreedFormatGivesItsStylesBack) {
    auto* list = new CFormatList(nullptr, 0);
    list->SetFormatDocument(document);
    document->SetFormatList(list);
    const int16_t sea = NamedFill(u"Sea", TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    const int32_t uses = FillUses(sea);
    CStr text(u"[Sea]0.0");
    const int16_t index = list->AddFormat(&text, 0, nullptr);
    EXPECT_EQ(FillUses(sea), uses + 1);
    int32_t colour = 0;
    list->SectionStyles(index, kTypeDouble, 0, 2.5, nullptr, &colour);
    EXPECT_EQ(colour, sea);
    list->DeleteAt(index);
    EXPECT_EQ(FillUses(sea), uses);
    document->SetFormatList(nullptr);
}

// A style whose name would end the bracket early or read as a condition (a user may name
// styles so) is left out of the written text, which then compiles back without it.
TEST_F(PictureStylesTest, StyleNamesThatWouldNotReadBackAreLeftOut) {
    const int16_t sea = NamedFill(u"Sea", TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    TPicturePtr plain = Compile(u"0.0", 0);
    for (const char16_t* name : {u"A]B", u"<Total", u"=Sum", u" >x", u"]"}) {
        const int16_t awkward = NamedFill(name, TDirectColor(kColorRGB, 0xFFFF, 0, 0));
        ASSERT_GT(awkward, 0);
        TPicturePtr picture = Compile(u"[Sea]0.0", 0);
        auto* bytes = reinterpret_cast<uint8_t*>(picture.get());
        uint8_t* slot =
            bytes + kPictHeaderBytes + kSectionHeaderBytes + bytes[kPictHeaderBytes + 6];
        ASSERT_EQ(StylesOf(picture.get())[0].fill, sea);
        std::memcpy(slot, &awkward, sizeof awkward);
        const std::u16string written = Written(picture.get(), 0);
        EXPECT_EQ(written, u"0.0") << std::string(name, name + 2);
        TPicturePtr again = Compile(written.c_str(), 0);
        EXPECT_EQ(PictureBytes(again.get()), PictureBytes(plain.get()));
        std::memcpy(slot, &sea, sizeof sea);
        picture->FreeReferences(document);
    }
    // An ordinary name with a bracket or sign inside it reads back.
    const int16_t inner = NamedFill(u"Net [x = 2", TDirectColor(kColorRGB, 0, 0xFFFF, 0));
    TPicturePtr named = Compile(u"[Net [x = 2]0", 0);
    EXPECT_EQ(StylesOf(named.get())[0].fill, inner);
    EXPECT_EQ(Written(named.get(), 0), u"[Net [x = 2]0");
    named->FreeReferences(document);
}

// A transfer that keeps the entry's index (a document's lists brought over as they stand)
// replaces the target's entry: the copy holds its own uses of the styles in the target, and the
// entry replaced gives back exactly the uses it held.
TEST_F(PictureStylesTest, AKeepIndexTransferOverAnEntryKeepsTheStyleUsesCounted) {
    CMivoDocument* other = NewDocument();
    auto* source = new CFormatList(nullptr, 0);
    source->SetFormatDocument(document);
    document->SetFormatList(source);
    auto* target = new CFormatList(nullptr, 0);
    target->SetFormatDocument(other);
    other->SetFormatList(target);
    const int16_t moss = NamedFill(u"Moss", TDirectColor(kColorRGB, 0, 0x8000, 0), other);
    const int16_t sea = NamedFill(u"Sea", TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    CStr text(u"[Sea]0.0");
    const int16_t from = source->AddFormat(&text, 0, nullptr);
    CStr old(u"[Moss]0");
    const int16_t at = target->AddFormat(&old, 0, nullptr);
    ASSERT_EQ(at, from);
    const int32_t mossUses = FillUses(moss, other);
    const int32_t seaUses = FillUses(sea);
    EXPECT_EQ(target->TransferFormat(source, from, kCloneKindKeepIndex), from);
    EXPECT_EQ(FillUses(moss, other), mossUses - 1) << "the entry replaced gives its use back";
    EXPECT_EQ(FillUses(sea), seaUses) << "the source keeps its own uses";
    int32_t colour = 0;
    target->SectionStyles(at, kTypeDouble, 0, 2.5, nullptr, &colour);
    ASSERT_GT(colour, 0);
    EXPECT_NE(colour, moss) << "the copy names a style of the target's own, not the source's index";
    const int32_t held = FillUses(static_cast<int16_t>(colour), other);
    EXPECT_GE(held, 1);
    // Giving the entry back gives back the one use its picture holds.
    TCompletePicture* copy = target->CompiledPicture(at);
    ASSERT_TRUE(copy);
    copy->FreeReferences(other);
    Free(copy);
    EXPECT_EQ(FillUses(static_cast<int16_t>(colour), other), held - 1);
    document->SetFormatList(nullptr);
    other->SetFormatList(nullptr);
}

// A fill character shows once in plain text and reads back from any run of itself; a space as
// wide as a character is a space; both are written back with their markers.
TEST_F(PictureStylesTest, FillAndSpaceCharacters) {
    const struct {
        const char16_t* picture;
        double number;
        const char16_t* shown;
        const char16_t* written;
    } cases[] = {
        {u"#,##0_);(#,##0)", 1234, u"1,234 ", u"#,##0_);\"(\"#,##0\")\""},
        {u"#,##0_);(#,##0)", -1234, u"(1,234)", u"#,##0_);\"(\"#,##0\")\""},
        {u"*x0", 5, u"x5", u"*x0"},
        {u"0*-\"kg\"", 7, u"7-kg", u"0*-\"kg\""},
        {u"General_)", 2.5, u"2.5 ", u"General_)"},
    };
    for (const auto& c : cases) {
        TPicturePtr picture = Compile(c.picture, 1);
        EXPECT_EQ(picture_test::Text(picture.get(), c.number), c.shown)
            << std::string(c.picture, c.picture + 3);
        EXPECT_EQ(Written(picture.get(), kDecompileNeutral), c.written);
        TPicturePtr again = Compile(Written(picture.get(), kDecompileNeutral).c_str(), 1);
        EXPECT_EQ(PictureBytes(again.get()), PictureBytes(picture.get()));
    }
    TPicturePtr fill = Compile(u"*x0;*y-0", 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(fill.get());
    EXPECT_TRUE(bytes[kPictHeaderBytes + 4] & kSectionHasFill);
    EXPECT_EQ(bytes[kPictHeaderBytes + kSectionHeaderBytes], kCodeFillChar);
    // A second fill character of one section is an ordinary character.
    TPicturePtr twice = Compile(u"*x0*y", 1);
    EXPECT_EQ(picture_test::Text(twice.get(), 3), u"x3y");
    for (const char16_t* typed : {u"xxx5", u"x5", u"5"}) {
        int32_t penalty = -1;
        TValue value;
        EXPECT_TRUE(
            TCompletePicture::MatchesFormat(fill.get(), typed, &penalty, nullptr, &value, true))
            << std::string(typed, typed + 2);
    }
    // Dates take them too.
    TPicturePtr date = Compile(u"dd*.mm", 1);
    EXPECT_EQ(Written(date.get(), kDecompileNeutral), u"dd*.mm");
}

} // namespace
