/*
 * Answers questions about a group's functions (descriptor, name, call text, categories, flags)
 * from a description resource that is parsed once on first use and then kept. The descriptor goes
 * to the group the name list holds the function under, while call texts and one-line descriptions
 * come from the group's own record. A second part walks the functions that a document's formulas
 * use and asks the calculator to recalculate their dependents; mail merge, template documents and
 * the start of a calculation all rely on it. Two installers hook these entry points into the print
 * loop and the translator during static initialization. The running-calculation flag and start
 * time are shared by all groups.
 */
#include "calc/functions/function_group.h"

#include "calc/calculator/calc_interface.h"
#include "calc/functions/builtin_function_tags.h"
#include "calc/functions/function_category_list.h"
#include "calc/functions/function_group_desc.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/functions/module_functions.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/number_text/date_time.h"
#include "print/loops/mail_merge_loop.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <vector>

TClass CFunctionGroup::sClass(kCFunctionGroupClassTag, kCObjectClassTag, 0,
                              &CFunctionGroup::RegisterClass);
TClass CUnimpFunctionGroup::sClass(kCUnimpFunctionGroupClassTag, kCFunctionGroupClassTag, 0,
                                   &CUnimpFunctionGroup::RegisterClass);

CFunctionGroup::CFunctionGroup(uint32_t groupId, uint16_t version)
    : groupId(groupId), version(version), collectionId(groupId) {}

// Defined here because the header only forward-declares TFunctionGroupDesc, and the unique_ptr
// member needs the complete type to delete it.
CFunctionGroup::~CFunctionGroup() = default;

// The parsed result is cached in `read`, so the resource is locked for parsing once. An empty
// resource and a failed lock both answer null without caching anything, so a later call tries
// again.
const TFunctionGroupDesc* CFunctionGroup::Described(bool mustLock) {
    if (description.IsEmpty()) return nullptr;
    if (read) return read.get();
    auto desc = std::make_unique<TFunctionGroupDesc>();
    // A resource that is not empty but reports no bytes skips the parsing and yields a description
    // without functions, which is cached like any other.
    const int32_t size = description.Size();
    if (size > 0) {
        THandle handle;
        description.Lock(&handle, false);
        const uint8_t* bytes = handle.handle ? handle.Lock() : nullptr;
        // A null handle and a handle that does not lock end the same way; the resource is unlocked
        // before the throw as well as before the null return.
        if (!bytes) {
            description.Unlock(&handle, false);
            if (mustLock) Sorvex::IHThrowNIL();
            return nullptr;
        }
        // A damaged description answers what it holds before the damage, no function.
        TFunctionGroupDesc::Read(bytes, size, desc.get());
        // `bytes` must not be used after this point, so the parsing has to be finished first.
        description.Unlock(&handle, false);
    }
    // Kept even when Read reported failure. Records and kind arrays inside it are handed out as
    // plain pointers, so replacing it later would leave those pointers dangling.
    read = std::move(desc);
    return read.get();
}

// Answers from this group's own record without consulting OwnerOf, so a function that another
// group keeps still gives the flags written here. `flags` may be null to ask just whether the
// record exists.
bool CFunctionGroup::GetFunctionFlagsFromResource(uint32_t tag, uint16_t* flags) {
    const TFunctionGroupDesc* desc = IsPlaceholder() ? nullptr : Described(true);
    const TFunctionRecord* record = desc ? desc->Find(tag) : nullptr;
    if (!record) return false;
    if (flags) *flags = record->flags;
    return true;
}

// With a null `desc` this only tells whether the function exists. Forwarding ends after one step
// when the owner finds itself in the name list, since OwnerOf then answers null.
bool CFunctionGroup::GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) {
    // A function that a group of higher priority declares too is that group's.
    if (CFunctionGroup* owner = OwnerOf(id)) return owner->GetFunctionDesc(id, desc);
    // A description that cannot be locked fails the call, rather than the document's functions
    // quietly becoming unknown.
    const TFunctionGroupDesc* read = Described(true);
    const TFunctionRecord* record = read ? read->Find(id) : nullptr;
    if (!record || !desc) return record != nullptr;
    *desc = TRuntimeFunctionDesc{};
    // The descriptor names the group that really answers, which after forwarding is the owner and
    // not the group first asked.
    desc->group = this;
    desc->function = id;
    // The kind count was read from a single byte of the record, so it fits. Up to four kinds are
    // copied into the descriptor; with five or more it points into the cached description instead.
    desc->typeCount = static_cast<uint8_t>(record->kinds.size());
    desc->repeat = record->repeat;
    desc->firstDeferred = record->eager;
    desc->flags = record->flags;
    // The kinds stay with the description, which lives as long as the group.
    if (record->kinds.size() > 4)
        desc->moreTypes = record->kinds.data();
    else
        for (size_t i = 0; i < record->kinds.size(); ++i)
            desc->types[i] = record->kinds[i];
    return true;
}

