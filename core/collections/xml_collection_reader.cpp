/*
 * Builds a collection container from XML property list text, driven by Expat. ReadStream feeds the
 * parser in pieces; the callbacks pass tags and text to the reader's state, which keeps a stack of
 * handlers, one for each open element. Value handlers gather text, parse it at the end tag and
 * give themselves to the enclosing handler, while array and dictionary handlers create their
 * object in the tree at the start tag. A failure in a callback is kept and thrown once the parser
 * has returned. The state is reused, so a read starts and ends with Abandon.
 */
#include "core/collections/xml_collection_reader.h"

#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/collections/collection_service.h"
#include "core/collections/plist_text.h"
#include "core/strings/str.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/unicode_conversion.h"
#include "core/streams/file_stream.h"

#include <expat.h>

#include <exception>
#include <new>
#include <string>
#include <vector>

namespace Sorvex {

namespace {

// The stream is parsed in pieces of this size.
constexpr int32_t kReadPiece = 4096;
constexpr size_t kInitialTextRoom = 200;
constexpr char kUTF8Name[] = "UTF-8";

// The element names, in the order of the reader's atoms.
enum TElement : int {
    kElementPlist,
    kElementInteger,
    kElementReal,
    kElementDate,
    kElementName,
    kElementString,
    kElementData,
    kElementArray,
    kElementDict,
    kElementKey,
    kElementTrue,
    kElementFalse,
    // The writer puts null members as "null"; reading them keeps such a file readable.
    kElementNull,
    kElementCount
};
constexpr const char* kElementNames[kElementCount] = {"plist",  "integer", "real",  "date", "name",
                                                      "string", "data",    "array", "dict", "key",
                                                      "true",   "false",   "null"};

TSorvexClassFactoryCreater<XXMLCollectionReader> sReaderCreater(CLSID_XXMLCollectionReader);

} // namespace

class TXMLStructure;

// Lives as long as the reader. The text buffer, the value handlers and the name atoms are kept
// from one read to the next, while the stack and the parser belong to a single read.
struct XXMLCollectionReader::TState {
    // Runs parallel to kElementNames: the atom at index 8 is that of "dict", which is also
    // kElementDict.
    uint32_t atoms[kElementCount] = {};
    Sorvex::IUnicodeConversion* unicode = nullptr;
    INameAtoms* names = nullptr;
    XML_Parser parser = nullptr;
    // One buffer is enough for all elements, because StartText refuses a second value element
    // while one is collecting.
    std::string text;
    bool collecting = false;
    // Holds three kinds of handlers: the root and the value handlers, which the state owns, and
    // array and dictionary handlers, which delete themselves.
    std::vector<TXMLStructure*> stack;
    TXMLStructure* root = nullptr;          // the root holder of the current read
    // The entries for "plist", "array", "dict" and "false" stay null: the first three have
    // handlers made elsewhere, and "false" shares the handler of "true".
    TXMLStructure* own[kElementCount] = {}; // the reused handlers of the value elements
    bool plistStarted = false;
    std::exception_ptr kept; // the failure of a handler, thrown when the parser returns

    ~TState();
    void StartText();
    void AppendText(const char* piece, int length);
    // The collected text, closed with a zero byte.
    const char* StopText();
    void StartElement(const char* name);
    void EndElement();
    void Abandon();
    uint32_t Atomize(const std::string& name) { return names->Atomize(name); }
};

namespace {

using TState = XXMLCollectionReader::TState;

} // namespace

// The handler of one open element: what it builds and where it puts it.
class TXMLStructure {
public:
    explicit TXMLStructure(TState* s) : reader(s) {}
    TXMLStructure(const TXMLStructure&) = delete;
    TXMLStructure& operator=(const TXMLStructure&) = delete;
    virtual ~TXMLStructure() = default;

