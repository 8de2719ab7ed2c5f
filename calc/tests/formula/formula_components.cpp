/*
 * Builds the small world in which formulas are read, printed and calculated by the tests.
 * Reference text becomes a descriptor with four data bytes; the cells' interface turns a
 * descriptor into a data part and back, moving the with-formats mark between the descriptor's
 * flags and the part's top bit. The function group describes its functions by id and adds numbers
 * itself for the sum. The world's constructor makes the documents and clusters first, then enters
 * the functions into program-wide lists and installs itself as the namer of objects; its
 * destructor undoes the program-wide entries before it disposes of clusters, stores and documents.
 */
#include "calc/tests/formula/formula_components.h"

#include "calc/formula/formula_printer.h"

#include "calc/formula/formula_parser.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/value_list_iterator.h"
#include "calc/functions/function_group_list.h"
#include "core/dictionaries/tagged_access.h"
#include "calc/functions/function_name_list.h"
#include "calc/module/calc_module_document.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/script_services.h"
#include "core/kernel/value.h"
#include "core/kernel/stream.h"
#include "core/strings/str.h"

#include <cstring>

TClass CCells::sClass(kCCellsClassTag, kCObjectClassTag, 0, &CCells::RegisterClass);

namespace {

constexpr uint32_t kClusterType = 0x666F726D;

// At the end of the text this answers 0 without moving. As 0 is neither a letter nor a digit, the
// readers below stop there without a test of their own.
char16_t ReadAt(TStream* text) {
    return text->GetPos() < text->EoF() ? text->ReadUnicode() : 0;
}

} // namespace

// There are three outcomes. A reference gives a descriptor and leaves the stream behind its last
// digit. Text that is no reference gives null with the stream back at its start and the error
// position untouched. A row of 0 also gives null and goes back, but sets the error position. The
// column must be upper case here.
TReferenceDesc* ReadCellReference(TStream* text, uint32_t kind, uint16_t refFlags,
                                  int32_t* errorPosition) {
    const int32_t start = text->GetPos();
    const char16_t column = ReadAt(text);
    if (column < u'A' || column > u'Z') {
        text->SetPos(start);
        return nullptr;
    }
    uint32_t row = 0;
    int digits = 0;
    for (;;) {
        const int32_t at = text->GetPos();
        const char16_t c = ReadAt(text);
        // The character that ends the number is put back for the next reader. A fourth digit ends
        // it too: "A1234" is read as A123 and leaves "4" in the stream.
        if (c < u'0' || c > u'9' || digits == 3) {
            text->SetPos(at);
            break;
        }
        row = row * 10 + (c - u'0');
        ++digits;
    }
    if (digits == 0) {
        text->SetPos(start);
        return nullptr;
    }
    // "A0" or "A000" has the form of a reference but names no row, so the error position, behind
    // the digits, tells it from text that is none.
    if (row == 0) {
        *errorPosition = text->GetPos();
        text->SetPos(start);
        return nullptr;
    }
    // B2 gives 2 * 1000 + 2 = 2002 and Z999 gives 26999. With three digits at most the row stays
    // below 1000 and cannot run into the column.
    const uint32_t part = (column - u'A' + 1) * 1000 + row;
    TReferenceDesc* d = TReferenceDesc::New(sizeof part);
    d->Set(kind, TCellInterface::kDataType, refFlags);
    d->AddData(&part, sizeof part);
    return d;
}

// Extra names are tried before cell references, in the order of the map, so a name that looks like
// a cell wins. The first name that matches as a whole word decides, even when its part is 0.
TReferenceDesc* TCellInterface::AnalyzeText(TStream* text, const TAddress*, uint16_t,
                                            uint16_t refFlags, int32_t* errorPosition, CObject**) {
    const int32_t start = text->GetPos();
    for (const auto& [name, part] : named) {
        text->SetPos(start);
        bool same = true;
        for (char16_t unit : name) {
            char16_t c = ReadAt(text);
            // Just the text is raised to upper case, so an entry of `named` with a lower-case
            // letter from a to z would never match.
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
            if (c != unit) {
                same = false;
                break;
            }
        }
        const int32_t end = text->GetPos();
        // The character behind the name must not continue a word: an entry "TAX" must not match
        // the beginning of "TAXES" or "TAX2".
        const char16_t next = ReadAt(text);
        if (!same || (next >= u'A' && next <= u'Z') || (next >= u'a' && next <= u'z') ||
            (next >= u'0' && next <= u'9'))
            continue;
        text->SetPos(start);
        if (part == 0) {
            *errorPosition = end;
            return nullptr;
        }
        text->SetPos(end);
        TReferenceDesc* d = TReferenceDesc::New(sizeof part);
        d->Set(DescriptorKind(), kDataType, refFlags);
        d->AddData(&part, sizeof part);
        return d;
    }
    // The attempts above leave the stream wherever they stopped, so it goes back before the text
    // is read as a cell.
    text->SetPos(start);
    return ReadCellReference(text, DescriptorKind(), refFlags, errorPosition);
}

