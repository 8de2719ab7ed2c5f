// The formula service's compiling, deleting and text of formulas, and the one-off evaluations.
#include "calc/formula/formula_service.h"

#include "calc/formula/formula_list.h"
#include "calc/formula/formula_parser.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/recalc/recalc_thread.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "runtime/application/threads/semaphore.h"

#include <cstring>
#include <string>

namespace {

// A 32-bit message element as it comes: unsigned (its type in the message table), or any
// value that converts to a number.
uint32_t Unsigned32(const TValue* value) {
    // The payload is taken bit for bit, so an id with its highest bit set does not pass through a
    // signed conversion.
    if (value->Type() == kTypeUInt32) return static_cast<uint32_t>(value->payload);
    return static_cast<uint32_t>(value->GetInt32());
}

// The text a value gives, empty for a value without a type.
std::u16string TextOf(const TValue* value) {
    if (!value || value->Type() == 0) return {};
    // A text source (a transfer) gives its whole character stream, in the stream's encoding,
    // however long the formula is.
    CObject* object = value->ObjectPayload();
    // When the transfer cannot supply a stream, control falls through to the ordinary string
    // conversion below.
    if (object && object->IsA(kCTransferClassTag)) {
        TXferRequest request;
        request.kind = kXferStream;
        request.type = kKindText;
        if (static_cast<CTransfer*>(object)->Request(&request) == 0 && request.object) {
            TempRef<TStream> stream(static_cast<TStream*>(request.object));
            // The length in bytes sizes the buffer, and the position is set back to the start
            // before reading. The string is made from the bytes really read, which may be fewer.
            const int32_t n = stream->EoF();
            std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
            stream->SetPos(0);
            const int32_t got = n > 0 ? stream->ReadMax(n, bytes.data()) : 0;
            const int16_t encoding =
                stream->Encoding() ? static_cast<int16_t>(stream->Encoding()) : kStrEncoding8Bit;
            TempRef<CStr> text(CStr::Create(bytes.data(), got, encoding));
            return text ? text->ToUTF16() : std::u16string();
        }
    }
    // The acquired string carries a reference for this function, given back once its characters
    // are copied.
    CStr* text = value->AcquireStr();
    if (!text) return {};
    std::u16string out = text->ToUTF16();
    text->Release();
    return out;
}

// Writes two bytes a character, so "A1" takes 4 bytes, and leaves the position at the start for
// the parser. The caller owns the stream; the callers here hand it to a TempRef at once.
TTempStream* TextStream(const std::u16string& text) {
    auto* stream = new TTempStream;
    stream->MarkText(kEncodingUnicode);
    if (!text.empty()) stream->Write(static_cast<int32_t>(text.size() * 2), text.data());
    stream->SetPos(0);
    return stream;
}

// The receiver's interface with its formula list made when missing; null when either is.
CFormulaList* ReceiverList(const TAddress& receiver, CCalcInterface** calc) {
    *calc = CCalculator::CalcInterface(receiver.Object());
    if (!*calc) return nullptr;
    CFormulaList* list = (*calc)->FormulaListField();
    // The field holds null, a list or a marker for a list not looked up yet. The marker is no
    // object, so it is tested before any use and turned into null if it is still there after the
    // making.
    if (!list || list == CCalcInterface::kFormulaListNotLookedUp) {
        (*calc)->MakeFormulaList(kMakeMissingList);
        list = (*calc)->FormulaListField();
    }
    return list == CCalcInterface::kFormulaListNotLookedUp ? nullptr : list;
}

// The record of a parse: code, the parser's stored text, references and functions.
std::vector<uint8_t> BuildCompiledFormula(TTempStream* code, CFormulaParser* parser,
                                          bool objectList, const TAddress& receiver, int16_t format,
                                          std::vector<TAddress>* items) {
    // After a parse the position of the code stream is the length of the code, so it has to be
    // read before the stream is rewound. No code gives an empty record, which CompileCode takes as
    // no formula.
    const int32_t c = code->GetPos();
    if (c <= 0) return {};
    std::vector<uint8_t> codeBytes(static_cast<size_t>(c));
    code->SetPos(0);
    code->Read(c, codeBytes.data());
    std::vector<uint8_t> text;
    if (TTempStream* tokens = parser->TokenStream()) {
        const int32_t t = tokens->EoF();
        text.resize(static_cast<size_t>(t));
        tokens->SetPos(0);
        if (t > 0) tokens->Read(t, text.data());
    }
    std::vector<TAddress> addresses;
    std::vector<uint32_t> parts;
    // The parser gives the references as full addresses or as bare parts. The record is built from
    // the addresses when there are some, and from the parts otherwise.
    parser->GetReferenceList(&addresses, &parts);
    std::vector<int16_t> functions;
    parser->GetFunctionList(&functions);
    std::vector<uint32_t> ids, addressParts;
    items->clear();
    // In a list that does not belong to one object the receiver is the first item, ahead of the
    // references. Code that wants the references alone has to skip it, as CalcTextFormula does.
    if (!objectList) items->push_back(TAddress(receiver.Item(), 0));
    for (const TAddress& a : addresses) {
        ids.push_back(0); // the list writes the ids its storage gives
        addressParts.push_back(a.Part());
        items->push_back(a);
    }
    return CFormulaList::BuildRecord(!objectList, 0, receiver.Part(), codeBytes.data(), c,
                                     text.data(), static_cast<int32_t>(text.size()),
                                     addresses.empty() ? nullptr : &ids,
                                     addresses.empty() ? nullptr : &addressParts,
                                     addresses.empty() ? &parts : nullptr, &functions, format);
}

} // namespace

