/*
 * Checks how stored entries are read, matched against files, tokens and channels, and narrowed
 * down to one translator. A typical test builds a resource, loads it into the fixture's registry,
 * fills a TMatchParams with a source and calls Lookup for the list of matches or Find for a single
 * index. Where Find has to ask the user, TChoosingService answers in place of a dialog, by a
 * position set beforehand, and notes what it was asked. Entry indexes count from 1 in the order of
 * adding.
 */
#include "transfer/translator_registry/translator_registry.h"

#include "core/tests/exception_expect.h"
#include "core/kernel/buffer.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/list.h"
#include "core/kernel/token.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "transfer/files/file_spec.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/tests/transfer_test_support.h"
#include "transfer/tests/translator_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TransferTest;

namespace {

// The text with its embedded NULs, without the terminating one.
template <size_t N>
std::u16string WithNuls(const char16_t (&text)[N]) {
    // N counts the terminator, so N - 1 drops it: u"ab\0" has N = 4 and gives three units, the
    // last being the written NUL. A string made from the pointer alone would end at the first NUL.
    return std::u16string(text, N - 1);
}

// Answers the choice with a fixed position, or cancels; counts the questions.
class TChoosingService : public IAskUserService {
public:
    // Notes the list and the prompt before it answers, so that they are known for a cancelled
    // question too. The position decides the answer: above 0 it goes into the record, 0 cancels,
    // and below 0 the record is left as it came. The elements looked up are released here.
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        ++asked;
        lastQuestion = question;
        if (TValue* list = record->LookupElement(kElemChoiceList)) {
            listed = TValueList::CountOf(list);
            list->Release();
        }
        if (TValue* text = record->LookupElement(kElemChoicePrompt)) {
            if (CStr* s = text->AcquireStr()) {
                prompt = s->ToUTF16();
                s->Release();
            }
            text->Release();
        }
        if (position == 0) Cancel();
        if (position < 0) return; // closes without a choice
        // The position counts from 1 in the list that was offered and is not the entry's index:
        // when entry 2 is the only one offered, it is position 1.
        TValue chosen(kTypeIndex, static_cast<uint32_t>(position));
        record->SetElement(kElemChoicePosition, &chosen, true);
    }
    int asked = 0;
    int listed = 0;
    uint32_t lastQuestion = 0;
    int32_t position = 1;
    std::u16string prompt;
};

// Holds a registry, an application and the service that answers for the user during a test.
// TearDown puts the previous service back, since the global would otherwise point into a fixture
// that is gone.
class TranslatorRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry = new CTranslators(true);
        application = new CApplication;
        previousService = gAskUserService;
        gAskUserService = &service;
    }
    void TearDown() override {
        gAskUserService = previousService;
        application->Release();
        registry->Release();
    }
    // For resources meant to load whole: an error noted by the registry fails the test. The test
    // of bad entries calls AddResourceData itself.
    void Load(const TTranResource& resource) {
        const std::vector<uint8_t> bytes = resource.Bytes();
        registry->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
        EXPECT_TRUE(registry->LoadErrors().empty())
            << (registry->LoadErrors().empty() ? "" : registry->LoadErrors().front());
    }
    std::string MakeFile(const std::string& name, const std::string& content) {
        // WriteFile makes no folders, so the name has to be a plain file name.
        const std::string path = folder / name;
        WriteFile(path, content);
        return path;
    }
    // Matches the file against every entry (mode 0, list mask 0xFFFF).
    int32_t LookupFile(TMatchParams* p, const std::string& path, uint8_t mode = 0) {
        TFileSpec spec;
        spec.Set(path.c_str());
        p->SetFile(spec);
        p->flags = kMatchSourceFile;
        p->listMask = 0xFFFF;
        p->mode = mode;
        return registry->Lookup(p);
    }

    TTempFolder folder;
    CTranslators* registry = nullptr;
    CApplication* application = nullptr;
    TChoosingService service;
    IAskUserService* previousService = nullptr;
};

