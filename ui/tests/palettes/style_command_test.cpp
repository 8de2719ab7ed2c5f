// The style commands: a style command changes its own copies of the styles a target uses and,
// performed, sends the changes to the target as one undo step; an inherited-property command
// reads whether a style inherits a property and the value its base has, and makes the property
// inherited.
#include "ui/palettes/styles/style_command.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/tests/commands/command_fixture.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace command_fixture;

constexpr uint32_t kShapeClassTag = ClassId(0xF3670);

// The payload is read as an address, so the null and size checks come before the copy. A value too
// small for a colour record yields a default-constructed colour instead of reading past its bytes.
TDirectColor ColorOf(const TValue& value) {
    TDirectColor c;
    if (value.payload && value.size >= kColorRecordBytes)
        std::memcpy(&c, reinterpret_cast<const void*>(value.payload), kColorRecordBytes);
    return c;
}

// The value's size is kColorRecordBytes, the same size ColorOf requires, so a colour built here
// passes that check and can be compared after a round trip.
TValue ColorValue(uint16_t r, uint16_t g, uint16_t b) {
    const TDirectColor c(kColorRGB, r, g, b);
    return TValue(kTypeDirectColor, &c, kColorRecordBytes, false);
}

// A drawing object: it holds one use of its fill style and changes its fill's properties
// through the list, as a drawing's shapes do.
class CShape final : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Takes one use of each style, which the destructor gives back. The document and list pointers
    // are stored without a reference being taken, so both must outlive the shape.
    CShape(CMivoDocument* document_, CDrawStyleList* styles_, int16_t fill_, int16_t line_)
        : document(document_), styles(styles_), fill(fill_), line(line_) {
        styles->UseFreeAt(fill, true);
        styles->UseFreeAt(line, true);
    }
    // The uses given back are those of the indexes held now. These can differ from the
    // constructor's arguments, because SetProperty lets the list rewrite fill and line.
    ~CShape() override {
        styles->DeleteAt(fill);
        styles->DeleteAt(line);
    }

    // The document and the two self properties accept a null out and then just report status 0.
    // The self properties answer with a token built from the current index, so after a change they
    // name the style the shape has moved to. Colour, tint and width are not stored in the shape
    // but looked up in the list through that index.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropDocument) {
            if (out) out->Set(document, kCObjectClassTag);
            return 0;
        }
        if (tag == kFillPropSelf) {
            TToken token;
            styles->MakeStyleToken(fill, &token);
            if (out) out->AddToList(&token, true, true);
            return 0;
        }
        if (tag == kLinePropSelf) {
            TToken token;
            styles->MakeStyleToken(line, &token);
            if (out) out->AddToList(&token, true, true);
            return 0;
        }
        if (tag == kFillPropColor || tag == kFillPropTint)
            return styles->GetFillStyleProp(fill, tag, out, flag);
        if (tag == kLinePropWidth) return styles->GetLineStyleProp(line, tag, out, flag);
        return CActor::GetProperty(tag, out, parameter, flag);
    }
    // The index is passed by address so that the list can move the shape to another style and
    // leave the named one unchanged. Changed follows the list call, so an observer that reads the
    // property back already sees the new index. The sets counter rises whatever the status, so it
    // counts calls received, not successes.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == kFillPropColor || tag == kFillPropTint) {
            ++sets;
            const int32_t status = styles->SetFillStyleProp(&fill, tag, value, 0);
            Changed(tag, true);
            return status;
        }
        if (tag == kLinePropWidth) {
            ++sets;
            const int32_t status = styles->SetLineStyleProp(&line, tag, value, 0);
            Changed(tag, true);
            return status;
        }
        return CActor::SetProperty(tag, value, parameter);
    }
    // Reads through GetProperty, the way a command does, so the tests see the style the shape's
    // index currently selects. Width and Tint work the same way.
    TDirectColor Color() {
        TValue out;
        GetProperty(kFillPropColor, &out, nullptr, false);
        return ColorOf(out);
    }
    Fixed Width() {
        TValue out;
        GetProperty(kLinePropWidth, &out, nullptr, false);
        return out.GetFixed();
    }
    Fixed Tint() {
        TValue out;
        GetProperty(kFillPropTint, &out, nullptr, false);
        return out.GetFixed();
    }

    CMivoDocument* document;
    CDrawStyleList* styles;
    int16_t fill;
    int16_t line;
    int sets = 0;
};
TClass CShape::sClass(kShapeClassTag, kCActorClassTag, 0, &CShape::RegisterClass);

class StyleCommandTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
        document->SetDrawStyleList(styles);
        base = AddFill(u"Base", -2, 0xFFFF, 0, 0);
        child = AddFill(u"Child", base, 0, 0, 0xFFFF);
        lineStyle = AddLine(base, u"Thin", 0x10000);
        shape = new CShape(document, styles, base, lineStyle);
        // Attached to the shape so that a test can undo what a command sent to it.
        shapeUndo = new CUndoBehavior;
        shapeUndo->AddTo(shape);
    }
    // Runs roughly in reverse of SetUp. The undo behaviour is removed while the shape still
    // exists, and the shape is released before the list because its destructor calls DeleteAt on
    // that list.
    void TearDown() override {
        shapeUndo->Remove();
        shapeUndo->Release();
        shape->Release();
        document->SetDrawStyleList(nullptr);
        styles->Release();
        document->Release();
        CommandTest::TearDown();
    }
    // Stores nothing but a colour in the tagged buffer, so the new fill has no tint of its own.
    // The accessor stays in scope until AddStyleElement has returned, which keeps the buffer valid
    // during the call.
    int16_t AddFill(const char16_t* name, int16_t parent, uint16_t r, uint16_t g, uint16_t b) {
        TTaggedMallocAccess a(0);
        const TDirectColor colour(kColorRGB, r, g, b);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        const CStr n(name);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, parent, &n, a.Buffer(), a.BufferSize()));
    }

    // The fill is stored as a two-byte index into the same list, so that fill must have been added
    // first.
    int16_t AddLine(int16_t fillIndex, const char16_t* name, Fixed width) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &fillIndex, sizeof fillIndex);
        a.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
        const CStr n(name);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCLineStyleClassTag, -3, &n, a.Buffer(), a.BufferSize()));
    }

    // The fixture holds a reference to each of these objects and gives it up in TearDown; the
    // three integers are indexes into styles.
    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
    int16_t lineStyle = 0;
    int16_t base = 0;
    int16_t child = 0;
    CShape* shape = nullptr;
    CUndoBehavior* shapeUndo = nullptr;
};