// Picks the parser for the kind of source: tokens come before values, values before an address,
// and text is the default. The caller gets the parser ready for Parse and has to end it with
// Cleanup; if the setup here throws, that has been done already.
CFormulaParser* CFormulaService::GetParser(const TAddress& receiver, uint16_t flags,
                                           const TRecord* parameters) {
    CFormulaParser* parser = nullptr;
    if (flags & kFormulaFromTokens)
        parser = CFormulaParser::GetTokenParser(flags, 0);
    else if (flags & kFormulaFromValues)
        parser = CFormulaParser::GetTValueParser(flags);
    else if (flags & kFormulaFromAddress)
        parser = CFormulaParser::GetTAddressParser(flags);
    else
        parser = CFormulaParser::GetTextParser(flags, 0);
    if (!parser) ThrowError(kStatusNoParser);
    try {
        parser->SetReceiver(receiver);
        const auto* message = static_cast<const TMessage*>(parameters);
        // A found parameter carries a reference that is released after use. Without a message or a
        // group the parser stays an ordinary one.
        TValue* group = message ? message->LookupParameter(kElemSpecialGroup) : nullptr;
        if (group) {
            // The group comes as an object, which must be a function group, or as its id.
            CFunctionGroup* special = nullptr;
            if (CObject* object = group->ObjectPayload()) {
                if (object->IsA(kCFunctionGroupClassTag))
                    special = static_cast<CFunctionGroup*>(object);
            } else {
                special = CFunctionGroupList::MakeStdFunctionGroup(Unsigned32(group));
            }
            group->Release();
            if (special) {
                // Stays 0 when the message names a group but no function in it.
                uint32_t function = 0;
                if (TValue* index = message->LookupParameter(kElemSpecialFunction)) {
                    function = Unsigned32(index);
                    index->Release();
                }
                parser->SetupForSpecialFunction(special, function);
            }
        }
    } catch (...) {
        parser->Cleanup(true);
        throw;
    }
    return parser;
}