TEST_F(TranslatorRegistryTest, TextEntryScoresByExtensionAndMatchesMagicOnlyWhenItFits) {
    TTranResource r(kTestTranslatorClass);
    r.Add(TTranEntry(kMatchSourceFile, u"Text").Extension("txt"));
    r.Add(TTranEntry(kMatchSourceFile, u"Sniffed").Extension("txt").Magic(0, "MAGI"));
    Load(r);
    ASSERT_EQ(registry->TranslatorCount(), 2);
    struct {
        const char* name;
        const char* content;
        // The entry at the head of the match list. Others may follow it, hence the check below for
        // at least one match and not for exactly one.
        int32_t first;
        int16_t score;
    } cases[] = {
        {"a.TXT", "hello", 1, 50},  // the extension, whatever its case
        {"plain", "hello", 1, 0},   // no extension: a match with nothing added
        {"a.csv", "MAGIC", 2, 100}, // another extension: only the magic bytes match
    };
    for (const auto& c : cases) {
        TMatchParams p;
        p.options = kMatchAllowHidden;
        const int32_t n = LookupFile(&p, MakeFile(c.name, c.content));
        ASSERT_GE(n, 1) << c.name;
        EXPECT_EQ((*p.matchList)[0], c.first) << c.name;
        EXPECT_EQ(p.bestScore, c.score) << c.name;
    }
    // Neither the extension nor the content fits, so both entries drop out. A wrong extension
    // rules the Text entry out, while a missing one, as in "plain" above, still matched with a
    // score of 0.
    TMatchParams none;
    EXPECT_EQ(LookupFile(&none, MakeFile("b.csv", "other")), 0);
}

TEST_F(TranslatorRegistryTest, MagicRecordsBeyondTheFileAreSkipped) {
    TTranResource r(kTestTranslatorClass);
    // Offset -4 lies outside a file of three bytes. Tail has no other record and so does not
    // match. Head is still matched by "ab" at 0, so a record that cannot be placed neither matches
    // nor rules its entry out.
    r.Add(TTranEntry(kMatchSourceFile, u"Tail").Magic(-4, "ABCD"));
    r.Add(TTranEntry(kMatchSourceFile, u"Head").Magic(-4, "ABCD").Magic(0, "ab"));
    Load(r);
    TMatchParams p;
    ASSERT_EQ(LookupFile(&p, MakeFile("short.bin", "abc")), 1);
    EXPECT_EQ((*p.matchList)[0], 2);
}

TEST_F(TranslatorRegistryTest, ScoresCompeteOutsideTheDialogModes) {
    TTranResource r(kTestTranslatorClass);
    r.Add(TTranEntry(kMatchSourceFile, u"Low").Extension("dat"));
    r.Add(TTranEntry(kMatchSourceFile, u"High").Extension("dat").Bonus(100));
    r.Add(TTranEntry(kMatchSourceFile, u"Same").Extension("dat").Bonus(100));
    Load(r);
    const std::string path = MakeFile("x.dat", "1");
    TMatchParams plain;
    // The extension gives 50 and the bonus 100, so High and Same reach 150 and Low, with 50, is
    // dropped. Equal best scores stay together, in the order of the entries.
    ASSERT_EQ(LookupFile(&plain, path, 0), 2);
    EXPECT_EQ(plain.bestScore, 150);
    EXPECT_EQ(*plain.matchList, (std::vector<int32_t>{2, 3}));
    TMatchParams dialog;
    // In mode 2 a lower score drops no entry, so Low is in the list as well.
    EXPECT_EQ(LookupFile(&dialog, path, 2), 3);
}