    virtual void Begin(TXMLStructure* enclosing) { parent = enclosing; }
    // Refusing is the default, so an element accepts keys or values just where its handler
    // overrides these two. A number inside a string, for example, ends in an error.
    virtual void SetKey(uint32_t) { ThrowError(kStatusCollectionMalformed); }
    virtual void AddChild(TXMLStructure*) { ThrowError(kStatusCollectionMalformed); }
    virtual void End() { parent = nullptr; }
    // A value reaches its holder in two steps: it calls AddChild on the parent, and the parent
    // calls back the method that fits its own kind. Neither has to know the other's class.
    virtual void AddToArray(IMutableArray*) {}
    virtual void AddToDictionary(IMutableDictionary*, uint32_t) {}
    // Null tells a nested array or dictionary that the enclosing element cannot hold one; its
    // Begin then throws.
    virtual IVLUnknown* CreateChild(int32_t, const TGUID&) { return nullptr; }
    // After a failed read: lets go of what the handler holds (handlers made for one element
    // delete themselves).
    virtual void Abandon() { parent = nullptr; }

    // Set while a reused handler is open. There is one handler for each kind of value, so an
    // element nested in its own kind would overwrite the outer one's state.
    bool inUse = false;

protected:
    TState* reader;
    TXMLStructure* parent = nullptr;
};

namespace {

// A value element whose text is its value.
class TXMLValue : public TXMLStructure {
public:
    using TXMLStructure::TXMLStructure;
    void Begin(TXMLStructure* enclosing) override {
        TXMLStructure::Begin(enclosing);
        reader->StartText();
    }
    void End() override {
        // The parent is null when the element is the outermost of the document, where nothing can
        // take the value.
        if (!parent) ThrowError(kStatusMissing);
        Parse(reader->StopText());
        // The value has to be parsed before this call and reset after it, because the parent reads
        // it back out of this handler during the call.
        parent->AddChild(this);
        Finish();
    }
    void Abandon() override {
        TXMLStructure::Abandon();
        Reset();
    }

protected:
    virtual void Parse(const char* text) = 0;
    virtual void Reset() {}
    void Finish() {
        parent = nullptr;
        // From here on the next element of the same kind may use the handler again.
        inUse = false;
        Reset();
    }
};

// An empty element that stands for its value ("true", "false", "null"). Like the other values
// it needs an element to hold it.
class TXMLMark : public TXMLStructure {
public:
    using TXMLStructure::TXMLStructure;
    // These handlers collect no text, so characters between the two tags are ignored.
    void End() override {
        if (!parent) ThrowError(kStatusMissing);
        parent->AddChild(this);
        parent = nullptr;
        inUse = false;
    }
};

class TXMLBoolean final : public TXMLMark {
public:
    using TXMLMark::TXMLMark;
    void AddToArray(IMutableArray* array) override { array->AppendBoolean(value); }
    void AddToDictionary(IMutableDictionary* dict, uint32_t key) override {
        dict->SetBoolean(key, value, false);
    }
    // StartElement sets this at the start tag, because the element's name is all that tells true
    // from false.
    bool value = false;
};

class TXMLNull final : public TXMLMark {
public:
    using TXMLMark::TXMLMark;
    void AddToArray(IMutableArray* array) override {
        // Creating the value is all there is to do. The holder exists to release the reference
        // that the call returned.
        TempRef<IVLUnknown> made(array->AppendNew(kCollectionKindNull, IID_IVLUnknown));
    }
    void AddToDictionary(IMutableDictionary* dict, uint32_t key) override {
        TempRef<IVLUnknown> made(dict->SetNew(key, kCollectionKindNull, IID_IVLUnknown, false));
    }
};

class TXMLInteger final : public TXMLValue {
public:
    using TXMLValue::TXMLValue;
    void AddToArray(IMutableArray* array) override { array->AppendInteger(value); }
    void AddToDictionary(IMutableDictionary* dict, uint32_t key) override {
        dict->SetInteger(key, value, false);
    }

private:
    void Parse(const char* text) override {
        // Text after the number is ignored: "12abc" gives 12, while "abc" has no number at its
        // start and fails the read.
        if (!ScanPlistInteger(text, &value)) ThrowError(kStatusCollectionUnreadable);
    }
    int32_t value = 0;
};

class TXMLNumber final : public TXMLValue {
public:
    using TXMLValue::TXMLValue;
    void AddToArray(IMutableArray* array) override { array->AppendNumber(value); }
    void AddToDictionary(IMutableDictionary* dict, uint32_t key) override {
        dict->SetNumber(key, value, false);
    }

private:
    void Parse(const char* text) override {
        if (!ScanPlistReal(text, &value)) ThrowError(kStatusCollectionUnreadable);
    }
    float value = 0;
};

class TXMLDate final : public TXMLValue {
public:
    using TXMLValue::TXMLValue;
    void AddToArray(IMutableArray* array) override { array->AppendDate(time, zone); }
    void AddToDictionary(IMutableDictionary* dict, uint32_t key) override {
        dict->SetDate(key, time, zone, false);
    }

private:
    void Parse(const char* text) override {
        const TPlistDateText date = ScanPlistDate(text);
        // At least the year has to be there. Whether the parts form a real date is left to
        // PlistDateTime, which throws if they do not.
        if (date.converted < 1) ThrowError(kStatusCollectionUnreadable);
        time = PlistDateTime(date);
        // "2024-03-05T10:20:30Z" gets the zone 0.0; the same text without the Z is marked as
        // having no zone.
        zone = (date.after == 'Z' || date.after == 'z') ? 0.0 : kCollectionNoZone;
    }
    double time = 0;
    double zone = 0;
};

class TXMLName final : public TXMLValue {
public:
    using TXMLValue::TXMLValue;
    void AddToArray(IMutableArray* array) override { array->AppendName(atom); }
    void AddToDictionary(IMutableDictionary* dict, uint32_t key) override {
        dict->SetName(key, atom, false);
    }

private:
    void Parse(const char* text) override {
        // Unescaping comes before the atom is made, so the atom stands for the name as it was
        // before it was written.
        std::string name(text);
        UnescapePlistName(&name);
        atom = reader->Atomize(name);
    }
    void Reset() override { atom = 0; }
    uint32_t atom = 0;
};

class TXMLString final : public TXMLValue {
public:
    using TXMLValue::TXMLValue;
    ~TXMLString() override { Reset(); }
    void AddToArray(IMutableArray* array) override {
        Store(array->AppendNew(kCollectionKindTextString, IID_ICollectionTextString));
    }
    void AddToDictionary(IMutableDictionary* dict, uint32_t key) override {
        Store(dict->SetNew(key, kCollectionKindTextString, IID_ICollectionTextString, false));
    }

private:
    void Parse(const char* text) override {
        // The constructor does not insist on the conversion service. It is asked for again here,
        // and its absence becomes an error with the first string that needs it.
        if (!reader->unicode) {
            reader->unicode = AcquireUnicodeInterface<Sorvex::IUnicodeConversion>();
            if (!reader->unicode) ThrowError(kStatusMissing);
        }
        Reset();
        CStr encodingName(kUTF8Name);
        string = DecodeBytes(reader->unicode, text, static_cast<int32_t>(reader->text.size()),
                             &encodingName);
        // Positions count from 1, so 0 means that no mark occurs, and the text is then kept as
        // decoded. Otherwise the mark U+E000 followed by "0007", for instance, becomes the single
        // unit U+0007 again.
        if (string && string->Pos(kPlistEscapeMark, 1, 0) > 0) {
            std::u16string units = string->ToUTF16();
            UnescapePlistText(&units);
            // The length is given in bytes, two for each UTF-16 unit.
            CStr* plain = CStr::Create(units.data(), static_cast<int32_t>(units.size() * 2),
                                       kStrEncodingUTF16);
            string->Release();
            string = plain;
        }
    }
    void Reset() override {
        if (string) {
            string->Release();
            string = nullptr;
        }
    }
    void Store(IVLUnknown* made) {
        // The cast is valid because both callers asked for exactly this interface. The holder
        // releases the new value's reference after the text is set.
        TempRef<ICollectionTextString> value(static_cast<ICollectionTextString*>(made));
        if (value) value->SetText(string);
    }
    CStr* string = nullptr;
};

class TXMLData final : public TXMLValue {
public:
    using TXMLValue::TXMLValue;
    void AddToArray(IMutableArray* array) override {
        Store(array->AppendNew(kCollectionKindData, IID_ICollectionData));
    }
    void AddToDictionary(IMutableDictionary* dict, uint32_t key) override {
        Store(dict->SetNew(key, kCollectionKindData, IID_ICollectionData, false));
    }

private:
    void Parse(const char* text) override {
        // The block is kept for the next data element.
        block.resize(Base64DecodedRoom(reader->text.size()));
        // The block may be larger than the data, so the decoded length is kept apart: "QUI=" gets
        // room for 3 bytes but decodes to 2.
        length = DecodeBase64(text, block.data());
    }
    void Store(IVLUnknown* made) {
        TempRef<ICollectionData> value(static_cast<ICollectionData*>(made));
        if (value) value->SetData(block.data(), static_cast<uint32_t>(length));
    }
    std::vector<uint8_t> block;
    size_t length = 0;
};

class TXMLDictKey final : public TXMLValue {
public:
    using TXMLValue::TXMLValue;
    // Replaces the usual end of a value, since a key goes to SetKey and not to AddChild. In an
    // element other than a dictionary the base SetKey refuses it.
    void End() override {
        if (!parent) ThrowError(kStatusMissing);
        std::string name(reader->StopText());
        UnescapePlistName(&name);
        parent->SetKey(reader->Atomize(name));
        Finish();
    }

private:
    // Present because the base class demands it; the End above does not call it.
    void Parse(const char*) override {}
};

class TXMLArray final : public TXMLStructure {
public:
    using TXMLStructure::TXMLStructure;
    ~TXMLArray() override {
        if (array) array->Release();
    }
    void Begin(TXMLStructure* enclosing) override {
        if (!enclosing) ThrowError(kStatusMissing);
        TXMLStructure::Begin(enclosing);
        // The array is created inside the enclosing object at the start tag, so its members go
        // straight into the tree and nothing is left to attach at the end tag.
        array = static_cast<IMutableArray*>(
            enclosing->CreateChild(kCollectionKindArray, IID_IMutableArray));
        if (!array) ThrowError(kStatusCollectionMalformed);
    }
    void AddChild(TXMLStructure* child) override { child->AddToArray(array); }
    IVLUnknown* CreateChild(int32_t kind, const TGUID& iid) override {
        return array->AppendNew(kind, iid);
    }
    // EndElement has taken the handler off the stack and does not touch it after this call. The
    // destructor releases the array, which lives on in the tree.
    void End() override { delete this; }
    void Abandon() override { delete this; }

private:
    IMutableArray* array = nullptr;
};

class TXMLDictionary final : public TXMLStructure {
public:
    using TXMLStructure::TXMLStructure;
    ~TXMLDictionary() override {
        if (dict) dict->Release();
    }
    void Begin(TXMLStructure* enclosing) override {
        if (!enclosing) ThrowError(kStatusMissing);
        TXMLStructure::Begin(enclosing);
        dict = static_cast<IMutableDictionary*>(
            enclosing->CreateChild(kCollectionKindDictionary, IID_IMutableDictionary));
        if (!dict) ThrowError(kStatusCollectionMalformed);
    }
    void SetKey(uint32_t atom) override {
        // Two keys in a row without a value between them make the file malformed; the first is not
        // silently replaced.
        if (hasKey) ThrowError(kStatusCollectionMalformed);
        pendingKey = atom;
        hasKey = true;
    }
    void AddChild(TXMLStructure* child) override {
        if (!hasKey) ThrowError(kStatusCollectionMalformed);
        // For a key "a" followed by the integer 1 this sets a to 1. The key is then used up, so
        // another plain value needs a key of its own.
        child->AddToDictionary(dict, pendingKey);
        pendingKey = 0;
        hasKey = false;
    }
    IVLUnknown* CreateChild(int32_t kind, const TGUID& iid) override {
        IVLUnknown* made = dict->SetNew(pendingKey, kind, iid, false);
        pendingKey = 0;
        hasKey = false;
        return made;
    }
    void End() override { delete this; }
    void Abandon() override { delete this; }

private:
    IMutableDictionary* dict = nullptr;
    uint32_t pendingKey = 0;
    bool hasKey = false;
};

// The "plist" element: holds the new container.
class TXMLContainer final : public TXMLStructure {
public:
    // Takes over the caller's reference to the container and releases it when the handler is
    // deleted.
    TXMLContainer(TState* s, ICollectionContainer* made) : TXMLStructure(s), container(made) {}
    ~TXMLContainer() override { container->Release(); }
    void End() override {
        // Filling the container is not a change by the user, so a tree that was just read starts
        // as unmodified.
        container->ClearModified();
        TXMLStructure::End();
    }
    // A plain value directly inside "plist" is dropped.
    void AddChild(TXMLStructure*) override {}
    IVLUnknown* CreateChild(int32_t kind, const TGUID& iid) override {
        // A property list has one root object, so a second array or dictionary directly inside
        // "plist" is refused.
        if (rootMade) ThrowError(kStatusCollectionMalformed);
        rootMade = true;
        return container->CreateRoot(kind, iid);
    }
    ICollectionContainer* container;

private:
    bool rootMade = false;
};

// A new empty container from the collection service.
ICollectionContainer* MakeContainer() {
    // The service is let go on return, while the reference to the new container passes to the
    // caller.
    TempRef<ICollectionService> service(AcquireCollectionService());
    if (!service) ThrowMissingInterface(IID_ICollectionService);
    auto* container =
        static_cast<ICollectionContainer*>(service->CreateContainer(IID_ICollectionContainer, 0));
    if (!container) ThrowMissingInterface(IID_ICollectionContainer);
    return container;
}

// Expat calls these with the reader's state as user data. No exception may cross the parser:
// a failure is kept and the parser stopped; the read throws it when the parser returns.
template <class F>
void Guarded(TState* state, F&& f) {
    // Expat may still deliver some callbacks after it was told to stop. They are ignored here, so
    // that the first failure is the one reported.
    if (state->kept) return;
    try {
        f();
        return;
    } catch (std::bad_alloc&) {
        // Running out of memory is turned into the exception that ThrowMemoryException raises, so
        // callers see the same kind as for other memory failures.
        try {
            ThrowMemoryException();
        } catch (...) {
            state->kept = std::current_exception();
        }
    } catch (...) {
        state->kept = std::current_exception();
    }
    // XML_FALSE stops the parser for good instead of suspending it, and the parse call then
    // returns an error.
    XML_StopParser(state->parser, XML_FALSE);
}

void XMLCALL OnStartElement(void* data, const XML_Char* name, const XML_Char**) {
    auto* state = static_cast<TState*>(data);
    Guarded(state, [&] { state->StartElement(name); });
}

void XMLCALL OnEndElement(void* data, const XML_Char*) {
    auto* state = static_cast<TState*>(data);
    Guarded(state, [&] { state->EndElement(); });
}

void XMLCALL OnCharacterData(void* data, const XML_Char* piece, int length) {
    auto* state = static_cast<TState*>(data);
    // Characters outside a value element, such as the line ends between elements, are dropped
    // here.
    if (state->collecting) Guarded(state, [&] { state->AppendText(piece, length); });
}

// A property list declares no entities: refusing them keeps a small file from expanding
// into a huge one.
void XMLCALL OnEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                                 const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*) {
    auto* state = static_cast<TState*>(data);
    Guarded(state, [] { ThrowError(kStatusCollectionUnreadable); });
}

} // namespace

