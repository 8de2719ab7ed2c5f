#include "transfer/dialogs/mivo_file_dialog.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/tests/exception_expect.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/hooks/selection_export.h"
#include "runtime/tests/dispatch_fixture.h"
#include "transfer/files/file_spec.h"
#include "transfer/tests/translator_fixture.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace TransferTest;

constexpr uint32_t kTestFormatTranslatorClass = 0x7E59042;
constexpr uint32_t kTypeText = 0x54455854;    // 'TEXT'
constexpr uint32_t kTypePicture = 0x50494354; // 'PICT'
// A sketch: a format takes it whole, by its class; its parts give pictures.
constexpr uint32_t kSketchClass = 0x7E5B042;

// Names of the translators that fail when they are chosen.
std::vector<std::u16string> sFailing;
std::vector<std::pair<int32_t, bool>> sSelections;

class CFormatTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass() {
        gConstructorList->RegisterConstructor(sClass.tag,
                                              reinterpret_cast<TGenericFunction>(&Make));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make() { return new CFormatTranslator; }
    uint16_t SelectedByUser(bool selected, CObject*, uint32_t, const TRecord*,
                            const TMatchParams*) override {
        sSelections.push_back({TranslatorIndex(), selected});
        const CStr* name = Registry() ? Registry()->Name(TranslatorIndex()) : nullptr;
        if (selected && name)
            for (const std::u16string& failing : sFailing)
                if (name->ToUTF16() == failing) ThrowError(static_cast<int32_t>(0x80001234));
        return selected ? 1 : 0; // an options dialog
    }
};
TClass CFormatTranslator::sClass(kTestFormatTranslatorClass, kCTranslatorClassTag, 0,
                                 &CFormatTranslator::RegisterClass);

// The platform's dialog as the test plays it: it notes what the dialog gives it, and the user
// confirms with the files of `chosen` or cancels.
class CPlayedHandler final : public CPlfmDialogHandler {
public:
    explicit CPlayedHandler(CPlfmDialogBehavior* owner) : CPlfmDialogHandler(owner) {}
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        CStr text;
        if (value && !value->IsEmpty() && value->Type() == kTypeCStr) {
            if (CStr* s = value->AcquireStr()) {
                text = *s;
                s->Release();
            }
        }
        if (tag == kPropHandlerResultTag && value) resultTag = value->GetTag();
        set[tag] = text.ToUTF16();
        return 0x3C028;
    }
    void PrepareDialog(TMessage*) override { ++prepared; }
    void RunDialog() override {
        if (cancel) Cancel();
        std::u16string filters;
        uint32_t index = 0;
        if (Owner() && Owner()->FileFilter(&filters, &index)) {
            shownFilters = filters;
            shownIndex = index;
        }
    }
    void Perform(TMessage*) override {
        ++performed;
        CObject* target = Owner() ? Owner()->Target() : nullptr;
        if (!target) return;
        TValue files;
        auto* path = new CStr(chosen.c_str());
        files = TValue(path, kTypeCStr);
        path->Release();
        target->SetProperty(resultTag, &files, nullptr);
    }
    void CleanupDialog() override { ++cleaned; }

    std::map<uint32_t, std::u16string> set;
    uint32_t resultTag = 0x7D137;
    std::u16string chosen = u"/tmp/Book.vld";
    std::u16string shownFilters;
    uint32_t shownIndex = 0;
    bool cancel = false;
    int prepared = 0, performed = 0, cleaned = 0;
};

