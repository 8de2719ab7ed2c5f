// Replacing the fonts of a document: the states that the dialog talks to through the list of
// the document's fonts (their candidates, choices and titles), the rewrite of the character
// styles for a family or a typeface of one or several selected fonts, the font descriptors'
// use counts afterwards, the undo record, the replacement message with its dialog, and the
// styles' fonts after the sheet is stored and read back.
#include "components/styles/style_record.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/font_replace_undoer.h"
#include "text/styles/fonts_list.h"
#include "text/styles/replace_font_state.h"
#include "text/styles/text_styles.h"
#include "text/tests/styles/fake_fonts.h"
#include "core/kernel/resource_spec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using text_test::TFakeFace;
using text_test::TFakeFonts;
using text_test::TFakeFontService;
using text_test::TFontName;

// Answers the replacement dialogs as a user would: the asker's properties are read and the
// choice is written back, or the dialog is cancelled.
class TReplaceAnswers final : public IAskUserService {
public:
    // Installs itself as the global service for the length of its life, so a test declares it at
    // the point from which dialogs are to be answered.
    TReplaceAnswers() : before(gAskUserService) { gAskUserService = this; }
    ~TReplaceAnswers() override { gAskUserService = before; }
    TReplaceAnswers(const TReplaceAnswers&) = delete;
    TReplaceAnswers& operator=(const TReplaceAnswers&) = delete;

    // The answer runs before the cancel, so a cancelled dialog can still have made a choice first.
    // Cancel throws, which means that control does not return to the asker in the normal way.
    void AskUser(uint32_t question, CObject* asker, TRecord*) override {
        questions.push_back(question);
        if (answer) answer(asker);
        if (cancel) Cancel();
    }
    // Left empty, the dialog is closed without any change to the asker's properties.
    std::function<void(CObject*)> answer;
    bool cancel = false;
    std::vector<uint32_t> questions;

private:
    IAskUserService* before;
};