// Uses the lock that does not throw: a description that cannot be locked gives no owner here, and
// GetFunctionDesc then reports the failure through its own Described(true).
CFunctionGroup* CFunctionGroup::OwnerOf(uint32_t id) {
    // Only a function this group declares itself can belong to another group as well.
    const TFunctionGroupDesc* read = IsPlaceholder() ? nullptr : Described(false);
    if (!read || !read->Find(id)) return nullptr;
    // The name list must be complete before it is asked, or a group whose names are not yet
    // entered could not be found as the owner.
    CFunctionGroup* owner = CFunctionNameList::Complete()->GroupOfFunction(id);
    return owner && owner != this ? owner : nullptr;
}

// The default accepts no special parameter for any function; a group that takes them overrides
// this.
bool CFunctionGroup::CheckSpecial(uintptr_t, int32_t, uint32_t, TSpecialParameter**) {
    return false;
}

// The stored data is ignored and the id is left as it is. Because the check goes through
// GetFunctionDesc, a function kept by another group resolves too.
bool CFunctionGroup::ResolveDocuFunction(uint32_t* functionId, Sorvex::ITaggedAccess*) {
    TRuntimeFunctionDesc desc;
    return GetFunctionDesc(*functionId, &desc);
}

// Every way out returns the id unchanged, so the caller cannot tell from the result whether the
// description was stored.
uint32_t CFunctionGroup::AddToDocu(uint32_t id, CCalcModuleDocument* document, int32_t number) {
    TRuntimeFunctionDesc desc;
    if (!document || !GetFunctionDesc(id, &desc)) return id;
    Sorvex::ITaggedAccess* data = document->AcquireFunctionData(number);
    if (!data) return id;
    // The bytes live in a local vector, which has to stay alive until SetData has returned.
    const std::vector<uint8_t> record = TStoredFunctionDesc::From(desc).Bytes();
    data->SetData(kTagFunctionDesc, record.data(), static_cast<uint32_t>(record.size()));
    // Gives back the reference obtained from AcquireFunctionData, once the data has been written.
    data->Release();
    return id;
}

// Looks first for the entry made under this group, then for one made under any group. Index 0
// stands for no entry, and the answer is then null.
CStr* CFunctionGroup::GetFunctionName(uint32_t id, CStr* text, uint16_t flags) {
    constexpr uint16_t kSylkName = 0x0002;
    // The names answer from the name list, so that of two groups declaring one function the
    // one that keeps it names it; a group asked before its names are there enters them.
    CFunctionGroupList::Complete();
    // The list is fetched after the group list is complete and before this group's names are
    // entered; looking the function up any earlier could miss the group's own entry.
    CFunctionNameList* names = CFunctionNameList::Complete();
    CFunctionGroupList::EnterNames(this, names);
    int32_t index = names->LookupFunction(id, this);
    // Another group's entry answers only for a function this group declares itself.
    if (!index && !IsPlaceholder() && IsFunctionTag(id)) {
        // A group's small private numbers may coincide between groups, so the wider lookup is
        // limited to function tags, which are unique program-wide.
        const TFunctionGroupDesc* read = Described(false);
        if (read && read->Find(id)) index = names->LookupFunction(id, nullptr);
    }
    if (!index) return nullptr;
    return (flags & kSylkName) ? names->GetSylkName(index, text)
                               : names->GetFunctionName(index, text);
}

