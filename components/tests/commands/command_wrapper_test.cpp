// The shortcut editor's command rows: keys captured into posted shortcut creations, deletion
// only of user commands, messages forwarded to the command, the insertion position and the
// expanded state.
#include "components/commands/command_list.h"
#include "components/commands/command_wrapper.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/safe_token.h"
#include "core/kernel/value_list.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/tests/exception_expect.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/tests/dispatch_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kCwTestCommandClassTag = ClassId(0xF2140);

// A command that answers get-data with the tag of the object its direct object names.
class CCwEchoCommand : public CCommand {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t at = RegisterMethod(&sClass, kMsgWrapperGetData, &Echo);
        AddParameter(&sClass, at, kElemDirectObject, 0x10, 0, sizeof(void*), 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Echo(CObject* self, TValue* direct) {
        auto* echo = static_cast<CCwEchoCommand*>(self);
        echo->named = TToken::IsToken(direct) ? static_cast<TToken*>(direct)->Object() : nullptr;
        echo->property = TToken::IsToken(direct) ? static_cast<TToken*>(direct)->Property() : 0;
        return 0x1234;
    }
    void GetInfo(CObject*, TCommandInfo* info) override {
        info->kind = static_cast<uint16_t>(infoFlags);
    }
    CObject* named = nullptr;
    uint32_t property = 0;
    uint32_t infoFlags = 0;
};
TClass CCwEchoCommand::sClass(kCwTestCommandClassTag, kCCommandClassTag, 0,
                              &CCwEchoCommand::RegisterClass);

TCapturedKey sCwKey;
bool sCwPressed = false;
bool CwCapture(TCapturedKey* out) {
    *out = sCwKey;
    return sCwPressed;
}

class CommandWrapperTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        captureBefore = gCaptureShortcutKey;
        gCaptureShortcutKey = &CwCapture;
        sCwPressed = false;
        command = new CCwEchoCommand;
        command->SetCommandTag(0x7D150);
        command->SetCommandName(CStr("Copy"));
    }
    void TearDown() override {
        // The posted creations name the application: they go before it does.
        CMsgQueue* queue = dispatcher->MainQueue();
        while (TQueueElement* e = queue->Peek()) {
            queue->Get(e, nullptr);
            CUserThread::DeleteElement(reinterpret_cast<TMsgQueueElement*>(e));
        }
        command->Release();
        gCaptureShortcutKey = captureBefore;
        DispatchTest::TearDown();
    }
    // The records of the posted creations, in order; each must be a character shortcut posted
    // for the application's default position.
    std::vector<std::vector<uint8_t>> Posted() {
        std::vector<std::vector<uint8_t>> records;
        // The parameters come with a reference each.
        const auto held = [](TValue* v) {
            return std::unique_ptr<TValue, void (*)(TValue*)>(v, [](TValue* p) {
                if (p) p->Release();
            });
        };
        for (auto* e = dispatcher->MainQueue()->First(); e;
             e = reinterpret_cast<TMsgQueueElement*>(e->link.next)) {
            EXPECT_EQ(e->message->MessageTag(), kMsgCreateElement);
            // The application receives it: without a receiver it would go to the front
            // selection, which has no shortcuts.
            EXPECT_EQ(e->receiver, app);
            auto elementClass = held(e->message->LookupParameter(kElemElementClass));
            EXPECT_EQ(elementClass->GetTag(), kClassCharacterShortcut);
            auto place = held(e->message->LookupParameter(kElemContainer));
            auto* position = static_cast<TRecord*>(place.get());
            EXPECT_EQ(position->RecordType(), kRecordTypePosition);
            auto where = held(position->LookupElement(kElemPosition));
            EXPECT_EQ(static_cast<uint32_t>(where->GetEnumeration()), kPositionDefault);
            auto containerHeld = held(position->LookupElement(kElemPositionContainer));
            auto* container = static_cast<TToken*>(containerHeld.get());
            EXPECT_TRUE(TToken::IsToken(container));
            if (TToken::IsToken(container)) {
                EXPECT_EQ(container->Object(), app);
            }
            auto dataHeld = held(e->message->LookupParameter(kElemData));
            TValue* data = dataHeld.get();
            const int32_t size = data->FlattenSize(kFlattenNoType | kFlattenNoLength);
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            TPtrStream stream(bytes.data(), size, true);
            data->Flatten(&stream, kFlattenNoType | kFlattenNoLength);
            records.push_back(bytes);
        }
        return records;
    }
    bool (*captureBefore)(TCapturedKey*) = nullptr;
    CCwEchoCommand* command = nullptr;
};

TEST_F(CommandWrapperTest, APressedKeyIsPostedAsACharacterShortcutForTheCommand) {
    auto* wrapper = new CCommandWrapper(command, nullptr, 1);
    // Nothing pressed, or only asked: nothing posted.
    EXPECT_EQ(wrapper->CreateShortcut(false), 0);
    sCwPressed = true;
    sCwKey = {kShortcutModControl, 'K', u'k'};
    EXPECT_EQ(wrapper->CreateShortcut(true), 0);
    EXPECT_TRUE(Posted().empty());
    // Ctrl+K: the fixed part with the command's tag and the character behind it.
    EXPECT_EQ(wrapper->CreateShortcut(false), 0);
    auto records = Posted();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 14u);
    const TShortcutRecord r = UnpackShortcut(records[0].data());
    EXPECT_EQ(r.modifiers, kShortcutModControl);
    EXPECT_EQ(r.key, 'K');
    EXPECT_EQ(r.milieu, 0u);
    EXPECT_EQ(r.command, 0x7D150u);
    EXPECT_EQ(records[0][12] | (records[0][13] << 8), u'k');
    // A key that types without Ctrl or Alt is refused by the capture's check.
    sCwKey = {kShortcutModShift, 'K', u'K'};
    EXPECT_ERROR_STATUS(wrapper->CreateShortcut(false), kStatusShortcutKeyTypes);
    // A command whose variants cannot have shortcuts.
    command->infoFlags = kCommandVariantsNoShortcut;
    EXPECT_ERROR_STATUS(wrapper->CreateShortcut(false), kStatusShortcutNoVariant);
    EXPECT_EQ(Posted().size(), 1u);
    wrapper->Release();
}