// The dialog's target: an ordinary object that answers what a save or an item export asks.
class CRequestTarget final : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == 0x6782B && document) {
            out->Set(kTypeObjectPtr, reinterpret_cast<uintptr_t>(document));
            return 0;
        }
        if (tag == 0x6783A) {
            out->Set(kTypeBoolean, stationery ? 1u : 0u);
            return 0;
        }
        if (tag == 0x8B01A && !listed.IsEmpty()) {
            *out = listed;
            return 0;
        }
        if (tag == 0x8B01A && !items.empty()) {
            TValueList list(static_cast<int>(items.size()), false);
            for (CObject* item : items) {
                TValue value(kTypeObjectPtr, reinterpret_cast<uintptr_t>(item));
                list.AddElement(&value, true);
            }
            *out = list;
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (value) written[tag] = *value;
        (void)parameter;
        return 0;
    }
    CObject* document = nullptr;
    bool stationery = false;
    std::vector<CObject*> items;
    TValue listed; // what an export's question lists, given as it is
    std::map<uint32_t, TValue> written;
};

class CSketch final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == 0x7D14A && parameter) {
            out->Set(kTypeTag, kTypePicture);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
};
TClass CSketch::sClass(kSketchClass, kCObjectClassTag, 0, &CSketch::RegisterClass);

// Answers the export's question through the test's own steps.
class TExportQuestion final : public IAskUserService {
public:
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        questions.push_back(question);
        if (question == kDialogExportTarget && record && answer) answer(record);
    }
    std::vector<uint32_t> questions;
    std::function<void(TRecord*)> answer;
};

// An item to export: its name and the types it can be written as, given as its own or as the
// types of its value.
class CTestItem final : public CObject {
public:
    CTestItem(std::u16string name, uint32_t type, bool asValue = false)
        : name(std::move(name)), type(type), asValue(asValue) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == (asValue ? 0x7D0FAu : 0x7D14Au)) {
            out->Set(kTypeTag, type);
            return 0;
        }
        if (tag == 0x8B04A) {
            auto* text = new CStr(name.c_str());
            *out = TValue(text, kTypeCStr);
            text->Release();
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    std::u16string name;
    uint32_t type;
    bool asValue;
};

std::vector<uint8_t> ExtensionDetail(const std::string& extension, uint8_t flags) {
    std::vector<uint8_t> detail(16, 0);
    detail[0] = static_cast<uint8_t>(extension.size());
    for (size_t i = 0; i < extension.size() && i < 12; ++i)
        detail[2 + i] = static_cast<uint8_t>(extension[i]);
    detail[14] = flags;
    return detail;
}

class MivoFileDialogTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        app = MakeDispatchProgram(&main, &loom);
        sFailing.clear();
        sSelections.clear();
        Load({});
    }
    void TearDown() override {
        dialog = TempRef<CMivoFileDialog>();
        CTranslators::ReplaceInstance(previous);
        if (registry) registry->Release();
        loom->KillThreads();
        app->Release();
        loom->Release();
        KernelTest::TearDown();
    }
    // Openers "Plain text" and "Picture", savers "Vorlano document" (stationery bit clear),
    // "Vorlano template" (set) and "Outline" (no extension), exporters of text and pictures.
    void Load(const std::vector<std::u16string>& without) {
        auto keep = [&](const std::u16string& name) {
            return std::find(without.begin(), without.end(), name) == without.end();
        };
        TTranResource resource(kTestFormatTranslatorClass);
        const std::vector<std::pair<TTranEntry, std::u16string>> all = {
            {TTranEntry(0x4200, u"Plain text")
                 .RawDetail(kDetailDefaultExtension, ExtensionDetail("txt", 0)),
             u"Plain text"},
            {TTranEntry(0x4200, u"Picture")
                 .RawDetail(kDetailDefaultExtension, ExtensionDetail("png", 0)),
             u"Picture"},
            {TTranEntry(0x8800, u"Vorlano document")
                 .RawDetail(kDetailDefaultExtension, ExtensionDetail("vld", 0)),
             u"Vorlano document"},
            {TTranEntry(0x8800, u"Vorlano template")
                 .RawDetail(kDetailDefaultExtension, ExtensionDetail("vlt", 1)),
             u"Vorlano template"},
            {TTranEntry(0x8800, u"Outline"), u"Outline"},
            {TTranEntry(kMatchSourceToken | kMatchTargetFile, u"Text export")
                 .Types(kDetailSourceTypes, {kTypeText}),
             u"Text export"},
            {TTranEntry(kMatchSourceToken | kMatchTargetFile, u"Picture export")
                 .Types(kDetailSourceTypes, {kTypePicture}),
             u"Picture export"},
            {TTranEntry(kMatchSourceToken | kMatchTargetFile, u"Sketch export")
                 .Types(kDetailSourceTypes, {kSketchClass}),
             u"Sketch export"},
        };
        for (const auto& [entry, name] : all)
            if (keep(name)) resource.Add(entry);
        if (registry) {
            CTranslators::ReplaceInstance(previous);
            registry->Release();
        }
        registry = new CTranslators(true);
        const std::vector<uint8_t> bytes = resource.Bytes();
        registry->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
        // The instance is not counted: the test's reference keeps it.
        previous = CTranslators::ReplaceInstance(registry);
    }
    // A dialog of the kind on the target with the played handler (not counted).
    CMivoFileDialog* Make(int32_t kind, CObject* target) {
        dialog = TempRef<CMivoFileDialog>(new CMivoFileDialog(target, kind, 0));
        played = new CPlayedHandler(dialog.Get());
        dialog->SetPlfmHandler(played);
        played->Release();
        return dialog.Get();
    }
    // The message posted last, or null.
    TMessage* Posted() const {
        TMsgQueueElement* e = app->MsgDispatcher()->MainQueue()->First();
        TMessage* last = nullptr;
        for (; e; e = reinterpret_cast<TMsgQueueElement*>(e->link.next))
            last = e->message;
        return last;
    }
    static int32_t Status(const std::function<void()>& run) { return ErrorStatusOf(run); }
    std::u16string FormatName(int32_t at) const {
        const int32_t id = dialog->TranslatorAt(at);
        return id > 0 && registry->Name(id) ? registry->Name(id)->ToUTF16() : u"";
    }

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CTranslators* registry = nullptr;
    CTranslators* previous = nullptr;
    TempRef<CMivoFileDialog> dialog;
    CPlayedHandler* played = nullptr;
};

TEST_F(MivoFileDialogTest, EachKindHasItsNativeKindMatchFlagsRememberedFormatAndMessage) {
    struct Row {
        int32_t kind;
        int16_t native;
        uint16_t flags;
        uint32_t remembered;
        uint32_t message;
    };
    const Row rows[] = {
        {0, 1, 0x4200, 0x14AC81A, 0x7D084},  {1, 1, 0x4080, 0x14AC82A, 0x7D014},
        {2, 10, 0x8800, 0, 0x7D1C4},         {3, 10, 0x8800, 0, 0x7D1C4},
        {4, 10, 0x1C00, 0x14AC83A, 0x7D1C4}, {5, 11, 0x1C00, 0x14AC83A, 0x7D1C4},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CMivoFileDialog::NativeKind(r.kind), r.native) << r.kind;
        EXPECT_EQ(CMivoFileDialog::MatchFlags(r.kind), r.flags) << r.kind;
        EXPECT_EQ(CMivoFileDialog::FormatKeyOf(r.kind), r.remembered) << r.kind;
        EXPECT_EQ(CMivoFileDialog::MessageOf(r.kind), r.message) << r.kind;
        TempRef<CMivoFileDialog> made(new CMivoFileDialog(nullptr, r.kind, 0));
        EXPECT_EQ(made->FileDialogKind(), r.native);
    }
}

