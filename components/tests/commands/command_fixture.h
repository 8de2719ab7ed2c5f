// A program for the command tests: the dispatch fixture's application and user threads, a
// target actor with one number property and an undo behaviour, and a script whose handlers
// the test gives.
#pragma once

#include "components/commands/command.h"
#include "components/commands/command_script.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "runtime/application/actors/actor.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"

#include <functional>
#include <memory>
#include <vector>

namespace command_fixture {

// Tests set plain public fields to steer the doubles and read back what the doubles recorded. A
// SetData message sent to the target first reaches Seen, which notes its elements and passes it
// on, and the write then arrives in SetProperty, which changes the level. Because posted messages
// are served later, the tests call Settle() before they look at the result. The script double
// works the same way: it logs each event, then lets the test's function decide the answer and use
// the value stack.
constexpr uint32_t kPropLevel = 0x5552A;
constexpr uint32_t kProbeTargetClassTag = ClassId(0xF3640);
constexpr uint32_t kTestScriptClassTag = ClassId(0xF3641);

// What the target saw of a SetData message.
struct TSeenSetData {
    std::vector<uint32_t> keys;
    bool withPerformer = false;
    bool onMainThread = false;
};

// A target with one whole-number property. It can answer the direct-set property, refuse or
// answer a property read, and answer as a multiple selection.
class CProbeTarget : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgPropSetData, &Seen); }
    TClass* Class() const override { return &sClass; }

    // Watches without consuming: the returned status lets the base handling go on, so the property
    // is still written. Keys are kept in message order and limited to the four compared here;
    // other elements are skipped.
    static uintptr_t Seen(CObject* self, TMessage* message) {
        TSeenSetData seen;
        // Message elements are numbered from 1, hence the inclusive upper bound.
        for (int32_t i = 1; i <= message->ElementCount(); ++i) {
            const uint32_t key = message->NthKey(i);
            if (key == kElemPropTarget || key == kElemPropValue || key == 0x6A077 || key == 0x6A087)
                seen.keys.push_back(key);
        }
        TValue* performer = message->LookupElement(0x6A087);
        seen.withPerformer = performer != nullptr;
        seen.onMainThread = gLoom && gLoom->ThisThread() == gLoom->MainThread();
        // The lookup hands back a reference that must be given up here; only its presence is
        // recorded.
        if (performer) performer->Release();
        static_cast<CProbeTarget*>(self)->setData.push_back(seen);
        // Going through uint32_t zero-extends the status, so a negative one would not fill the
        // upper half of a 64-bit result.
        return static_cast<uintptr_t>(static_cast<uint32_t>(kStatusPassToBase));
    }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == 0xA081A) return direct ? 0 : kStatusRefused;
        if (tag != kPropLevel) return CActor::GetProperty(tag, out, parameter, flag);
        // Counted before the refusal check, so refused reads count too; queries for the direct-set
        // property do not.
        ++reads;
        // Type 0 with payload 0 records that no parameter came.
        readParameterType = parameter ? parameter->Type() : 0;
        readParameter = parameter ? static_cast<uint32_t>(parameter->payload) : 0;
        if (readAnswer < 0) return readAnswer;
        // Takes precedence over level and hasValue, and answers 0 even when readAnswer is
        // positive.
        if (several) {
            TRecord record;
            record.SetElement(0x97017, several.get(), true);
            if (common) record.SetElement(0xA0817, common.get(), true);
            out->AddToList(&record, true, true);
            return 0;
        }
        // With hasValue false the read still succeeds but adds nothing to the output.
        if (hasValue) out->AddToList(kTypeInt32, static_cast<uint32_t>(level), true);
        return readAnswer;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropLevel) return CActor::SetProperty(tag, value, parameter);
        // Thrown before anything is recorded, so sets, level and the parameter fields keep their
        // earlier values.
        if (throwOnSet) ThrowError(kStatusBadParameter);
        ++sets;
        setParameterType = parameter ? parameter->Type() : 0;
        setParameter = parameter ? static_cast<uint32_t>(parameter->payload) : 0;
        // A null or empty value stores 0 and still counts as having a value.
        level = value && !value->IsEmpty() ? value->GetInt32() : 0;
        hasValue = true;
        return kStatusFlagChanged;
    }

    int32_t level = 0;
    bool hasValue = true;
    bool direct = false;
    bool throwOnSet = false;
    // A negative status refuses the read before any output; zero or above is returned along with
    // the value.
    int32_t readAnswer = 0;
    int reads = 0;
    int sets = 0;
    uint32_t readParameterType = 0;
    uint32_t readParameter = 0;
    uint32_t setParameterType = 0;
    uint32_t setParameter = 0;
    std::unique_ptr<TValueList> several;
    // Consulted only while several is set.
    std::unique_ptr<TValue> common;
    std::vector<TSeenSetData> setData;
};
inline TClass CProbeTarget::sClass(kProbeTargetClassTag, kCActorClassTag, 0,
                                   &CProbeTarget::RegisterClass);

// A script whose handler is the test's function.
class CTestScript : public CObject, public ICommandScript {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    using THandler = std::function<bool(CTestScript*, uint32_t event)>;
    CTestScript(uint32_t mask_, THandler handler_) : mask(mask_), handler(std::move(handler_)) {}

    CObject* ScriptObject() override { return this; }
    uint32_t EventMask() const override { return mask; }
    bool Execute(CCommand*, CObject*, uint32_t event) override {
        // Logged before the handler runs, so an event is noted even when there is no handler and
        // the answer is false.
        events.push_back(event);
        return handler ? handler(this, event) : false;
    }
    void ClearStack() override { stack.clear(); }
    void Push(const TValue* value, bool copy) override {
        auto held = std::make_unique<TValue>();
        // A null value still pushes an empty entry, so Depth() grows by one either way.
        if (value) held->Set(const_cast<TValue*>(value), copy);
        stack.push_back(std::move(held));
    }
    bool Pop(TValue* out) override {
        if (stack.empty()) return false;
        // Copied out because the next line destroys the stack's own value. On an empty stack the
        // output is left untouched.
        out->Set(stack.back().get(), true);
        stack.pop_back();
        return true;
    }
    // False can mean an empty stack, an empty value or a stored false; in the last two cases the
    // entry is consumed.
    bool PopBoolean() override {
        TValue top;
        return Pop(&top) && !top.IsEmpty() && top.GetBoolean();
    }
    int32_t Depth() const override { return static_cast<int32_t>(stack.size()); }

    uint32_t mask;
    THandler handler;
    std::vector<uint32_t> events;
    std::vector<std::unique_ptr<TValue>> stack;
};
inline TClass CTestScript::sClass(kTestScriptClassTag, kCObjectClassTag, 0,
                                  &CTestScript::RegisterClass);

class CommandTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        app->LoadPreferences();
        dispatcher->Start();
        target = new CProbeTarget;
        undo = new CUndoBehavior;
        undo->AddTo(target);
    }
    void TearDown() override {
        // The undo behaviour is detached and released while the target it was added to still
        // exists; the base teardown comes last, since app is needed until then.
        undo->Remove();
        undo->Release();
        target->Release();
        app->ReleasePreferences();
        DispatchTest::TearDown();
    }

    CProbeTarget* target = nullptr;
    CUndoBehavior* undo = nullptr;
};

} // namespace command_fixture
