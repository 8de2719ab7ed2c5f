// The built-in logical, information, conditional and error functions, and the dispatch of the
// functions with lazy arguments.
#include "calc/calculator/calc_interface.h"
#include "calc/functions/builtin_call.h"
#include "calc/functions/builtin_function_tags.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"

namespace {

// Kind codes of the kind-code function.
constexpr int kKindCodeEmpty = 0;
constexpr int kKindCodeNumber = 1;
constexpr int kKindCodeText = 2;
constexpr int kKindCodeString = 3;
constexpr int kKindCodeTimePoint = 8;
constexpr int kKindCodeError = 16;
constexpr int kKindCodeTimeSpan = 32;
// The highest error number the error-value function makes.
constexpr int32_t kLastErrorNumber = 126;
// The error number of a status outside the calculation family.
constexpr int32_t kForeignErrorNumber = 8;

// The error number of a calculation status, 0 for one outside the family.
int32_t ErrorNumberOf(int32_t status) {
    // The number is taken from bits 4 to 10 and the status rebuilt from it. Only an exact match
    // counts: the base plus 16 * 7 gives 7, while a status one higher gives 0.
    const auto s = static_cast<uint32_t>(status);
    const uint32_t n = (s >> 4) & 0x7F;
    if (n == 0 || s != static_cast<uint32_t>(kStatusCalcErrorBase) + 16 * n) return 0;
    return static_cast<int32_t>(n);
}

// The lazy argument `index` (1-based), evaluated; an error in it is caught and its status
// returned instead (0 when it gave a value, which `value` then holds, projected).
int32_t EvaluateCaught(const TBuiltinCall& c, int index, TVStackElement** value) {
    // A copy of the argument pointer, because the evaluation gets its address and may move it; the
    // call's own pointer must stay.
    TVStackElement* window = c.args;
    try {
        TVStackElement* e = CInterpreter::EvalExtraParam(c.call, &window, index, false);
        CFunctionGroup::ForceValue(e, c.object, c.part);
        *value = e;
        // An error can arrive as a value as well as by an exception. Both end as a status here, so
        // callers need not tell them apart.
        if (e->value.Type() == kKindError)
            return static_cast<int32_t>(static_cast<uint32_t>(e->value.payload));
        return 0;
    } catch (CException* e) {
        // Stands for an exception that carries no error code of its own.
        int32_t status = kStatusCalcWrongValue;
        if (e->IsA(kCErrorExceptionClassTag))
            status = static_cast<CErrorException*>(e)->ErrorCode();
        // The code has been read by now; after the release the exception must not be touched.
        e->Release();
        *value = nullptr;
        return status;
    }
}

int KindCode(const TValue& v, TScanValueInfo* scan) {
    switch (v.Type()) {
    case kTypeEmpty:
        return kKindCodeEmpty;
    case kTypeDouble:
    case kTypeFixed:
        return kKindCodeNumber;
    case kTypeUnicodeText:
        return kKindCodeText;
    case kTypeCStr:
        return kKindCodeString;
    case kTypeDateTime:
        return kKindCodeTimePoint;
    case kTypeDuration:
        return kKindCodeTimeSpan;
    case kKindError:
        return kKindCodeError;
    // The remaining types have no code of their own and count as numbers if they can be read as
    // one. The number itself is not used; failing to read and throwing both mean text.
    default: {
        int32_t fixed = 0;
        double number = 0;
        try {
            return TArithmetic::ReadNumber(&v, &fixed, &number, scan) ? kKindCodeNumber
                                                                      : kKindCodeText;
        } catch (CException* e) {
            e->Release();
            return kKindCodeText;
        }
    }
    }
}

bool IsEmptyValue(const TValue& v) {
    return TArithmetic::IsEmpty(&v);
}

void InformationFunction(const TBuiltinCall& c) {
    TVStackElement* value = nullptr;
    // After a caught exception the value is null, so the cases below test the status before they
    // look at it.
    const int32_t status = EvaluateCaught(c, 1, &value);
    double result = 0;
    switch (c.tag) {
    case kFnIsNumber:
        result = !status && KindCode(value->value, c.scan) == kKindCodeNumber;
        break;
    case kFnIsEmpty:
        result = !status && IsEmptyValue(value->value);
        break;
    case kFnKindCode:
        result = status ? kKindCodeError : KindCode(value->value, c.scan);
        break;
    case kFnErrorNumber:
        // Answers 0 for no error, the number of a calculation status, and 8 for an error from
        // elsewhere in the program.
        result = !status ? 0 : ErrorNumberOf(status) ? ErrorNumberOf(status) : kForeignErrorNumber;
        break;
    case kFnIsError:
        result = status != 0;
        break;
    case kFnIsNotAvailable:
        result = status == kStatusCalcNotAvailable;
        break;
    }
    c.SetNumber(result);
}

// All true (or any true with `any`): every value of every lazy argument read as a truth value,
// stopping at the first that decides.
void TruthOfAll(const TBuiltinCall& c, bool any) {
    const int n = c.call->deferredCount;
    TVStackElement* window = c.args;
    for (int i = 1; i <= n; ++i) {
        TVStackElement* e = CInterpreter::EvalExtraParam(c.call, &window, i, i > 1);
        bool sawValue = false;
        bool decided = false;
        ForEachValue(&e->value, [&](const TValue* v) {
            // The walk over the values goes on after the decision, so the rest are passed over
            // here. They are not read, and one that is no truth value cannot raise an error any
            // more.
            if (decided) return;
            sawValue = true;
            // One comparison serves both functions: any-true is decided by the first true value,
            // all-true by the first false one.
            if (TArithmetic::ReadBoolean(v, c.scan) == any) decided = true;
        });
        if (decided) return c.SetNumber(any ? 1 : 0);
        // An argument without a single value makes all-true false, whereas any-true just goes on
        // to the next argument.
        if (!any && !sawValue) return c.SetNumber(0);
    }
    c.SetNumber(any ? 0 : 1);
}

void Conditional(const TBuiltinCall& c) {
    TVStackElement* window = c.args;
    const bool condition = c.Boolean(0);
    const int lazy = c.call->deferredCount;
    // Only the chosen branch is evaluated, so an error or a costly computation in the other has no
    // effect. The first lazy argument is for true, the second for false.
    if (condition || lazy >= 2) {
        TVStackElement* chosen =
            CInterpreter::EvalExtraParam(c.call, &window, condition ? 1 : 2, false);
        c.result->MoveFrom(chosen);
        return;
    }
    // Reached when the condition is false and there is no second branch. The error is set as the
    // result's value, not thrown, and only when the object has a calculation interface; otherwise
    // the result is empty.
    if (c.tag == kFnIfNoAlternative && CCalculator::CalcInterface(c.object)) {
        c.result->value.Set(kKindError, static_cast<uint32_t>(kStatusCalcNoResult));
        return;
    }
    c.SetEmpty();
}

void Choice(const TBuiltinCall& c) {
    const int32_t index = c.Integer(0);
    // Index 1 is the first lazy argument. With three choices, 0 and 4 both raise the not-available
    // error, and no choice has been evaluated by then.
    if (index < 1 || index > c.call->deferredCount) ThrowError(kStatusCalcNotAvailable);
    TVStackElement* window = c.args;
    c.result->MoveFrom(CInterpreter::EvalExtraParam(c.call, &window, index, false));
}

} // namespace