TEST_F(MivoFileDialogTest, AnOpenDialogPostsOpenWithTheFilesAndTheChosenFormat) {
    TempRef<CRequestTarget> target(new CRequestTarget);
    CMivoFileDialog* d = Make(kMivoDialogOpen, target.Get());
    TMessage request(0, nullptr);
    d->Run(&request);
    EXPECT_EQ(played->resultTag, 0x3B017u) << "the open dialog's files go under 0x3B017";
    EXPECT_EQ(played->shownIndex, 0u) << "all files first";
    EXPECT_NE(played->shownFilters.find(u"Plain text (*.txt)"), std::u16string::npos);
    TMessage* posted = Posted();
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->MessageTag(), kMsgFileOpen);
    TempRef<TValue> files(posted->LookupElement(0x3B017));
    ASSERT_TRUE(files);
    TempRef<CStr> path(files->AcquireStr());
    EXPECT_EQ(path->ToUTF16(), u"/tmp/Book.vld");
    EXPECT_TRUE(target->written.empty()) << "an ordinary target gets the message, not the values";
    EXPECT_EQ(played->cleaned, 1);

    // With a format chosen the message names it.
    CMivoFileDialog* again = Make(kMivoDialogOpen, target.Get());
    played->chosen = u"/tmp/notes.txt";
    again->PrepareDialog(&request);
    const TValue second(kTypeIndex, 2u);
    EXPECT_EQ(again->SetProperty(kPropFormat, &second, nullptr), kStatusFileDialogChanged);
    again->Perform(&request);
    again->CleanupDialog(&request);
    posted = Posted();
    TempRef<TValue> format(posted->LookupElement(kPropFormat));
    ASSERT_TRUE(format);
    EXPECT_EQ(format->Type(), kTypeTranslatorIndex);
    EXPECT_EQ(static_cast<int32_t>(format->payload & 0xFFFF), again->TranslatorAt(2));
}

TEST_F(MivoFileDialogTest, ASaveDialogWithoutADocumentIsAMissingService) {
    TempRef<CRequestTarget> target(new CRequestTarget);
    CMivoFileDialog* d = Make(kMivoDialogSave, target.Get());
    TMessage request(0, nullptr);
    EXPECT_EQ(Status([&] { d->Run(&request); }), static_cast<int32_t>(0x80041018));
    EXPECT_EQ(played->performed, 0);
}