// Builds the sheet, its document and the fake font service, and adds a face that is not installed.
// Faces are compared by address throughout, so each one stands for itself.
class FontReplaceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        CFontDescriptor::RegisterClass();
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        fonts.Attach(new TFakeFonts);
        // The collection names its fonts with string atoms in this fixture, and TearDown releases
        // those atoms at the end.
        fonts->NameWithAtoms();
        service.Attach(new TFakeFontService(fonts.Get()));
        registry->RegisterService(TPX::kFontServiceId, service.Get());
        document = new CMivoDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
        missing = fonts->StandIn(u"Missing Sans", 0);
    }
    void TearDown() override {
        // The list was acquired from the sheet and has to go before it. The service and the atoms
        // stay until both are gone.
        list.Clear();
        if (sheet) sheet->Release();
        document->Release();
        registry->UnregisterService(TPX::kFontServiceId, service.Get());
        ReleaseStringAtoms();
        KernelTest::TearDown();
    }
    // A named character style with its own font.
    CCharStyle* StyleOn(const char16_t* name, IVLUnknown* font) {
        CStr n(name);
        const int32_t index = sheet->AddStyleElement(kCCharStyleClassTag, 0, &n, nullptr, 0);
        CCharStyle* style = At(index);
        const TValue value(font);
        // The status for a change is greater than 0. This is an EXPECT because an ASSERT cannot be
        // used in a function that returns a value.
        EXPECT_GT(style->SetProperty(kCharPropFont, &value, nullptr), 0);
        // Without this step the resolved use would come only when something else asks for the
        // style, and the counts below would depend on that.
        style->GetStyleInfo(0);
        return style;
    }
    CCharStyle* At(int32_t index) {
        return dynamic_cast<CCharStyle*>(sheet->StyleAt(index, kCCharStyleClassTag));
    }
    IVLUnknown* Face(const char16_t* family, uint32_t bits) {
        return static_cast<TPX::IFontAccess*>(fonts->Face(family, bits));
    }
    // The face the style's own font element names (its descriptor's instance).
    IVLUnknown* OwnFont(CCharStyle* style) {
        int32_t reference = 0;
        {
            TStyleOwnData own(style);
            if (!ReadOwn(own.Get(), kCharPropFont, kTypeTextStyleRef, &reference)) return nullptr;
        }
        // The low 16 bits of the reference are the element index, so 0x10005 would lead to element
        // 5.
        CFontDescriptor* d = sheet->FontAt(reference & 0xFFFF);
        TempRef<IVLUnknown> access(d ? d->AcquireInstance(TPX::IID_IFontAccess) : nullptr);
        // The local reference ends with the return, so the result is a bare pointer meant for
        // comparing with a face, which the collection keeps alive.
        return access.Get();
    }
    // The descriptor index of the face, -1 when the sheet has none.
    int32_t IndexOf(IVLUnknown* face) {
        for (int32_t i = 1; i <= sheet->Elements()->Count(); ++i) {
            CFontDescriptor* d = sheet->FontAt(i);
            if (!d) continue;
            TempRef<IVLUnknown> access(d->AcquireInstance(TPX::IID_IFontAccess));
            if (access.Get() == face) return i;
        }
        return -1;
    }
    // Every style resolves again (as drawing them would) and the uses are recounted.
    void ResolveAll() {
        for (CCharStyle* s : SheetCharStyles(sheet))
            s->GetStyleInfo(0);
        sheet->ValidateFontUses();
    }
    // The list is acquired on the first call and rebuilt on each one, so it shows the fonts of the
    // moment. The pointer stays the same until TearDown.
    CFontsListList* List() {
        if (!list) list.Attach(sheet->AcquireFontsListList());
        list->Rebuild();
        return list.Get();
    }
    // The positions of the list's entries of the names.
    std::vector<int32_t> Positions(std::initializer_list<const char16_t*> names) {
        std::vector<int32_t> positions;
        CFontsListList* l = List();
        for (const char16_t* name : names)
            for (int32_t p = 1; p <= l->Count(); ++p) {
                std::u16string at;
                l->EntryAt(p, &at);
                if (at == name) positions.push_back(p);
            }
        // A name that is not in the list, or that is there twice, makes the two sizes differ and
        // is reported here.
        EXPECT_EQ(positions.size(), names.size());
        return positions;
    }
    static TValue FamilyValue(TFakeFonts* fonts, const char16_t* name) {
        return TValue(static_cast<TPX::IFontFamily*>(fonts->FamilyNamed(name)));
    }
    // Collects the texts of a value list, whose elements count from 1. An element without text
    // becomes "?", so that it shows up in a comparison instead of vanishing.
    static std::vector<std::u16string> Texts(const TValue& value) {
        std::vector<std::u16string> texts;
        for (int32_t i = 1; i <= TValueList::CountOf(&value); ++i) {
            TempRef<TValue> e(static_cast<const TValueList&>(value).NthElement(i));
            TempRef<CStr> t(e ? e->AcquireStr() : nullptr);
            texts.push_back(t ? t->ToUTF16() : u"?");
        }
        return texts;
    }
    static std::u16string FamilyOf(const TValue& value) {
        TempRef<IVLUnknown> f(value.AcquireInterface(TPX::IID_IFontFamily));
        // The pointer came from a request for IFontFamily and is first cast back to that
        // interface, then down to the fake. The value must therefore hold a family of the fake
        // collection.
        return f ? static_cast<text_test::TFakeFamily*>(static_cast<TPX::IFontFamily*>(f.Get()))
                       ->family
                 : u"";
    }

    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TFakeFonts> fonts;
    TempRef<TFakeFontService> service;
    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
    TFakeFace* missing = nullptr;
    // Filled by the first call of List, so a test that never needs it does not create it.
    TempRef<CFontsListList> list;
};

TEST_F(FontReplaceTest, TheTitleNamesOneTwoOrManyFonts) {
    // The first text places one name, with ^0 standing for the name inside the quotation marks.
    // The others are separators: between names in general, before the last of three or more, and
    // between exactly two.
    const TListedNamesTexts texts{u"^1\u00AB^0\u00BB", u", ", u", and ", u" and "};
    const struct {
        std::vector<std::u16string> names;
        std::u16string title;
    } cases[] = {
        {{}, u""},
        {{u"A"}, u"\u00ABA\u00BB"},
        {{u"A", u"B"}, u"\u00ABA\u00BB and \u00ABB\u00BB"},
        {{u"A", u"B", u"C"}, u"\u00ABA\u00BB, \u00ABB\u00BB, and \u00ABC\u00BB"},
        {{u"A", u"B", u"C", u"D"},
         u"\u00ABA\u00BB, \u00ABB\u00BB, \u00ABC\u00BB, and \u00ABD\u00BB"},
    };
    // With A, B, C the general separator stands after A and the one with the comma before C; with
    // A, B the plain " and " is used; no names give an empty title.
    for (const auto& c : cases)
        EXPECT_EQ(ListedNamesTitle(c.names, texts), c.title) << c.names.size() << " names";
}

