// A document's colour list: new colours and their kinds, the colour properties, extern uses,
// names, the initial colours, colour references counting their uses, clones, and the list
// stored with its document and read back.
#include "components/styles/color_list.h"
#include "components/styles/color_edits.h"
#include "components/styles/color_ink_list.h"
#include "core/lists/list32.h"
#include "core/strings/str_list.h"
#include "components/styles/docu_color_list_mgr.h"
#include "components/styles/docu_colors_manager.h"
#include "core/lists/ind_list.h"
#include "components/commands/list_provider.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "components/styles/docu_color.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "graphics/shapes/shape_title.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "graphics/values/colour.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/documents/quiet_document_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kReadOnly = 0x3C0A8;
constexpr int32_t kChanged = 0x3C028;

// A colour's own elements: its value, and a kind when given (as stored, not as set).
std::vector<uint8_t> OwnData(const TDirectColor& colour, int16_t kind = -1) {
    TTaggedMallocAccess a(0);
    a.SetTypedData(kColorPropValue, kTypeDirectColor, &colour, kColorRecordBytes);
    if (kind >= 0) a.SetTypedData(kColorPropKind, kTypeInt16, &kind, sizeof kind);
    return std::vector<uint8_t>(a.Buffer(), a.Buffer() + a.BufferSize());
}

class ColorListTest : public StyleClusterTest {
protected:
    void SetUp() override {
        StyleClusterTest::SetUp();
        list = NewHead<CColorList>(
            kClusterType, [](CObject* placeholder) { return new CColorList(placeholder, 0); });
        list->AttachToDocument(document);
    }
    void TearDown() override {
        // The list leaves the document before both go (the document holds it for its keys).
        for (uint32_t key : {kRespColors, kRespColorGroups, kRespColorUIList})
            document->UnRegObjectResp(key);
        if (CColorList* current = document->ColorList()) current->AttachToDocument(nullptr);
        StyleClusterTest::TearDown();
    }
    // A colour with a name (none: unnamed) and a value; one use for the caller when unnamed,
    // the name's when named.
    int32_t Add(const char16_t* name, const TDirectColor& colour, int16_t kind = -1) {
        const std::vector<uint8_t> data = OwnData(colour, kind);
        CStr n(name ? name : u"");
        return list->AddStyleElement(kCDocuColorClassTag, 0, name ? &n : nullptr, data.data(),
                                     static_cast<uint32_t>(data.size()));
    }
    CDocuColor* At(int32_t index) { return list->ColorAt(index); }
    int32_t Uses(int32_t index) { return list->UseCountAt(index); }
    std::string Name(int32_t index) {
        CStr name;
        list->ColorName(static_cast<int16_t>(index), &name);
        return name.ToUTF8();
    }
    int32_t SetProp(int32_t index, uint32_t tag, const TValue& value) {
        return At(index)->SetProperty(tag, &value, nullptr);
    }
    static TValue Code(uint32_t code) { return TValue(kTypeEnumeration, code); }
    static TValue Colour(const TDirectColor& c) {
        TValue v;
        v.Set(kTypeDirectColor, &c, kColorRecordBytes, false);
        return v;
    }
    static TValue Text(const char16_t* s) {
        TValue v;
        CStr* str = new CStr(s);
        v.Set(str, kTypeCStr);
        str->Release();
        return v;
    }

    CColorList* list = nullptr;
};

// ---- new colours and kinds ----

TEST_F(ColorListTest, NewColourWithoutKindIsProcessColourOfDocumentKind) {
    const int32_t index = list->CreateStyle(kCDocuColorClassTag, 0, nullptr, nullptr, nullptr);
    ASSERT_GT(index, 0);
    CDocuColor* colour = At(index);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->ColorKind(), kDocuColorProcess);
    EXPECT_EQ(colour->Color()->kind, kColorDocument);
    EXPECT_EQ(colour->Color()->components[0], 0);
    EXPECT_FALSE(colour->Overprint());
    EXPECT_FALSE(colour->Named()); // no group: no default name
    EXPECT_EQ(Uses(index), 1);
    // A property record with a value and no kind: still a process colour, with that value.
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    TValue value = Colour(red);
    TRecord properties(0x12345040, 1, kColorPropValue, kEncodeCopy,
                       static_cast<TSimpleValue*>(&value));
    const int32_t second = list->CreateStyle(kCDocuColorClassTag, 0, nullptr, &properties, nullptr);
    EXPECT_EQ(At(second)->ColorKind(), kDocuColorProcess);
    EXPECT_TRUE(*At(second)->Color() == red);
    EXPECT_EQ(At(second)->StyleFlags() & kStyleBeingCreated, 0);
}

TEST_F(ColorListTest, GroupGetsTheDefaultGroupName) {
    TEnglishProgramResources resources;
    TValue code = Code(kCodeColorGroup);
    TRecord properties(0x12345040, 1, kColorPropKind, kEncodeCopy,
                       static_cast<TSimpleValue*>(&code));
    const int32_t index = list->CreateStyle(kCDocuColorClassTag, 0, nullptr, &properties, nullptr);
    ASSERT_GT(index, 0);
    // Outside a stored sheet the group kind is read-only; the name comes all the same.
    EXPECT_TRUE(At(index)->Named());
    EXPECT_EQ(Name(index), "Colour Group");
}

TEST_F(ColorListTest, FixedKindIsReadOnlyOutsideAStoredSheet) {
    const int32_t index = list->CreateStyle(kCDocuColorClassTag, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(SetProp(index, kColorPropKind, Code(kCodeColorFixed)), kReadOnly);
    EXPECT_EQ(At(index)->ColorKind(), kDocuColorProcess);
    // Spot and process may be written.
    EXPECT_EQ(SetProp(index, kColorPropKind, Code(kCodeColorSpot)), kChanged);
    EXPECT_EQ(At(index)->ColorKind(), kDocuColorSpot);
    EXPECT_EQ(SetProp(index, kColorPropKind, Code(0x41424344)), kChanged); // any other: process
    EXPECT_EQ(At(index)->ColorKind(), kDocuColorProcess);
}

TEST_F(ColorListTest, InitialColoursComeFromTheProgramSheet) {
    TEnglishProgramResources resources;
    list->InitList(kInitialColorSheet);
    ASSERT_EQ(list->StandardIndex(0), 1);
    EXPECT_EQ(list->StandardIndex(1), 2);
    EXPECT_EQ(list->StandardIndex(2), 3);
    EXPECT_EQ(At(1)->StyleFlags() & 0x60, 0x20);
    EXPECT_EQ(At(2)->StyleFlags() & 0x60, 0x60);
    EXPECT_EQ(At(3)->StyleFlags() & 0x60, 0x60);
    // Registration first, then the transparent None that old fills of kind 0 become, then the
    // Black that old black fills become.
    EXPECT_EQ(Name(1), "Registration");
    EXPECT_EQ(Name(2), "None");
    EXPECT_EQ(Name(3), "Black");
    EXPECT_EQ(At(1)->ColorKind(), kDocuColorRegistration);
    // The same 'kCET' that a colour of a document refuses is taken from the stored sheet.
    EXPECT_EQ(At(2)->ColorKind(), kDocuColorFixed);
    EXPECT_TRUE(At(2)->Color()->IsTransparent());
    EXPECT_EQ(At(3)->ColorKind(), kDocuColorProcess);
    EXPECT_TRUE(*At(3)->Color() == TDirectColor(kColorCMYK, 0, 0, 0, 0xFFFF));
    // A locked standard colour refuses every change.
    EXPECT_EQ(SetProp(2, kStylePropName, Text(u"Other")), static_cast<int32_t>(0x8007D068));
    EXPECT_EQ(SetProp(3, kColorPropValue, Colour(TDirectColor(kColorRGB, 1, 2, 3))),
              static_cast<int32_t>(0x8007D068));
    // Read, the locked colour's value is answered read-only.
    TValue out;
    EXPECT_EQ(At(2)->GetStyleProp(kColorPropValue, &out, false), kReadOnly);
    EXPECT_EQ(At(1)->GetStyleProp(kColorPropValue, &out, false), 0);
}

TEST_F(ColorListTest, TheStandardColoursAreTheSheetsEvenWhereAFreeSlotTakesOne) {
    // A freed slot between two entries takes the sheet's first colour; the others go behind
    // the list: each standard index names the colour the sheet put there.
    TEnglishProgramResources resources;
    Add(nullptr, TDirectColor(kColorRGB, 1, 1, 1));
    const int32_t freed = Add(nullptr, TDirectColor(kColorRGB, 2, 2, 2));
    Add(nullptr, TDirectColor(kColorRGB, 3, 3, 3));
    list->DeleteAt(freed);
    ASSERT_FALSE(list->Elements()->ElementValid(freed));
    list->InitList(kInitialColorSheet);
    const char* names[] = {"Registration", "None", "Black"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_GT(list->StandardIndex(k), 0);
        EXPECT_EQ(Name(list->StandardIndex(k)), names[k]);
        EXPECT_EQ(At(list->StandardIndex(k))->StyleFlags() & 0x60, k == 0 ? 0x20 : 0x60);
    }
}

TEST_F(ColorListTest, NewDocumentTakesItsTemplatesStandardColours) {
    TEnglishProgramResources resources;
    list->InitList(kInitialColorSheet);
    auto* child = new CMivoDocument;
    child->SetInheritDocu(document);
    auto* theirs = new CColorList(nullptr, 0);
    theirs->AttachToDocument(child);
    theirs->InitList(0);
    EXPECT_EQ(theirs->InheritList(), list);
    for (int k = 0; k < 3; ++k) {
        const int16_t index = theirs->StandardIndex(k);
        ASSERT_GT(index, 0);
        CStr mine;
        CStr copy;
        list->ColorName(list->StandardIndex(k), &mine);
        theirs->ColorName(index, &copy);
        EXPECT_EQ(copy.ToUTF8(), mine.ToUTF8());
        EXPECT_EQ(theirs->UseCountAt(index), 1); // the name's use; the transfer's went back
        EXPECT_EQ(theirs->ColorAt(index)->StyleFlags() & 0x60, k == 0 ? 0x20 : 0x60);
    }
    EXPECT_EQ(theirs->SectionFlags() & kColorListInherited, kColorListInherited);
    theirs->Release();
    child->Release();
}

// ---- properties ----

TEST_F(ColorListTest, ColourModelFollowsTheColourKind) {
    const struct {
        TDirectColor colour;
        uint32_t model;
    } cases[] = {
        {TDirectColor(kColorLab, 0x8000, 0x8000, 0x8000), kColorModelLab},
        {TDirectColor(kColorGrey, 0x4000), kColorModelRGB},
        {TDirectColor(kColorCMYK, 1, 2, 3, 4), kColorModelCMYK},
        {TDirectColor(kColorRGB, 1, 2, 3), kColorModelRGB},
    };
    for (const auto& c : cases) {
        const int32_t index = Add(nullptr, c.colour);
        TValue out;
        ASSERT_EQ(At(index)->GetProperty(kColorPropModel, &out, nullptr, false), 0);
        EXPECT_EQ(out.Type(), kTypeTag);
        EXPECT_EQ(static_cast<uint32_t>(out.payload), c.model) << c.colour.kind;
    }
}

TEST_F(ColorListTest, KindsAnswerTheirProperties) {
    const int32_t process = Add(u"Process", TDirectColor(kColorRGB, 1, 2, 3));
    const int32_t registration =
        Add(u"Reg", TDirectColor(kColorRGB, 1, 2, 3), kDocuColorRegistration);
    const int32_t group = Add(u"Group", TDirectColor(kColorRGB, 1, 2, 3), kDocuColorGroup);
    TValue out;
    // A changeable kind: the current code and the choices.
    ASSERT_EQ(At(process)->GetStyleProp(kColorPropKind, &out, false), 0);
    out.ConvertToSingle();
    ASSERT_EQ(out.RecordType(), kRecordTypeKindChoice);
    TValue* current = static_cast<TRecord&>(out).LookupElement(kKindChoiceCurrent);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(current->payload), kCodeColorProcess);
    current->Release();
    // Registration colours have no overprint; groups neither value nor overprint.
    TValue none;
    EXPECT_EQ(At(registration)->GetStyleProp(kColorPropOverprint, &none, false),
              kStatusPropertyRefused);
    EXPECT_EQ(At(group)->GetStyleProp(kColorPropValue, &none, false), kStatusPropertyRefused);
    EXPECT_EQ(At(group)->GetStyleProp(kColorPropOverprint, &none, false), kStatusPropertyRefused);
    // Overprint is stored and read back.
    EXPECT_EQ(SetProp(process, kColorPropOverprint, TValue(kTypeBoolean, 1)), kChanged);
    EXPECT_TRUE(At(process)->Overprint());
    // The colour itself: a token of the list whose part code is the colour's reference.
    TValue self;
    ASSERT_EQ(At(process)->GetStyleProp(kColorPropSelf, &self, false), 0);
    self.ConvertToSingle();
    ASSERT_TRUE(TToken::IsToken(&self));
    const auto* token = static_cast<const TToken*>(&self);
    EXPECT_EQ(token->Object(), list);
    ASSERT_NE(token->PartCode(), nullptr);
    EXPECT_EQ(token->PartCode()->Type(), kTypeColorRef);
    EXPECT_EQ(static_cast<int32_t>(token->PartCode()->payload), process);
}