TEST_F(CommandWrapperTest, AUserCommandsShortcutNamesItAndItsVariant) {
    auto* user = new CUserCommand(CStr("Tidy"));
    auto* wrapper = new CCommandWrapper(user, nullptr, 2, 3);
    sCwPressed = true;
    sCwKey = {kShortcutModAlt, 'T', u't'};
    EXPECT_EQ(wrapper->CreateShortcut(false), 0);
    const auto records = Posted();
    ASSERT_EQ(records.size(), 1u);
    std::vector<uint8_t> record = records[0];
    EXPECT_EQ(UnpackShortcut(record.data()).command, 0u);
    // As the table takes it in: the character out, then the fields behind the fixed part.
    record.erase(record.begin() + 12, record.begin() + 14);
    CStr name;
    ASSERT_TRUE(CShortcuts::UserCommandNameOf(record, &name));
    EXPECT_EQ(name.ToUTF8(), "Tidy");
    auto* table = new CShortcuts(nullptr, nullptr, 0);
    table->InsertInOrder(record.data(), static_cast<uint32_t>(record.size()));
    TShortcutMatch match;
    match.name = &name;
    match.variant = 3;
    EXPECT_TRUE(table->MatchShortcut(1, &match));
    // Only user commands are deleted here.
    EXPECT_EQ(wrapper->DeleteCommand(), 0);
    auto* tagged = new CCommandWrapper(command, nullptr, 1);
    EXPECT_EQ(tagged->DeleteCommand(), kStatusCommandNotDeletable);
    TMessage del(kMsgWrapperDelete | 0x4, nullptr);
    EXPECT_EQ(tagged->Message(&del), kStatusCommandNotDeletable);
    tagged->Release();
    // A program command without a tag is not the user's: its class tells.
    EXPECT_TRUE(user->IsA(kCUserCommandClassTag));
    auto* tagless = new CCommand;
    auto* untagged = new CCommandWrapper(tagless, nullptr, 1);
    EXPECT_FALSE(untagged->IsUserCommand());
    EXPECT_EQ(untagged->DeleteCommand(), kStatusCommandNotDeletable);
    untagged->Release();
    tagless->Release();
    table->Release();
    wrapper->Release();
    user->Release();
}

TEST_F(CommandWrapperTest, MessagesGoToTheCommandWithItsOwnToken) {
    auto* wrapper = new CCommandWrapper(command, nullptr, 1);
    struct TCase {
        bool property;
        uint32_t expectedProperty;
    } cases[] = {{false, 0}, {true, 0x1AF01A}};
    for (const TCase& c : cases) {
        TToken self(wrapper, nullptr);
        if (c.property) self.ConvertToPropertyToken(0x1AF01A);
        TMessage message(kMsgWrapperGetData | 0x4, nullptr);
        message.SetElement(kElemDirectObject, &self, true);
        EXPECT_EQ(wrapper->Message(&message), 0x1234);
        EXPECT_EQ(command->named, command);
        EXPECT_EQ(command->property, c.expectedProperty);
    }
    wrapper->Release();
}

TEST_F(CommandWrapperTest, NewElementsGoToTheEndOfTheDocumentOrApplication) {
    auto* wrapper = new CCommandWrapper(command, nullptr, 1);
    for (uint32_t position : {kPositionDefault, kPositionAfter, kPositionBefore}) {
        TToken result;
        TTokPositionParams params{nullptr, 0, position, &result};
        EXPECT_EQ(wrapper->HandleTokenAccessor(kTokRequestInsertionPos, &params), 0);
        EXPECT_EQ(result.Object(), app);
        ASSERT_NE(result.PartCode(), nullptr);
        EXPECT_EQ(static_cast<uint32_t>(result.PartCode()->GetEnumeration()), kPositionEnd);
    }
    TToken result;
    TTokPositionParams first{nullptr, 0, kPositionFirst, &result};
    EXPECT_EQ(wrapper->HandleTokenAccessor(kTokRequestInsertionPos, &first),
              kStatusBadInsertionPosition);
    // The row's expanded state, while the editor runs.
    CShortcuts::SetEditing(true);
    TValue yes(kTypeBoolean, 1);
    EXPECT_EQ(wrapper->SetProperty(kPropRowExpanded, &yes, nullptr), kStatusChanged);
    EXPECT_TRUE(CShortcuts::IsExpanded(0x7D150));
    TValue no(kTypeBoolean, 0);
    wrapper->SetProperty(kPropRowExpanded, &no, nullptr);
    EXPECT_FALSE(CShortcuts::IsExpanded(0x7D150));
    CShortcuts::SetEditing(false);
    wrapper->Release();
}

} // namespace