TEST_F(MivoFileDialogTest, ACancelledNativeDialogPerformsNothingWritesNothingPostsNothing) {
    TempRef<CRequestTarget> target(new CRequestTarget);
    CMivoFileDialog* d = Make(kMivoDialogOpen, target.Get());
    played->cancel = true;
    TMessage request(0, nullptr);
    bool cancelled = false;
    try {
        d->Run(&request);
    } catch (CException* e) {
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(played->performed, 0);
    EXPECT_TRUE(target->written.empty());
    EXPECT_EQ(Posted(), nullptr);
    EXPECT_EQ(played->cleaned, 1) << "the clean-up runs after a preparation";
}

TEST_F(MivoFileDialogTest, OneFormatOnlyIsFixed) {
    Load({u"Picture"});
    CMivoFileDialog* d = Make(kMivoDialogOpen, nullptr);
    TMessage request(0, nullptr);
    d->PrepareDialog(&request);
    TValue format;
    EXPECT_EQ(d->GetProperty(kPropFormat, &format, nullptr, false), kStatusFileDialogFixed);
    const TValue first(kTypeIndex, 1u);
    EXPECT_EQ(d->SetProperty(kPropFormat, &first, nullptr), kStatusFileDialogValueFixed);
}

TEST_F(MivoFileDialogTest, AFormatRememberedButGoneStartsOnAllFilesOrTheFirstFormat) {
    auto* gone = new CStr(u"Gone away");
    const TValue name(gone, kTypeCStr);
    gone->Release(); // the value holds it
    app->SetSessionPreference(kPrefOpenFormat, &name);
    app->SetSessionPreference(kPrefSaveItemFormat, &name);
    TMessage request(0, nullptr);
    CMivoFileDialog* open = Make(kMivoDialogOpen, nullptr);
    open->PrepareDialog(&request);
    EXPECT_EQ(open->Position(), 0);
    TempRef<CRequestTarget> target(new CRequestTarget);
    TempRef<CTestItem> text(new CTestItem(u"Notes", kTypeText));
    target->items = {text.Get()};
    CMivoFileDialog* item = Make(kMivoDialogSaveItem, target.Get());
    item->PrepareDialog(&request);
    EXPECT_EQ(item->Position(), 1);
}

TEST_F(MivoFileDialogTest, ASaveDialogWithoutTheDocumentsTranslatorStartsOnTheFirst) {
    TempRef<CRequestTarget> target(new CRequestTarget);
    TempRef<CObject> document(new CObject);
    target->document = document.Get();
    CMivoFileDialog* d = Make(kMivoDialogSave, target.Get());
    TMessage request(0, nullptr);
    d->PrepareDialog(&request);
    EXPECT_EQ(d->Position(), 1);
    EXPECT_EQ(d->FormatList().size(), 3u);
    ASSERT_EQ(FormatName(1), u"Outline") << "the formats in the order of their names";
    ASSERT_TRUE(played->set.count(kPropHandlerDefaultExtension));
    EXPECT_EQ(played->set[kPropHandlerDefaultExtension], u"") << "Outline has no extension";
    const TValue second(kTypeIndex, 2u);
    d->SetProperty(kPropFormat, &second, nullptr);
    EXPECT_EQ(played->set[kPropHandlerDefaultExtension], u"vld");
}

TEST_F(MivoFileDialogTest, ATranslatorFailingWhenChosenFallsBackAndReportsIt) {
    CMivoFileDialog* d = Make(kMivoDialogOpen, nullptr);
    TMessage request(0, nullptr);
    d->PrepareDialog(&request);
    const TValue first(kTypeIndex, 1u);
    d->SetProperty(kPropFormat, &first, nullptr);
    ASSERT_EQ(d->Position(), 1);
    sFailing = {FormatName(2)};
    const TValue second(kTypeIndex, 2u);
    EXPECT_EQ(Status([&] { d->SetProperty(kPropFormat, &second, nullptr); }),
              static_cast<int32_t>(0x80001234));
    EXPECT_EQ(d->Position(), 1) << "the previous format again";
}

TEST_F(MivoFileDialogTest, BadFormatCodesAndOptionsWithoutADialogAreRefused) {
    CMivoFileDialog* d = Make(kMivoDialogOpen, nullptr);
    TMessage request(0, nullptr);
    d->PrepareDialog(&request);
    const TValue bad(kTypeTag, 0x41424344);
    EXPECT_EQ(Status([&] { d->SetProperty(kPropFormat, &bad, nullptr); }),
              kStatusFileDialogBadFormat);
    const TValue all(kTypeTag, kFormatAllFiles);
    EXPECT_EQ(d->SetProperty(kPropFormat, &all, nullptr), kStatusFileDialogChanged);
    TMessage options(kMsgFileDialogOptions, nullptr);
    EXPECT_EQ(d->Message(&options), kStatusFileDialogNoOptions) << "all files has no options";
    const TValue first(kTypeIndex, 1u);
    d->SetProperty(kPropFormat, &first, nullptr);
    EXPECT_EQ(d->Message(&options), 0) << "the test's translators have an options dialog";
}

TEST_F(MivoFileDialogTest, TheChosenFormatIsRememberedAndOfferedFirstNextTime) {
    TMessage request(0, nullptr);
    CMivoFileDialog* d = Make(kMivoDialogOpen, nullptr);
    d->PrepareDialog(&request);
    const TValue second(kTypeIndex, 2u);
    d->SetProperty(kPropFormat, &second, nullptr);
    const std::u16string chosen = FormatName(2);
    CMivoFileDialog* next = Make(kMivoDialogOpen, nullptr);
    next->PrepareDialog(&request);
    ASSERT_GT(next->Position(), 0);
    EXPECT_EQ(FormatName(next->Position()), chosen);
}

TEST_F(MivoFileDialogTest,
       AFileWithoutExtensionIsStationeryByItsTwentyNinthByteAndFoldersAreSkipped) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorlano_stationery_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto write = [&](const std::string& name, uint8_t mark, size_t size) {
        std::ofstream out(folder / name, std::ios::binary);
        std::string bytes(size, '\0');
        if (size > 28) bytes[28] = static_cast<char>(mark);
        out << bytes;
        return (folder / name).string();
    };
    const std::string stationery = write("Letter", 2, 64);
    const std::string plain = write("Memo", 1, 64);
    const std::string shortOne = write("Stub", 2, 20);
    EXPECT_TRUE(FileIsStationery(CStr(stationery.c_str()), registry));
    EXPECT_FALSE(FileIsStationery(CStr(plain.c_str()), registry));
    EXPECT_FALSE(FileIsStationery(CStr(shortOne.c_str()), registry));
    EXPECT_FALSE(FileIsStationery(CStr((folder / "missing").string().c_str()), registry))
        << "a file that cannot be read is not stationery";
    EXPECT_FALSE(FileIsStationery(CStr(folder.string().c_str()), registry));

    CMivoFileDialog* d = Make(kMivoDialogOpen, nullptr);
    auto* folderPath = new CStr(folder.string().c_str());
    TValue folderValue(folderPath, kTypeCStr);
    folderPath->Release();
    auto* letterPath = new CStr(stationery.c_str());
    TValue letter(letterPath, kTypeCStr);
    letterPath->Release();
    TValueList files(2, false);
    files.AddElement(&folderValue, true);
    EXPECT_FALSE(d->ContainsStationery(&files));
    files.AddElement(&letter, true);
    EXPECT_TRUE(d->ContainsStationery(&files));
    std::filesystem::remove_all(folder);
}