TReferenceDesc* CCellModule::AnalyzeText(TStream* text, const TAddress*, uint16_t flags,
                                         uint16_t refFlags, int32_t* errorPosition) {
    lastFlags = flags;
    return ReadCellReference(text, kCCellsClassTag, refFlags, errorPosition);
}

// Refuses a missing descriptor, another data type or a size other than four bytes, and then leaves
// the part and the use counts as they were. Success counts one use, which a later UseFreeReference
// with false takes back.
bool TCellInterface::DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) {
    uint16_t size = 0;
    const TReferenceDesc* d = desc->desc;
    if (!d || d->dataType != kDataType) return false;
    const uint8_t* data = d->GetDataPtr(&size);
    if (size != sizeof(uint32_t)) return false;
    std::memcpy(part, data, sizeof *part);
    // The part keeps whether the reference takes the formats, as a document's part would.
    if (d->flags & kRefDescWithFormats) *part |= kWithFormatsPart;
    lastFlags = d->flags;
    // The use is counted under the part with its format bit, so B2 and @B2 have separate counts,
    // 2002 and 0x80000000 + 2002.
    UseFreeReference(*part, true);
    return true;
}

// The reverse of DescToDataPart: the top bit goes back into the descriptor's flags and the data
// holds the bare cell. Part 0, which no cell has, is left to the base class.
bool TCellInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    if (part == 0) return CCalcInterface::DataPartToDesc(part, desc);
    const uint32_t cell = part & ~kWithFormatsPart;
    TReferenceDesc* d = TReferenceDesc::New(sizeof cell);
    d->Set(DescriptorKind(), kDataType, (part & kWithFormatsPart) ? kRefDescWithFormats : 0);
    d->AddData(&cell, sizeof cell);
    // The descriptor's object is handed out with a count of its own, which the receiver of the
    // descriptor has to give back.
    Component()->AddRef();
    desc->object = Component();
    desc->desc = d;
    return true;
}

int32_t CCells::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropComponentName && !name.empty()) {
        auto* text = new CStr(name.c_str());
        out->Set(text, kTypeCStr);
        text->Release();
        return 0;
    }
    if (tag != kPropCalcInterface) return CObject::GetProperty(tag, out, parameter, flag);
    // The interface is a member of the cells, so the address answered here is good only while the
    // cells live. An unnamed component's name request has already gone to the base class.
    out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(&calc));
    return 0;
}

bool CTestGroup::ResolveDocuFunction(uint32_t* functionId, Sorvex::ITaggedAccess* data) {
    // Cleared before the test for data, so that a call without data does not leave the record of
    // an earlier call behind.
    lastName.clear();
    lastData.clear();
    if (!data) return CFunctionGroup::ResolveDocuFunction(functionId, data);
    CStr name;
    if (data->GetString(kTagFunctionName, &name, static_cast<int16_t>(kEncodingUnicode), 0))
        lastName = name.ToUTF16();
    uint8_t bytes[16];
    const int32_t n = data->GetData(kTagTestData, bytes, sizeof bytes);
    if (n > 0) lastData.assign(bytes, bytes + n);
    // The data may choose another function.
    if (n == 1 && bytes[0] == 0xFF) *functionId = kTestFnPi;
    return CFunctionGroup::ResolveDocuFunction(functionId, data);
}