TEST_F(ColorListTest, FixedKindTakesNoValue) {
    const TDirectColor before(kColorTransparent, 0);
    const int32_t index = Add(u"None", before, kDocuColorFixed);
    EXPECT_EQ(SetProp(index, kColorPropValue, Colour(TDirectColor(kColorRGB, 1, 2, 3))), kReadOnly);
    EXPECT_TRUE(*At(index)->Color() == before);
}

TEST_F(ColorListTest, RenamingToBlankMakesTheColourUnnamed) {
    TEnglishProgramResources resources;
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    const int32_t index = Add(u"Signal", red);
    const int32_t uses = Uses(index);
    CStr textual;
    ASSERT_NE(red.Textual(&textual), nullptr);
    for (const char16_t* blank : {u"", u"   "}) {
        EXPECT_EQ(SetProp(index, kStylePropName, Text(u"Signal")), kChanged);
        EXPECT_TRUE(At(index)->Named());
        EXPECT_EQ(Name(index), "Signal");
        EXPECT_EQ(SetProp(index, kStylePropName, Text(blank)), kChanged);
        EXPECT_FALSE(At(index)->Named());
        EXPECT_EQ(Name(index), textual.ToUTF8());
        EXPECT_EQ(Uses(index), uses);
    }
    // An unnamed colour gets a name.
    EXPECT_EQ(SetProp(index, kStylePropName, Text(u"Warm")), kChanged);
    EXPECT_EQ(Name(index), "Warm");
    TStyleDataHeader header;
    ASSERT_TRUE(list->ReadHeader(index, &header));
    EXPECT_NE(header.nameIndex, 0);
}

TEST_F(ColorListTest, ChangingASharedColourRedrawsTheDocument) {
    const int32_t index = Add(nullptr, TDirectColor(kColorRGB, 1, 2, 3));
    const uint32_t stamp = document->DrawStyleStamp();
    EXPECT_EQ(SetProp(index, kColorPropValue, Colour(TDirectColor(kColorRGB, 4, 5, 6))), kChanged);
    EXPECT_EQ(document->DrawStyleStamp(), stamp); // one holder: nothing else draws it
    list->Elements()->UseAt(index);
    EXPECT_EQ(SetProp(index, kColorPropValue, Colour(TDirectColor(kColorRGB, 7, 8, 9))), kChanged);
    EXPECT_GT(document->DrawStyleStamp(), stamp);
}

// ---- extern uses ----