TEST_F(TranslatorRegistryTest, FindAsksOnlyWhenSeveralFitAndCancelIsNoTranslator) {
    TTranResource r(kTestTranslatorClass);
    r.Add(TTranEntry(kMatchSourceFile, u"Alpha").Extension("abc"));
    r.Add(TTranEntry(kMatchSourceFile, u"Beta").Extension("abc"));
    r.Add(TTranEntry(kMatchSourceFile, u"Gamma").Extension("gam"));
    Load(r);
    // Gives new parameters on the heap, which the unique_ptr of the calling block takes over, so
    // that no search starts from what an earlier one left behind.
    auto params = [&](const std::string& name) {
        auto* p = new TMatchParams;
        TFileSpec spec;
        spec.Set(MakeFile(name, "x").c_str());
        p->SetFile(spec);
        p->flags = kMatchSourceFile;
        return p;
    };
    {
        // A wanted name that matches: no question.
        std::unique_ptr<TMatchParams> p(params("f.abc"));
        CStr* beta = CStr::Create("Beta");
        TValue wanted;
        wanted.Set(beta, kTypeCStr);
        beta->Release();
        EXPECT_EQ(registry->Find(&wanted, p.get(), nullptr, nullptr, 0, 0, nullptr, 0, 0), 2);
        EXPECT_EQ(service.asked, 0);
    }
    {
        std::unique_ptr<TMatchParams> p(params("f.gam"));
        // A single match is taken without a question.
        EXPECT_EQ(registry->Find(nullptr, p.get(), nullptr, nullptr, 0, 0, nullptr, 0, 0), 3);
        EXPECT_EQ(service.asked, 0);
    }
    {
        std::unique_ptr<TMatchParams> p(params("f.zzz"));
        EXPECT_EQ(ErrorStatusOf([&] {
                      registry->Find(nullptr, p.get(), nullptr, nullptr, 0, 0, nullptr, 0, 0);
                  }),
                  kStatusNoTranslatorFound);
        std::unique_ptr<TMatchParams> q(params("g.zzz"));
        // With 0x01 as the last argument, a search that finds nothing returns 0 where the same
        // search above threw.
        EXPECT_EQ(registry->Find(nullptr, q.get(), nullptr, nullptr, 0, 0, nullptr, 0, 0x01), 0);
    }
    {
        std::unique_ptr<TMatchParams> p(params("f.abc"));
        service.position = 2;
        // The list offered is Alpha, Beta, so position 2 happens to be entry 2 as well.
        EXPECT_EQ(registry->Find(nullptr, p.get(), nullptr, nullptr, 0, 0, nullptr, 0, 0), 2);
        EXPECT_EQ(service.asked, 1);
        EXPECT_EQ(service.listed, 2);
        EXPECT_EQ(service.lastQuestion, kDialogChooseTranslator);
    }
    {
        std::unique_ptr<TMatchParams> p(params("f.abc"));
        service.position = 0; // cancels
        // A cancelled question ends in the same status as a search without a match.
        EXPECT_EQ(ErrorStatusOf([&] {
                      registry->Find(nullptr, p.get(), nullptr, nullptr, 0, 0, nullptr, 0, 0);
                  }),
                  kStatusNoTranslatorFound);
    }
}

// An export names the format the user chose by its entry; when that entry does not take what
// is exported, the others that do are offered, under a prompt naming the wanted one. The
// caller's record holds the wanted entry under the tag the chosen position comes back in: a
// question closed without a choice is no translator, never a silent failure.
TEST_F(TranslatorRegistryTest, FindOffersTheOthersWhenTheWantedEntryDoesNotFit) {
    TTranResource r(kTestTranslatorClass);
    r.Add(TTranEntry(kMatchSourceFile, u"Alpha").Extension("abc"));
    r.Add(TTranEntry(kMatchSourceFile, u"Gamma").Extension("gam"));
    Load(r);
    // 1 takes the first entry offered, -1 closes the question without a choice.
    for (const int32_t answer : {1, -1}) {
        TMatchParams p;
        TFileSpec spec;
        spec.Set(MakeFile("f.gam", "x").c_str());
        p.SetFile(spec);
        p.flags = kMatchSourceFile;
        TValue wanted(kTypeTranslatorIndex, 1u); // Alpha, which takes no ".gam"
        TempRef<TRecord> record(new TRecord(0));
        // The wanted index now stands where the answer is expected. With -1 the service leaves it
        // there, and Find must not take this leftover 1 for a choice.
        record->SetElement(kElemChoicePosition, &wanted, true);
        service.position = answer;
        service.prompt.clear();
        // The service counts on through both rounds, so the check below compares with the count
        // before the call.
        const int32_t asked = service.asked;
        int32_t found = 0;
        const int32_t status = ErrorStatusOf([&] {
            found = registry->Find(&wanted, &p, nullptr, record.Get(), 0, 0, nullptr, 0, 0);
        });
        EXPECT_EQ(service.asked, asked + 1) << answer;
        EXPECT_EQ(status, answer > 0 ? 0 : kStatusNoTranslatorFound) << answer;
        if (answer > 0) {
            // Alpha does not fit and is not offered, so position 1 is Gamma, which is entry 2.
            EXPECT_EQ(found, 2);
        }
        // The prompt names the wanted format and the file, in the program's own words.
        EXPECT_NE(service.prompt.find(u"\"Alpha\""), std::u16string::npos) << answer;
        EXPECT_NE(service.prompt.find(u"\"f.gam\""), std::u16string::npos) << answer;
        // No "^" may be left in the text once the names are in it.
        EXPECT_EQ(service.prompt.find(u"^"), std::u16string::npos) << answer;
    }
}

