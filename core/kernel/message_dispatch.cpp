// Message dispatch through the per-class method tables.
#include "core/kernel/actor_links.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/method_table.h"
#include "core/kernel/object.h"
#include "core/kernel/query_watch.h"

#include <unordered_set>

namespace {

constexpr uint32_t kCatchAllHandler = 0x5004;
constexpr uint32_t kGenericQueryHandler = 0x5804;
// The kind bits of a tag; a handler entered with them clear takes every kind of its number.
constexpr uint32_t kKindBits = 0xF;

CMethodTable* TableOf(const TStruct* d) {
    if (!d || !d->IsClass()) return nullptr;
    CMethodTable* t = static_cast<const TClass*>(d)->methods;
    return t == kNoMethodTable ? nullptr : t;
}

bool HasNoTableUpwards(const TStruct* d) {
    return !d || !d->IsClass() || static_cast<const TClass*>(d)->methods == kNoMethodTable;
}

// The first positive method index for `tag` in cls and its bases, with the stored tag.
int32_t SearchUpwards(const TStruct* cls, uint32_t tag, uint32_t* foundTag) {
    for (const TStruct* d = cls; d && !HasNoTableUpwards(d); d = d->base) {
        CMethodTable* table = TableOf(d);
        if (!table) continue;
        uint32_t stored = 0;
        const int32_t index = table->LookupMethod(tag, &stored);
        if (index > 0) {
            if (foundTag) *foundTag = stored;
            return index;
        }
    }
    return 0;
}

// How a tag that a class's table does not know resolves: the first handler of it in the class
// and its bases (*cacheTag: the tag of the slot that matched), else the generic query handler,
// the family's handlers and the catch-all.
int32_t ResolveMethod(const TClass* cls, uint32_t tag, uint32_t* cacheTag) {
    int32_t answer = SearchUpwards(cls, tag, cacheTag);
    if (answer > 0) return answer;
    if (cacheTag) *cacheTag = tag;
    const TIdKind kind = IdKind(tag);
    if (kind == TIdKind::kQuery) {
        // A class with the generic query handler answers queries of messages it handles.
        for (const TStruct* d = cls; d && !HasNoTableUpwards(d) && answer <= 0; d = d->base) {
            CMethodTable* table = TableOf(d);
            if (!table) continue;
            const int32_t generic = table->LookupMethod(kGenericQueryHandler);
            if (generic > 0 && table->LookupMethod(tag & ~kMsgQueryBit) > 0) answer = generic;
        }
        if (answer <= 0) answer = SearchUpwards(cls, IdFamilyKey(tag) | 0xC, nullptr);
    } else if (kind == TIdKind::kMessage) {
        answer = SearchUpwards(cls, IdFamilyKey(tag) | 0x4, nullptr);
    }
    if (answer <= 0) answer = SearchUpwards(cls, kCatchAllHandler, nullptr);
    return answer;
}

} // namespace

namespace {

// The query tags that some class entered a handler for (never forgotten: a class's table lives
// as long as the class, and a tag entered twice is one entry).
std::unordered_set<uint32_t>& QueryTagsHandled() {
    static std::unordered_set<uint32_t> tags;
    return tags;
}

} // namespace

int32_t CObject::RegisterMethod(TClass* cls, uint32_t messageTag, const THandlerCall& handler) {
    if (!cls->methods || cls->methods == kNoMethodTable) cls->methods = new CMethodTable;
    // A tag with the query bit, or one entered for every kind of its number, takes queries.
    if ((messageTag & kMsgQueryBit) || IdKind(messageTag) == TIdKind::kValueType)
        QueryTagsHandled().insert(messageTag);
    return cls->methods->RegisterMethod(messageTag, handler);
}

int32_t CObject::RegisterMessageMethod(TClass* cls, uint32_t messageTag,
                                       const THandlerCall& handler) {
    const int32_t at = RegisterMethod(cls, messageTag, handler);
    AddParameter(cls, at, kParamMessage, 0, 0, sizeof(void*), 0);
    return at;
}

void CObject::AddParameter(TClass* cls, int32_t position, uint32_t paramTag, uint32_t typeId,
                           uint16_t flags, int16_t size, int32_t defaultValue) {
    if (!cls->HasMethodTable()) return;
    cls->methods->AddParameter(position, {paramTag, typeId, flags, size, defaultValue});
}

bool CObject::QueryHasHandler(uint32_t queryTag) {
    if (!(queryTag & kMsgQueryBit)) return false;
    if (TMsgReg::Lookup(queryTag)) return true;
    const std::unordered_set<uint32_t>& tags = QueryTagsHandled();
    if (tags.count(queryTag) || tags.count(queryTag & ~kKindBits)) return true;
    return IdKind(queryTag) == TIdKind::kQuery && tags.count(IdFamilyKey(queryTag) | 0xC);
}