// The candidates come from the selected fonts until a family is chosen, and from the choice alone
// after that. A missing font is the case where the state makes a choice by itself.
TEST_F(FontReplaceTest, TheFamilyStateOffersTheSelectedFamiliesAndPreselectsAMissingOne) {
    StyleOn(u"Body", Face(u"Serif", 0));
    StyleOn(u"Strong", Face(u"Serif", kStyleBold));
    StyleOn(u"Code", Face(u"Mono", 0));
    StyleOn(u"Old", static_cast<TPX::IFontAccess*>(missing));

    // Two faces of one installed family: that family is the current choice, nothing chosen.
    {
        TReplaceFamilyState state(List(), Positions({u"Serif", u"Serif Bold"}));
        EXPECT_EQ(state.FamilyNames(), std::vector<std::u16string>{u"Serif"});
        // The current choice is not a chosen family: it says what the selection has in common, and
        // nothing has been picked for replacing yet.
        EXPECT_EQ(state.ChosenFamily(), nullptr);
        TValue current;
        ASSERT_TRUE(state.AddCurrentChoice(&current));
        EXPECT_EQ(FamilyOf(current), u"Serif");
    }
    // Two families: no current choice; both are candidates; choosing one twice changes once.
    {
        TReplaceFamilyState state(List(), Positions({u"Serif", u"Mono"}));
        // The selection was Serif, Mono and the names come back as Mono, Serif, so they are sorted
        // rather than in the order of selection.
        EXPECT_EQ(state.FamilyNames(), (std::vector<std::u16string>{u"Mono", u"Serif"}));
        TValue current;
        EXPECT_FALSE(state.AddCurrentChoice(&current));
        TValue candidates;
        state.AddCandidates(&candidates);
        EXPECT_EQ(TValueList::CountOf(&candidates), 2);
        const TValue dejavu = FamilyValue(fonts.Get(), u"DejaVu Sans");
        EXPECT_TRUE(state.ChooseFamily(&dejavu));
        // The result tells whether the choice changed, so picking the same family again answers
        // false.
        EXPECT_FALSE(state.ChooseFamily(&dejavu));
        // Starts from an empty value, so that the count of 1 belongs to the second call and not to
        // both together.
        candidates = TValue();
        state.AddCandidates(&candidates);
        ASSERT_EQ(TValueList::CountOf(&candidates), 1) << "the choice alone";
    }
    // A missing font alone: its own family is chosen at once.
    {
        TReplaceFamilyState state(List(), Positions({u"Missing Sans"}));
        ASSERT_NE(state.ChosenFamily(), nullptr);
        TValue current;
        ASSERT_TRUE(state.AddCurrentChoice(&current));
        EXPECT_EQ(FamilyOf(current), u"Missing Sans");
    }
    // Through the list's properties while a replacement runs: refused without one.
    TValue title;
    // The list has these properties only while it holds a replacement state. The states above were
    // made by the test directly and not set in the list, so both reading and writing are refused.
    EXPECT_EQ(List()->GetProperty(kFontsListPropReplaceTitle, &title, nullptr, false),
              kStatusPropertyRefused);
    const TValue mono = FamilyValue(fonts.Get(), u"Mono");
    EXPECT_EQ(List()->SetProperty(kFontsListPropCandidates, &mono, nullptr),
              kStatusPropertyRefused);
}