// The index is 0 whenever null is returned. The receiver keeps just a number, with 0 for no
// formula, and the list that gives it a meaning is found through the receiver's interface.
CFormulaList* CFormulaService::LookupFormulaForReceiver(const TAddress& receiver, int32_t* index) {
    *index = 0;
    CCalcInterface* calc = CCalculator::CalcInterface(receiver.Object());
    if (!calc) return nullptr;
    const int32_t formula = calc->GetFormulaAddr(receiver.Part());
    if (formula == 0) return nullptr;
    CFormulaList* list = calc->FormulaList();
    if (!list) return nullptr;
    *index = formula;
    return list;
}

// Works in stages: parse into a record, give back what an old formula held, store the new record,
// enter its index at the receiver, record the dependencies and, if allowed, calculate. Bit 0 of
// the result tells that a formula was compiled; 0 means that none was.
uint16_t CFormulaService::CompileCode(CFormulaParser* parser, TStream* source,
                                      const TAddress& receiver, uint16_t flags, int16_t format) {
    CCalcInterface* calc = nullptr;
    CFormulaList* list = ReceiverList(receiver, &calc);
    if (!list) return 0;
    // Held until the method returns, so the list stays locked through the parse, the replacement
    // and an immediate calculation.
    TOwnerSemaphoreHolder lock(list, 0);
    source->SetPos(0);
    TempRef<TTempStream> code(new TTempStream);
    parser->Parse(source, code.Get());
    std::vector<TAddress> items;
    const std::vector<uint8_t> record =
        BuildCompiledFormula(code.Get(), parser, list->BelongsToObject(), receiver, format, &items);
    // A source that gives no code leaves the receiver without a formula, so one that it had before
    // is removed.
    if (record.empty()) {
        parser->Cleanup(false);
        DeleteFormula(nullptr, &receiver, nullptr);
        return 0;
    }
    // The flags are read while the parser is still in use. Cleanup with false leaves the
    // references taken, because the record about to be stored now holds them.
    const uint16_t result = static_cast<uint16_t>(parser->ResultFlags() | 1);
    parser->Cleanup(false);
    // A formula the receiver has already is replaced at its index.
    int32_t existing = 0;
    // An index counts only in its own list; when the lookup finds another list, the formula is
    // stored as a new entry here.
    if (LookupFormulaForReceiver(receiver, &existing) != list) existing = 0;
    if (existing && list->ElementValid(existing)) {
        try {
            // Dependencies and references are found through the old record, so they go back before
            // StoreRecord overwrites it. A failure is dropped so that it does not keep the new
            // formula out, and the items are released even then.
            list->RecordDependencies(existing, false);
            list->FreeRecordReferences(existing);
        } catch (CException* e) {
            e->Release();
        }
        list->RecordItems(existing, CFormulaList::kItemsRelease);
    } else {
        existing = 0;
    }
    // With 0 there is no entry to replace, so everything that follows uses the index returned
    // here.
    const int32_t index = list->StoreRecord(existing, record, items);
    // Bits are added to the mask and not taken away here; format 0 adds none.
    if (format) list->SetFormatMask(list->FormatMask() | CFormulaList::FormatBit(format));
    // Tells the handler below whether there are dependencies to take back.
    bool dependencies = false;
    try {
        calc->SetFormulaAddr(receiver.Part(), index, result);
        FormulaListChanged(list);
        list->RecordDependencies(index, true);
        dependencies = true;
        // The formula is calculated at once or queued unless the caller forbids it, calculations
        // are stopped or the list is a scrap list. In those cases it is stored and linked but has
        // no new value yet.
        if (!(flags & kFormulaNoSchedule) && StopCounter() < 1 && !list->IsScrap() &&
            !(flags & kFormulaNoCalculation)) {
            if (flags & kFormulaQueue) {
                RecalcDependee(list, static_cast<uint32_t>(index), true);
            } else {
                if (CRecalcThread* thread = AcquireRecalcThread()) thread->Release();
                try {
                    // An exception from calculating does not undo the compiling: the formula stays
                    // stored and the method still reports success.
                    list->CalculateAndStore(index, 0);
                } catch (CException* e) {
                    e->Release();
                }
            }
        }
    } catch (...) {
        // Takes the stages back in reverse, in separate attempts, so that one failing step does
        // not prevent the rest. The receiver is set to no formula even if it had one before, since
        // the old record has been overwritten. The entry itself goes last because the earlier
        // steps address it by its index.
        try {
            if (dependencies) list->RecordDependencies(index, false);
            calc->SetFormulaAddr(receiver.Part(), 0, result);
        } catch (CException* e) {
            e->Release();
        }
        try {
            list->FreeRecordReferences(index);
        } catch (CException* e) {
            e->Release();
        }
        list->RecordItems(index, CFormulaList::kItemsRelease);
        list->DeleteAt(index);
        throw;
    }
    return result;
}