// ---- the state of a read ----

XXMLCollectionReader::TState::~TState() {
    // Has to come first: it calls the handlers that are deleted below and compares the stack
    // entries with the root.
    Abandon();
    for (TXMLStructure* handler : own)
        delete handler;
    delete root;
    if (names) names->Release();
    if (unicode) unicode->Release();
}

void XXMLCollectionReader::TState::StartText() {
    // A value element inside another.
    if (collecting) ThrowError(kStatusCollectionMalformed);
    text.clear();
    collecting = true;
}

void XXMLCollectionReader::TState::AppendText(const char* piece, int length) {
    if (length <= 0) return;
    // The limit covers the whole text of an element, not the single piece, because Expat may
    // deliver one value in many pieces.
    if (text.size() + static_cast<size_t>(length) > kPlistMaxValueText)
        ThrowError(kStatusCollectionUnreadable);
    // The string grows by doubling, so that text that arrives in many small pieces costs
    // linear time.
    text.append(piece, static_cast<size_t>(length));
}

const char* XXMLCollectionReader::TState::StopText() {
    collecting = false;
    // The pointer stays valid until the buffer is next changed, so a handler has to finish with it
    // before another element starts collecting.
    return text.c_str();
}

void XXMLCollectionReader::TState::StartElement(const char* elementName) {
    // Looks the name up without adding it, so that strange element names in a file do not fill the
    // atom table.
    const uint32_t atom = names->Lookup(elementName);
    int element = 0;
    // Atom 0 matches no entry. The loop then runs to kElementCount, which is 13, and the element
    // is refused below.
    while (element < kElementCount && (atom == 0 || atoms[element] != atom))
        ++element;
    if (element == kElementCount) ThrowError(kStatusCollectionMalformed);
    // Limits the depth before a handler is made, so deeply nested input cannot grow the stack
    // without end.
    if (stack.size() >= static_cast<size_t>(kPlistMaxNesting))
        ThrowError(kStatusCollectionMalformed);

    TXMLStructure* handler = nullptr;
    bool madeForElement = false;
    switch (element) {
    case kElementPlist:
        // There is one root holder for a read, so a second "plist" element is refused.
        if (plistStarted) ThrowError(kStatusCollectionMalformed);
        plistStarted = true;
        handler = root;
        break;
    case kElementArray:
        handler = new TXMLArray(this);
        madeForElement = true;
        break;
    case kElementDict:
        handler = new TXMLDictionary(this);
        madeForElement = true;
        break;
    case kElementTrue:
    case kElementFalse:
        handler = own[kElementTrue];
        if (handler->inUse) ThrowError(kStatusCollectionMalformed);
        static_cast<TXMLBoolean*>(handler)->value = element == kElementTrue;
        break;
    default:
        handler = own[element];
        if (handler->inUse) ThrowError(kStatusCollectionMalformed);
        break;
    }
    // The handler on top of the stack is that of the enclosing element. For the outermost element
    // there is none, and arrays and dictionaries refuse to begin without one.
    TXMLStructure* enclosing = stack.empty() ? nullptr : stack.back();
    if (madeForElement) {
        try {
            handler->Begin(enclosing);
        } catch (...) {
            // The new handler is not on the stack yet, so nobody else would delete it after a
            // failed Begin.
            handler->Abandon();
            throw;
        }
    } else {
        // If Begin throws, the mark stays set until Abandon clears it at the end of the failed
        // read.
        handler->inUse = true;
        handler->Begin(enclosing);
    }
    stack.push_back(handler);
}

