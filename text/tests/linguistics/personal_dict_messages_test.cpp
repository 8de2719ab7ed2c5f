// A personal dictionary as an actor: its name, word count and entries as properties, the words
// and marks that setting them changes in the engine, and its messages that create, delete and
// show entries and close or merge the dictionary.
#include "text/linguistics/personal_dict.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "text/linguistics/engine/le_personal_dict.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/engine/le_user_dict.h"
#include "text/linguistics/ling_service.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace personal_dict_messages_test {
namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::TTempFolder;

constexpr uint16_t kEnglishUS = 0x8007;

// The dictionary window and the file to merge, as the user would give them.
class TFakeWindows final : public IPersDictWindows {
public:
    void ShowInWindow(CPersonalDict* dict, int32_t entry, bool edit) override {
        shown = dict;
        shownEntry = entry;
        shownEditing = edit;
    }
    bool AskMergeFile(std::string* path) override {
        *path = mergeFile;
        return !mergeFile.empty();
    }
    CPersonalDict* shown = nullptr;
    int32_t shownEntry = -1;
    bool shownEditing = false;
    std::string mergeFile;
};

class PersonalDictMessagesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        TDictionary d;
        d.entries = {Entry("house"), Entry("home"), Entry("the")};
        d.Write(folder.path + "english.dict");
        service->AddDictionary(kEnglishUS, 16, 0x80, folder.path + "english.dict", "");
        ASSERT_EQ(service->ChangeLanguage(kEnglishUS), 0);
        before = SetPersDictWindows(&windows);
    }
    void TearDown() override {
        SetPersDictWindows(before);
        service.reset();
        EXPECT_EQ(le_open_session_count(), 0);
        KernelTest::TearDown();
    }
    // A dictionary file with the words, in the service's list and selected.
    CPersonalDict* Make(const std::string& name, std::vector<std::string> words) {
        CPersonalDict* dict = service->CreatePersDict(folder.path + name);
        for (std::string& w : words)
            EXPECT_TRUE(dict->AddWord(&w, false, nullptr, nullptr));
        dict->LoadWordList();
        return dict;
    }
    int32_t Verify(const char* text) {
        char word[80];
        std::strcpy(word, text);
        service->SetParagraphStart();
        return service->Verify(word, static_cast<int32_t>(std::strlen(word)), kEnglishUS, false);
    }
    // The entry of a word, from 1; 0 when it is not there.
    static int32_t EntryOf(CPersonalDict* dict, const std::string& word) {
        for (int32_t i = 1; i <= static_cast<int32_t>(dict->Words().size()); ++i) {
            std::string w;
            if (dict->GetWord(i, &w, nullptr, nullptr) == 0 && w == word) return i;
        }
        return 0;
    }
    static TValue Index(int32_t i) { return TValue(kTypeIndex, static_cast<uintptr_t>(i)); }
    static std::u16string Text(CPersonalDict* dict, uint32_t tag, const TValue* parameter) {
        TValue out;
        EXPECT_EQ(dict->GetProperty(tag, &out, parameter, false), 0);
        TempRef<CStr> text(out.AcquireStr());
        return text ? text->ToUTF16() : u"(none)";
    }
    static int32_t SetWord(CPersonalDict* dict, int32_t entry, const char16_t* word) {
        TempRef<CStr> text(CStr::Create(CStr(word)));
        TValue value(text.Get(), kTypeCStr);
        const TValue at = Index(entry);
        return dict->SetProperty(kPropPersDictWord, &value, &at);
    }
    static int32_t Send(CPersonalDict* dict, uint32_t tag, CObject* of, int32_t entry) {
        TMessage message(tag, nullptr);
        if (of) {
            TempRef<TValue> part(entry ? new TValue(kTypeIndex, static_cast<uintptr_t>(entry))
                                       : nullptr);
            TToken token(of, part.Get());
            message.SetElement(kElemDirectObject, &token, true);
        }
        return dict->Message(&message);
    }
    static int32_t ErrorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (CException* e) {
            const int32_t code = static_cast<CErrorException*>(e)->ErrorCode();
            e->Release();
            return code;
        }
        return 0;
    }

    TTempFolder folder;
    std::unique_ptr<CLingService> service = std::make_unique<CLingService>();
    TFakeWindows windows;
    IPersDictWindows* before = nullptr;
};