// False means that the tag is not one of these and that nothing was evaluated or set.
bool LazyFunction(const TBuiltinCall& c) {
    switch (c.tag) {
    case kFnIf:
    case kFnIfNoAlternative:
        Conditional(c);
        return true;
    case kFnAllTrue:
        TruthOfAll(c, false);
        return true;
    case kFnAnyTrue:
        TruthOfAll(c, true);
        return true;
    case kFnChoice:
        Choice(c);
        return true;
    case kFnIsNumber:
    case kFnIsEmpty:
    case kFnKindCode:
    case kFnErrorNumber:
    case kFnIsError:
    case kFnIsNotAvailable:
        InformationFunction(c);
        return true;
    default:
        return false;
    }
}

// The arguments of these functions are evaluated before the call. False leaves the tag to others,
// with the result untouched.
bool LogicalFunction(const TBuiltinCall& c) {
    switch (c.tag) {
    case kFnTrue:
        c.SetNumber(1);
        return true;
    case kFnFalse:
        c.SetNumber(0);
        return true;
    case kFnNot:
        c.SetNumber(c.Boolean(0) ? 0 : 1);
        return true;
    case kFnErrorValue: {
        // An empty or absent argument is refused first; 0 is a valid number here, so it could not
        // be told from one afterwards.
        if (c.count < 1 || TArithmetic::IsEmpty(&c.args[0].value))
            ThrowError(kStatusCalcWrongValue);
        const int32_t n = c.Integer(0);
        if (n < 0 || n > kLastErrorNumber) ThrowError(kStatusCalcBadArgument);
        // Number 0 means no error and gives an empty result.
        if (n == 0) return c.SetEmpty(), true;
        // The reverse of the error-number function: 7 becomes the base plus 112, from which 7 is
        // read again. The limit of 126 keeps the number within the seven bits read there.
        c.result->value.Set(kKindError, static_cast<uint32_t>(kStatusCalcErrorBase) +
                                            16 * static_cast<uint32_t>(n));
        return true;
    }
    case kFnNotAvailable:
        // Raised as an exception and not stored as a value; the call does not come back, so no
        // return follows.
        ThrowError(kStatusCalcNotAvailable);
    default:
        return false;
    }
}