uint16_t CFormulaService::CompileWith(CFormulaParser* parser, TStream* source,
                                      const TAddress& receiver, uint16_t flags, int16_t format) {
    try {
        return CompileCode(parser, source, receiver, flags, format);
    } catch (...) {
        // Cleanup with true also gives back the references the parse took, as no stored record is
        // going to hold them.
        parser->Cleanup(true);
        throw;
    }
}

// Tests a text by parsing it and throwing the code away: an error shows as the parser's exception,
// and a plain return means the text can be parsed. An empty text passes without a parse.
void CFormulaService::CheckFormulaText(const std::u16string& text, const TAddress& receiver,
                                       uint16_t flags) {
    if (text.empty()) return;
    if ((flags & kFormulaR1C1Asked) || RCNotation()) flags |= kFormulaR1C1;
    TempRef<TTempStream> stream(TextStream(text));
    TempRef<TTempStream> code(new TTempStream);
    CFormulaParser* parser = GetParser(receiver, flags, nullptr);
    try {
        stream->SetPos(0);
        parser->Parse(stream.Get(), code.Get());
    } catch (...) {
        parser->Cleanup(true);
        throw;
    }
    // Nothing is kept: the references the parse took go back.
    parser->Cleanup(true);
}

int32_t CFormulaService::CreateFormula(TMessage* message, const TValue* text, TAddress* receiver,
                                       bool* compiled, uint16_t flags, bool r1c1, int16_t format) {
    // Set first, so the answer is false on each early return and also when the parser throws.
    if (compiled) *compiled = false;
    if (!receiver) return 0;
    const std::u16string source = TextOf(text);
    if (r1c1) flags |= kFormulaR1C1Asked;
    // One flag says that the caller asked for the notation, the other that it is in force. The
    // program's setting turns on the second alone.
    if ((flags & kFormulaR1C1Asked) || RCNotation()) flags |= kFormulaR1C1;
    if (source.empty()) {
        // No text: no formula.
        DeleteFormula(message, receiver, nullptr);
        return 0;
    }
    TempRef<TTempStream> stream(TextStream(source));
    // The message goes along because it may name a special function group for the parser.
    CFormulaParser* parser = GetParser(*receiver, flags, message);
    const uint16_t result = CompileWith(parser, stream.Get(), *receiver, flags, format);
    if (compiled) *compiled = (result & 1) != 0;
    return 0;
}

// Compiles a formula that refers to one address. The source is binary, not text: the item's
// pointer followed by its part, 8 + 4 = 12 bytes with 64-bit pointers. CompileCode rewinds the
// stream before the parse.
int32_t CFormulaService::CreateTAddressFormula(TMessage* message, const TAddress* source,
                                               TAddress* receiver, bool* compiled, uint16_t flags) {
    if (compiled) *compiled = false;
    if (!receiver || !source) return 0;
    TempRef<TTempStream> stream(new TTempStream);
    const uintptr_t item = reinterpret_cast<uintptr_t>(source->Item());
    const uint32_t part = source->Part();
    stream->Write(sizeof item, &item);
    stream->Write(sizeof part, &part);
    flags |= kFormulaFromAddress;
    CFormulaParser* parser = GetParser(*receiver, flags, message);
    const uint16_t result = CompileWith(parser, stream.Get(), *receiver, flags, 0);
    if (compiled) *compiled = (result & 1) != 0;
    return 0;
}