TEST_F(ColorListTest, ExternUsesCountBesideTheOrdinaryOnes) {
    const struct {
        const char* what;
        int externs;
        int further; // ordinary uses besides the externs, the creation's one included
        int deletes;
        int wantExterns;
        int wantUses; // 0: the entry is gone
    } cases[] = {
        {"two externs, one taken back", 2, 0, 1, 1, 1},
        {"two externs, both taken back", 2, 0, 2, 0, 0},
        {"one extern and two further uses", 1, 2, 1, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t index = Add(nullptr, TDirectColor(kColorRGB, 1, 2, 3));
        for (int k = 0; k < c.externs; ++k)
            list->UseExternAt(index);
        for (int k = 1; k < c.further; ++k)
            list->Elements()->UseAt(index);
        if (c.further == 0) list->DeleteAt(index); // the creation's use goes
        EXPECT_EQ(list->UseCountExternAt(index), c.externs);
        for (int k = 0; k < c.deletes; ++k)
            list->DeleteExternAt(index);
        if (c.wantUses == 0) {
            EXPECT_FALSE(list->Elements()->ElementValid(index));
            continue;
        }
        EXPECT_EQ(list->UseCountExternAt(index), c.wantExterns);
        EXPECT_EQ(Uses(index), c.wantUses);
        while (list->Elements()->ElementValid(index))
            list->DeleteAt(index);
    }
}

TEST_F(ColorListTest, ExternUsedColourIsReadOnly) {
    const int32_t index = Add(u"Held", TDirectColor(kColorRGB, 1, 2, 3));
    list->UseExternAt(index);
    TValue out;
    EXPECT_EQ(At(index)->GetStyleProp(kColorPropValue, &out, false), kReadOnly);
    EXPECT_EQ(At(index)->GetStyleProp(kColorPropKind, &out, false), kReadOnly);
    TValue held;
    EXPECT_EQ(At(index)->GetStyleProp(kColorPropExternUse, &held, false), kReadOnly);
    EXPECT_TRUE(held.GetBoolean());
    EXPECT_EQ(At(index)->CollectTitle(nullptr), kReadOnly);
}

TEST_F(ColorListTest, AnOlderDocumentMakesItsColourListWhenANewerFormatIsWanted) {
    // A document of the older format, stored in the fixture's container, which is its own
    // (a container keeps a document it has).
    container->SetDocument(nullptr);
    CObject* placeholder = nullptr;
    RClusterItem home(container, &placeholder, kClusterType, 1);
    auto* older = new CMivoDocument(placeholder);
    home.SetClusterHead(older, &placeholder);
    older->Release();
    ASSERT_EQ(older->Container(), container);
    older->SetCurrentDocuFormat(0x200);
    EXPECT_EQ(older->WantChange(kChangeDocuFormat, 0x2FF, nullptr), 0);
    EXPECT_EQ(older->ColorList(), nullptr) << "still older than the colour list";
    EXPECT_EQ(older->WantChange(kChangeDocuFormat, kDocuFormatColorList, nullptr), 0);
    EXPECT_EQ(older->CurrentDocuFormat(), kDocuFormatColorList);
    CColorList* made = older->ColorList();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(older->ColorListItem().ClusterHead(), made);
    EXPECT_EQ(made->StyleDocument(), older);
    // A document that inherits from none gets the program's initial colours.
    CStr name;
    const char* names[] = {"Registration", "None", "Black"};
    for (int k = 0; k < 3; ++k) {
        ASSERT_GT(made->StandardIndex(k), 0);
        made->ColorName(made->StandardIndex(k), &name);
        EXPECT_EQ(name.ToUTF8(), names[k]);
    }
    // A newer format keeps the list; an older wish changes nothing.
    EXPECT_EQ(older->WantChange(kChangeDocuFormat, kDocuFormatCurrent, nullptr), 0);
    EXPECT_EQ(older->ColorList(), made);
    EXPECT_EQ(older->WantChange(kChangeDocuFormat, 0x200, nullptr), 0);
    EXPECT_EQ(older->CurrentDocuFormat(), kDocuFormatCurrent);
    // The list leaves the document before both go; the fixture's document is the container's
    // again.
    for (uint32_t key : {kRespColors, kRespColorGroups, kRespColorUIList})
        older->UnRegObjectResp(key);
    made->AttachToDocument(nullptr);
    RClusterItem madeItem = older->ColorListItem();
    madeItem.DisposeClusterObjects();
    home.DisposeClusterObjects(); // the document holds the container: it goes first
    container->SetDocument(document);
}

TEST_F(ColorListTest, TitleShowsASwatchOfTheValueForColoursWithOne) {
    const TDirectColor value(kColorRGB, 0x1000, 0x2000, 0x3000);
    struct {
        int16_t kind;
        uint32_t type;
        int16_t icon;
    } cases[] = {
        {kDocuColorRegistration, kTypeIconShapeTitle, 3340},
        {kDocuColorFixed, kTypeIconTitle, 3320},
        {kDocuColorProcess, kTypeIconShapeTitle, 3319},
        {kDocuColorSpot, kTypeIconShapeTitle, 3319},
        {kDocuColorGroup, kTypeIconTitle, 3318},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const int32_t index = Add(u"Sky", value, c.kind);
        TValue title;
        EXPECT_EQ(At(index)->CollectTitle(&title), 0);
        title.ConvertToSingle();
        ASSERT_EQ(title.Type(), c.type);
        ASSERT_NE(title.payload, 0u);
        if (c.type == kTypeIconTitle) {
            auto* t = reinterpret_cast<TIconTitle*>(title.payload);
            EXPECT_EQ(t->icon.id, c.icon);
            ASSERT_NE(t->name, nullptr);
            EXPECT_EQ(t->name->ToUTF8(), "Sky");
            t->name->Release();
            t->name = nullptr;
        } else {
            auto* t = reinterpret_cast<TIconShapeTitle*>(title.payload);
            EXPECT_EQ(t->icon.id, c.icon);
            EXPECT_EQ(t->icon.domain, BaseDomain());
            ASSERT_NE(t->name, nullptr);
            EXPECT_EQ(t->name->ToUTF8(), "Sky");
            RShape swatch(t->shape);
            EXPECT_EQ(swatch.UseCount(), 2); // the title's reference and this handle's
            EXPECT_EQ(swatch.Type(), kShapeRect);
            EXPECT_EQ(swatch.GetFill(), kFillPaint);
            TRect square;
            swatch.GetRectangle(&square);
            EXPECT_EQ(square.left, 0);
            EXPECT_EQ(square.top, 0);
            EXPECT_EQ(square.right, IntToFixed(12));
            EXPECT_EQ(square.bottom, IntToFixed(12));
            TDirectColor drawn;
            swatch.GetInk().GetColor(&drawn);
            EXPECT_TRUE(drawn == value);
            ReleaseIconShapeTitle(*t);
            EXPECT_EQ(swatch.UseCount(), 1);
        }
        list->DeleteAt(index);
    }
}

TEST_F(ColorListTest, TransferExternCopiesAsOneExternUse) {
    auto* other = new CColorList(nullptr, 0);
    auto* otherDocument = new CMivoDocument;
    other->AttachToDocument(otherDocument);
    const TDirectColor colour(kColorCMYK, 1, 2, 3, 4);
    const std::vector<uint8_t> data = OwnData(colour);
    const int32_t source = other->AddStyleElement(kCDocuColorClassTag, 0, nullptr, data.data(),
                                                  static_cast<uint32_t>(data.size()));
    other->UseExternAt(source); // the source is held as an extern use itself
    const int32_t index = list->TransferExtern(other, source, 0, kCDocuColorClassTag);
    ASSERT_GT(index, 0);
    EXPECT_EQ(list->UseCountExternAt(index), 1);
    EXPECT_EQ(Uses(index), 1);
    EXPECT_TRUE(*At(index)->Color() == colour);
    list->DeleteExternAt(index);
    EXPECT_FALSE(list->Elements()->ElementValid(index));
    other->Release();
    otherDocument->Release();
}

// ---- colour references ----

TEST_F(ColorListTest, ReferenceAnswersNameAndColour) {
    const TDirectColor colour(kColorRGB, 0x1111, 0x2222, 0x3333);
    const int32_t index = Add(u"Sky", colour);
    const TValue reference(kTypeColorRef, StyleReference(0, index));
    EXPECT_TRUE(reference.Equal(Text(u"Sky"), 0, document));
    EXPECT_FALSE(reference.Equal(Text(u"Sea"), 0, document));
    EXPECT_TRUE(reference.Equal(TValue(kTypeColorRef, StyleReference(0, index))));
    // A chain number that names no list: handled, unequal.
    const TValue chained(kTypeColorRef, StyleReference(5, index));
    EXPECT_FALSE(chained.Equal(Text(u"Sky"), 0, document));
    TValue* direct = reference.Convert(kTypeDirectColor, document);
    ASSERT_NE(direct, nullptr);
    ASSERT_EQ(direct->Type(), kTypeDirectColor);
    TDirectColor read;
    std::memcpy(static_cast<TColor*>(&read), reinterpret_cast<const void*>(direct->payload),
                kColorRecordBytes);
    direct->Release();
    EXPECT_TRUE(read == colour);
    TValue* name = reference.Convert(kTypeCStr, document);
    ASSERT_NE(name, nullptr);
    CStr* text = name->AcquireStr();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ToUTF8(), "Sky");
    text->Release();
    name->Release();
    // From a name: the colour of that name, with one use for the value.
    const int32_t before = Uses(index);
    TValue* back = Text(u"Sky").Convert(kTypeColorRef, document);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Type(), kTypeColorRef);
    EXPECT_EQ(static_cast<int32_t>(back->payload & kStyleIndexMask), index);
    back->Release();
    EXPECT_EQ(Uses(index), before + 1);
    list->DeleteAt(index);
}

TEST_F(ColorListTest, WrittenReferenceHoldsAUseUntilReleased) {
    const int32_t index = Add(nullptr, TDirectColor(kColorRGB, 1, 2, 3));
    TValue reference(kTypeColorRef, StyleReference(0, index));
    // Without a document to store into, a reference is not stored.
    EXPECT_FALSE(reference.CanBeFlattened(nullptr));
    auto* stream = new TTempStream;
    reference.Flatten(stream, 0, document);
    EXPECT_EQ(Uses(index), 2);
    reference.Flatten(stream, 0, document);
    EXPECT_EQ(Uses(index), 3);
    // A stored reference released gives its use back.
    const int32_t length = stream->EoF();
    std::vector<uint8_t> stored(static_cast<size_t>(length));
    stream->SetPos(0);
    stream->Read(length, stored.data());
    THandle bytes(stored.data());
    const int32_t one = length / 2;
    TCloneFlattenedBlock release{};
    release.data = &bytes;
    release.length = one;
    release.destination = document;
    TTypeRegistrator::LookupManager(kTypeColorRef)(kOpReleaseFlattened, &release);
    EXPECT_EQ(Uses(index), 2);
    TTypeRegistrator::LookupManager(kTypeColorRef)(kOpReleaseFlattened, &release);
    EXPECT_EQ(Uses(index), 1);
    stream->Release();
    list->DeleteAt(index);
    EXPECT_FALSE(list->Elements()->ElementValid(index));
}

TEST_F(ColorListTest, MovedReferenceBringsItsColourAlong) {
    const TDirectColor colour(kColorCMYK, 1, 2, 3, 4);
    const int32_t index = Add(u"Ink", colour);
    auto* target = new CMivoDocument;
    auto* theirs = new CColorList(nullptr, 0);
    theirs->AttachToDocument(target);
    // An entry there already: the colour gets another index than ours.
    theirs->AddStyleElement(kCDocuColorClassTag, 0, nullptr, nullptr, 0);
    // The flattened bytes end with the 16-bit index.
    std::vector<uint8_t> stored = {0x80, 0x58, 0x7D, 0x01, 2, uint8_t(index), 0};
    THandle bytes(stored.data());
    TClonePB pb;
    pb.kind = 3;
    TCloneFlattenedBlock move{};
    move.data = &bytes;
    move.length = static_cast<int32_t>(stored.size());
    move.destination = target;
    move.clone = &pb;
    move.source = document;
    TTypeRegistrator::LookupManager(kTypeColorRef)(kOpCloneFlattened, &move);
    int16_t moved = 0;
    std::memcpy(&moved, stored.data() + stored.size() - 2, 2);
    ASSERT_GT(moved, 0);
    EXPECT_NE(moved, index);
    ASSERT_NE(theirs->ColorAt(moved), nullptr);
    CStr name;
    theirs->ColorName(moved, &name);
    EXPECT_EQ(name.ToUTF8(), "Ink");
    EXPECT_TRUE(*theirs->ColorAt(moved)->Color() == colour);
    EXPECT_EQ(Uses(index), 1); // ours is left as it was
    theirs->AttachToDocument(nullptr);
    theirs->Release();
    target->Release();
}

// Defaults of colour properties offered to a dictionary: kept when they name no colour, and
// when they name one of the dictionary's document; a default naming none is not.
TDefaultGroup gColourDefaults;
TDefaultValue gNoColour(0xF3201A, kTypeColorRef, 0, 0, &gColourDefaults);
TDefaultValue gSecondColour(0xF3202A, kTypeColorRef, 2, 0, &gColourDefaults);
TDefaultValue gMissingColour(0xF3203A, kTypeColorRef, 9, 0, &gColourDefaults);

TEST_F(ColorListTest, OfferedDefaultsAreKeptWhenTheyNameAColourHere) {
    Add(u"One", TDirectColor(kColorRGB, 1, 2, 3));
    Add(u"Two", TDirectColor(kColorRGB, 4, 5, 6));
    // The dictionary lies in the document's storage beside the list.
    CObject* placeholder = nullptr;
    RClusterItem dictCluster(container, &placeholder, 0x64696374, 1);
    auto* dict = new CPropertyDict(placeholder, true);
    dictCluster.SetClusterHead(dict, &placeholder);
    dict->Release();
    dict->SetDefaults(&gColourDefaults);
    EXPECT_NE(dict->Lookup(gNoColour.Property()), 0);
    EXPECT_NE(dict->Lookup(gSecondColour.Property()), 0);
    EXPECT_EQ(dict->Lookup(gMissingColour.Property()), 0);
    EXPECT_EQ(Uses(2), 2); // the stored reference holds a use
}

// ---- storage and clones ----