TEST_F(MivoFileDialogTest, AFormatsStationeryBitDecidesSavingAsStationery) {
    TempRef<CRequestTarget> target(new CRequestTarget);
    TempRef<CObject> document(new CObject);
    target->document = document.Get();
    CMivoFileDialog* d = Make(kMivoDialogSave, target.Get());
    TMessage request(0, nullptr);
    d->PrepareDialog(&request);
    auto positionOf = [&](const std::u16string& name) {
        for (int32_t at = 1; at <= static_cast<int32_t>(d->FormatList().size()); ++at)
            if (FormatName(at) == name) return at;
        return 0;
    };
    struct Step {
        std::u16string format;
        bool after;
    };
    const Step steps[] = {{u"Vorlano template", true},
                          {u"Outline", true},
                          {u"Vorlano document", false},
                          {u"Outline", false}};
    for (const Step& s : steps) {
        const TValue at(kTypeIndex, static_cast<uint32_t>(positionOf(s.format)));
        ASSERT_GT(at.payload, 0u);
        d->SetProperty(kPropFormat, &at, nullptr);
        EXPECT_EQ(d->SaveAsStationery(), s.after) << std::string(s.format.begin(), s.format.end());
    }
}

TEST_F(MivoFileDialogTest, AnItemFormatThatDoesNotTakeTheItemMovesToTheFirstItemItTakes) {
    TempRef<CRequestTarget> target(new CRequestTarget);
    TempRef<CTestItem> notes(new CTestItem(u"Notes", kTypeText));
    TempRef<CTestItem> photo(new CTestItem(u"Photo", kTypePicture));
    TempRef<CTestItem> sketch(new CTestItem(u"Sketch", kTypePicture));
    target->items = {notes.Get(), photo.Get(), sketch.Get()};
    CMivoFileDialog* d = Make(kMivoDialogSaveItemNoTypes, target.Get());
    TMessage request(0, nullptr);
    d->PrepareDialog(&request);
    ASSERT_EQ(d->FormatList().size(), 2u);
    // The first format (the order of names) writes pictures: it left the first item, text,
    // for the first picture.
    ASSERT_EQ(FormatName(1), u"Picture export");
    TempRef<CObject> current(d->CurrentItem().AcquireObject(kCObjectClassTag));
    EXPECT_EQ(current.Get(), photo.Get());
    EXPECT_EQ(played->set[kPropHandlerFileName], u"Photo") << "the file name follows";
    const TValue text(kTypeIndex, 2u);
    d->SetProperty(kPropFormat, &text, nullptr);
    current = TempRef<CObject>(d->CurrentItem().AcquireObject(kCObjectClassTag));
    EXPECT_EQ(current.Get(), notes.Get());
    EXPECT_EQ(played->set[kPropHandlerFileName], u"Notes");
    const TValue pictures(kTypeIndex, 1u);
    d->SetProperty(kPropFormat, &pictures, nullptr);
    current = TempRef<CObject>(d->CurrentItem().AcquireObject(kCObjectClassTag));
    EXPECT_EQ(current.Get(), photo.Get()) << "the first item it takes, not the last";
}