// Turns a value into source bytes for the value parser: a token byte and a raw pointer for each
// value, with a separator byte between two. A list of three numbers takes 3 * 9 + 2 = 29 bytes
// with 64-bit pointers. The bytes own nothing, so `held` receives one reference for each pointer,
// and the caller releases them after the parse. A value that is no text, number or plain list of
// these gives an empty source.
std::vector<uint8_t> CFormulaService::MakeValueSource(const TValue* value,
                                                      std::vector<TValue*>* held) {
    std::vector<uint8_t> source;
    auto token = [&](TValue* v) {
        source.push_back(kValueToken);
        const uintptr_t pointer = reinterpret_cast<uintptr_t>(v);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&pointer);
        source.insert(source.end(), bytes, bytes + sizeof pointer);
    };
    if (!value || value->Type() == 0) return source;
    const uint32_t kind = TTypeRegistrator::TypeKind(value->Type());
    if (kind == kKindText || kind == kKindNumeric) {
        // Adds the reference that `held` will give back, so a single value is treated like the
        // list elements below.
        value->AddRef();
        held->push_back(const_cast<TValue*>(value));
        token(const_cast<TValue*>(value));
        return source;
    }
    if (kind != kKindList) return source;
    const auto* list = static_cast<const TValueList*>(value);
    const int32_t n = list->ElementCount();
    std::vector<TValue*> elements;
    for (int32_t i = 1; i <= n; ++i) {
        TValue* element = list->NthElement(i);
        if (!element) break;
        // The element is kept before its kind is tested, so the one that ends the loop is released
        // with the others.
        elements.push_back(element);
        const uint32_t k = TTypeRegistrator::TypeKind(element->Type());
        if (k != kKindText && k != kKindNumeric) break;
    }
    // The count alone is not enough: if the second of two elements is itself a list, both have
    // been collected and the count fits. The kinds are therefore tested again.
    bool plain = n > 0 && static_cast<int32_t>(elements.size()) == n;
    for (TValue* element : elements) {
        const uint32_t k = TTypeRegistrator::TypeKind(element->Type());
        if (k != kKindText && k != kKindNumeric) plain = false;
    }
    if (!plain) {
        // `held` has not been filled at this point, so the references are given back here.
        for (TValue* element : elements)
            element->Release();
        return source;
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i) source.push_back(kValueSeparator);
        token(elements[i]);
        held->push_back(elements[i]);
    }
    return source;
}

int32_t CFormulaService::CreateTValueFormula(TMessage* message, const TValue* value,
                                             TAddress* receiver, bool* compiled, uint16_t flags) {
    if (compiled) *compiled = false;
    if (!receiver) return 0;
    std::vector<TValue*> held;
    const std::vector<uint8_t> source = MakeValueSource(value, &held);
    // The stream holds bare pointers, so the values must live until the parser is done with them.
    // They are released after success and after an exception alike.
    auto releaseHeld = [&] {
        for (TValue* v : held)
            v->Release();
        held.clear();
    };
    try {
        TempRef<TTempStream> stream(new TTempStream);
        if (!source.empty()) stream->Write(static_cast<int32_t>(source.size()), source.data());
        flags |= kFormulaFromValues;
        CFormulaParser* parser = GetParser(*receiver, flags, message);
        const uint16_t result = CompileWith(parser, stream.Get(), *receiver, flags, 0);
        if (compiled) *compiled = (result & 1) != 0;
    } catch (...) {
        releaseHeld();
        throw;
    }
    releaseHeld();
    return 0;
}