// With two stored forms, variant 1 and 2 give those forms, variant 0 gives the first one emptied,
// and 3 or -1 answers false. By then `text` already holds the bare name, so callers must go by the
// result.
bool CFunctionGroup::GetFunctionCallText(uint32_t id, int32_t variant, CStr* text,
                                         int32_t* selStart, int32_t* selEnd) {
    const TFunctionGroupDesc* read = Described(true);
    const TFunctionRecord* record = read ? read->Find(id) : nullptr;
    if (!record || !text) return false;
    *text = record->callName;
    const auto variants = static_cast<int32_t>(record->variants.size());
    if (variant < 0 || variant > variants) return false;
    // Form 0 is the first form with its arguments taken out.
    const int32_t form = variant < 1 ? 1 : variant;
    // A function without any stored form can still be asked for form 0; its argument text is then
    // empty.
    const std::u16string arguments = form <= variants
                                         ? record->variants[static_cast<size_t>(form - 1)].ToUTF16()
                                         : std::u16string();
    // The parentheses are left out only when there are no arguments and the record is flagged as
    // taking none; an empty form without that flag still gives "NAME()".
    if (!arguments.empty() || !(record->flags & kFunctionFlagNoParameters)) {
        std::u16string call = record->callName.ToUTF16();
        call += u'(';
        call += arguments;
        call += u')';
        *text = call.c_str();
    }
    // For form 0 this also removes the arguments just added, leaving the caret between the
    // parentheses.
    SetSel(text, selStart, selEnd, variant == 0);
    return true;
}

bool CFunctionGroup::FuncDescText(uint32_t id, CStr* text) {
    const TFunctionGroupDesc* read = Described(true);
    const TFunctionRecord* record = read ? read->Find(id) : nullptr;
    if (!record || !text) return false;
    *text = record->description;
    return true;
}

// Category 0 matches nothing, even if a record should list it. A description that cannot be locked
// counts as not belonging.
bool CFunctionGroup::InCategory(uint32_t id, uint32_t category) {
    const TFunctionGroupDesc* read = Described(false);
    const TFunctionRecord* record = read ? read->Find(id) : nullptr;
    if (!record || category == 0) return false;
    for (uint32_t tag : record->categories)
        if (tag == category) return true;
    return false;
}

// For "SUM(a;b)" the parentheses are at 3 and 7 and the separator at 5, so the selection is 4 to
// 5. With `clear` the text becomes "SUM()" and both ends are 4. A text "NOW" gives 3 and 3.
void CFunctionGroup::SetSel(CStr* text, int32_t* selStart, int32_t* selEnd, bool clear) {
    if (!text) return;
    std::u16string call = text->ToUTF16();
    const size_t open = call.find(u'(');
    const size_t close = open == std::u16string::npos ? open : call.find(u')', open + 1);
    int32_t start = static_cast<int32_t>(call.size());
    int32_t end = start;
    if (close != std::u16string::npos) {
        start = static_cast<int32_t>(open + 1);
        if (clear) {
            call.erase(open + 1, close - open - 1);
            *text = call.c_str();
            end = start;
        } else {
            // When there is no separator the search gives npos, which is not below `close`, so the
            // selection runs to the closing parenthesis. A separator after it is ignored the same
            // way.
            const size_t separator = call.find_first_of(u";,", open + 1);
            end = static_cast<int32_t>(separator < close ? separator : close);
        }
    }
    if (selStart) *selStart = start;
    if (selEnd) *selEnd = end;
}

// Handles just the two text properties, and those only with a tag value as parameter; everything
// else goes to CObject. `out` may be null to ask whether there is an answer.
int32_t CFunctionGroup::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if ((tag != kPropDescriptionText && tag != kPropCallTexts) || !parameter ||
        parameter->Type() != kTypeTag)
        return CObject::GetProperty(tag, out, parameter, flag);
    const auto id = static_cast<uint32_t>(parameter->payload);
    if (tag == kPropDescriptionText) {
        TempRef<CStr> text(new CStr);
        if (!FuncDescText(id, text.Get())) return kStatusRefused;
        if (out) out->AddToList(text.Get(), kCStrClassTag, false);
        return 0;
    }
    bool any = false;
    // Starts at 1 to leave out the emptied form 0, and stops at the first form refused. Three
    // stored forms give three strings, with variant 4 ending the loop; an unknown function or one
    // without forms ends it at once and is refused.
    for (int32_t variant = 1;; ++variant) {
        TempRef<CStr> text(new CStr);
        if (!GetFunctionCallText(id, variant, text.Get(), nullptr, nullptr)) break;
        if (out) out->AddToList(text.Get(), kCStrClassTag, true);
        any = true;
    }
    return any ? 0 : kStatusRefused;
}

void CFunctionGroup::FunctionUseChange(uint32_t, const TAddress&, bool) {}

// A group that has functions to calculate must override this, as the default ends the call with an
// exception.
void CFunctionGroup::StdFunctionCall(uint32_t, TVStackElement*, TVStackElement*, int, CObject*,
                                     uint32_t) {
    ThrowError(kStatusCalcNotImplemented);
}