TEST_F(MivoFileDialogTest, AnItemIsOfferedTheFormatsOfWhatItsValueIs) {
    // A text gives a reader of itself as its value: the text export takes it.
    TempRef<CRequestTarget> target(new CRequestTarget);
    TempRef<CTestItem> notes(new CTestItem(u"Notes", kTypeText, true));
    target->items = {notes.Get()};
    CMivoFileDialog* d = Make(kMivoDialogSaveItem, target.Get());
    TMessage request(0, nullptr);
    d->PrepareDialog(&request);
    ASSERT_EQ(d->FormatList().size(), 1u);
    EXPECT_EQ(FormatName(1), u"Text export");
    const TValue first(kTypeIndex, 1u);
    d->SetProperty(kPropFormat, &first, nullptr);
    TempRef<CObject> current(d->CurrentItem().AcquireObject(kCObjectClassTag));
    EXPECT_EQ(current.Get(), notes.Get()) << "the format takes the item";
}

// Parts of one object exported with no target file yet: the question lists them as one item,
// and its dialog offers the formats that take those parts alone (never the whole object's, which
// their export would refuse) and keeps the parts as the item saved.
TEST_F(MivoFileDialogTest, AnExportOfPartsOffersTheFormatsOfThePartsAsOneItem) {
    TempRef<CSketch> sketch(new CSketch);
    TValue list;
    for (const uint32_t n : {1u, 2u}) {
        // A token references its part: the parts live as long as the dialog's copy of them.
        TempRef<TValue> part(new TValue(kTypeInt32, uintptr_t{n}));
        TToken piece(sketch.Get(), part.Get());
        list.AddToList(&piece, true, true);
    }
    TToken parts;
    static_cast<TValue&>(parts) = list;
    TempRef<CRequestTarget> target(new CRequestTarget);
    std::vector<std::u16string> offered;
    TValue item;
    TExportQuestion question;
    question.answer = [&](TRecord* record) {
        TempRef<TValue> listed(record->LookupElement(kElemExportItems));
        ASSERT_TRUE(listed);
        target->listed = *listed.Get();
        CMivoFileDialog* d = Make(kMivoDialogSaveItem, target.Get());
        TMessage prepare(0, nullptr);
        d->PrepareDialog(&prepare);
        for (int32_t at = 1; at <= static_cast<int32_t>(d->FormatList().size()); ++at)
            offered.push_back(FormatName(at));
        item = d->CurrentItem();
    };
    IAskUserService* before = gAskUserService;
    gAskUserService = &question;
    TMessage message(kMsgExportSelection, nullptr);
    const int32_t status = Status([&] { registry->ExportToFile(&parts, nullptr, &message); });
    gAskUserService = before;
    EXPECT_EQ(question.questions, std::vector<uint32_t>{kDialogExportTarget});
    EXPECT_EQ(status, kStatusNoTargetFile) << "the played dialog chose no file";
    EXPECT_EQ(offered, std::vector<std::u16string>{u"Picture export"});
    EXPECT_TRUE(TToken::IsTokenList(&item));
    EXPECT_EQ(TValueList::CountOf(&item), 2) << "the parts, as one item";
}

} // namespace