// Each style is moved to the face of the new family that has the same typeface name: Regular to
// Regular and Bold to Bold. Italic has no counterpart in DejaVu Sans and falls back to the default
// typeface.
TEST_F(FontReplaceTest, ReplacingTheFamilyKeepsEachStylesTypefaceName) {
    CCharStyle* body = StyleOn(u"Body", Face(u"Serif", 0));
    CCharStyle* strong = StyleOn(u"Strong", Face(u"Serif", kStyleBold));
    CCharStyle* slanted = StyleOn(u"Slanted", Face(u"Serif", kStyleItalic));
    CCharStyle* code = StyleOn(u"Code", Face(u"Mono", 0));
    const int32_t oldSerif = IndexOf(Face(u"Serif", 0));
    ASSERT_GT(oldSerif, 0);

    // Only one of the Serif faces is selected: the whole family is replaced all the same.
    TReplaceFamilyState state(List(), Positions({u"Serif Bold"}));
    const TValue dejavu = FamilyValue(fonts.Get(), u"DejaVu Sans");
    ASSERT_TRUE(state.ChooseFamily(&dejavu));
    state.Replace(List());

    EXPECT_EQ(OwnFont(body), Face(u"DejaVu Sans", 0));
    EXPECT_EQ(OwnFont(strong), Face(u"DejaVu Sans", kStyleBold));
    EXPECT_EQ(OwnFont(slanted), Face(u"DejaVu Sans", 0)) << "no italic: the default typeface";
    EXPECT_EQ(OwnFont(code), Face(u"Mono", 0)) << "another family stays";
    // Body, Strong and Slanted were rewritten, and Code was not, as it uses another family. The
    // changes are what the undo record is built from.
    EXPECT_EQ(state.Changes().size(), 3u);
    // The drawing style follows, and the old descriptors go with their last use.
    EXPECT_EQ(body->GetStyleInfo(0)->requestedFont, IndexOf(Face(u"DejaVu Sans", 0)));
    // The old descriptors leave the sheet once no style element names them, so this comes before
    // the checks for -1.
    ResolveAll();
    EXPECT_EQ(IndexOf(Face(u"Serif", 0)), -1);
    EXPECT_EQ(IndexOf(Face(u"Serif", kStyleBold)), -1);
    EXPECT_GT(IndexOf(Face(u"Mono", 0)), 0);
    // Two styles on DejaVu Sans (own and resolved element each), one on its bold face.
    EXPECT_EQ(sheet->UseCountAt(IndexOf(Face(u"DejaVu Sans", 0))), 4);
    EXPECT_EQ(sheet->UseCountAt(IndexOf(Face(u"DejaVu Sans", kStyleBold))), 2);
    // The list shows the fonts in use now.
    EXPECT_EQ(List()->Entry(u"Serif"), nullptr);
    EXPECT_NE(List()->Entry(u"DejaVu Sans Bold"), nullptr);
}

// Two families selected and none chosen leave no single family to replace with. Replace must then
// do nothing, not take one of the two.
TEST_F(FontReplaceTest, ReplacingTheFamilyOfTwoFamiliesWithoutAChoiceChangesNothing) {
    CCharStyle* body = StyleOn(u"Body", Face(u"Serif", 0));
    CCharStyle* code = StyleOn(u"Code", Face(u"Mono", 0));
    TReplaceFamilyState state(List(), Positions({u"Serif", u"Mono"}));
    state.Replace(List());
    EXPECT_TRUE(state.Changes().empty());
    EXPECT_EQ(OwnFont(body), Face(u"Serif", 0));
    EXPECT_EQ(OwnFont(code), Face(u"Mono", 0));
}