void CFunctionGroup::ExtFunctionCall(uint32_t, TVStackElement*, TVStackElement*, int, int,
                                     TExtFunctionCallPB*, CObject*, uint32_t) {
    ThrowError(kStatusCalcNotImplemented);
}

// ---- calculation notices ----

namespace {

// One state for the whole program, not one per group or document.
bool sCalculationRunning = false;
uint32_t sCalculationStart = 0; // seconds since 1904; 0 while none runs

} // namespace

// The start time is set before the recalculation, so that formulas recalculated by it already see
// the time of this calculation.
void CFunctionGroup::StartCalculation() {
    sCalculationRunning = true;
    sCalculationStart = VHDateTime();
    // The functions whose value is new with every calculation.
    RecalcFunction(kFnCalcStartTime, nullptr);
    RecalcFunction(kFnRandom, nullptr);
}

void CFunctionGroup::CalculationFinished() {
    sCalculationRunning = false;
    sCalculationStart = 0;
}

// Zero serves as the mark for no running calculation, which is why CalculationFinished resets it.
uint32_t CFunctionGroup::StartCalculationTime() {
    return sCalculationStart ? sCalculationStart : VHDateTime();
}

bool CFunctionGroup::CalculationRunning() {
    return sCalculationRunning;
}

// ---- document events and recalculation ----

void CFunctionGroup::NotifyEvent(int32_t, CDocument*) {}

uint32_t CFunctionGroup::VL4TagForVL3ExFu(const CStr*) {
    return 0;
}

// A description whose function records are damaged has an empty list, so no name of it is entered
// rather than a part of them.
void CFunctionGroup::EnterFunctionNames(CFunctionNameList* names) {
    const TFunctionGroupDesc* read = names ? Described(false) : nullptr;
    if (!read) return;
    for (const TFunctionRecord& record : read->functions)
        names->Add(record.name.ToUTF16(), record.sylkName.ToUTF16(), this, record.tag);
}

bool CFunctionGroup::FunctionWasRemoved(uint32_t) {
    return false;
}

// `text` is emptied when there is no description, so that no earlier content remains in it.
void CFunctionGroup::GroupTitle(CStr* text) {
    const TFunctionGroupDesc* read = Described(false);
    if (text) *text = read ? read->title : CStr();
}

void CFunctionGroup::GroupDescription(CStr* text) {
    const TFunctionGroupDesc* read = Described(false);
    if (text) *text = read ? read->description : CStr();
}

void CFunctionGroup::OfferCategories() {
    const TFunctionGroupDesc* read = Described(false);
    if (!read) return;
    // A description damaged after some categories still offers those.
    for (const TFunctionGroupDesc::TCategory& c : read->categories)
        CFunctionCategoryList::SuggestTitle(c.tag, c.title, c.sortOrder, groupId);
}

namespace {

// Documents made from templates recalculate their functions through the function groups.
struct TTemplateRecalcInstaller {
    // Runs when the static object below is constructed; the object holds nothing itself. The
    // lambda swaps the arguments, since the translator passes the document first.
    TTemplateRecalcInstaller() {
        CMivoDocuTranslator::SetFunctionRecalc([](CMivoDocument* document, uint32_t function) {
            CFunctionGroup::RecalcFunction(function, document);
        });
    }
} sTemplateRecalcInstaller;

// Calls `each` with the flags of every function of the document's list that a formula uses and
// with its dependency value.
template <typename F>
void ForEachUsedFunction(CDocument* document, const F& each) {
    CCalcModuleDocument* module = document ? CCalcModule::LookupModuleDoc(document) : nullptr;
    if (!module) return;
    TModuleFunctions& functions = module->Functions();
    const int32_t count = functions.Count();
    // Function numbers count from 1, matching LookupFunction, where 0 means not found.
    for (int32_t number = 1; number <= count; ++number) {
        // A value of zero or less means that no formula depends on the entry, so it is passed over
        // before its descriptor is fetched.
        const int32_t dependencies = module->GetFuncDeps(number);
        if (dependencies <= 0) continue;
        TRuntimeFunction entry;
        functions.GetRuntimeFunction(number, &entry);
        if (!entry.group) continue;
        // The flags of the group's own description, else (a group without one) its descriptor's.
        uint16_t flags = 0;
        if (!entry.group->GetFunctionFlagsFromResource(entry.id, &flags)) {
            TRuntimeFunctionDesc desc;
            if (!entry.group->GetFunctionDesc(entry.id, &desc)) continue;
            flags = desc.flags;
        }
        each(flags, dependencies);
    }
}

// A document answers for itself; any other object answers with the document it belongs to, which
// may be null.
CDocument* DocumentOfObject(CObject* object) {
    if (!object) return nullptr;
    if (object->IsA(kCDocumentClassTag)) return static_cast<CDocument*>(object);
    return object->Document();
}

// The mail-merge print loop recalculates through the function groups.
struct TMailMergeInstaller {
    TMailMergeInstaller() {
        TMailMergeCalculation calc;
        calc.checkForMailMerge = &CFunctionGroup::CheckForMailMerge;
        calc.doMailMerge = &CFunctionGroup::DoMailMerge;
        calc.finishCalculation = [](CDocument* document) {
            // The service is looked up at each call, not when the hook is installed, and may be
            // missing.
            if (CCalculator* service = CCalculator::Service()) service->FinishCalculation(document);
        };
        CMailMergeLoop::SetCalculation(calc);
    }
} sMailMergeInstaller;

} // namespace