TEST_F(ColorListTest, SavedAndReopenedKeepsNamesValuesAndUses) {
    const TDirectColor sky(kColorRGB, 0x1111, 0x2222, 0x3333);
    const TDirectColor ink(kColorCMYK, 0xFFFF, 0, 0, 0);
    const int32_t named = Add(u"Sky", sky);
    const int32_t unnamed = Add(nullptr, ink, kDocuColorSpot);
    list->Elements()->UseAt(unnamed);
    list->UseExternAt(named);
    list->SetStandardIndex(0, static_cast<int16_t>(named));
    gClassList->FlattenCluster(&cluster);
    Reopen(StoredBytes(), false);
    auto* read = dynamic_cast<CColorList*>(static_cast<CObject*>(*cluster));
    ASSERT_NE(read, nullptr);
    read->AttachToDocument(document);
    EXPECT_EQ(read->StandardIndex(0), named);
    CStr name;
    read->ColorName(static_cast<int16_t>(named), &name);
    EXPECT_EQ(name.ToUTF8(), "Sky");
    EXPECT_TRUE(*read->ColorAt(named)->Color() == sky);
    EXPECT_TRUE(*read->ColorAt(unnamed)->Color() == ink);
    EXPECT_EQ(read->ColorAt(unnamed)->ColorKind(), kDocuColorSpot);
    EXPECT_EQ(read->UseCountAt(named), 2);
    EXPECT_EQ(read->UseCountAt(unnamed), 2);
    EXPECT_EQ(read->UseCountExternAt(named), 1);
}

TEST_F(ColorListTest, OldListOfTwoGetsStandardIndexesOneTwoNone) {
    Add(u"First", TDirectColor(kColorRGB, 1, 2, 3));
    Add(u"Second", TDirectColor(kColorRGB, 4, 5, 6));
    gClassList->FlattenCluster(&cluster);
    Reopen(StoredBytes(), false);
    auto* read = dynamic_cast<CColorList*>(static_cast<CObject*>(*cluster));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->StandardIndex(0), 1);
    EXPECT_EQ(read->StandardIndex(1), 2);
    EXPECT_EQ(read->StandardIndex(2), 0);
}

TEST_F(ColorListTest, CloneOfKindZeroOnlyInItsContexts) {
    const int32_t named = Add(u"Sky", TDirectColor(kColorRGB, 1, 2, 3));
    const int32_t unnamed = Add(nullptr, TDirectColor(kColorRGB, 4, 5, 6));
    list->Elements()->UseAt(unnamed);
    list->SetStandardIndex(0, static_cast<int16_t>(named));
    TClonePB refused;
    refused.value1 = 0x12340;
    EXPECT_ERROR_STATUS(list->Clone(&refused), 0x80050818);
    for (uint32_t context : {0u, static_cast<uint32_t>(kClonePurposePiece)}) {
        TClonePB pb;
        pb.value1 = context;
        auto* clone = dynamic_cast<CColorList*>(list->Clone(&pb));
        ASSERT_NE(clone, nullptr);
        clone->AttachToDocument(document);
        EXPECT_EQ(clone->StandardIndex(0), named);
        CStr name;
        clone->ColorName(static_cast<int16_t>(named), &name);
        EXPECT_EQ(name.ToUTF8(), "Sky");
        EXPECT_EQ(clone->UseCountAt(unnamed), 2);
        EXPECT_TRUE(*clone->ColorAt(unnamed)->Color() == TDirectColor(kColorRGB, 4, 5, 6));
        clone->Release();
        list->AttachToDocument(document);
    }
}

TEST_F(ColorListTest, SeparatedListGivesExternUsesBack) {
    const int32_t held = Add(nullptr, TDirectColor(kColorRGB, 1, 2, 3));
    const int32_t zero = Add(nullptr, TDirectColor(kColorRGB, 4, 5, 6));
    list->UseExternAt(held);
    list->UseExternAt(zero);
    list->DeleteExternAt(zero); // one use, extern count element gone...
    {
        // ...and an element holding 0, as a copy leaves it.
        TTaggedListAccess entry(list->Elements(), zero, list->HeaderSize());
        const int32_t none = 0;
        entry.SetTypedData(kColorPropExternCount, kTypeInt32, &none, sizeof none);
    }
    list->TearOff(document, 3);
    EXPECT_EQ(Uses(held), 1);
    EXPECT_EQ(Uses(zero), 2); // its extern count went without its use
    TTaggedListAccess entry(list->Elements(), zero, list->HeaderSize());
    int32_t size = 0;
    EXPECT_EQ(entry.Find(kColorPropExternCount, &size, nullptr, false), nullptr);
}

} // namespace

namespace {

// ---- the create-element message ----

// A create-element message for a colour named `name` (none: unnamed) of the kind and value,
// with the name-conflict mode (0: none) and, when `externUse`, an extern hold for the caller.
TMessage* CreateMessage(const char16_t* name, uint32_t kind, const TDirectColor& colour,
                        uint32_t mode, bool externUse) {
    auto* m = new TMessage(kMsgColorCreateElement, nullptr);
    TValue cls(kTypeTag, uintptr_t(kRespColors));
    m->SetElement(kParamCreateClass, &cls, true);
    if (mode) {
        TValue conflict(kTypeEnumeration, uintptr_t(mode));
        m->SetElement(kParamColorConflictMode, &conflict, true);
    }
    if (externUse) {
        TValue yes(kTypeBoolean, uintptr_t(1));
        m->SetElement(kParamColorExternUse, &yes, true);
    }
    TRecord record(kTypeRecord);
    if (name) {
        TValue text;
        CStr* str = new CStr(name);
        text.Set(str, kTypeCStr);
        str->Release();
        record.SetElement(0x7D01A, &text, true);
    }
    TValue code(kTypeEnumeration, uintptr_t(kind));
    TValue value;
    value.Set(kTypeDirectColor, &colour, kColorRecordBytes, false);
    record.SetElement(kColorPropKind, &code, true);
    record.SetElement(kColorPropValue, &value, true);
    m->SetElement(kParamCreateProperties, &record, true);
    return m;
}

int32_t ResultIndex(TMessage* m) {
    TempRef<TValue> result(m->LookupElement(kParamCreateResult));
    const TToken* token = result ? TToken::Verify(result.Get()) : nullptr;
    return token && token->PartCode() ? int32_t(token->PartCode()->payload) : 0;
}

} // namespace

// A colour of the name asked for is reused: as it is when kind and value agree or the mode
// keeps it ('no  ', or a question nobody answers), changed by any other mode; the caller's hold
// is an ordinary or an extern use as the message asks.
TEST_F(ColorListTest, CreatingAColourOfAnExistingNameReusesItAsTheModeSays) {
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    const TDirectColor green(kColorRGB, 0, 0xFFFF, 0);
    struct TCase {
        const char* what;
        uint32_t mode;
        TDirectColor asked;
        bool externUse;
        TDirectColor expected;
    };
    const TCase cases[] = {
        {"same value, any mode", 0x79657320, red, false, red},
        {"kept", kColorConflictNo, green, false, red},
        {"nobody answers the question", kColorConflictAsk, green, false, red},
        {"replaced", 0x79657320, green, true, green},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t existing = Add(u"Ink", red, kDocuColorSpot);
        ASSERT_GT(existing, 0);
        const int32_t uses = Uses(existing);
        const int32_t externs = list->UseCountExternAt(existing);
        TempRef<TMessage> m(CreateMessage(u"Ink", kCodeColorSpot, c.asked, c.mode, c.externUse));
        EXPECT_EQ(list->CreateElement(m.Get()), 0);
        EXPECT_EQ(ResultIndex(m.Get()), existing);
        EXPECT_TRUE(*At(existing)->Color() == c.expected);
        EXPECT_EQ(list->UseCountExternAt(existing), externs + (c.externUse ? 1 : 0));
        EXPECT_EQ(Uses(existing), uses + 1);
        // Back to a fresh colour for the next case.
        while (list->UseCountExternAt(existing) > 0)
            list->DeleteExternAt(existing);
        while (Uses(existing) > 0)
            list->DeleteAt(existing);
    }
    // A new name makes a new spot colour; the record must have a type.
    TempRef<TMessage> m(CreateMessage(u"Fresh", kCodeColorSpot, green, kColorConflictAsk, true));
    EXPECT_EQ(list->CreateElement(m.Get()), 0);
    const int32_t made = ResultIndex(m.Get());
    ASSERT_GT(made, 0);
    EXPECT_EQ(Name(made), "Fresh");
    EXPECT_EQ(At(made)->ColorKind(), kDocuColorSpot);
    EXPECT_EQ(list->UseCountExternAt(made), 1);
    TRecord untyped;
    EXPECT_ERROR_STATUS(list->CreateStyle(kRespColors, 0, nullptr, &untyped, nullptr),
                        kStatusColorRecordUntyped);
}

namespace {

// ---- the colour window ----

constexpr uint32_t kColourWindowClassTag = ClassId(0xF37B1);

// The colour window as the test makes it: it notes the colours it is told to show.
class CColourWindow : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgColorWindowShow, &Show); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Show(CObject* self, TMessage* message) {
        TempRef<TValue> shown(message->LookupElement(kElemDirectObject));
        auto* window = static_cast<CColourWindow*>(self);
        window->shown.push_back(shown && TToken::IsToken(shown.Get())
                                    ? CStyleList::ResolveToken(shown.Get())
                                    : nullptr);
        return 0;
    }
    std::vector<CStyle*> shown;
};
TClass CColourWindow::sClass(kColourWindowClassTag, kCObjectClassTag, 0,
                             &CColourWindow::RegisterClass);

// The window layer: the colour window, once made, stays open.
class TColourWindows final : public ITemplateWindows {
public:
    TColourWindows() : before(SetTemplateWindows(this)) {}
    ~TColourWindows() { SetTemplateWindows(before); }
    TColourWindows(const TColourWindows&) = delete;
    TColourWindows& operator=(const TColourWindows&) = delete;
    CObject* FindWindow(uint32_t templateId) override {
        return templateId == kColorEditWindow && open ? window.Get() : nullptr;
    }
    void SelectWindow(CObject*) override { ++selects; }
    CObject* CreateWindow(uint32_t templateId, CObject*) override {
        made.push_back(templateId);
        window->AddRef();
        return window.Get();
    }
    void ShowWindow(CObject*) override { open = true; }
    void CloseWindow(CObject*) override {}
    TempRef<CColourWindow> window{new CColourWindow};
    std::vector<uint32_t> made;
    bool open = false;
    int selects = 0;

private:
    ITemplateWindows* before;
};

