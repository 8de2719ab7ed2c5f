/*
 * Turns the bytes of a template into a ready command. A reader first parses the head, the name and
 * up to eight descriptor texts into a TCommandTemplate. The object is then made in one of two
 * ways: by the constructor registry from the constructor tag alone, or by the object-constructor
 * service from the constructor record in the bytes. Both ways finish by putting the tag, group,
 * name and first two texts on the command. Malformed bytes raise an error on the registry route
 * but give null on the service route. The caller owns the reference to the command it gets.
 */
#include "components/commands/command_template.h"

#include "components/commands/command.h"
#include "components/commands/commands_iter.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/resources/resource_dict.h"
#include "core/strings/str_spec.h"

#include "core/kernel/ptr_stream.h"
#include "core/services/service_registry.h"
#include "core/templates/constructor_service.h"

#include <cstring>
#include <vector>

namespace {

// The fixed head: marker, constructor offset, text flags, command tag, group.
constexpr int32_t kHeadSize = 16;
constexpr int32_t kReferenceSize = 4;
// A template larger than this is not one (resources are small).
constexpr int32_t kLargestTemplate = 1 << 20;

// Low byte first whatever the host's own order: the bytes 34 12 give 0x1234.
uint16_t Load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

[[noreturn]] void Bad() {
    ThrowError(kStatusBadCommandTemplate);
}

// The object-constructor service, asked of the service registry at each use (a lookup that
// makes a command is rare; the shared commands are kept by the command list).
Sorvex::IConstructorService* CommandConstructorService() {
    // The registry reference ends with this function, while the service reference passes to the
    // caller, who holds it in a TempRef.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    Sorvex::IConstructorService* service = nullptr;
    if (registry)
        service = static_cast<Sorvex::IConstructorService*>(
            registry->AcquireService(kConstructorServiceId, IID_IConstructorService));
    if (!service) ThrowError(kStatusMissing);
    return service;
}

} // namespace

// Fills `out` field by field as it reads, so after a throw `out` may hold a mix of old and new
// fields and must not be used.
void ReadCommandTemplate(const uint8_t* data, int32_t size, TCommandTemplate* out) {
    if (size > kLargestTemplate) Bad();
    // The head (marker, constructor record, tag and group) as the template walk reads it.
    TCommandsIterData head;
    // ReadTemplate rejects null data and a constructor record past the end; the second test covers
    // the 16 bytes that the fixed fields take, so the load at offset 6 stays inside.
    if (!TCommandsIter::ReadTemplate(data, size, &head) || size < kHeadSize) Bad();
    out->constructorTag = head.kind;
    out->commandTag = head.tag;
    out->group = head.group;
    out->textFlags = Load16(data + 6);
    // The strings are read from a private copy, so that their readers never reach past it.
    std::vector<uint8_t> copy(data, data + size);
    void* base = copy.data();
    THandle cursor(&base, kHeadSize);
    auto left = [&]() { return size - cursor.offset; };
    out->name.Unflatten(&cursor, left(), 0, 0);
    for (int n = 0; n < kTemplateTextCount; ++n) {
        // Text n owns bits 2n and 2n+1. With flags 0x0009, text 0 has pair 1 (a stored string),
        // text 1 has pair 2 (a reference) and the rest have 0 (absent). The low bit is tested
        // first, so pair 3 is read as a stored string.
        const uint16_t pair = (out->textFlags >> (2 * n)) & 3;
        TCommandTemplate::TText& text = out->texts[n];
        // Clears what an earlier read into the same record left, since an absent text is not
        // written again below.
        text = TCommandTemplate::TText{};
        if (pair & 1) {
            if (left() < 1) Bad();
            text.text.Unflatten(&cursor, left(), 0, 0);
            text.present = true;
        } else if (pair & 2) {
            // A reference is two signed 16-bit numbers, the list and then the index; both must fit
            // before either is loaded.
            if (left() < kReferenceSize) Bad();
            const uint8_t* at = copy.data() + cursor.offset;
            text.list = static_cast<int16_t>(Load16(at));
            text.index = static_cast<int16_t>(Load16(at + 2));
            cursor += kReferenceSize;
            text.present = true;
            text.isReference = true;
        }
    }
}

void ApplyCommandTemplate(CCommand* command, const TCommandTemplate& templ) {
    command->SetCommandTag(templ.commandTag);
    command->SetCommandGroup(templ.group);
    command->SetCommandName(templ.name);
    // Texts 2 to 7 are parsed, which checks that they fit, but only the help and header texts
    // reach the command.
    for (int n = 0; n < 2; ++n) {
        const TCommandTemplate::TText& text = templ.texts[n];
        // An absent text leaves the command's own descriptor as its constructor set it.
        if (!text.present) continue;
        if (!text.isReference) {
            command->SetDescriptorText(n, text.text);
            continue;
        }
        TStrSpec spec;
        spec.SetResource(text.list, text.index);
        CStr resolved;
        spec.AsString(&resolved);
        command->SetDescriptorText(n, resolved);
    }
}