// Unlike the family replacement, this one touches just the fonts at the selected positions, even
// if other faces of the same family are in use.
TEST_F(FontReplaceTest, ReplacingTheTypefaceChangesOnlyTheSelectedFonts) {
    CCharStyle* body = StyleOn(u"Body", Face(u"Serif", 0));
    CCharStyle* strong = StyleOn(u"Strong", Face(u"Serif", kStyleBold));
    CCharStyle* code = StyleOn(u"Code", Face(u"Mono", 0));

    // One font, a typeface of its own family chosen by name.
    {
        TReplaceTypeFaceState state(List(), Positions({u"Serif Bold"}));
        TValue names;
        state.AddTypefaceNames(&names);
        // Before a choice the names are those of the selected fonts, here the one bold face.
        EXPECT_EQ(Texts(names), std::vector<std::u16string>{u"Bold"});
        TempRef<CStr> italic(new CStr(u"Italic"));
        const TValue wanted(italic.Get(), kTypeCStr);
        // The choice is given as text and looked up in the family of the selected font, which
        // makes the Serif italic face the current choice.
        EXPECT_TRUE(state.ChooseTypeface(&wanted));
        TValue current;
        ASSERT_TRUE(state.AddCurrentChoice(&current));
        TempRef<IVLUnknown> face(current.AcquireInterface(TPX::IID_IFontAccess));
        EXPECT_EQ(face.Get(), Face(u"Serif", kStyleItalic));
        state.Replace(List());
    }
    EXPECT_EQ(OwnFont(strong), Face(u"Serif", kStyleItalic));
    // Body is on the same family, but its face was not among the positions.
    EXPECT_EQ(OwnFont(body), Face(u"Serif", 0)) << "the same family, not selected";

    // Several fonts, another family: each keeps its typeface name where the family has it.
    {
        // The positions are taken anew, since the first replacement changed the fonts in the list.
        // Strong is on the italic face by now and is not selected.
        TReplaceTypeFaceState state(List(), Positions({u"Serif", u"Mono"}));
        EXPECT_EQ(state.FamilyCount(), 2);
        TValue current;
        EXPECT_FALSE(state.AddCurrentChoice(&current)) << "two families";
        const TValue dejavu = FamilyValue(fonts.Get(), u"DejaVu Sans");
        ASSERT_TRUE(state.ChooseFamily(&dejavu));
        EXPECT_EQ(state.FamilyCount(), 1) << "the family set is the choice alone";
        TValue names;
        state.AddTypefaceNames(&names);
        // One name for each selected font, so Regular appears twice: once for Serif and once for
        // Mono. The family items below name each face of the chosen family once.
        EXPECT_EQ(Texts(names), (std::vector<std::u16string>{u"Regular", u"Regular"}));
        TValue items;
        state.AddFamilyItems(&items);
        EXPECT_EQ(Texts(items), (std::vector<std::u16string>{u"Regular", u"Bold"}));
        state.Replace(List());
        EXPECT_EQ(state.Changes().size(), 2u);
    }
    EXPECT_EQ(OwnFont(body), Face(u"DejaVu Sans", 0));
    EXPECT_EQ(OwnFont(code), Face(u"DejaVu Sans", 0));
    EXPECT_EQ(OwnFont(strong), Face(u"Serif", kStyleItalic));
    ResolveAll();
    EXPECT_EQ(IndexOf(Face(u"Mono", 0)), -1);
    // Body and Code with two uses each, the own and the resolved one, give 4. Strong alone
    // accounts for the 2 on the italic face.
    EXPECT_EQ(sheet->UseCountAt(IndexOf(Face(u"DejaVu Sans", 0))), 4);
    EXPECT_EQ(sheet->UseCountAt(IndexOf(Face(u"Serif", kStyleItalic))), 2);
}

// The undo must bring back fonts whose descriptors have left the sheet, among them one that is not
// installed and cannot be found again in the collection by its name alone.
TEST_F(FontReplaceTest, UndoPutsTheFontsBackAndRedoReplacesThemAgain) {
    CCharStyle* body = StyleOn(u"Body", Face(u"Serif", 0));
    CCharStyle* old = StyleOn(u"Old", static_cast<TPX::IFontAccess*>(missing));
    TReplaceFamilyState state(List(), Positions({u"Serif", u"Missing Sans"}));
    const TValue mono = FamilyValue(fonts.Get(), u"Mono");
    ASSERT_TRUE(state.ChooseFamily(&mono));
    state.Replace(List());
    ASSERT_EQ(OwnFont(body), Face(u"Mono", 0));
    ASSERT_EQ(OwnFont(old), Face(u"Mono", 0));
    // Makes the old descriptors go before the undo runs, so that the record has to restore the
    // fonts from what it holds itself.
    ResolveAll();
    ASSERT_EQ(IndexOf(static_cast<TPX::IFontAccess*>(missing)), -1);

    // The record is made after the replacement and so starts as being in effect. Each UndoRedo
    // then switches direction: the first restores the old fonts, the second replaces them again.
    TempRef<CFontReplaceUndoer> record(
        new CFontReplaceUndoer(sheet, kMsgReplaceFontFamily, state.Changes()));
    record->UndoRedo();
    EXPECT_FALSE(record->InEffect());
    EXPECT_EQ(OwnFont(body), Face(u"Serif", 0));
    EXPECT_EQ(OwnFont(old), static_cast<TPX::IFontAccess*>(missing)) << "the missing font too";
    ResolveAll();
    EXPECT_EQ(IndexOf(Face(u"Mono", 0)), -1);
    // One style on Serif again, with its own and its resolved element. After the redo both styles
    // are on Mono, which gives 4.
    EXPECT_EQ(sheet->UseCountAt(IndexOf(Face(u"Serif", 0))), 2);
    EXPECT_NE(List()->Entry(u"Missing Sans"), nullptr);

    record->UndoRedo();
    EXPECT_TRUE(record->InEffect());
    EXPECT_EQ(OwnFont(body), Face(u"Mono", 0));
    EXPECT_EQ(OwnFont(old), Face(u"Mono", 0));
    ResolveAll();
    EXPECT_EQ(sheet->UseCountAt(IndexOf(Face(u"Mono", 0))), 4);
}