// An object that answers its name, as documents and their parts do.
class CNamedObject : public CObject {
public:
    explicit CNamedObject(const char16_t* n) : name(n) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // An empty name is left to the base class, as for an object that has none.
        if (tag != kPropElementName || name.empty())
            return CObject::GetProperty(tag, out, parameter, flag);
        auto* text = new CStr(name.c_str());
        out->Set(text, kTypeCStr);
        text->Release();
        return 0;
    }
    std::u16string name;
};

// The export's choice among its formats asks in the program's words: which format (prompt 67)
// or, when the one wanted is not known, which other (prompt 68), naming what is exported: the
// channel's name, else the name of what the token names.
TEST_F(TranslatorRegistryTest, ExportPromptsNameTheWantedFormatAndWhatIsExported) {
    TTranResource r(kTestTranslatorClass);
    r.Add(TTranEntry(kMatchSourceToken | kMatchTargetFile, u"Alpha"));
    r.Add(TTranEntry(kMatchSourceToken | kMatchTargetFile, u"Beta"));
    Load(r);
    struct TCase {
        const char* name;
        const char16_t* wanted;      // the format the message wants, by name
        const char16_t* objectName;  // the name the token's object answers
        const char16_t* channelName; // the title of a channel over the source, or none
        std::vector<std::u16string> shown;
        // Last and with a default, so that the cases with a whole object can leave it out.
        bool parts = false; // the source is a list of two parts of the object
    };
    const TCase cases[] = {
        {"any format",
         nullptr,
         u"Sketch",
         nullptr,
         {u"Choose the format in which to export \"Sketch\":"}},
        {"an unknown one",
         u"Nope",
         u"Sketch",
         nullptr,
         {u"The format \"Nope\" is not known.", u"export \"Sketch\":"}},
        {"the channel's name first", nullptr, u"Sketch", u"Clip", {u"export \"Clip\":"}},
        {"parts, by their object's name",
         nullptr,
         u"Sketch",
         nullptr,
         {u"export \"Sketch\":"},
         true},
    };
    for (const TCase& c : cases) {
        TempRef<CNamedObject> object(new CNamedObject(c.objectName));
        TValue first(kTypeInt32, 1u);
        TValue second(kTypeInt32, 2u);
        TToken token(object.Get(), nullptr);
        if (c.parts) {
            TValue parts;
            // Both parts name the same object, so the prompt can still show the one name "Sketch".
            for (TValue* part : {&first, &second}) {
                TToken piece(object.Get(), part);
                parts.AddToList(&piece, true, true);
            }
            // Assigned through the base class: the token's value becomes the list of the two
            // parts, while the calls below go on taking it as a token.
            static_cast<TValue&>(token) = parts;
        }
        service.prompt.clear();
        service.position = 0; // the prompt is all this needs: the choice is cancelled
        if (c.channelName == nullptr) {
            // Through the export itself, with its target file given.
            TMessage message(0x7E5814, nullptr);
            TValue file;
            file.Set(kFileSpecValueType,
                     reinterpret_cast<uintptr_t>(new TFileSpec(SpecOf(folder / "out.x"))));
            message.AddElement(kElemExportTargetFile, &file, true);
            if (c.wanted) {
                auto* wanted = new CStr(c.wanted);
                TValue value(wanted, kTypeCStr);
                wanted->Release(); // the value holds it
                message.SetElement(kElemChoicePosition, &value, true);
            }
            EXPECT_EQ(ErrorStatusOf([&] { registry->ExportToFile(&token, nullptr, &message); }),
                      kStatusNoTranslatorFound)
                << c.name;
        } else {
            // The channel has to be in the parameters, so this case fills them itself and calls
            // Find with prompt 67. The token still names the object "Sketch": that "Clip" is shown
            // proves that the channel's title goes first.
            auto* channel = new CBufferTransfer(nullptr);
            auto* title = new CStr(c.channelName);
            channel->SetTitle(title);
            title->Release(); // the channel holds it
            TMatchParams p;
            p.flags = kMatchSourceToken | kMatchTargetFile;
            p.sourceToken = new TValue(token);
            p.transfer = channel; // the parameters hold the reference
            EXPECT_EQ(ErrorStatusOf([&] {
                          registry->Find(nullptr, &p, nullptr, nullptr, 67, 0, nullptr, 0, 0);
                      }),
                      kStatusNoTranslatorFound)
                << c.name;
        }
        // The expected texts are pieces and need not cover the whole prompt. The narrowing to char
        // serves the failure message alone.
        for (const std::u16string& part : c.shown)
            EXPECT_NE(service.prompt.find(part), std::u16string::npos)
                << c.name << ": " << std::string(service.prompt.begin(), service.prompt.end());
        EXPECT_EQ(service.prompt.find(u"^"), std::u16string::npos) << c.name;
    }
}