namespace {
TPlainHandlerWatch* sWatch = nullptr;
} // namespace

TPlainHandlerWatch::TPlainHandlerWatch(uint32_t queryTag_) : queryTag(queryTag_), outer(sWatch) {
    sWatch = this;
}

TPlainHandlerWatch::~TPlainHandlerWatch() {
    sWatch = outer;
}

void TPlainHandlerWatch::NoteClass(TClass* cls, uint32_t tag) {
    if (!sWatch || sWatch->met || tag != sWatch->queryTag) return;
    if (!cls || cls->methods == kNoMethodTable) return;
    // The handlers the dispatch would call, as it resolves them; the catch-all takes anything
    // and says nothing of this message.
    const auto resolved = [cls](uint32_t t) {
        const int32_t index = cls->HasMethodTable() ? cls->methods->LookupMethod(t) : -1;
        return index >= 0 ? index : ResolveMethod(cls, t, nullptr);
    };
    const int32_t catchAll = SearchUpwards(cls, kCatchAllHandler, nullptr);
    const int32_t query = resolved(tag);
    if (query > 0 && query != catchAll) return; // it answers the query itself
    const int32_t plain = resolved(tag & ~kMsgQueryBit);
    if (plain > 0 && plain != catchAll) sWatch->met = true;
}

int32_t CObject::MethodNotInTable(TClass* cls, uint32_t tag) {
    uint32_t cacheTag = tag;
    int32_t answer = ResolveMethod(cls, tag, &cacheTag);
    if (answer < 0) answer = 0;
    if (!cls->HasMethodTable()) cls->methods = new CMethodTable;
    cls->methods->AddMethod(cacheTag, answer);
    return answer;
}

int32_t CObject::CallHandler(int32_t methodIndex, TMessage* message) {
    const std::vector<TParameterRecord>* parameters = gMethodList->Parameters(methodIndex);
    const THandlerCall handler = gMethodList->Handler(methodIndex);
    if (!handler) return kStatusNotHandled;
    // Words the handler declares beyond its entered parameters stay 0.
    uintptr_t arguments[kMaxCallArguments + 1] = {reinterpret_cast<uintptr_t>(this)};
    int count = 1;
    TArgumentDrawer drawer(message, nullptr);
    if (parameters) {
        if (parameters->size() > kMaxCallArguments) return kStatusBadParameterForm;
        for (const TParameterRecord& param : *parameters) {
            const int32_t status = drawer.Draw(param, &arguments[count++]);
            if (status != 0) return status;
        }
    }
    return static_cast<int32_t>(static_cast<uint32_t>(handler(arguments)));
}

namespace {

// Keeps an actor's memory while a message is dispatched to it, so that an actor that dies in
// its own handler is seen as gone instead of being used.
class TDispatchHold {
public:
    explicit TDispatchHold(CObject* o) : object(o) { object->ZombieHold(); }
    ~TDispatchHold() { CObject::ZombieFree(object); }
    TDispatchHold(const TDispatchHold&) = delete;
    TDispatchHold& operator=(const TDispatchHold&) = delete;

private:
    CObject* object;
};

} // namespace

int32_t CObject::Message(TMessage* message) {
    if (!message->Receiver()) message->SetReceiver(this);
    const uint32_t tag = message->MessageTag();
    const bool passOn = (flags & kObjActor) && (message->MessageFlags() & kMsgFlagPassOn);
    int32_t result = kStatusNotHandled;
    CObject* actor = this;
    for (;;) {
        TDispatchHold hold(actor);
        if (actor->flags & kObjHasBehaviors) {
            for (CObject* b = FirstBehaviorOf(actor); b; b = NextBehaviorOf(b)) {
                const int32_t r = b->Message(message);
                if (r != kStatusNotHandled) return r;
                if (!TestZombie(actor)) return result;
            }
        }
        // Every message passes here: without a watch running this costs one test, no call.
        if (sWatch) [[unlikely]]
            TPlainHandlerWatch::NoteClass(actor->Class(), tag);
        for (TClass* cls = actor->Class(); cls && cls->methods != kNoMethodTable;) {
            int32_t index = cls->HasMethodTable() ? cls->methods->LookupMethod(tag) : -1;
            if (index < 0) index = MethodNotInTable(cls, tag);
            if (index <= 0) break;
            const int32_t r = actor->CallHandler(index, message);
            if (r == kStatusPassToBase) {
                result = 0;
                if (!TestZombie(actor)) return result; // it died in its handler
                TStruct* base = cls->base;
                cls = (base && base->IsClass()) ? static_cast<TClass*>(base) : nullptr;
                continue;
            }
            if (r == kStatusNotHandled) {
                result = r;
                break;
            }
            return r;
        }
        if (!passOn || !TestZombie(actor)) break;
        CObject* next = TestZombie(NextHandlerOf(actor));
        if (!next) break;
        actor = next;
    }
    return result;
}