// A colour made without a name opens the colour window, which is told to show it; a named
// colour and a group open nothing. Without a window layer the colour is made all the same.
TEST_F(ColorListTest, AColourMadeWithoutANameIsShownInTheColourWindow) {
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = MakeDispatchProgram(&main, &loom);
    app->MsgDispatcher()->Start();
    {
        TColourWindows windows;
        const int32_t unnamed =
            list->CreateStyle(kCDocuColorClassTag, 0, nullptr, nullptr, nullptr);
        ASSERT_GT(unnamed, 0);
        EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), main, loom));
        EXPECT_EQ(windows.made, std::vector<uint32_t>{kColorEditWindow});
        ASSERT_EQ(windows.window->shown.size(), 1u);
        EXPECT_EQ(windows.window->shown[0], At(unnamed));

        TValue name = Text(u"Harbour Blue");
        TRecord named(0x12345040, 1, kStylePropName, kEncodeCopy,
                      static_cast<TSimpleValue*>(&name));
        const int32_t withName =
            list->CreateStyle(kCDocuColorClassTag, 0, nullptr, &named, nullptr);
        ASSERT_GT(withName, 0);
        TEnglishProgramResources resources;
        TValue code = Code(kCodeColorGroup);
        TRecord group(0x12345040, 1, kColorPropKind, kEncodeCopy,
                      static_cast<TSimpleValue*>(&code));
        ASSERT_GT(list->CreateStyle(kCDocuColorClassTag, 0, nullptr, &group, nullptr), 0);
        EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), main, loom));
        EXPECT_EQ(windows.window->shown.size(), 1u);
        EXPECT_EQ(windows.selects, 0);
    }
    EXPECT_GT(list->CreateStyle(kCDocuColorClassTag, 0, nullptr, nullptr, nullptr), 0);
    loom->KillThreads();
    app->Release();
    loom->Release();
}

// ---- colour rows of menus and palettes ----

TEST_F(ColorListTest, AColourMenuShowsTheDocumentsColoursASeparatorAndNothingBeyond) {
    Add(u"Sky", TDirectColor{});
    TempRef<CDocuColorsManager> rows(new CDocuColorsManager(document, nullptr));
    ASSERT_NE(rows->ColorRows(), nullptr);
    const int32_t n = rows->ColorRows()->Count();
    ASSERT_GT(n, 0);
    EXPECT_EQ(rows->RowCount(), n + 1);
    TValue count;
    ASSERT_EQ(rows->GetProperty(kColorRowCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetIndex(), n + 1);
    // A colour row answers as the plain colour list does.
    for (int32_t row = 1; row <= n; ++row) {
        const TValue at(kTypeIndex, static_cast<uint32_t>(row));
        TValue mine, theirs;
        EXPECT_EQ(rows->GetProperty(kColorRowTitle, &mine, &at, false),
                  rows->ColorRows()->GetProperty(kColorRowTitle, &theirs, &at, false));
        EXPECT_TRUE(mine.Equal(theirs)) << row;
    }
    struct Case {
        int32_t row;
        uint32_t tag;
        int32_t status;
    } cases[] = {
        {n + 1, kColorRowTitle, 0},             // the separator has nothing to show
        {n + 1, kColorRowHelp, kStatusRefused}, // nor help
        {n + 2, kColorRowTitle, kStatusRefused},
        {0, kColorRowTitle, kStatusRefused},
    };
    for (const Case& c : cases) {
        const TValue at(kTypeIndex, static_cast<uint32_t>(c.row));
        TValue out;
        EXPECT_EQ(rows->GetProperty(c.tag, &out, &at, false), c.status) << c.row;
        if (c.status == 0) {
            EXPECT_TRUE(out.IsEmpty()) << c.row;
        }
    }
    // The plain colour list is kept by the colour list: the same one comes again.
    TempRef<CIndList> again(list->AcquireUIList(kRespColors, 0));
    EXPECT_EQ(again.Get(), rows->ColorRows());
}

TEST_F(ColorListTest, ColourMenusListTheStandardColoursLastAndNoDeletedColours) {
    TEnglishProgramResources resources;
    list->InitList(kInitialColorSheet); // Registration, None, Black
    Add(u"Zinc", TDirectColor{});
    Add(u"Amber", TDirectColor{});
    const int32_t gone = Add(u"Gone", TDirectColor{});
    At(gone)->SetStyleFlags(kColorDeletedInUse, false);
    TempRef<CIndList> rows(list->AcquireUIList(kRespColors, 1)); // a list of its own
    ASSERT_NE(rows.Get(), nullptr);
    std::vector<std::string> names;
    for (int32_t i = 1; i <= rows->Count(); ++i)
        names.push_back(Name(rows->At(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"Amber", "Black", "Zinc", "None", "Registration"}));
    // A colour added later takes its place in the order.
    Add(u"Cobalt", TDirectColor{});
    names.clear();
    for (int32_t i = 1; i <= rows->Count(); ++i)
        names.push_back(Name(rows->At(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"Amber", "Black", "Cobalt", "Zinc", "None",
                                               "Registration"}));
}

TEST_F(ColorListTest, AnOlderDocumentShowsOneTransparentRowUntilItGetsItsColourList) {
    container->SetDocument(nullptr);
    CObject* placeholder = nullptr;
    RClusterItem home(container, &placeholder, kClusterType, 1);
    auto* older = new CMivoDocument(placeholder);
    home.SetClusterHead(older, &placeholder);
    older->Release();
    older->SetCurrentDocuFormat(0x200);
    {
        TempRef<CDocuColorsManager> rows(new CDocuColorsManager(older, nullptr));
        EXPECT_TRUE(rows->ShowsTransparentRow());
        EXPECT_EQ(rows->RowCount(), 1);
        const TValue first(kTypeIndex, 1u);
        TValue value;
        ASSERT_EQ(rows->GetProperty(kColorRowValue, &value, &first, false), 0);
        EXPECT_EQ(value.Type(), kTypeEnumeration);
        EXPECT_EQ(static_cast<uint32_t>(value.payload), kTransparentColor);
        // The document's grid hands out a provider over such rows.
        TValue grid;
        EXPECT_EQ(older->GetProperty(0x17D7042, &grid, nullptr, false), 0);
        EXPECT_EQ(grid.Type(), kTypeListProvider);
        delete TakeListProvider(&grid);
        // Converted to the first format with colour lists, it shows its colours.
        ASSERT_EQ(older->WantChange(kChangeDocuFormat, kDocuFormatColorList, nullptr), 0);
        ASSERT_NE(older->ColorList(), nullptr);
        EXPECT_FALSE(rows->ShowsTransparentRow());
        ASSERT_NE(rows->ColorRows(), nullptr);
        EXPECT_EQ(rows->RowCount(), rows->ColorRows()->Count() + 1);
    }
    CColorList* made = older->ColorList();
    for (uint32_t key : {kRespColors, kRespColorGroups, kRespColorUIList})
        older->UnRegObjectResp(key);
    made->AttachToDocument(nullptr);
    RClusterItem madeItem = older->ColorListItem();
    madeItem.DisposeClusterObjects();
    home.DisposeClusterObjects();
    container->SetDocument(document);
}

TEST_F(ColorListTest, TheColourServiceOffersTheColourListOfEachDocumentOfTheChain) {
    CDocuServiceMgr* service = CDocuServiceMgr::First();
    while (service && service->Id() != kColorsDocuServiceId)
        service = service->Next();
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->IsA(kCDocuColorListMgrClassTag));
    gDocuChainTargeteer.SetTargetPiece(document, nullptr);
    ASSERT_EQ(gDocuChainTargeteer.ChainCount(), 1);
    const TValue first(kTypeIndex, 1u), beyond(kTypeIndex, 2u);
    TValue token;
    ASSERT_EQ(service->GetProperty(kPropListToken, &token, &first, false), 0);
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(TToken::Verify(&token)->Object(), list);
    TValue top;
    EXPECT_EQ(service->GetProperty(kPropHierarchy, &top, &first, false), 0);
    TempRef<CObject> hierarchy(top.AcquireObject(kCIndListClassTag));
    EXPECT_NE(hierarchy.Get(), nullptr);
    TValue none;
    EXPECT_LT(service->GetProperty(kPropListToken, &none, &beyond, false), 0);
    gDocuChainTargeteer.SetTargetPiece(nullptr, nullptr);
}

} // namespace

// ---- the ink list, deleting, finding, the user's edits ----

namespace {

// The ink list's rows: each row's name and separation (a process plate's number, a spot's name,
// a group's members joined by "+").
std::vector<std::string> InkRows(CColorList* colors) {
    TValue answer;
    EXPECT_EQ(colors->GetProperty(kPropInkList, &answer, nullptr, false), 0);
    TempRef<CObject> object(answer.AcquireObject(kCList32ClassTag));
    auto* rows = static_cast<CList32*>(object.Get());
    std::vector<std::string> shown;
    if (!rows) return shown;
    for (int32_t i = 1; i <= rows->Count(); ++i) {
        const TValue row(kTypeIndex, static_cast<uintptr_t>(i));
        TValue name, separation;
        EXPECT_EQ(rows->GetProperty(kPropInkName, &name, &row, false), 0);
        EXPECT_EQ(rows->GetProperty(kPropInkSeparation, &separation, &row, false), 0);
        TempRef<CStr> text(name.AcquireStr());
        std::string line = text ? text->ToUTF8() : std::string();
        line += "=";
        if (separation.Type() == kTypeInkProcessPlate) {
            line += std::to_string(static_cast<int32_t>(static_cast<uint32_t>(separation.payload)));
        } else if (CObject* names = separation.ObjectPayload();
                   names && names->IsA(kCStrListClassTag)) {
            auto* members = static_cast<CStrList*>(names);
            for (int32_t n = 1; n <= members->Count(); ++n) {
                TempRef<CStr> member(members->GetAt(n, nullptr));
                line += (n > 1 ? "+" : "") + (member ? member->ToUTF8() : std::string());
            }
        } else {
            TempRef<CStr> spot(separation.AcquireStr());
            line += spot ? spot->ToUTF8() : std::string();
        }
        shown.push_back(line);
    }
    return shown;
}

} // namespace

