// Text style references: the uses a reference takes and gives back as its holder writes and
// discards it, the style it brings in from an inherited sheet, its comparison with a name and
// its text; and the inherited sheet the document hands out.
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_style_ref.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// An object of a document: what a reference's holder is.
class CHolder : public CObject {
public:
    explicit CHolder(CMivoDocument* d) : document(d) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // The document is the one property this holder answers itself. Other tags go on to CObject
        // with the arguments unchanged.
        if (tag != kPropDocument) return CObject::GetProperty(tag, out, parameter, flag);
        out->Set(document, kTypeObjectPtr);
        return 0;
    }

private:
    CMivoDocument* document;
};

// Fixture of two documents, each with its own sheet and holder under the same index k. They start
// unrelated; a test that needs inheritance links them itself.
class TextStyleRefTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The tests ask for styles by class tag, so both classes are registered before any sheet
        // is filled.
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        for (int k = 0; k < 2; ++k) {
            documents[k] = new CMivoDocument;
            sheets[k] = new CTextStyles(nullptr, nullptr, 0, 0);
            // Sheet and document are linked in both directions, since the holder leads to a
            // document and the document to its sheet.
            sheets[k]->SetStyleDocument(documents[k]);
            documents[k]->SetTextStyles(sheets[k]);
            holders[k] = new CHolder(documents[k]);
        }
    }
    void TearDown() override {
        // Runs backwards because document 1 may inherit from document 0. The heir is taken down
        // while the document it refers to still exists.
        for (int k = 1; k >= 0; --k) {
            holders[k]->Release();
            // Gives back the use that came from new in SetUp. The next check holds only if this
            // was the last one, so a test must not leave a use of the sheet behind.
            sheets[k]->Release();
            EXPECT_EQ(documents[k]->TextStyles(), nullptr); // the sheet told its document
            // Cuts the link to an inherited document before the release. Where no link was made,
            // this sets null over null.
            documents[k]->SetInheritDocu(nullptr);
            documents[k]->Release();
        }
        KernelTest::TearDown();
    }
    // Adds a named character style under parent 0 and answers its index in sheet k, which the
    // tests use directly as a reference payload.
    int32_t AddChar(int k, const char16_t* name) {
        CStr n(name);
        return sheets[k]->AddStyleElement(kCCharStyleClassTag, 0, &n, nullptr, 0);
    }
    // Writes the reference as its holder does; answers the payload written.
    uint32_t Write(int k, uint32_t payload) {
        TValue reference(kTypeTextStyleReference, payload);
        // Flattening and reading back go through one growable memory stream, so the test sees the
        // payload as stored, which may differ from the one passed in.
        TBufferStream stream(16, true);
        reference.Flatten(&stream, 0, holders[k]);
        // Writing left the position at the end, so it goes back to 0 before the value is read.
        stream.SetPos(0);
        TValue back;
        // The 8 bytes are a 4-byte type followed by a 4-byte payload, the same layout that Discard
        // builds by hand.
        back.Unflatten(&stream, 0, 8, 0, holders[k], nullptr);
        EXPECT_EQ(back.Type(), kTypeTextStyleReference);
        return static_cast<uint32_t>(back.payload);
    }
    // Discards a written reference as its holder's container does.
    void Discard(int k, uint32_t payload) {
        uint8_t bytes[8];
        const uint32_t type = kTypeTextStyleReference;
        std::memcpy(bytes, &type, 4);
        std::memcpy(bytes + 4, &payload, 4);
        // The handle is made over the two words just copied, standing in for the block in which a
        // container keeps its flattened values.
        THandle handle(bytes);
        TCloneFlattenedBlock block{&handle, 8, 0, holders[k]};
        // Calls the type manager directly with the release operation. The holder in the block
        // tells it whose sheet the payload belongs to, so k must be the one used in Write.
        TextStyleRefTypeManager(kOpReleaseFlattened, &block);
    }

    CMivoDocument* documents[2] = {};
    CTextStyles* sheets[2] = {};
    CHolder* holders[2] = {};
};