void CTestGroup::StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters,
                                 int count, CObject* object, uint32_t part) {
    if (id != kTestFnSum) {
        CFunctionGroup::StdFunctionCall(id, result, parameters, count, object, part);
        return;
    }
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        TVStackElement& p = parameters[i];
        // A number held inline is added directly; other parameters are walked element by element,
        // into nested lists as well. Missing and non-numeric elements add nothing, and no
        // parameters at all give 0.
        if (p.HoldsInlineNumber()) {
            sum += p.inlineNumber;
            continue;
        }
        TVListIterator walk(&p.value, kVListDescendLists);
        TValue* element = nullptr;
        while (walk.PlusPlus(&element))
            if (element && element->Kind() == kKindNumeric) sum += element->GetDouble();
    }
    result->SetNumber(kTypeDouble, sum);
}

// The description is reset first, so each case sets just what differs from the defaults.
bool CTestGroup::GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) {
    *desc = TRuntimeFunctionDesc{};
    auto types = [&](std::initializer_list<uint8_t> list) {
        desc->typeCount = static_cast<uint8_t>(list.size());
        int i = 0;
        for (uint8_t t : list)
            desc->types[i++] = t;
    };
    switch (id) {
    case kTestFnSum:
    case kTestFnAndList:
        types({kParamList});
        desc->flags = kFunctionFlagResult2;
        return true;
    case kTestFnPi:
        desc->flags = kFunctionFlagNoParameters | kFunctionFlagResult4;
        return true;
    case kTestFnIf:
        types({0, 0, kParamOmittable});
        // Counted from 0: the condition is parameter 0 and is calculated at once, the two branches
        // from parameter 1 on are deferred.
        desc->firstDeferred = 1;
        return true;
    case kTestFnOpt:
        types({0, kParamOmittable});
        return true;
    case kTestFnRef:
        types({kParamReference});
        return true;
    case kTestFnRange:
        types({kParamTokenRange});
        return true;
    case kTestFnSpecial:
        types({kParamSpecial});
        return true;
    case kTestFnChecked:
        desc->flags = kFunctionFlagSpecial;
        return true;
    case kTestFnTwo:
        types({0, 0});
        return true;
    // No types and no flags: unlike PI, this function is not marked as having no parameter list,
    // so it is written with empty parentheses.
    case kTestFnA:
        return true;
    case kTestFnPlain:
        types({kParamRefuseWithFormats});
        return true;
    default:
        // The many functions of the list-limit test.
        desc->flags = kFunctionFlagNoParameters;
        // Ids from 1000 up are known without being listed; for others not handled above, such as
        // 13, the answer is false.
        return id >= kTestFnMany;
    }
}

// The cluster is made with a placeholder, which serves as the parent of the real head until
// SetClusterHead puts that head in its place. The pointer returned is not counted for the caller.
CCells* MakeCells(CMemoryClusterStore* container, RClusterItem* cluster) {
    CObject* placeholder = nullptr;
    cluster->New(container, &placeholder, kClusterType, 1);
    auto* head = new CCells(placeholder);
    cluster->SetClusterHead(head, &placeholder);
    head->Release(); // the cluster holds its head
    return head;
}

TFormulaWorld::TFormulaWorld() {
    container = new CMemoryClusterStore;
    document = new CMivoDocument;
    container->SetDocument(document);
    receiver = MakeCells(container, &receiverCluster);
    other = MakeCells(container, &otherCluster);
    other->name = u"Other";
    document->ChangeName(u"Book1");
    document->SetFile(TFilePath("/vorlano-formula-world/Book1.vld"));
    container2 = new CMemoryClusterStore;
    book2 = new CMivoDocument;
    container2->SetDocument(book2);
    book2->ChangeName(u"Book2");
    book2->SetFile(TFilePath("/vorlano-formula-world/Book2.vld"));
    sales = MakeCells(container2, &salesCluster);
    sales->name = u"Sales";
    group = new CTestGroup;
    CFunctionNameList* names = CFunctionNameList::Complete();
    const std::pair<const char16_t*, uint32_t> functions[] = {{u"SUM", kTestFnSum},
                                                              {u"PI", kTestFnPi},
                                                              {u"IF", kTestFnIf},
                                                              {u"AND", kTestFnAndList},
                                                              {u"OPT", kTestFnOpt},
                                                              {u"REF", kTestFnRef},
                                                              {u"RANGE", kTestFnRange},
                                                              {u"SPECIAL", kTestFnSpecial},
                                                              {u"CHECKED", kTestFnChecked},
                                                              {u"TWO", kTestFnTwo},
                                                              {u"A1", kTestFnA},
                                                              {u"PLAIN", kTestFnPlain}};
    // The name list leads from text to function for the parser; the group's own map, filled below,
    // leads from id back to text for the printer.
    for (const auto& [name, id] : functions)
        names->Add(name, name, group, id);
    for (const auto& [name, id] : functions)
        group->names[id] = name;
    CFunctionGroupList::Complete()->Add(group);
    // Installed last, when the documents and components that AcquireNamedObject compares and hands
    // out are set.
    previousNames = SetObjectNames(this);
}