void XXMLCollectionReader::TState::EndElement() {
    if (stack.empty()) ThrowError(kStatusCollectionMalformed);
    TXMLStructure* handler = stack.back();
    // Popped before End is called, because End deletes array and dictionary handlers and the stack
    // must not keep a dead pointer.
    stack.pop_back();
    handler->End();
}

// Brings the state back to rest after success, after failure and before a new read. Calling it
// again does no harm: the stack is empty by then and the parser pointer null.
void XXMLCollectionReader::TState::Abandon() {
    while (!stack.empty()) {
        TXMLStructure* handler = stack.back();
        stack.pop_back();
        // The root is left out because ReadStream still needs its container after a good read; the
        // next read or the destructor deletes it.
        if (handler != root) handler->Abandon();
    }
    // A handler whose End threw, such as an integer with unreadable text, is no longer on the
    // stack. Going through all reused handlers resets that one too.
    for (TXMLStructure* handler : own)
        if (handler) {
            handler->Abandon();
            handler->inUse = false;
        }
    collecting = false;
    text.clear();
    if (parser) {
        XML_ParserFree(parser);
        parser = nullptr;
    }
}

// ---- the reader ----

XXMLCollectionReader::XXMLCollectionReader() : state(new TState) {
    // A null answer is accepted here, since a file without strings can be read without the
    // service.
    state->unicode = AcquireUnicodeInterface<Sorvex::IUnicodeConversion>();
    state->text.reserve(kInitialTextRoom);
    state->own[kElementInteger] = new TXMLInteger(state);
    state->own[kElementReal] = new TXMLNumber(state);
    state->own[kElementDate] = new TXMLDate(state);
    state->own[kElementName] = new TXMLName(state);
    state->own[kElementString] = new TXMLString(state);
    state->own[kElementData] = new TXMLData(state);
    state->own[kElementKey] = new TXMLDictKey(state);
    // This one handler serves both "true" and "false".
    state->own[kElementTrue] = new TXMLBoolean(state);
    state->own[kElementNull] = new TXMLNull(state);
}