TEST_F(TranslatorRegistryTest, ChannelSourcesMatchByTheTypesTheChannelOffers) {
    TTranResource r(kTestTranslatorClass);
    r.Add(TTranEntry(kMatchSourceTransfer | kMatchTargetKind, u"Tags")
              .Types(kDetailSourceTypes, {kTypeInt32, kTypeTag}));
    Load(r);
    // The entry takes kTypeInt32 or kTypeTag. A channel that offers just kTypeTag is enough for a
    // match; kTypeDouble is not among the entry's types and gives none.
    for (const uint32_t offered : {kTypeTag, kTypeDouble}) {
        auto* channel = new CBufferTransfer(nullptr);
        RItem item;
        // Four bytes that are not filled in, as the match goes by the type offered and not by the
        // data.
        item.New(4, 0);
        channel->AddType(offered, &item);
        TMatchParams p;
        p.transfer = channel; // the parameters hold the reference
        p.flags = kMatchSourceTransfer | kMatchTargetKind;
        p.listMask = 0xFFFF;
        const int32_t n = registry->Lookup(&p);
        EXPECT_EQ(n, offered == kTypeTag ? 1 : 0) << std::hex << offered;
        if (n == 1) {
            // Tells which of the entry's types was met: kTypeTag, although kTypeInt32 is listed
            // before it.
            EXPECT_EQ(p.matchedSourceType, kTypeTag);
        }
    }
}

TEST_F(TranslatorRegistryTest, MoreSourcesWrapsTheFileInAStreamChannelOnce) {
    TMatchParams p;
    TFileSpec spec;
    spec.Set(MakeFile("data.bin", "12345").c_str());
    p.SetFile(spec);
    EXPECT_FALSE(p.MoreSources(false)) << "no token: nothing to add";
    ASSERT_TRUE(p.MoreSources(true));
    ASSERT_NE(p.transfer, nullptr);
    EXPECT_TRUE(p.flags & kMatchSourceTransfer);
    // The five bytes of "12345": the channel stands over the file set above.
    EXPECT_EQ(p.transfer->DataSize(0), 5);
    EXPECT_FALSE(p.MoreSources(true)) << "a channel is added once";
}

TEST_F(TranslatorRegistryTest, FileFilterOfAnEntryWithoutExtensionsIsItsNameAndStarDotStar) {
    TTranResource r(kTestTranslatorClass);
    r.Add(TTranEntry(kMatchSourceFile, u"Anything"));
    Load(r);
    TMatchParams p;
    // No file is set, so there is no name or content to compare, and the entry is found by the
    // kind of its source.
    p.flags = kMatchSourceFile;
    p.listMask = 0xFFFF;
    ASSERT_EQ(registry->Lookup(&p), 1);
    CStr* filter = CStr::Create(nullptr, kStrEncodingUTF16);
    EXPECT_EQ(p.GetFileFilter(true, filter, nullptr, nullptr), 1);
    // An entry gives two strings, the label and the pattern, each closed by its own NUL. A plain
    // literal would be compared just as far as the first of them, hence WithNuls.
    const std::u16string expected = WithNuls(u"Anything (*.*)\0*.*\0");
    EXPECT_EQ(filter->ToUTF16(), expected);
    filter->Release();
}

TEST_F(TranslatorRegistryTest, StationeryExtensionsComeFromFlaggedRecords) {
    TTranResource r(kTestTranslatorClass);
    r.Add(TTranEntry(kMatchSourceFile, u"Doc")
              .Extension("vld")
              .Extension("vlt", kExtensionStationery));
    Load(r);
    TTextBuffer upper, other;
    upper.SetText(u"VLT");
    other.SetText(u"vld");
    // "vlt" is flagged and found whatever its case. "vld" belongs to the same entry but has no
    // flag, so the answer goes by the extension and not by the entry.
    EXPECT_TRUE(registry->ExtensionIsStationary(&upper));
    EXPECT_FALSE(registry->ExtensionIsStationary(&other));
}