// The message puts a state in the list, asks the user with the list as asker, replaces, and takes
// the state away again. That last step must also happen when the dialog is cancelled by an
// exception.
TEST_F(FontReplaceTest, TheMessageRunsTheDialogAgainstTheListAndDropsTheStateInEveryCase) {
    CCharStyle* body = StyleOn(u"Body", Face(u"Serif", 0));
    CFontsListList* fontsList = List();
    const std::vector<int32_t> selected = Positions({u"Serif"});
    TToken entry;
    // Points the token at the entry with this position in the list. It can be called again, and
    // send picks up the new entry because it reads the same token by reference.
    auto name = [&](int32_t position) {
        auto* part = new TValue(kTypeIndex, static_cast<uintptr_t>(position));
        entry.SetToken(fontsList, part);
        // Gives up the reference from the creation of the part once the token has been set.
        part->Release();
    };
    name(selected[0]);
    auto send = [&](uint32_t tag, bool withEntry) {
        TMessage message(tag, nullptr);
        if (withEntry) message.SetElement(kParamFontsListEntries, &entry, true);
        return fontsList->Message(&message);
    };
    // Without entries nothing is available; the query forms only answer.
    EXPECT_EQ(send(kMsgReplaceFontFamily, false), static_cast<int32_t>(0x8003B038));
    TReplaceAnswers answers;
    // With the query bit the message says whether the command is available, and 0 means that it
    // is. No dialog appears, as the empty list of questions shows.
    EXPECT_EQ(send(kMsgReplaceFontFamily | kMsgQueryBit, true), 0);
    EXPECT_EQ(send(kMsgReplaceTypeFace | kMsgQueryBit, true), 0);
    EXPECT_TRUE(answers.questions.empty());

    // The dialog reads the title and the current choice, and chooses Mono.
    std::u16string shownTitle;
    std::u16string shownChoice;
    // This runs in the middle of the message, the one time at which the list holds a state and
    // accepts the replacement properties that it refuses otherwise.
    answers.answer = [&](CObject* asker) {
        // In this lambda a failed ASSERT ends the answer only; the message goes on without a
        // choice.
        ASSERT_EQ(asker, fontsList);
        TValue title;
        EXPECT_EQ(asker->GetProperty(kFontsListPropReplaceTitle, &title, nullptr, false), 0x3C0A8);
        TempRef<CStr> text(title.AcquireStr());
        shownTitle = text ? text->ToUTF16() : u"";
        TValue choice;
        EXPECT_EQ(asker->GetProperty(kFontsListPropChoice, &choice, nullptr, false), 0x3C0A8);
        shownChoice = FamilyOf(choice);
        const TValue mono = FamilyValue(fonts.Get(), u"Mono");
        // Setting the candidates is how a dialog hands back its choice. The message does the
        // replacing after the dialog has returned.
        EXPECT_EQ(asker->SetProperty(kFontsListPropCandidates, &mono, nullptr), 0x3C028);
    };
    EXPECT_EQ(send(kMsgReplaceFontFamily, true), 0);
    EXPECT_EQ(answers.questions, std::vector<uint32_t>{kAlertReplaceFontFamily});
    EXPECT_EQ(shownChoice, u"Serif");
    EXPECT_EQ(OwnFont(body), Face(u"Mono", 0));
    // With the state gone, the list is ready for the next replacement and refuses the properties
    // again.
    EXPECT_EQ(fontsList->ReplaceState(), nullptr);

    // A cancelled dialog changes nothing and leaves no state behind.
    const std::vector<int32_t> monoEntry = Positions({u"Mono"});
    name(monoEntry[0]);
    // A typeface is chosen before the dialog is cancelled, so the test shows that even a choice
    // already made has no effect.
    answers.answer = [&](CObject* asker) {
        TempRef<CStr> bold(new CStr(u"Bold"));
        const TValue wanted(bold.Get(), kTypeCStr);
        asker->SetProperty(kFontsListPropTypefaces, &wanted, nullptr);
    };
    answers.cancel = true;
    bool cancelled = false;
    try {
        send(kMsgReplaceTypeFace, true);
    } catch (CException* e) {
        // Exceptions are thrown as pointers here. The handler checks that it is the cancel
        // exception and then releases it, since nobody else will.
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(OwnFont(body), Face(u"Mono", 0));
    EXPECT_EQ(fontsList->ReplaceState(), nullptr);
}

// Properties of one entry take its position as an index parameter, while the count takes none.
// Positions run from 1 to the count.
TEST_F(FontReplaceTest, TheListAddressesItsEntriesByPosition) {
    StyleOn(u"Body", Face(u"Serif", 0));
    StyleOn(u"Old", static_cast<TPX::IFontAccess*>(missing));
    CFontsListList* fontsList = List();
    TValue count;
    ASSERT_EQ(fontsList->GetProperty(kFontsListPropCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetInt32(), 2);
    const int32_t old = Positions({u"Missing Sans"})[0];
    const TValue at(kTypeIndex, static_cast<uintptr_t>(old));
    TValue icon;
    ASSERT_EQ(fontsList->GetProperty(kFontsListPropIcon, &icon, &at, false), 0);
    TResSpec spec;
    icon.GetResSpec(&spec);
    EXPECT_EQ(spec.id, kFontIconMissing);
    TValue gone;
    // With two entries in the list, 3 is the first position past the end, and reading there throws
    // this status.
    const TValue outside(kTypeIndex, uintptr_t{3});
    EXPECT_ERROR_STATUS(fontsList->GetProperty(kFontsListPropName, &gone, &outside, false),
                        0x800CE018);
}

// The sheet stored in a document's cluster: what a replacement wrote is what comes back.
class FontReplaceStoreTest : public StyleClusterTest {
protected:
    void SetUp() override {
        StyleClusterTest::SetUp();
        CCharStyle::RegisterClass();
        CFontDescriptor::RegisterClass();
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        fonts.Attach(new TFakeFonts);
        fonts->NameWithAtoms();
        fonts->substituteMissing = true;
        service.Attach(new TFakeFontService(fonts.Get()));
        registry->RegisterService(TPX::kFontServiceId, service.Get());
    }
    void TearDown() override {
        // The base fixture goes first here, so that its cluster and the sheets in it are gone
        // while the font service can still be reached.
        StyleClusterTest::TearDown();
        registry->UnregisterService(TPX::kFontServiceId, service.Get());
        ReleaseStringAtoms();
    }
    // The sheet is constructed on the placeholder that the cluster item hands out and then made
    // the head of that cluster.
    CTextStyles* NewSheet() {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kClusterType, 1);
        auto* sheet = new CTextStyles(placeholder, nullptr, 0, 0);
        cluster.SetClusterHead(sheet, &placeholder);
        // The cluster holds the sheet from here on. The caller gets a borrowed pointer, must not
        // release it and should not use it after the cluster is reopened.
        sheet->Release();
        return sheet;
    }
    // Takes the sheet as a parameter because the test compares the one that was written with the
    // one read back.
    static IVLUnknown* OwnFont(CTextStyles* sheet, int32_t index) {
        auto* style = dynamic_cast<CCharStyle*>(sheet->StyleAt(index, kCCharStyleClassTag));
        int32_t reference = 0;
        {
            TStyleOwnData own(style);
            if (!ReadOwn(own.Get(), kCharPropFont, kTypeTextStyleRef, &reference)) return nullptr;
        }
        CFontDescriptor* d = sheet->FontAt(reference & 0xFFFF);
        TempRef<IVLUnknown> access(d ? d->AcquireInstance(TPX::IID_IFontAccess) : nullptr);
        return access.Get();
    }

    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TFakeFonts> fonts;
    TempRef<TFakeFontService> service;
};

TEST_F(FontReplaceStoreTest, TheReplacedFontsAreStoredWithTheSheet) {
    CTextStyles* sheet = NewSheet();
    sheet->SetStyleDocument(document);
    TFakeFace* missing = fonts->StandIn(u"Missing Sans", kStyleBold);
    CStr bodyName(u"Body");
    CStr oldName(u"Old");
    const int32_t body = sheet->AddStyleElement(kCCharStyleClassTag, 0, &bodyName, nullptr, 0);
    const int32_t old = sheet->AddStyleElement(kCCharStyleClassTag, 0, &oldName, nullptr, 0);
    auto style = [&](int32_t index) {
        return dynamic_cast<CCharStyle*>(sheet->StyleAt(index, kCCharStyleClassTag));
    };
    const TValue serif(static_cast<TPX::IFontAccess*>(fonts->Face(u"Serif", 0)));
    const TValue gone(static_cast<TPX::IFontAccess*>(missing));
    ASSERT_GT(style(body)->SetProperty(kCharPropFont, &serif, nullptr), 0);
    ASSERT_GT(style(old)->SetProperty(kCharPropFont, &gone, nullptr), 0);

    // The list is acquired after both fonts are set and used without a rebuild, so it must already
    // show them.
    TempRef<CFontsListList> list(sheet->AcquireFontsListList());
    std::vector<int32_t> positions;
    for (int32_t p = 1; p <= list->Count(); ++p) {
        std::u16string name;
        list->EntryAt(p, &name);
        if (name == u"Missing Sans Bold") positions.push_back(p);
    }
    ASSERT_EQ(positions.size(), 1u);
    TReplaceFamilyState state(list.Get(), positions);
    const TValue dejavu(static_cast<TPX::IFontFamily*>(fonts->FamilyNamed(u"DejaVu Sans")));
    ASSERT_TRUE(state.ChooseFamily(&dejavu));
    state.Replace(list.Get());
    // Lets go of the list before its sheet is stored and replaced by the one that is read.
    list.Clear();
    ASSERT_EQ(OwnFont(sheet, old),
              static_cast<TPX::IFontAccess*>(fonts->Face(u"DejaVu Sans", kStyleBold)));

    // Writes the cluster into the container. Reopen then reads it from the stored bytes, so the
    // checks below see stored data and not objects left in memory.
    gClassList->FlattenCluster(&cluster);
    Reopen(StoredBytes(), false);
    auto* read = dynamic_cast<CTextStyles*>(*cluster);
    ASSERT_NE(read, nullptr);
    // The sheet that was read needs its document set again, as the first one did.
    read->SetStyleDocument(document);
    // Bold was the typeface of the missing font, and the replacement kept it. The index from
    // before the store still names the same style.
    EXPECT_EQ(OwnFont(read, old),
              static_cast<TPX::IFontAccess*>(fonts->Face(u"DejaVu Sans", kStyleBold)))
        << "the bold typeface of the new family";
    EXPECT_EQ(OwnFont(read, body), static_cast<TPX::IFontAccess*>(fonts->Face(u"Serif", 0)));
    // Looks at every font descriptor that was read, not just those the two styles name, so a
    // leftover descriptor of the missing font would be found too.
    for (int32_t i = 1; i <= read->Elements()->Count(); ++i) {
        CFontDescriptor* d = read->FontAt(i);
        if (!d) continue;
        TempRef<IVLUnknown> access(d->AcquireInstance(TPX::IID_IFontAccess));
        EXPECT_FALSE(FontIsMissing(access.Get())) << "the missing font is not stored any more";
    }
}

} // namespace