TEST_F(PersonalDictMessagesTest, TheDictionaryAndItsEntriesAsProperties) {
    CPersonalDict* dict = Make("mine.vpd", {"zork", "xyzzy"});
    TValue kind;
    EXPECT_EQ(dict->GetProperty(kPropPersDictKind, &kind, nullptr, false), 0);
    EXPECT_EQ(kind.GetInt32(), kPersDictKindValue);
    for (const uint32_t tag : {kPropPersDictName, kPropPersDictName2})
        EXPECT_EQ(Text(dict, tag, nullptr), u"mine.vpd");
    for (const uint32_t tag : {kPropPersDictCount, kPropPersDictCount2}) {
        TValue count;
        EXPECT_EQ(dict->GetProperty(tag, &count, nullptr, false), 0);
        EXPECT_EQ(count.Type(), kTypeIndex);
        EXPECT_EQ(count.GetIndex(), 2);
    }
    const int32_t zork = EntryOf(dict, "zork");
    ASSERT_GT(zork, 0);
    const TValue at = Index(zork);
    EXPECT_EQ(Text(dict, kPropPersDictWord, &at), u"zork");
    TValue excluded;
    EXPECT_EQ(dict->GetProperty(kPropPersDictExcluded, &excluded, &at, false), 0);
    EXPECT_FALSE(excluded.GetBoolean());
    TValue token;
    EXPECT_EQ(dict->GetProperty(kPropPersDictToken, &token, &at, false), 0);
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(*static_cast<TToken&>(token), dict);
    EXPECT_EQ(static_cast<TToken&>(token).PartCode()->GetIndex(), zork);
    // No entry 0 and none past the last: those are not the dictionary's to answer.
    for (const int32_t outside : {0, 3, -1}) {
        const TValue none = Index(outside);
        TValue out;
        dict->GetProperty(kPropPersDictWord, &out, &none, false);
        EXPECT_TRUE(out.IsEmpty()) << outside;
    }
}

TEST_F(PersonalDictMessagesTest, SettingAnEntrysWordOrMarkChangesTheEngine) {
    CPersonalDict* dict = Make("mine.vpd", {"zork"});
    const int32_t zork = EntryOf(dict, "zork");
    EXPECT_EQ(Verify("zork"), 0);
    // The same word changes nothing.
    EXPECT_EQ(SetWord(dict, zork, u"zork"), 0);
    EXPECT_EQ(SetWord(dict, zork, u"frob"), kPersDictEntryChanged);
    EXPECT_NE(Verify("zork"), 0);
    EXPECT_EQ(Verify("frob"), 0);
    // Marked wrong: a word of the main dictionary too is reported.
    EXPECT_EQ(SetWord(dict, EntryOf(dict, "frob"), u"house"), kPersDictEntryChanged);
    const TValue at = Index(EntryOf(dict, "house"));
    TValue yes(kTypeBoolean, uintptr_t{1});
    EXPECT_EQ(dict->SetProperty(kPropPersDictExcluded, &yes, &at), kPersDictEntryChanged);
    EXPECT_NE(Verify("house"), 0);
    TValue excluded;
    const TValue now = Index(EntryOf(dict, "house"));
    EXPECT_EQ(dict->GetProperty(kPropPersDictExcluded, &excluded, &now, false), 0);
    EXPECT_TRUE(excluded.GetBoolean());
    // The empty word deletes the entry, from the engine too.
    EXPECT_EQ(SetWord(dict, EntryOf(dict, "house"), u""), kPersDictEntryChanged);
    EXPECT_EQ(dict->CountWords(), 0);
    EXPECT_EQ(Verify("house"), 0);
}