TEST_F(TranslatorRegistryTest, BadEntriesAreSkippedWithAnErrorAndTheRestKept) {
    TTranResource r(kTestTranslatorClass);
    r.Add(TTranEntry(kMatchSourceFile, u"Good").Extension("ok"));
    TTranEntry bad(kMatchSourceFile, u"Bad");
    // Five magic records: more than a file match holds.
    bad.RawDetail(kDetailFileMatch, {5, 0, 0, 0, 0, 0});
    r.Add(bad);
    r.Add(TTranEntry(kMatchSourceFile, u"After").Extension("ok2"));
    std::vector<uint8_t> bytes = r.Bytes();
    // Not through Load, which would fail on the very error expected here.
    registry->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
    // Good and After remain. The size stored in front of an entry's details tells where the next
    // entry starts, even when the details themselves are refused.
    EXPECT_EQ(registry->TranslatorCount(), 2);
    ASSERT_EQ(registry->LoadErrors().size(), 1u);
    // The number in the message is the place in the resource and not an index: of the two entries
    // kept, After is the second.
    EXPECT_NE(registry->LoadErrors()[0].find("entry 2"), std::string::npos);

    // Cut short: what was read stays, the error says so.
    bytes.resize(bytes.size() - 3);
    // Three bytes short, the data now ends within the details of After. Good stays, and the two
    // errors are that of Bad, met again, and that of the cut.
    auto* again = new CTranslators(true);
    again->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "cut");
    EXPECT_EQ(again->TranslatorCount(), 1);
    EXPECT_EQ(again->LoadErrors().size(), 2u);
    again->Release();
}

TEST_F(TranslatorRegistryTest, FileTypeDescriptionsGiveFilterTypesAndDefaultExtension) {
    const std::vector<uint8_t> bytes = FileTypeDescriptions(
        {{u"Text", {0x54455854}, u"*.txt;*.text"}, {u"Any", {}, u"*.*"}}, u"txt");
    CStr* filter = CStr::Create(nullptr, kStrEncodingUTF16);
    CStr* extensions = CStr::Create(nullptr, kStrEncodingUTF16);
    CStr* defaultExtension = CStr::Create(nullptr, kStrEncodingUTF16);
    TBuffer types;
    EXPECT_EQ(ReadFileTypeDescriptions(bytes.data(), static_cast<int32_t>(bytes.size()), &types,
                                       filter, extensions, defaultExtension),
              2);
    // An entry gives a label, the description with the patterns in brackets, and then the patterns
    // by themselves, in the order in which the entries are stored.
    EXPECT_EQ(filter->ToUTF16(), WithNuls(u"Text (*.txt;*.text)\0*.txt;*.text\0Any (*.*)\0*.*\0"));
    // The patterns of both entries in one list, joined by semicolons and without the labels.
    EXPECT_EQ(extensions->ToUTF16(), u"*.txt;*.text;*.*");
    EXPECT_EQ(defaultExtension->ToUTF16(), u"txt");
    // One type of four bytes, from the first entry; the second has none.
    EXPECT_EQ(types.Size(), 4);
    // Cut anywhere, nothing is added.
    for (size_t cut = 0; cut + 9 < bytes.size(); ++cut) { // before the default extension
        // The default extension takes the last 9 bytes: 1 for the packed length, 2 for the
        // encoding word and 6 for "txt". The condition cut + 9 < size therefore ends the loop
        // while the cut still falls within the entries.
        CStr* f = CStr::Create(nullptr, kStrEncodingUTF16);
        // Here the types, the extensions and the default extension are not wanted and passed as
        // null. The -1 tells a failure apart from a count of entries.
        EXPECT_EQ(ReadFileTypeDescriptions(bytes.data(), static_cast<int32_t>(cut), nullptr, f,
                                           nullptr, nullptr),
                  -1)
            << cut;
        // In the later cuts the first entry is complete, and still it must not show: the filter
        // gets the entries of the whole data or none of them.
        EXPECT_TRUE(f->IsEmpty());
        f->Release();
    }
    filter->Release();
    extensions->Release();
    defaultExtension->Release();
}

} // namespace