// Finds the formula by its own address, or by its receiver when no formula address is passed. A
// formula address that is passed but empty selects nothing, even if there is a receiver.
int32_t CFormulaService::DeleteFormula(TMessage*, const TAddress* receiver, TAddress* formula) {
    CFormulaList* list = nullptr;
    int32_t index = 0;
    if (formula && !formula->IsEmpty()) {
        CObject* object = formula->Object();
        if (object && object->IsA(kCFormulaListClassTag)) {
            list = static_cast<CFormulaList*>(object);
            index = static_cast<int32_t>(formula->Part());
        }
    } else if (!formula && receiver) {
        list = LookupFormulaForReceiver(*receiver, &index);
    }
    if (list && list->ElementValid(index)) {
        TAddress target;
        // The receiver is read from the record and has to be fetched before the record is removed.
        // A receiver passed by the caller takes precedence over it.
        const bool visible = list->RecordReceiver(index, &target);
        if (receiver) target = *receiver;
        {
            TOwnerSemaphoreHolder lock(list, 0);
            list->RemoveRecord(index);
        }
        // With no receiver passed and none found in the record, the record just disappears: there
        // is nobody whose index could be reset, and no change is announced.
        if (receiver || visible) {
            if (CCalcInterface* calc = CCalculator::CalcInterface(target.Object()))
                calc->SetFormulaAddr(target.Part(), 0, 0);
            FormulaListChanged(list);
        }
    }
    // The caller's address is emptied even if it named no valid formula, so it cannot be used a
    // second time.
    if (formula) formula->Set(nullptr, 0);
    return 0;
}

// Removes the record and nothing else: the receiver's index is not reset and no list change is
// announced, which is left to the caller.
void CFormulaService::DeleteFormulaAlways(CFormulaList* list, int32_t index) {
    if (!list) return;
    TOwnerSemaphoreHolder lock(list, 0);
    list->RemoveRecord(index);
}

void CFormulaService::DeleteAllFormulas(CObject* object) {
    CCalcInterface* calc = CCalculator::CalcInterface(object);
    if (!calc) return;
    // Passing 0 instead of kMakeMissingList avoids making a list just to empty it.
    if (calc->FormulaListField() == CCalcInterface::kFormulaListNotLookedUp)
        calc->MakeFormulaList(0);
    CFormulaList* list = calc->FormulaListField();
    if (!list || list == CCalcInterface::kFormulaListNotLookedUp) return;
    const TAddress self(object, 0);
    for (int32_t i = 1; i <= list->Count(); ++i) {
        if (!list->ElementValid(i)) continue;
        TAddress receiver;
        list->RecordReceiver(i, &receiver);
        if (receiver.IsEmpty()) continue;
        // A list that does not belong to one object can hold formulas of others, so a record is
        // removed only if its receiver is this object's item.
        if (!list->BelongsToObject() && receiver.Item() != self.Item()) continue;
        {
            TOwnerSemaphoreHolder lock(list, 0);
            list->RemoveRecord(i);
        }
        calc->SetFormulaAddr(receiver.Part(), 0, 0);
    }
    // A list that belongs to the object is deleted as well. The change is announced while the list
    // still exists, and the interface drops its pointer afterwards because the list behind it is
    // gone.
    if (list->BelongsToObject())
        if (CCalcModuleDocument* module = CCalcModule::LookupModuleDoc(list)) {
            FormulaListChanged(list);
            module->DeleteFormulaList(list);
            calc->ForgetFormulaList();
        }
}

// A formula's address is its list as the object and its index as the part, so the receiver is
// looked up in that list. An address with another object gives false.
bool CFormulaService::GetValueReceiver(const TAddress& formula, TAddress* receiver) {
    if (!receiver) return false;
    CObject* object = formula.Object();
    if (!object || !object->IsA(kCFormulaListClassTag)) return false;
    return static_cast<CFormulaList*>(object)->RecordReceiver(static_cast<int32_t>(formula.Part()),
                                                              receiver);
}