TEST_F(ColorListTest, TheInkListHoldsTheProcessInksAndTheSpotColoursThatArePaintedWith) {
    TEnglishProgramResources resources;
    const TDirectColor orange(kColorCMYK, 0, 0x8000, 0xFFFF, 0);
    const int32_t unused = Add(u"Unused", orange, kDocuColorSpot);
    const int32_t painted = Add(u"Orange", orange, kDocuColorSpot);
    list->Elements()->UseAt(painted); // a fill holds it
    const int32_t held = Add(u"Held", orange, kDocuColorSpot);
    list->UseExternAt(held);
    const int32_t process = Add(u"Process", orange, kDocuColorProcess);
    list->Elements()->UseAt(process);
    const int32_t gone = Add(u"Gone", orange, kDocuColorSpot);
    list->Elements()->UseAt(gone);
    ASSERT_EQ(list->DeleteStyle(gone, false), 0); // deleted while painted with
    ASSERT_GT(unused, 0);
    const std::vector<std::string> expected = {"Cyan=-1",
                                               "Magenta=-2",
                                               "Yellow=-3",
                                               "Black=-4",
                                               "Orange=Orange",
                                               "Held=Held",
                                               Name(gone) + "=" + Name(gone)};
    EXPECT_EQ(InkRows(list), expected);
    // Once nothing paints with the deleted colour, it prints on no plate of its own.
    list->DeleteAt(gone);
    EXPECT_EQ(InkRows(list).size(), expected.size() - 1);
}