CCommand* MakeCommandFromTemplate(const TCommandTemplate& templ) {
    // A tag without a registered constructor is an ordinary null result, unlike an object of the
    // wrong class below, which is an error.
    if (!gConstructorList || !gConstructorList->FindConstructor(templ.constructorTag))
        return nullptr;
    TMessage creation(templ.constructorTag, nullptr);
    CObject* made = gConstructorList->Construct(&creation);
    if (!made) return nullptr;
    if (!made->IsA(kCCommandClassTag)) {
        made->Release();
        Bad();
    }
    // The template's texts may still fail to read: the command goes with the failure.
    TempRef<CCommand> command(static_cast<CCommand*>(made));
    ApplyCommandTemplate(command.Get(), templ);
    return command.Forget();
}

CCommand* MakeCommandFromResource(uint32_t commandTag) {
    TResSpec spec;
    if (TResourceDict::Get(commandTag, &spec) != kResTypeTemplate) return nullptr;
    RItem item = TResourceDict::Get(commandTag);
    if (item.IsEmpty()) return nullptr;
    const int32_t size = item.Size();
    if (size <= 0 || size > kLargestTemplate) Bad();
    TCommandTemplate templ;
    THandle locked;
    item.Lock(&locked, false);
    // The resource must be unlocked on both ways out, so a failed read unlocks it before the error
    // goes on.
    try {
        ReadCommandTemplate(locked.Lock(), size, &templ);
    } catch (...) {
        item.Unlock(&locked);
        throw;
    }
    item.Unlock(&locked);
    return MakeCommandFromTemplate(templ);
}

CCommand* ConstructCommandFromTemplate(const uint8_t* data, int32_t size, const TResSpec* context,
                                       CObject* parent, TMessage* creation,
                                       TCommandTemplate* templ, CTemplateFormatList* formats) {
    if (!data || size <= 0 || size > kLargestTemplate) return nullptr;
    // The reader runs first because it also proves that the record offset loaded below lies inside
    // the data.
    try {
        ReadCommandTemplate(data, size, templ);
    } catch (CException* x) {
        x->Release(); // no command template: nothing is made
        return nullptr;
    }
    TempRef<Sorvex::IConstructorService> service(CommandConstructorService());
    // The stored offset counts from byte 6: a stored 20 puts the constructor record at byte 26.
    const int32_t record = Load16(data + 4) + 6;
    // The constructor reads from a private copy, so that it never reaches past the template.
    std::vector<uint8_t> copy(data, data + size);
    // The stream works on the bytes of `copy`, which is declared earlier and therefore destroyed
    // later than the stream and the constructor.
    TempRef<TStream> stream(new TPtrStream(copy.data(), size, false));
    stream->SetPos(record);
    TempRef<Sorvex::IConstructor> constructor(static_cast<Sorvex::IConstructor*>(
        service->AcquireConstructor(stream.Get(), formats, IID_IConstructor)));
    if (!constructor) ThrowError(kStatusMissing);
    if (context) constructor->SetResourceContext(*context);
    CObject* first = nullptr;
    try {
        bool firstCall = true;
        for (;;) {
            CObject* made = nullptr;
            // The creation message goes only with the first call, so its elements reach the first
            // object built and not the later ones.
            const int32_t answer = constructor->ConstructNext(
                parent, firstCall ? static_cast<TValue*>(creation) : nullptr, &made);
            firstCall = false;
            if (answer == kConstructEnd) break;
            // A step may yield no object without being the end; only kConstructEnd stops the loop.
            if (!made) continue;
            if (!first)
                first = made;
            else
                made->Release();
        }
        // Finish stays inside the try so that its failure releases the kept object too.
        constructor->Finish();
    } catch (...) {
        if (first) first->Release();
        throw;
    }
    if (!first) return nullptr;
    if (!first->IsA(kCCommandClassTag)) {
        first->Release();
        return nullptr;
    }
    // Ownership moves to the TempRef only here, after the try, so the handler above and the
    // TempRef can never both release the object.
    TempRef<CCommand> command(static_cast<CCommand*>(first));
    ApplyCommandTemplate(command.Get(), *templ);
    return command.Forget();
}

bool TemplateResourceBytes(uint32_t commandTag, std::vector<uint8_t>* out, TResSpec* context) {
    TResSpec spec;
    if (TResourceDict::Get(commandTag, &spec) != kResTypeTemplate) return false;
    RItem item = TResourceDict::Get(commandTag);
    if (item.IsEmpty()) return false;
    const int32_t size = item.Size();
    if (size <= 0 || size > kLargestTemplate) return false;
    // `out` is resized before the lock is tried, so a false result can leave it filled with zeros.
    out->assign(static_cast<size_t>(size), 0);
    THandle locked;
    item.Lock(&locked, false);
    const uint8_t* at = locked.Lock();
    if (at) std::memcpy(out->data(), at, out->size());
    item.Unlock(&locked);
    if (!at) return false;
    if (context) {
        *context = TResSpec{};
        item.GetResourceAccess(context);
    }
    return true;
}

CCommand* ConstructCommandFromResource(uint32_t commandTag, CObject* parent, TMessage* creation,
                                       TCommandTemplate* templ) {
    std::vector<uint8_t> bytes;
    TResSpec context{};
    if (!TemplateResourceBytes(commandTag, &bytes, &context)) return nullptr;
    // The bytes are a copy, so the resource is already unlocked while the constructor runs;
    // `context` still tells it where the template came from.
    return ConstructCommandFromTemplate(bytes.data(), static_cast<int32_t>(bytes.size()),
                                        &context, parent, creation, templ);
}