// The receiver decides when it is given; otherwise `index` is taken as an entry of the owner's
// formula list. The text is emptied first, so each case without a list returns 0 with an empty
// text.
int32_t CFormulaService::GetFormulaText(TMessage*, TAddress* receiver, int32_t index,
                                        CObject* owner, CStr* text, uint16_t flags, bool r1c1) {
    if (!text) return 0;
    *text = u"";
    CFormulaList* list = nullptr;
    int32_t formula = 0;
    if (receiver && !receiver->IsEmpty()) {
        list = LookupFormulaForReceiver(*receiver, &formula);
    } else if (index > 0 && owner) {
        if (CCalcInterface* calc = CCalculator::CalcInterface(owner)) {
            if (calc->FormulaListField() == CCalcInterface::kFormulaListNotLookedUp)
                calc->MakeFormulaList(kMakeMissingList);
            list = calc->FormulaListField();
            if (list == CCalcInterface::kFormulaListNotLookedUp) list = nullptr;
            formula = index;
        }
    }
    if (!list) return 0;
    // A request by the caller sets both flags, while the program's setting sets just the notation,
    // so the two stay distinguishable when the text is written.
    if (r1c1)
        flags |= kFormulaR1C1 | kFormulaR1C1Asked;
    else if (RCNotation())
        flags |= kFormulaR1C1;
    list->RecordText(formula, flags, text);
    return 0;
}

bool CFormulaService::RCNotation() {
    return CCalcModule::sRCNotation;
}

// ---- one-off evaluations ----

int32_t CFormulaService::CalcFormula(const TAddress& formula, const TAddress& target,
                                     TValue* value) {
    CObject* object = formula.Object();
    const int32_t index = static_cast<int32_t>(formula.Part());
    if (!object || !object->IsA(kCFormulaListClassTag) ||
        !static_cast<CFormulaList*>(object)->ElementValid(index)) {
        // No valid formula gives a value without a type. The return is 0 here too, so a caller has
        // to look at the value to tell the cases apart.
        if (value) value->Set(uint32_t{0}, uintptr_t{0});
        return 0;
    }
    static_cast<CFormulaList*>(object)->CalculateRecord(index, target.IsEmpty() ? nullptr : &target,
                                                        value);
    return 0;
}