TEST_F(ColorListTest, DeletingAColourAsTheUserAsks) {
    const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
    struct TCase {
        const char* what;
        uint16_t flags;
        int externs;
        int painters;
        bool testOnly;
        int32_t status;
        bool stays;
    };
    const TCase cases[] = {
        {"unused", 0, 0, 0, false, 0, false},
        {"only asked", 0, 0, 0, true, 0, true},
        {"painted with", 0, 0, 2, false, 0, true},
        {"a standard colour", kStyleProtectedDefault, 0, 0, false, kStatusDefaultStyle, true},
        {"an extern use", 0, 1, 0, false, kStatusDefaultStyle, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t index = Add(u"Blue", blue, kDocuColorSpot);
        if (c.flags) At(index)->SetStyleFlags(c.flags, false);
        for (int k = 0; k < c.externs; ++k)
            list->UseExternAt(index);
        for (int k = 0; k < c.painters; ++k)
            list->Elements()->UseAt(index);
        EXPECT_EQ(list->DeleteStyle(index, c.testOnly), c.status);
        EXPECT_EQ(list->Elements()->ElementValid(index), c.stays);
        if (!c.stays) continue;
        const bool deleted = c.status == 0 && !c.testOnly;
        EXPECT_EQ((At(index)->StyleFlags() & kColorDeletedInUse) != 0, deleted);
        EXPECT_EQ(At(index)->Named(), !deleted);
        if (deleted) {
            EXPECT_EQ(Uses(index), c.painters);
        }
        if (c.flags) At(index)->SetStyleFlags(c.flags, true);
        while (list->UseCountExternAt(index) > 0)
            list->DeleteExternAt(index);
        while (list->Elements()->ElementValid(index))
            list->DeleteAt(index);
    }
    EXPECT_EQ(list->DeleteStyle(999, false), kStatusStyleNotHere);
    // The members of a deleted group lose their base.
    TValue code = Code(kCodeColorGroup);
    TRecord properties(0x12345040, 1, kColorPropKind, kEncodeCopy,
                       static_cast<TSimpleValue*>(&code));
    const int32_t group = list->CreateStyle(kCDocuColorClassTag, 0, nullptr, &properties, nullptr);
    const int32_t member = Add(u"Member", blue, kDocuColorSpot);
    ASSERT_EQ(At(member)->SetBasedUpon(group), kChanged);
    EXPECT_EQ(list->DeleteStyle(group, false), 0);
    EXPECT_EQ(At(member)->BasedUpon(), 0);
}

TEST_F(ColorListTest, AnUnnamedColourIsFoundByItsTextualForm) {
    TEnglishProgramResources resources;
    const int32_t named = Add(u"Sea", TDirectColor(kColorRGB, 0, 0x8000, 0xFFFF));
    const int32_t unnamed = Add(nullptr, TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    EXPECT_EQ(list->FindNamedStyle(CStr(u"Sea"), 0), named);
    EXPECT_EQ(list->FindNamedStyle(CStr(Name(unnamed).c_str()), kCDocuColorClassTag), unnamed);
    EXPECT_EQ(list->FindNamedStyle(CStr(u"Nothing of the kind"), 0), 0);
}

TEST_F(ColorListTest, TheUsersColoursAreMadeChangedAndDeletedAndEachStepUndoes) {
    TColorDraft spot;
    spot.name = u"Pantone Orange";
    spot.kind = kDocuColorSpot;
    spot.color = TDirectColor(kColorCMYK, 0, 0x8000, 0xFFFF, 0);
    const int32_t made = CreateUserColor(list, spot);
    ASSERT_GT(made, 0);
    EXPECT_EQ(Name(made), "Pantone Orange");
    EXPECT_EQ(At(made)->ColorKind(), kDocuColorSpot);
    EXPECT_TRUE(*At(made)->Color() == spot.color);
    EXPECT_EQ(Uses(made), 1); // the list's own hold
    // Drafts a colour cannot be.
    TColorDraft bad = spot;
    bad.name = u"  ";
    EXPECT_EQ(CreateUserColor(list, bad), kStatusBadParameter);
    bad = spot;
    bad.kind = kDocuColorGroup;
    bad.group = made; // a group belongs to no group
    EXPECT_EQ(CreateUserColor(list, bad), kStatusBadParameter);
    bad = spot;
    bad.color = TDirectColor(kColorDocument, 1);
    EXPECT_EQ(ChangeUserColor(list, made, bad), kStatusBadParameter);
    // A change, undone and redone.
    TColorDraft process = spot;
    process.name = u"Orange";
    process.kind = kDocuColorProcess;
    process.color = TDirectColor(kColorRGB, 0xFFFF, 0x8000, 0);
    process.overprint = true;
    EXPECT_EQ(ChangeUserColor(list, made, process), 0);
    EXPECT_EQ(Name(made), "Orange");
    EXPECT_EQ(At(made)->ColorKind(), kDocuColorProcess);
    EXPECT_TRUE(At(made)->Overprint());
    {
        TempRef<CColorEditUndoer> step(
            new CColorEditUndoer(list, kColorEditChange, made, &spot, &process));
        step->UndoRedo();
        EXPECT_EQ(Name(made), "Pantone Orange");
        EXPECT_EQ(At(made)->ColorKind(), kDocuColorSpot);
        EXPECT_TRUE(*At(made)->Color() == spot.color);
        EXPECT_FALSE(At(made)->Overprint());
        step->UndoRedo();
        EXPECT_EQ(Name(made), "Orange");
    }
    // A deletion while a fill paints with the colour, undone: the colour is back in its place.
    list->Elements()->UseAt(made);
    EXPECT_EQ(DeleteUserColor(list, made), 0);
    EXPECT_NE(At(made)->StyleFlags() & kColorDeletedInUse, 0);
    {
        TempRef<CColorEditUndoer> step(
            new CColorEditUndoer(list, kColorEditDelete, made, &process, nullptr));
        step->UndoRedo();
        EXPECT_EQ(step->Index(), made);
        EXPECT_EQ(At(made)->StyleFlags() & kColorDeletedInUse, 0);
        EXPECT_EQ(Name(made), "Orange");
        EXPECT_EQ(Uses(made), 2);
        step->UndoRedo();
        EXPECT_NE(At(made)->StyleFlags() & kColorDeletedInUse, 0);
    }
    list->DeleteAt(made);
    EXPECT_FALSE(list->Elements()->ElementValid(made));
    // A creation undone goes; redone it comes back with its name.
    const int32_t again = CreateUserColor(list, spot);
    TempRef<CColorEditUndoer> step(
        new CColorEditUndoer(list, kColorEditCreate, again, nullptr, &spot));
    step->UndoRedo();
    EXPECT_FALSE(list->Elements()->ElementValid(again));
    step->UndoRedo();
    EXPECT_EQ(Name(step->Index()), "Pantone Orange");
    EXPECT_EQ(Uses(step->Index()), 1);
    // The standard colours are not the user's to change.
    At(step->Index())->SetStyleFlags(kStyleProtectedDefault, false);
    EXPECT_EQ(ChangeUserColor(list, step->Index(), process), kStatusDefaultStyle);
    EXPECT_EQ(DeleteUserColor(list, step->Index()), kStatusDefaultStyle);
    At(step->Index())->SetStyleFlags(kStyleProtectedDefault, true);
    list->DeleteAt(step->Index());
}

namespace {

// The drafts of the group and Lab tests: the group "Metallics", its spot colour "Gold" and the
// Lab process colour "Sea" (L* 50, a* -20, b* -30).
TColorDraft MetallicsDraft() {
    TColorDraft draft;
    draft.name = u"Metallics";
    draft.kind = kDocuColorGroup;
    return draft;
}

TColorDraft GoldDraft(int32_t group) {
    TColorDraft draft;
    draft.name = u"Gold";
    draft.kind = kDocuColorSpot;
    draft.color = TDirectColor(kColorCMYK, 0, 0x4000, 0xFFFF, 0x2000);
    draft.group = group;
    return draft;
}

TColorDraft SeaDraft() {
    TColorDraft draft;
    draft.name = u"Sea";
    draft.kind = kDocuColorProcess;
    draft.color = TDirectColor(kColorLab, 0x8000, (127 - 20) * 257, (127 - 30) * 257);
    return draft;
}

} // namespace

// Groups gather spot colours: a group prints on one plate of its own for all its members, a
// member on none of its own; the user puts a spot colour into a group and takes it out again,
// each one step; a deleted group lets its members go.
TEST_F(ColorListTest, AGroupsSpotColoursPrintOnTheGroupsPlateAndJoiningItUndoes) {
    TEnglishProgramResources resources;
    const TColorDraft metallics = MetallicsDraft();
    const int32_t group = CreateUserColor(list, metallics);
    ASSERT_GT(group, 0);
    EXPECT_EQ(At(group)->ColorKind(), kDocuColorGroup);
    EXPECT_EQ(Name(group), "Metallics");
    const TColorDraft gold = GoldDraft(group);
    const int32_t member = CreateUserColor(list, gold);
    ASSERT_GT(member, 0);
    EXPECT_EQ(At(member)->BasedUpon(), group);
    TColorDraft read;
    ASSERT_TRUE(ReadColorDraft(list, member, &read));
    EXPECT_EQ(read.group, group);
    TColorDraft silver = gold;
    silver.name = u"Silver";
    silver.group = 0;
    const int32_t alone = CreateUserColor(list, silver);
    ASSERT_GT(alone, 0);
    for (const int32_t painted : {member, alone})
        list->Elements()->UseAt(painted); // a fill holds each
    EXPECT_EQ(InkRows(list),
              (std::vector<std::string>{"Cyan=-1", "Magenta=-2", "Yellow=-3", "Black=-4",
                                        "Metallics=Gold", "Silver=Silver"}));
    // What a group cannot be: a process colour's group, a group that is no group, a colour
    // made a group or a group a colour.
    struct TBad {
        const char* what;
        int16_t kind;
        int32_t group;
    } const bads[] = {{"a process colour in a group", kDocuColorProcess, group},
                      {"a colour as the group", kDocuColorSpot, alone},
                      {"a group that is not there", kDocuColorSpot, 999}};
    for (const TBad& b : bads) {
        TColorDraft draft = gold;
        draft.kind = b.kind;
        draft.group = b.group;
        EXPECT_EQ(CreateUserColor(list, draft), kStatusBadParameter) << b.what;
        EXPECT_EQ(ChangeUserColor(list, member, draft), kStatusBadParameter) << b.what;
    }
    EXPECT_EQ(ChangeUserColor(list, group, gold), kStatusBadParameter);
    EXPECT_EQ(ChangeUserColor(list, member, metallics), kStatusBadParameter);
    // Silver joins the group; the step undone takes it out again.
    TColorDraft joined = silver;
    joined.group = group;
    EXPECT_EQ(ChangeUserColor(list, alone, joined), 0);
    EXPECT_EQ(At(alone)->BasedUpon(), group);
    EXPECT_EQ(InkRows(list).back(), "Metallics=Gold+Silver");
    {
        TempRef<CColorEditUndoer> step(
            new CColorEditUndoer(list, kColorEditChange, alone, &silver, &joined));
        step->UndoRedo();
        EXPECT_EQ(At(alone)->BasedUpon(), 0);
        step->UndoRedo();
        EXPECT_EQ(At(alone)->BasedUpon(), group);
    }
    // A group renamed keeps its members.
    TColorDraft renamed = metallics;
    renamed.name = u"Foils";
    EXPECT_EQ(ChangeUserColor(list, group, renamed), 0);
    EXPECT_EQ(Name(group), "Foils");
    EXPECT_EQ(At(member)->BasedUpon(), group);
    // Deleted, the group lets its members go: each prints on its own plate again.
    EXPECT_EQ(DeleteUserColor(list, group), 0);
    EXPECT_EQ(At(member)->BasedUpon(), 0);
    EXPECT_EQ(At(alone)->BasedUpon(), 0);
    EXPECT_EQ(InkRows(list).size(), 4u + 2u);
}

// A group with its spot colour and a Lab colour come back as they were saved, the group's plate
// too.
TEST_F(ColorListTest, AGroupItsMemberAndALabColourAreKeptWhenSavedAndReopened) {
    TEnglishProgramResources resources;
    const int32_t group = CreateUserColor(list, MetallicsDraft());
    const int32_t member = CreateUserColor(list, GoldDraft(group));
    list->Elements()->UseAt(member); // a fill holds it
    const TColorDraft sea = SeaDraft();
    const int32_t lab = CreateUserColor(list, sea);
    ASSERT_GT(group, 0);
    ASSERT_GT(member, 0);
    ASSERT_GT(lab, 0);
    gClassList->FlattenCluster(&cluster);
    Reopen(StoredBytes(), false);
    auto* read = dynamic_cast<CColorList*>(static_cast<CObject*>(*cluster));
    ASSERT_NE(read, nullptr);
    read->AttachToDocument(document);
    EXPECT_EQ(read->ColorAt(group)->ColorKind(), kDocuColorGroup);
    EXPECT_EQ(read->ColorAt(member)->BasedUpon(), group);
    EXPECT_EQ(read->ColorAt(member)->ColorKind(), kDocuColorSpot);
    EXPECT_TRUE(*read->ColorAt(lab)->Color() == sea.color);
    TColorDraft back;
    ASSERT_TRUE(ReadColorDraft(read, member, &back));
    EXPECT_EQ(back.group, group);
    EXPECT_EQ(InkRows(read).back(), "Metallics=Gold");
}

// A Lab process colour is made, read back and named by its Lab values; its colour model says so.
TEST_F(ColorListTest, TheUserMakesALabColour) {
    TEnglishProgramResources resources;
    const TColorDraft lab = SeaDraft();
    const int32_t made = CreateUserColor(list, lab);
    ASSERT_GT(made, 0);
    EXPECT_TRUE(*At(made)->Color() == lab.color);
    TValue model;
    ASSERT_GE(At(made)->GetProperty(kColorPropModel, &model, nullptr, false), 0);
    EXPECT_EQ(static_cast<uint32_t>(model.payload), kColorModelLab);
    TColorDraft read;
    ASSERT_TRUE(ReadColorDraft(list, made, &read));
    EXPECT_EQ(read.color.kind, kColorLab);
    // Unnamed, it would be named by its Lab values.
    CStr text;
    static_cast<const TColor&>(lab.color).Textual(&text);
    EXPECT_NE(text.ToUTF8().find("-20"), std::string::npos) << text.ToUTF8();
}

namespace {

// An orange the user makes: a spot colour "Pantone Orange", or the process colour "Orange".
TColorDraft OrangeDraft(bool spot) {
    TColorDraft draft;
    draft.name = spot ? u"Pantone Orange" : u"Orange";
    draft.kind = spot ? kDocuColorSpot : kDocuColorProcess;
    draft.color = TDirectColor(kColorCMYK, 0, 0x8000, 0xFFFF, 0);
    return draft;
}

} // namespace

// An unnamed colour (one collected from the fills) changed in the colours window without a
// new name stays unnamed: its name is the textual form of its new value, and Undo brings the
// old value back, still unnamed. Given a name of its own, it is named, and Undo takes the name
// away again.
TEST_F(ColorListTest, AnUnnamedColourChangedWithoutANameStaysUnnamed) {
    TUndoProgram program;
    program.Start(document);
    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    const TDirectColor orange(kColorRGB, 0xFFFF, 0x8000, 0);
    const int32_t colour = Add(nullptr, orange);
    ASSERT_GT(colour, 0);
    TColorDraft draft;
    ASSERT_TRUE(ReadColorDraft(list, colour, &draft));
    EXPECT_TRUE(draft.unnamed);
    const std::string orangeName = Name(colour);
    draft.color = TDirectColor(kColorRGB, 0xFFFF, 0, 0);
    ASSERT_EQ(ChangeUserColor(list, colour, draft), 0);
    EXPECT_FALSE(At(colour)->Named());
    EXPECT_NE(Name(colour), orangeName) << "the name follows the value";
    EXPECT_EQ(undo->UndoMsg(nullptr, 0), 0);
    EXPECT_FALSE(At(colour)->Named());
    EXPECT_EQ(Name(colour), orangeName);
    // Renamed, it is named; Undo makes it unnamed again.
    ASSERT_TRUE(ReadColorDraft(list, colour, &draft));
    draft.name = u"Tangerine";
    ASSERT_EQ(ChangeUserColor(list, colour, draft), 0);
    EXPECT_TRUE(At(colour)->Named());
    EXPECT_EQ(Name(colour), "Tangerine");
    EXPECT_EQ(undo->UndoMsg(nullptr, 0), 0);
    EXPECT_FALSE(At(colour)->Named());
    EXPECT_EQ(Name(colour), orangeName);
    program.Stop();
    list->DeleteAt(colour);
}

// A script names an unnamed colour by its index (it has no name to go by) and finds it again
// so; a named colour is described as any style; an index of no colour, or of another class, is
// refused.
TEST_F(ColorListTest, AnUnnamedColourIsDescribedAndFoundByItsIndex) {
    const int32_t unnamed = Add(nullptr, TDirectColor(kColorRGB, 0x1234, 0x5678, 0x9ABC));
    const int32_t named = Add(u"Rose", TDirectColor(kColorRGB, 0xFFFF, 0x8000, 0x8000));
    ASSERT_GT(unnamed, 0);
    ASSERT_GT(named, 0);
    const auto describe = [&](int32_t index, TValue* key) {
        TValue part(kTypeIndex, static_cast<uint32_t>(index));
        TTokDescribeParams p{&part, 1, 0, 0, key};
        list->TokenAccessor(kTokRequestDescribe, &p);
        return p;
    };
    TValue key;
    const TTokDescribeParams described = describe(unnamed, &key);
    EXPECT_EQ(described.elementClass, kCDocuColorClassTag);
    EXPECT_EQ(described.keyForm, kKeyFormColorId);
    ASSERT_EQ(key.Type(), kTypeIndex);
    EXPECT_EQ(key.GetIndex(), unnamed);
    TValue namedKey;
    EXPECT_NE(describe(named, &namedKey).keyForm, kKeyFormColorId) << "a name names it";

    const auto find = [&](uint32_t elementClass, int32_t index, TValue* result) {
        TSimpleValue data;
        data.typeId = kTypeIndex;
        data.payload = static_cast<uintptr_t>(index);
        TTokGetElementParams p{};
        p.elementClass = elementClass;
        p.keyForm = kKeyFormColorId;
        p.keyData = &data;
        p.result = result;
        return list->TokenAccessor(kTokRequestGetElement, &p);
    };
    TValue found;
    EXPECT_EQ(find(kCDocuColorClassTag, unnamed, &found), 0);
    EXPECT_EQ(CStyleList::ResolveToken(&found), At(unnamed));
    for (const auto& [elementClass, index] :
         {std::pair<uint32_t, int32_t>{kCDocuColorClassTag, 999},
          {kCDocuColorClassTag, 0},
          {kCColorListClassTag, unnamed}}) {
        TValue none;
        EXPECT_ERROR_STATUS(find(elementClass, index, &none), kStatusBadTokenPosition);
    }
    list->DeleteAt(unnamed);
}

namespace {

// The windows' side of the documents, counting per window how often it is drawn again.
class TRedrawnWindows final : public TQuietDocumentWindows {
public:
    void Redraw(CObject* window) override { ++redrawn[window]; }
    std::map<CObject*, int> redrawn;
};

} // namespace

// A colour the user makes, changes, deletes or brings back by Undo shows at once in every
// window of its document (each draws again), not at the window's next redraw.
TEST_F(ColorListTest, EveryWindowOfTheDocumentDrawsAgainWhenTheUserChangesAColour) {
    TUndoProgram program;
    program.Start(document);
    TRedrawnWindows windows;
    TempRef<CObject> drawing(new CObject), sheet(new CObject);
    document->SetWindow(drawing.Get(), true);
    document->SetWindow(sheet.Get(), true);
    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    const TColorDraft spot = OrangeDraft(true);
    int32_t made = 0;
    const std::function<void()> changes[] = {
        [&] { made = CreateUserColor(list, spot); },
        [&] { EXPECT_EQ(ChangeUserColor(list, made, OrangeDraft(false)), 0); },
        [&] { EXPECT_EQ(undo->UndoMsg(nullptr, 0), 0); },
        [&] { EXPECT_EQ(DeleteUserColor(list, made), 0); },
        [&] { EXPECT_EQ(undo->UndoMsg(nullptr, 0), 0); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        windows.redrawn.clear();
        changes[i]();
        EXPECT_GE(windows.redrawn[drawing.Get()], 1);
        EXPECT_GE(windows.redrawn[sheet.Get()], 1);
    }
    ASSERT_GT(made, 0);
    document->SetWindow(drawing.Get(), false);
    document->SetWindow(sheet.Get(), false);
    program.Stop();
    list->DeleteAt(made);
}

// Two changes in a row are two steps of the document's own undo: Undo takes back the change
// only, and Undo again (its redo) brings it back.
TEST_F(ColorListTest, EachChangeOfTheUsersColoursIsAnUndoStepOfItsOwn) {
    TUndoProgram program;
    program.Start(document);
    const TColorDraft spot = OrangeDraft(true);
    const TColorDraft process = OrangeDraft(false);
    const int32_t made = CreateUserColor(list, spot);
    ASSERT_GT(made, 0);
    ASSERT_EQ(ChangeUserColor(list, made, process), 0);
    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->UndoMsg(nullptr, 0), 0);
    ASSERT_TRUE(list->Elements()->ElementValid(made)) << "the creation is a step of its own";
    EXPECT_EQ(Name(made), "Pantone Orange");
    EXPECT_EQ(At(made)->ColorKind(), kDocuColorSpot);
    EXPECT_EQ(undo->UndoMsg(nullptr, 0), 0);
    EXPECT_EQ(Name(made), "Orange");
    // A deletion after them is one more step.
    ASSERT_EQ(DeleteUserColor(list, made), 0);
    EXPECT_EQ(undo->UndoMsg(nullptr, 0), 0);
    ASSERT_TRUE(list->Elements()->ElementValid(made));
    EXPECT_EQ(Name(made), "Orange");
    program.Stop();
    list->DeleteAt(made);
}

// A deleted group that the user's Undo brings back gathers its spot colours again, on its one
// plate, even when its old place was taken meanwhile and it comes back at another index; Undo
// again lets them go once more. A member's own record follows the group to its new index.
TEST_F(ColorListTest, UndoingAGroupsDeletionGathersItsSpotColoursAgain) {
    TEnglishProgramResources resources;
    TUndoProgram program;
    program.Start(document);
    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    const TColorDraft metallics = MetallicsDraft();
    const int32_t group = CreateUserColor(list, metallics);
    ASSERT_GT(group, 0);
    const TColorDraft gold = GoldDraft(group);
    const int32_t member = CreateUserColor(list, gold);
    TColorDraft silver = gold;
    silver.name = u"Silver";
    silver.group = 0;
    const int32_t alone = CreateUserColor(list, silver);
    ASSERT_GT(member, 0);
    ASSERT_GT(alone, 0);
    TColorDraft joined = silver;
    joined.group = group;
    ASSERT_EQ(ChangeUserColor(list, alone, joined), 0);
    ASSERT_EQ(DeleteUserColor(list, group), 0);
    ASSERT_EQ(At(member)->BasedUpon(), 0);
    ASSERT_EQ(At(alone)->BasedUpon(), 0);
    // Another colour takes the group's freed place.
    const int32_t blue = Add(u"Blue", TDirectColor(kColorRGB, 0, 0, 0xFFFF), kDocuColorSpot);
    ASSERT_EQ(blue, group) << "the freed place is taken again";
    EXPECT_EQ(undo->UndoMsg(nullptr, 0), 0);
    int32_t back = 0;
    for (int32_t i = 1; i <= list->Elements()->Count(); ++i)
        if (At(i) && At(i)->ColorKind() == kDocuColorGroup) back = i;
    ASSERT_GT(back, 0) << "the group is back";
    EXPECT_NE(back, group);
    EXPECT_EQ(Name(back), "Metallics");
    EXPECT_EQ(At(member)->BasedUpon(), back);
    EXPECT_EQ(At(alone)->BasedUpon(), back);
    EXPECT_EQ(InkRows(list).back(), "Metallics=Gold+Silver");
    EXPECT_EQ(undo->UndoMsg(nullptr, 0), 0); // its redo deletes the group again
    EXPECT_EQ(At(member)->BasedUpon(), 0);
    EXPECT_EQ(At(alone)->BasedUpon(), 0);
    EXPECT_EQ(undo->UndoMsg(nullptr, 0), 0);
    ASSERT_NE(At(back), nullptr);
    EXPECT_EQ(At(back)->ColorKind(), kDocuColorGroup);
    EXPECT_EQ(At(member)->BasedUpon(), back);
    program.Stop();
    // Records of one step: the deletion shares the group's place with the member's record, so
    // that the member's record names the group where it is made again, never the colour now in
    // its old place.
    joined.group = back;
    TempRef<CColorEditUndoer> join(
        new CColorEditUndoer(list, kColorEditChange, alone, &silver, &joined));
    join->KeepPlace(At(alone), {});
    const CDocuColor* again = At(back);
    ASSERT_EQ(DeleteUserColor(list, back), 0);
    TempRef<CColorEditUndoer> del(
        new CColorEditUndoer(list, kColorEditDelete, back, &metallics, nullptr));
    del->KeepPlace(again, {join.Get()});
    del->KeepMembers({member, alone}, {join.Get()});
    const int32_t green = Add(u"Green", TDirectColor(kColorRGB, 0, 0xFFFF, 0), kDocuColorSpot);
    ASSERT_EQ(green, back) << "the freed place is taken again";
    del->UndoRedo();
    const int32_t third = del->Index();
    ASSERT_NE(third, back);
    EXPECT_EQ(At(third)->ColorKind(), kDocuColorGroup);
    EXPECT_EQ(At(alone)->BasedUpon(), third);
    join->UndoRedo();
    EXPECT_EQ(At(alone)->BasedUpon(), 0);
    join->UndoRedo();
    EXPECT_EQ(At(alone)->BasedUpon(), third) << "the group where it stands now";
    EXPECT_EQ(At(member)->BasedUpon(), third);
}

// A record of a colour leaves another colour alone: one that now stands in the colour's old
// place (deleted but still painted with, or a new one) is neither revived nor overwritten, and
// the records of one colour follow it to the index it is made again at.
TEST_F(ColorListTest, UndoingAColourNeverTouchesAnotherInItsOldPlace) {
    const TColorDraft spot = OrangeDraft(true);
    const TColorDraft process = OrangeDraft(false);
    const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
    for (const bool otherDeletedInUse : {true, false}) {
        SCOPED_TRACE(otherDeletedInUse ? "a deleted colour still painted with" : "a new colour");
        const int32_t made = CreateUserColor(list, spot);
        ASSERT_GT(made, 0);
        TempRef<CColorEditUndoer> create(
            new CColorEditUndoer(list, kColorEditCreate, made, nullptr, &spot));
        ASSERT_EQ(ChangeUserColor(list, made, process), 0);
        TempRef<CColorEditUndoer> change(
            new CColorEditUndoer(list, kColorEditChange, made, &spot, &process));
        change->KeepPlace(At(made), {create.Get()});
        change->UndoRedo();
        create->UndoRedo();
        ASSERT_FALSE(list->Elements()->ElementValid(made));
        // Another colour takes the place.
        const int32_t other = Add(u"Blue", blue, kDocuColorSpot);
        ASSERT_EQ(other, made) << "the freed place is taken again";
        if (otherDeletedInUse) {
            list->Elements()->UseAt(other);
            ASSERT_EQ(list->DeleteStyle(other, false), 0);
            ASSERT_NE(At(other)->StyleFlags() & kColorDeletedInUse, 0);
        }
        create->UndoRedo();
        change->UndoRedo();
        const int32_t again = create->Index();
        EXPECT_NE(again, other);
        EXPECT_EQ(change->Index(), again);
        EXPECT_EQ(Name(again), "Orange");
        EXPECT_EQ(At(again)->ColorKind(), kDocuColorProcess);
        ASSERT_TRUE(list->Elements()->ElementValid(other));
        EXPECT_TRUE(*At(other)->Color() == blue);
        EXPECT_EQ(At(other)->ColorKind(), kDocuColorSpot);
        EXPECT_EQ((At(other)->StyleFlags() & kColorDeletedInUse) != 0, otherDeletedInUse);
        if (!otherDeletedInUse) {
            EXPECT_EQ(Name(other), "Blue");
        }
        while (list->Elements()->ElementValid(other))
            list->DeleteAt(other);
        while (list->Elements()->ElementValid(again))
            list->DeleteAt(again);
    }
}