TEST_F(TextStyleRefTest, AHeldReferenceKeepsOneUse) {
    const int32_t text = AddChar(0, u"Text");
    // The count is taken as a baseline, so the test does not depend on how many uses a new style
    // starts with.
    const int32_t before = sheets[0]->UseCountAt(text);
    EXPECT_EQ(Write(0, static_cast<uint32_t>(text)), static_cast<uint32_t>(text));
    // Write both flattens and reads back, yet the net gain is one use: the one the written
    // reference holds until Discard.
    EXPECT_EQ(sheets[0]->UseCountAt(text), before + 1);
    Discard(0, static_cast<uint32_t>(text));
    EXPECT_EQ(sheets[0]->UseCountAt(text), before);
}

TEST_F(TextStyleRefTest, APayloadOfZeroTakesNoUse) {
    const int32_t text = AddChar(0, u"Text");
    const int32_t before = sheets[0]->UseCountAt(text);
    EXPECT_EQ(Write(0, 0), 0u);
    Discard(0, 0);
    EXPECT_EQ(sheets[0]->UseCountAt(text), before);
    // Still only "Text": a zero payload has not added a style to the sheet either.
    EXPECT_EQ(sheets[0]->Elements()->Count(), 1);
    // Without holder and style nothing is written at all.
    TValue none(kTypeTextStyleReference, 0);
    EXPECT_EQ(none.FlattenSize(kFlattenNoType, nullptr), 0);
}

TEST_F(TextStyleRefTest, AChainedReferenceBringsTheStyleIntoTheHoldersSheet) {
    // Linking the documents is enough to link the sheets. The next two checks show sheet 1
    // inheriting from sheet 0, and not the reverse.
    documents[1]->SetInheritDocu(documents[0]);
    EXPECT_EQ(sheets[1]->InheritList(), sheets[0]);
    EXPECT_EQ(sheets[0]->InheritList(), nullptr);
    const int32_t text = AddChar(0, u"Heading");
    // The holder is in document 1 while the style is in sheet 0, one step up the chain. Writing
    // turns this chained reference into a plain index of sheet 1, which is why the result must be
    // above 0 and below kTextStyleRefChained.
    const uint32_t local = Write(1, StyleReference(1, text));
    ASSERT_GT(local, 0u);
    EXPECT_LT(local, kTextStyleRefChained);
    // Looked up in sheet 1, not in sheet 0 where the style was added, and checked by name, since
    // the index may differ between the two sheets.
    CStyle* moved = sheets[1]->StyleAt(static_cast<int32_t>(local), 0);
    ASSERT_NE(moved, nullptr);
    TempRef<CStr> name(moved->Name(nullptr));
    EXPECT_TRUE(name.Get()->Equal(CStr(u"Heading"), 0));
    // Gives back the use that Write took, so the sheet can go in TearDown.
    Discard(1, local);
}

TEST_F(TextStyleRefTest, ComparesWithNamesAndConvertsToThem) {
    const int32_t text = AddChar(0, u"Emphasis");
    TValue reference(kTypeTextStyleReference, static_cast<uint32_t>(text));
    TValue same(kTypeTextStyleReference, static_cast<uint32_t>(text));
    // Differs from the reference only in its index, so this comparison must fail on the payload.
    TValue other(kTypeTextStyleReference, static_cast<uint32_t>(text + 1));
    EXPECT_TRUE(reference.Equal(same, 0, holders[0]));
    EXPECT_FALSE(reference.Equal(other, 0, holders[0]));
    TempRef<CStr> right(new CStr(u"Emphasis"));
    TValue name(right.Get(), kTypeCStr);
    // The payload is just an index. The name can be compared only by way of the holder, whose
    // document leads to the sheet with the style.
    EXPECT_TRUE(reference.Equal(name, 0, holders[0]));
    TempRef<CStr> wrong(new CStr(u"Strong"));
    TValue otherName(wrong.Get(), kTypeCStr);
    EXPECT_FALSE(reference.Equal(otherName, 0, holders[0]));
    // The converted value and the string acquired from it are each owned here, and their TempRefs
    // release them.
    TempRef<TValue> text16(reference.Convert(kTypeCStr, holders[0]));
    ASSERT_NE(text16.Get(), nullptr);
    TempRef<CStr> converted(text16.Get()->AcquireStr());
    EXPECT_TRUE(converted.Get()->Equal(CStr(u"Emphasis"), 0));
    EXPECT_EQ(TTypeRegistrator::TypeKind(kTypeTextStyleReference), kTextStyleRefKind);
}

} // namespace