// A changed entry is shown in the dictionary window (which opens for it), its dictionary
// selected; a change that changes nothing shows nothing. A new entry is shown for its word to be
// typed.
TEST_F(PersonalDictMessagesTest, AChangedEntryIsShownInTheDictionaryWindow) {
    CPersonalDict* dict = Make("mine.vpd", {"zork"});
    TValue yes(kTypeBoolean, uintptr_t{1});
    struct TCase {
        const char* name;
        std::function<int32_t()> change;
        bool shows;
    };
    const TCase cases[] = {
        {"the same word", [&] { return SetWord(dict, EntryOf(dict, "zork"), u"zork"); }, false},
        {"a new word", [&] { return SetWord(dict, EntryOf(dict, "zork"), u"frob"); }, true},
        {"marked wrong",
         [&] {
             const TValue at = Index(EntryOf(dict, "frob"));
             return dict->SetProperty(kPropPersDictExcluded, &yes, &at);
         },
         true},
        {"marked wrong again",
         [&] {
             const TValue at = Index(EntryOf(dict, "frob"));
             return dict->SetProperty(kPropPersDictExcluded, &yes, &at);
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Another dictionary selected (which unloads this one's list).
        service->SelectPD(service->SessionDict());
        dict->LoadWordList();
        windows.shown = nullptr;
        windows.shownEntry = -1;
        const int32_t result = c.change();
        EXPECT_EQ(result, c.shows ? kPersDictEntryChanged : 0);
        EXPECT_EQ(windows.shown, c.shows ? dict : nullptr);
        if (!c.shows) continue;
        EXPECT_EQ(windows.shownEntry, EntryOf(dict, "frob"));
        EXPECT_FALSE(windows.shownEditing);
        EXPECT_EQ(service->SelectedDict(), dict);
    }
    windows.shown = nullptr;
    TMessage create(kMsgPersDictCreate, nullptr);
    TValue entryClass(kTypeTag, uintptr_t{kPersDictEntryClass});
    create.SetElement(kElemCreateClass, &entryClass, true);
    EXPECT_EQ(dict->Message(&create), 0);
    EXPECT_EQ(windows.shown, dict);
    EXPECT_EQ(windows.shownEntry, dict->NewEntry());
    EXPECT_TRUE(windows.shownEditing);
}

TEST_F(PersonalDictMessagesTest, EntriesAreCreatedDeletedAndShownByMessages) {
    CPersonalDict* dict = Make("mine.vpd", {"zork"});
    // A new entry, which reaches the engine with its word.
    TMessage create(kMsgPersDictCreate, nullptr);
    TValue entryClass(kTypeTag, uintptr_t{kPersDictEntryClass});
    create.SetElement(kElemCreateClass, &entryClass, true);
    EXPECT_EQ(dict->Message(&create), 0);
    TempRef<TValue> made(create.LookupParameter(kElemResult));
    ASSERT_TRUE(made && TToken::IsToken(made.Get()));
    const int32_t entry = static_cast<TToken*>(made.Get())->PartCode()->GetIndex();
    EXPECT_EQ(entry, dict->NewEntry());
    EXPECT_EQ(SetWord(dict, entry, u"frob"), kPersDictEntryChanged);
    EXPECT_EQ(dict->CountWords(), 2);
    EXPECT_EQ(Verify("frob"), 0);
    // Another element class is refused.
    TMessage wrong(kMsgPersDictCreate, nullptr);
    TValue otherClass(kTypeTag, uintptr_t{0x12345});
    wrong.SetElement(kElemCreateClass, &otherClass, true);
    EXPECT_EQ(ErrorOf([&] { dict->Message(&wrong); }), kPersDictWrongClass);
    // Delete: a query and a token without an entry change nothing.
    const int32_t frob = EntryOf(dict, "frob");
    EXPECT_EQ(Send(dict, kMsgPersDictDelete | kMsgQueryBit, dict, frob), 0);
    EXPECT_EQ(Send(dict, kMsgPersDictDelete, dict, 0), kPersDictOpenFailed);
    EXPECT_EQ(dict->CountWords(), 2);
    EXPECT_EQ(Send(dict, kMsgPersDictDelete, dict, frob), 0);
    EXPECT_EQ(dict->CountWords(), 1);
    EXPECT_NE(Verify("frob"), 0);
    // Show selects the dictionary and opens the window at the entry.
    service->SelectPD(service->SessionDict());
    const int32_t zork = EntryOf(dict, "zork");
    for (const uint32_t show : {kMsgPersDictShow, kMsgPersDictShow2}) {
        windows.shown = nullptr;
        EXPECT_EQ(Send(dict, show, dict, zork), 0);
        EXPECT_EQ(windows.shown, dict);
        EXPECT_EQ(windows.shownEntry, zork);
        EXPECT_EQ(service->SelectedDict(), dict);
    }
    // A token of another object is refused.
    TempRef<CObject> other(new CObject);
    EXPECT_EQ(ErrorOf([&] { Send(dict, kMsgPersDictShow, other.Get(), 1); }), kPersDictOpenFailed);
}

TEST_F(PersonalDictMessagesTest, TheSessionDictionaryIsNeitherClosedNorMergedInto) {
    CPersonalDict* session = service->SessionDict();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(Send(session, kMsgPersDictClose, nullptr, 0), kPersDictSessionClose);
    EXPECT_EQ(Send(session, kMsgPersDictMerge, nullptr, 0), kPersDictSessionMerge);
    EXPECT_EQ(service->SessionDict(), session);
}

TEST_F(PersonalDictMessagesTest, MergeAsksForTheFileAndCloseTakesTheDictionaryOut) {
    CPersonalDict* other = Make("other.vpd", {"frob", "zork"});
    other->Save();
    service->RemovePersDict(other);
    CPersonalDict* dict = Make("mine.vpd", {"zork"});
    const size_t listed = service->PersonalDicts().size();
    // Without a file chosen nothing happens.
    EXPECT_EQ(Send(dict, kMsgPersDictMerge, nullptr, 0), 0);
    EXPECT_EQ(dict->CountWords(), 1);
    windows.mergeFile = folder.path + "other.vpd";
    EXPECT_EQ(Send(dict, kMsgPersDictMerge | kMsgQueryBit, nullptr, 0), 0);
    EXPECT_EQ(dict->CountWords(), 1);
    EXPECT_EQ(Send(dict, kMsgPersDictMerge, nullptr, 0), 0);
    EXPECT_EQ(dict->CountWords(), 2);
    // Close saves the file and takes the dictionary out of the list.
    EXPECT_EQ(Send(dict, kMsgPersDictClose | kMsgQueryBit, nullptr, 0), 0);
    EXPECT_EQ(service->PersonalDicts().size(), listed);
    EXPECT_EQ(Send(dict, kMsgPersDictClose, nullptr, 0), 0);
    EXPECT_EQ(service->PersonalDicts().size(), listed - 1);
    CPersonalDict* again = service->OpenPersDict(folder.path + "mine.vpd");
    EXPECT_EQ(again->CountWords(), 2);
}

TEST_F(PersonalDictMessagesTest, AnEntryWhosePropertiesThrowIsNotLeftHalfMade) {
    CPersonalDict* dict = Make("mine.vpd", {"zork"});
    const size_t words = dict->Words().size();
    TMessage create(kMsgPersDictCreate, nullptr);
    TValue entryClass(kTypeTag, uintptr_t{kPersDictEntryClass});
    create.SetElement(kElemCreateClass, &entryClass, true);
    // A mark without a value is a bad parameter: setting it throws.
    TRecord properties(kTypeRecord);
    TValue none;
    properties.AddElement(kPropPersDictExcluded, &none, true);
    create.SetElement(kElemData2, &properties, true);
    EXPECT_EQ(ErrorOf([&] { dict->Message(&create); }), kStatusBadParameter);
    EXPECT_EQ(dict->NewEntry(), 0);
    EXPECT_EQ(dict->Words().size(), words);
    EXPECT_EQ(dict->CountWords(), 1);
}

// A script's token may keep a dictionary alive after the service dropped it (closed, or the
// service gone): it then answers no message and is shown and selected no more.
TEST_F(PersonalDictMessagesTest, ADroppedDictionaryKeptByATokenAnswersNoMessage) {
    for (const bool serviceGone : {false, true}) {
        SCOPED_TRACE(serviceGone ? "service gone" : "closed");
        CPersonalDict* dict = Make(serviceGone ? "gone.vpd" : "closed.vpd", {"zork"});
        TempRef<CObject> kept(dict);
        kept->AddRef();
        if (serviceGone)
            service.reset();
        else {
            ASSERT_EQ(Send(dict, kMsgPersDictClose, nullptr, 0), 0);
        }
        windows.shown = nullptr;
        windows.mergeFile = folder.path + "other.vpd";
        for (const uint32_t tag : {kMsgPersDictShow, kMsgPersDictShow2, kMsgPersDictDelete,
                                   kMsgPersDictClose, kMsgPersDictMerge}) {
            EXPECT_EQ(Send(dict, tag, dict, 1), kPersDictOpenFailed) << std::hex << tag;
            EXPECT_EQ(Send(dict, tag | kMsgQueryBit, dict, 1), kPersDictOpenFailed)
                << std::hex << tag;
        }
        TMessage create(kMsgPersDictCreate, nullptr);
        TValue entryClass(kTypeTag, uintptr_t{kPersDictEntryClass});
        create.SetElement(kElemCreateClass, &entryClass, true);
        EXPECT_EQ(dict->Message(&create), kPersDictOpenFailed);
        EXPECT_EQ(windows.shown, nullptr);
        dict->ShowInWindow(0, false);
        EXPECT_EQ(windows.shown, nullptr);
        if (service) {
            EXPECT_NE(service->SelectedDict(), dict);
            const auto& listed = service->PersonalDicts();
            EXPECT_EQ(std::find(listed.begin(), listed.end(), dict), listed.end());
        }
        // The last holder lets it go; the service selects on without touching it.
        kept.Reset();
        if (service) {
            service->SelectPD(service->PersonalDicts().back());
            service->SelectPD(service->SessionDict());
        }
    }
}

// A dictionary closed while a token still holds it leaves the engine at once: its slot is free
// and its words no longer count, so opening and closing dictionaries again and again (more
// often than the engine has slots) goes on working however long the tokens are kept.
TEST_F(PersonalDictMessagesTest, AClosedDictionaryKeptByATokenGivesItsEngineSlotBack) {
    std::vector<TempRef<CObject>> kept;
    for (int round = 0; round < 2 * LE_UD_SLOTS; ++round) {
        SCOPED_TRACE(round);
        CPersonalDict* dict = Make("round" + std::to_string(round) + ".vpd", {"zork"});
        ASSERT_NE(dict, nullptr);
        const uint16_t slot = dict->DictId();
        ASSERT_EQ(le_slot_valid(slot), LE_DONE);
        EXPECT_EQ(Verify("zork"), 0);
        kept.emplace_back(dict);
        kept.back()->AddRef();
        ASSERT_EQ(Send(dict, kMsgPersDictClose, nullptr, 0), 0);
        EXPECT_NE(le_slot_valid(slot), LE_DONE);
        EXPECT_NE(Verify("zork"), 0);
    }
    kept.clear();
}

TEST_F(PersonalDictMessagesTest, ADictionaryTheServiceDoesNotListIsNotShown) {
    Make("mine.vpd", {"zork"});
    TempRef<CPersonalDict> stray(new CPersonalDict(service.get()));
    stray->ShowInWindow(0, false);
    EXPECT_EQ(windows.shown, nullptr);
    EXPECT_NE(service->SelectedDict(), stray.Get());
}

} // namespace
} // namespace personal_dict_messages_test