XXMLCollectionReader::~XXMLCollectionReader() {
    delete state;
}

IVLUnknown* XXMLCollectionReader::ReadFile(TFilePath* file, int32_t format, int32_t reserved,
                                           const TGUID& iid) {
    if (!file) ThrowError(kStatusMissing);
    // Checked here as well as in ReadStream, so that a wrong format is refused before the file is
    // opened.
    if (format != kCollectionFormatXMLPropertyList) ThrowError(kStatusCollectionBadFormat);
    TempRef<TStream> stream(file->Open(kPermReadShareRead));
    return ReadStream(stream.Get(), format, reserved, iid);
}

IVLUnknown* XXMLCollectionReader::ReadStream(TStream* stream, int32_t format, int32_t,
                                             const TGUID& iid) {
    if (!stream) ThrowError(kStatusMissing);
    if (format != kCollectionFormatXMLPropertyList) ThrowError(kStatusCollectionBadFormat);
    TState& s = *state;
    // Clears what an earlier read left behind. The previous root, and with it that read's
    // container reference, is kept until this point.
    s.Abandon();
    delete s.root;
    s.root = nullptr;
    s.plistStarted = false;
    s.kept = nullptr;

    auto* container = MakeContainer();
    // From here the root holder owns the container, so a later failure needs no separate release.
    s.root = new TXMLContainer(&s, container);
    if (!s.names) {
        s.names = static_cast<INameAtoms*>(container->AcquireNameAtoms(IID_INameAtoms));
        if (!s.names) ThrowMissingInterface(IID_INameAtoms);
    }
    // The names are entered before parsing, because StartElement only looks names up and compares
    // the atoms it finds.
    for (int i = 0; i < kElementCount; ++i)
        s.atoms[i] = s.names->Atomize(kElementNames[i]);

    // Null leaves the choice of the encoding to the document itself.
    s.parser = XML_ParserCreate(nullptr);
    if (!s.parser) ThrowMemoryException();
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, OnStartElement, OnEndElement);
    XML_SetCharacterDataHandler(s.parser, OnCharacterData);
    XML_SetEntityDeclHandler(s.parser, OnEntityDeclaration);
    try {
        for (;;) {
            void* buffer = XML_GetBuffer(s.parser, kReadPiece);
            if (!buffer) ThrowError(kStatusMissing);
            const int32_t count = stream->ReadMax(kReadPiece, buffer);
            // A short piece marks the end: 10000 bytes arrive as 4096, 4096 and 1808. With exactly
            // 8192 bytes a third read of 0 bytes closes the parse. The stream therefore has to
            // fill each piece except the last.
            const bool last = count < kReadPiece;
            const XML_Status status = XML_ParseBuffer(s.parser, count, last);
            // Tested before the status, because stopping the parser also yields an error status,
            // which would hide the real cause behind the general "unreadable" one.
            if (s.kept) {
                std::exception_ptr failure = s.kept;
                s.kept = nullptr;
                std::rethrow_exception(failure);
            }
            if (status != XML_STATUS_OK) ThrowError(kStatusCollectionUnreadable);
            if (last) break;
        }
    } catch (...) {
        s.Abandon();
        throw;
    }
    // Frees the parser and resets the handlers but spares the root, whose container is asked for
    // the caller's interface next.
    s.Abandon();
    return static_cast<TXMLContainer*>(s.root)->container->AcquireInterface(iid);
}

} // namespace Sorvex