// The null case calls this method again for each visible document, so both cases share one path.
// The result tells that a mail-merge function is in use, even when no calculator service was there
// to recalculate it.
bool CFunctionGroup::DoMailMerge(CObject* object, bool stop) {
    if (!object) {
        bool any = false;
        // The loop walks a copy of the list, so documents added or removed from the list during a
        // recalculation do not disturb the iteration.
        if (gApplication)
            for (CActor* actor : std::vector<CActor*>(gApplication->DocumentList())) {
                if (!actor || !actor->IsA(kCDocumentClassTag) ||
                    !static_cast<CDocument*>(actor)->Visible())
                    continue;
                if (DoMailMerge(actor, false)) {
                    any = true;
                    if (stop) break;
                }
            }
        return any;
    }
    CDocument* document = DocumentOfObject(object);
    CCalculator* service = CCalculator::Service();
    bool any = false;
    std::vector<int32_t> chains;
    ForEachUsedFunction(document, [&](uint16_t flags, int32_t dependencies) {
        if (!(flags & kFunctionFlagMailMerge)) return;
        any = true;
        chains.push_back(dependencies);
    });
    // Recalculated after the walk: a recalculation may change the document's function list.
    if (service)
        for (int32_t dependencies : chains)
            service->RecalcDependees(document, dependencies, true);
    return any;
}

// If one function has the each-cycle flag and another does not, anyEachCycle is true but
// allEachCycle is false, so *printEach becomes false. The until-stopped flag counts only together
// with the each-cycle flag.
bool CFunctionGroup::CheckForMailMerge(CDocument* document, bool* printEach, bool* untilStopped) {
    bool found = false;
    bool anyEachCycle = false;
    bool allEachCycle = true;
    bool anyUntilStopped = false;
    ForEachUsedFunction(document, [&](uint16_t flags, int32_t) {
        if (!(flags & kFunctionFlagMailMerge)) return;
        found = true;
        if (flags & kFunctionFlagMailMergeEachCycle) {
            anyEachCycle = true;
            if (flags & kFunctionFlagMailMergeUntilStopped) anyUntilStopped = true;
        } else {
            allEachCycle = false;
        }
    });
    if (!found) return false;
    if (printEach) *printEach = anyEachCycle && allEachCycle;
    if (untilStopped) *untilStopped = anyUntilStopped;
    return true;
}

// True means that at least one recalculation was requested. A document without a calculation
// module, without the function or without formulas using it answers false.
bool CFunctionGroup::RecalcFunction(uint32_t function, CDocument* document) {
    if (!document) {
        // Every open document.
        bool any = false;
        // The call stands before `|| any` on purpose: the other way round, the first success would
        // keep the remaining documents from being recalculated.
        if (gApplication)
            for (CActor* actor : std::vector<CActor*>(gApplication->DocumentList()))
                if (actor && actor->IsA(kCDocumentClassTag))
                    any = RecalcFunction(function, static_cast<CDocument*>(actor)) || any;
        return any;
    }
    CCalcModuleDocument* module = CCalcModule::LookupModuleDoc(document);
    if (!module) return false;
    const int32_t number = module->Functions().LookupFunction(function);
    if (number == 0) return false;
    const int32_t dependencies = module->GetFuncDeps(number);
    CCalculator* service = CCalculator::Service();
    if (dependencies <= 0 || !service) return false;
    service->RecalcDependees(document, dependencies, true);
    return true;
}