// Compiles a text, runs it once in the context of the receiver and stores nothing. The answer is 0
// with a value in `result`, or an error code. It stays kStatusCalcNotAvailable if there is no
// module document, no code, no place for a result or nothing left by the interpreter.
int32_t CFormulaService::CalcTextFormula(const CStr* text, const TAddress& receiver,
                                         TVStackElement* result, uint16_t flags) {
    int32_t answer = kStatusCalcNotAvailable;
    CObject* object = receiver.Object();
    CCalcModuleDocument* module = object ? CCalcModule::ModuleDoc(object, false) : nullptr;
    if (!module) return answer;
    // Whether this list exists decides the layout of the record. Building it, reading its layout
    // and reading its parts all have to be told the same, or the offsets would not fit.
    CFormulaList* documentList =
        module->CreateFormulaList(nullptr, kCalcListDocuments | kCalcListMake, 0);
    TempRef<TTempStream> stream(TextStream(text ? text->ToUTF16() : std::u16string()));
    CFormulaParser* parser = CFormulaParser::GetTextParser(flags, 0);
    if (!parser) ThrowError(kStatusNoParser);
    std::vector<uint8_t> record;
    std::vector<TAddress> items;
    std::vector<uint32_t> parts;
    try {
        parser->SetReceiver(receiver);
        TempRef<TTempStream> code(new TTempStream);
        parser->Parse(stream.Get(), code.Get());
        record =
            BuildCompiledFormula(code.Get(), parser, documentList == nullptr, receiver, 0, &items);
        std::vector<TAddress> unused;
        // The parts are fetched before Cleanup ends the parser, because they are needed to give
        // the references back at the end. Cleanup with false leaves those references taken while
        // the formula runs.
        parser->GetReferenceList(&unused, &parts);
        parser->Cleanup(false);
    } catch (...) {
        parser->Cleanup(true);
        throw;
    }
    TFormulaRecord layout;
    if (!record.empty() && result &&
        CFormulaList::RecordLayout(record.data(), static_cast<uint32_t>(record.size()),
                                   documentList != nullptr, &layout)) {
        std::vector<int16_t> functions;
        std::vector<uint32_t> recordParts;
        CFormulaList::RecordParts(record.data(), static_cast<uint32_t>(record.size()),
                                  documentList != nullptr, nullptr, &recordParts, &functions,
                                  nullptr);
        // Drops the receiver in front of the references, so that the first address is the
        // formula's first reference.
        std::vector<TAddress> addresses(items.begin() + (documentList ? 1 : 0), items.end());
        TInterpreterPB pb;
        pb.code = record.data() + layout.codeStart;
        // The length covers the code and the tokens behind it, because text operands point into
        // the tokens. A code start of 20, a text start of 50 and 30 bytes of text give 50 - 20 +
        // 30 = 60.
        pb.length = layout.textStart - layout.codeStart + layout.textLength;
        // One of the two tables is set and the other is null, depending on the layout. Both point
        // into local vectors, which have to outlive the call of the interpreter.
        pb.addresses = layout.fullAddresses ? addresses.data() : nullptr;
        pb.parts = layout.fullAddresses ? nullptr : recordParts.data();
        pb.referenceCount = layout.referenceCount;
        pb.functions = reinterpret_cast<const uint16_t*>(functions.data());
        pb.functionCount = layout.functionCount;
        pb.object = object;
        pb.part = receiver.Part();
        TSemaphoreHolder interpreterLock(CInterpreter::SynchronizeSemaphore(), 0);
        // The level before the run is what Reset returns to afterwards, so a formula evaluated
        // inside another evaluation leaves the outer one's entries in place.
        const int32_t level = CInterpreter::CurrentLevel();
        try {
            if (TVStackElement* top = CInterpreter::Interpret(&pb)) {
                // The element lies on the interpreter's stack, so its content is moved out before
                // Reset clears that level.
                result->MoveFrom(top);
                answer = 0;
            }
        } catch (CException* e) {
            bool passOn = false;
            int32_t code = CFormulaList::ErrorCodeOf(e, &passOn);
            // Here every failure becomes a value; a cancellation counts as any other.
            if (passOn)
                code = e->IsA(kCErrorExceptionClassTag)
                           ? static_cast<CErrorException*>(e)->ErrorCode()
                           : static_cast<int32_t>(0x800B88C8);
            // An error exception with code 0 carries no error to show: `result` is left as it is
            // and the answer stays kStatusCalcNotAvailable. The code is read before the exception
            // is released.
            const bool none = e->IsA(kCErrorExceptionClassTag) &&
                              static_cast<CErrorException*>(e)->ErrorCode() == 0;
            e->Release();
            if (!none) {
                result->Clear();
                // The error becomes the formula's value and is also the answer, so the caller can
                // use either.
                result->value.Set(kTypeCalcError, static_cast<uint32_t>(code));
                answer = code;
            }
        } catch (...) {
            CInterpreter::Reset(level);
            for (uint32_t part : parts)
                if (CCalcInterface* calc = CCalculator::CalcInterface(object))
                    if (part) calc->FreeReference(part);
            throw;
        }
        CInterpreter::Reset(level);
    }
    // The record was never stored: its references go back now.
    for (size_t k = documentList ? 1 : 0; k < items.size(); ++k)
        if (CCalcInterface* calc = CCalculator::CalcInterface(items[k].Object()))
            if (items[k].Part()) calc->FreeReference(items[k].Part());
    // Bare parts carry no object of their own and are given back through the receiver's object; a
    // part of 0 is skipped.
    if (CCalcInterface* calc = CCalculator::CalcInterface(object))
        for (uint32_t part : parts)
            if (part) calc->FreeReference(part);
    return answer;
}