// The program-wide namer and lists go first, while the group and the components still exist. Then
// each store is released after its clusters are disposed of and their items emptied, and each
// document after its store.
TFormulaWorld::~TFormulaWorld() {
    SetObjectNames(previousNames);
    CFormulaParser::FreeParsers();
    CFunctionNameList::Close();
    CFunctionGroupList::Close();
    CCalcModule::DocumentClosed(book2);
    CCalcModule::DocumentClosed(document);
    group->Release();
    salesCluster.DisposeClusterObjects();
    salesCluster = RClusterItem();
    container2->Release();
    book2->Release();
    receiverCluster.DisposeClusterObjects();
    otherCluster.DisposeClusterObjects();
    receiverCluster = RClusterItem();
    otherCluster = RClusterItem();
    container->Release();
    document->Release();
}

// Names are compared with case and belong to one document: "Other" is found in Book1 alone. "Sales
// 1" is a second name of the same component, one with a blank in it. The caller owns a count of
// the object; an unknown name gives null.
CObject* TFormulaWorld::AcquireNamedObject(CDocument* in, const CStr* name) {
    const std::u16string n = name->ToUTF16();
    CObject* o = nullptr;
    if (in == document && n == u"Other") o = other;
    if (in == book2 && (n == u"Sales" || n == u"Sales 1")) o = sales;
    if (o) o->AddRef();
    return o;
}

int32_t CCellModule::CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t flags,
                                CStr* text) {
    uint16_t size = 0;
    const uint8_t* data = desc ? desc->GetDataPtr(&size) : nullptr;
    uint32_t part = 0;
    if (!text || !data || size != sizeof part)
        return CMivoModule::CreateText(receiver, desc, flags, text);
    std::memcpy(&part, data, sizeof part);
    // WriteCell sees nothing but the part, so the descriptor's flag has to travel in the top bit
    // to be written as "@".
    if (desc->flags & kRefDescWithFormats) part |= TCellInterface::kWithFormatsPart;
    return TCellInterface::WriteCell(part, text);
}

int32_t TCellInterface::CreateText(const TAddress*, uint32_t part, uint16_t, CStr* text) {
    return WriteCell(part, text);
}

// Appends to the text. Part 2002 gives column 2002 / 1000 = 2, which is 'B', and row 2002 % 1000 =
// 2, so "B2". The format bit is masked off before the division, or it would spoil both numbers.
int32_t TCellInterface::WriteCell(uint32_t part, CStr* text) {
    std::u16string cell;
    if (part & kWithFormatsPart) cell.push_back(u'@');
    const uint32_t plain = part & ~kWithFormatsPart;
    cell.push_back(static_cast<char16_t>(u'A' + plain / 1000 - 1));
    for (char c : std::to_string(plain % 1000))
        cell.push_back(static_cast<char16_t>(c));
    text->Concat(cell.c_str());
    return 0;
}

// A SYLK name is used only when asked for and present; otherwise the ordinary name stands. An
// unknown id gives null. Without a text to fill, a new one is made and belongs to the caller.
CStr* CTestGroup::GetFunctionName(uint32_t id, CStr* text, uint16_t flags) {
    auto at = names.find(id);
    if (flags & kPrintSylk) {
        const auto sylk = sylkNames.find(id);
        if (sylk != sylkNames.end()) at = sylk;
    }
    if (at == names.end()) return nullptr;
    if (!text) return new CStr(at->second.c_str());
    *text = at->second.c_str();
    return text;
}