TEST_F(StyleCommandTest, FillChangesGoToAPreviewAndArePerformedAndUndoneAsOneStep) {
    TempRef<CStyleCommand> command(
        new CStyleCommand(shape, nullptr, kFillPropSelf, kStyleKindFill, 0, 0));
    command->Setup(nullptr, 0);
    ASSERT_EQ(command->List(), styles);
    ASSERT_FALSE(command->DirectMode());
    ASSERT_EQ(command->Previews().size(), 1u) << "a fill style is edited through a preview";

    const TValue green = ColorValue(0, 0xFFFF, 0);
    // Colour and tint are different properties, so they make two entries in Changes, and later two
    // SetProperty calls on the shape.
    EXPECT_EQ(command->SetProperty(kFillPropColor, &green, nullptr), kStatusStyleChanged);
    const TValue half(kTypePercent, uintptr_t{0x8000});
    EXPECT_EQ(command->SetProperty(kFillPropTint, &half, nullptr), kStatusStyleChanged);
    // The preview shows the change; the style and the shape do not change before the perform.
    TValue shown;
    ASSERT_GE(command->GetProperty(kFillPropColor, &shown, nullptr, false), 0);
    // The value read from the command is reduced to its first element, because ColorOf expects a
    // single colour record and not a list.
    TValueList::ReplaceByFirst(&shown);
    EXPECT_TRUE(ColorOf(shown) == TDirectColor(kColorRGB, 0, 0xFFFF, 0));
    EXPECT_TRUE(shape->Color() == TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    EXPECT_EQ(command->Changes().ElementCount(), 2);

    command->Perform(nullptr, nullptr, 0, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(shape->sets, 2);
    EXPECT_TRUE(shape->Color() == TDirectColor(kColorRGB, 0, 0xFFFF, 0));
    EXPECT_EQ(shape->Tint(), 0x8000);
    EXPECT_EQ(command->Changes().ElementCount(), 0) << "nothing is left to send";
    TValue baseColour;
    // Read by the base's own index. The shape is green by now while this stays red, which shows
    // that the shape no longer uses that index.
    styles->GetFillStyleProp(base, kFillPropColor, &baseColour, false);
    EXPECT_TRUE(ColorOf(baseColour) == TDirectColor(kColorRGB, 0xFFFF, 0, 0))
        << "the named style stays as it was";

    // One undo takes both changes back.
    ASSERT_TRUE(shapeUndo->CanUndo());
    shapeUndo->Undo();
    EXPECT_TRUE(shape->Color() == TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    // The base was added without a tint, so the test checks only that the 0x8000 (0.5) sent by the
    // command is gone.
    EXPECT_NE(shape->Tint(), 0x8000);
}

TEST_F(StyleCommandTest, LineChangesShowOnTheCommandsOwnVariantAndArePerformedOnce) {
    TempRef<CStyleCommand> command(
        new CStyleCommand(shape, nullptr, kLinePropSelf, kStyleKindLine, 0, 0));
    command->Setup(nullptr, 0);
    ASSERT_TRUE(command->DirectMode()) << "line styles have no preview";
    ASSERT_EQ(command->TargetIndexes(), (std::vector<int16_t>{lineStyle}));
    const TValue wide(kTypeLineWidth, uintptr_t{0x30000});
    EXPECT_EQ(command->SetProperty(kLinePropWidth, &wide, nullptr), kStatusStyleChanged);
    // The command's own variant of the line shows the width; the named line keeps its own.
    EXPECT_NE(command->TargetIndexes().front(), lineStyle);
    TValue shown;
    ASSERT_GE(command->GetProperty(kLinePropWidth, &shown, nullptr, false), 0);
    EXPECT_EQ(shown.GetFixed(), 0x30000);
    EXPECT_EQ(shape->Width(), 0x10000);
    command->Perform(nullptr, nullptr, 0, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(shape->Width(), 0x30000);
    EXPECT_EQ(shape->sets, 1);
    shapeUndo->Undo();
    EXPECT_EQ(shape->Width(), 0x10000);
}

// A plain CActor stands in for the shape, so the command finds no list to copy styles from.
// Setting a property then records no change, and ReleaseTargets reports false.
TEST_F(StyleCommandTest, WithoutADocumentTheCommandHasNoListAndActsAsAPropertyCommand) {
    TempRef<CActor> loose(new CActor);
    TempRef<CStyleCommand> command(
        new CStyleCommand(loose.Get(), nullptr, kFillPropSelf, kStyleKindFill, 0, 0));
    command->Setup(nullptr, 0);
    EXPECT_EQ(command->List(), nullptr);
    const TValue green = ColorValue(0, 0xFFFF, 0);
    command->SetProperty(kFillPropColor, &green, nullptr);
    EXPECT_EQ(command->Changes().ElementCount(), 0);
    EXPECT_FALSE(command->ReleaseTargets());
}

// The target here is the style itself, not a shape that uses it. The child is blue and its parent
// is red, so own and inherited colours cannot be confused. State is 1 while the child has its own
// colour and 2 once it inherits.
TEST_F(StyleCommandTest, AnInheritedPropertyIsTakenFromTheParentStyle) {
    CStyle* style = styles->StyleAt(child, 0);
    ASSERT_NE(style, nullptr);
    TempRef<CInheritedPropCmd> command(new CInheritedPropCmd(
        style, nullptr, kFillPropColor, kFillPropColorInherit, nullptr, 0));
    command->Setup(nullptr, 0);
    // The child has a colour of its own; its base's colour is the inherited one.
    ASSERT_EQ(command->State(), 1);
    ASSERT_FALSE(command->InheritedValue().IsEmpty());
    // Copied first because ReplaceByFirst alters the value it is given, and the command's own
    // value should stay as it is.
    TValue inherited(command->InheritedValue());
    TValueList::ReplaceByFirst(&inherited);
    EXPECT_TRUE(ColorOf(inherited) == TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    // Starts at a value none of the checks expect, so reading 0 proves that GetInfo wrote it. The
    // info structure keeps the address of mark, so each later GetInfo call overwrites the same
    // variable.
    uint16_t mark = 0xFFFF;
    CCommand::TCommandInfo info;
    info.item = 1;
    info.state = &mark;
    command->GetInfo(nullptr, &info);
    EXPECT_EQ(mark, 0) << "own value";
    info.item = 2;
    command->GetInfo(nullptr, &info);
    EXPECT_EQ(mark, kMarkSeparator);

    // The inherit item: the child takes its base's colour.
    command->Perform(nullptr, nullptr, 1, 0);
    ASSERT_TRUE(Settle());
    TValue now;
    ASSERT_GE(styles->GetFillStyleProp(child, kFillPropColor, &now, false), 0);
    EXPECT_TRUE(ColorOf(now) == TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    // Set up again so that the command reads the style as the perform left it, before State and
    // the item's mark are checked.
    command->Setup(nullptr, 0);
    EXPECT_EQ(command->State(), 2);
    info.item = 1;
    command->GetInfo(nullptr, &info);
    EXPECT_EQ(mark, 1) << "inherited";
}

} // namespace
