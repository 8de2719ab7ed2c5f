#include "calc/functions/calc_function_group.h"

#include "calc/functions/builtin_call.h"
#include "calc/interpreter/interpreter.h"
#include "calc/functions/builtin_function_texts.h"
#include "calc/functions/builtin_function_tags.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_table.h"
#include "calc/functions/module_functions.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"

TClass CCalcFunctionGroup::sClass(kCCalcFunctionGroupClassTag, kCFunctionGroupClassTag, 0,
                                  &CCalcFunctionGroup::RegisterClass);

namespace {

constexpr uint8_t O = kParamOmittable;
constexpr uint8_t L = kParamList;
constexpr uint16_t D = kFunctionFlagDependencies;

// clang-format off
constexpr TTableFunction kFunctions[] = {
    {kFnAbsoluteValue, u"ABS", u"ABS", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnSign, u"SIGN", u"SIGN", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnSquareRoot, u"SQRT", u"SQRT", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnSquare, u"SQUARE", u"SQUARE", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnIntegerPart, u"INT", u"INT", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnRound, u"ROUND", u"ROUND", 2, {0, O}, 0, kNoDeferredParameter, 0},
    {kFnRoundDown, u"FLOOR", u"FLOOR", 2, {0, O}, 0, kNoDeferredParameter, 0},
    {kFnRoundUp, u"CEILING", u"CEILING", 2, {0, O}, 0, kNoDeferredParameter, 0},
    {kFnTruncate, u"TRUNC", u"TRUNC", 2, {0, O}, 0, kNoDeferredParameter, 0},
    {kFnMaximum, u"MAX", u"MAX", 1, {L}, 0, kNoDeferredParameter, 0},
    {kFnMinimum, u"MIN", u"MIN", 1, {L}, 0, kNoDeferredParameter, 0},
    {kFnIsNumber, u"ISNUMBER", u"ISNUMBER", 1, {0}, 0, 0, 0},
    {kFnIsEmpty, u"ISBLANK", u"ISBLANK", 1, {0}, 0, 0, 0},
    {kFnKindCode, u"TYPE", u"TYPE", 1, {0}, 0, 0, 0},
    {kFnErrorNumber, u"ERRORNUMBER", u"ERROR.TYPE", 1, {0}, 0, 0, 0},
    {kFnIsError, u"ISERROR", u"ISERROR", 1, {0}, 0, 0, 0},
    {kFnIsNotAvailable, u"ISNA", u"ISNA", 1, {0}, 0, 0, 0},
    {kFnErrorValue, u"ERROR", u"ERROR", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnIf, u"IF", u"IF", 3, {0, 0, O}, 0, 1, 0},
    {kFnTrue, u"TRUE", u"TRUE", 0, {}, 0, kNoDeferredParameter, 0},
    {kFnFalse, u"FALSE", u"FALSE", 0, {}, 0, kNoDeferredParameter, 0},
    {kFnPi, u"PI", u"PI", 0, {}, 0, kNoDeferredParameter, 0},
    {kFnDegree, u"DEGREE", u"DEGREE", 0, {}, 0, kNoDeferredParameter, 0},
    {kFnRandom, u"RAND", u"RAND", 2, {O, O}, 0, kNoDeferredParameter, D},
    {kFnAllTrue, u"AND", u"AND", 1, {0}, 1, 0, 0},
    {kFnAnyTrue, u"OR", u"OR", 1, {0}, 1, 0, 0},
    {kFnNot, u"NOT", u"NOT", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnIsOdd, u"ISODD", u"ISODD", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnIsEven, u"ISEVEN", u"ISEVEN", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnSine, u"SIN", u"SIN", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnCosine, u"COS", u"COS", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnTangent, u"TAN", u"TAN", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnModulo, u"MOD", u"MOD", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnIfNoAlternative, u"IFONLY", u"IFONLY", 3, {0, 0, O}, 0, 1, 0},
    {kFnNotAvailable, u"NA", u"NA", 0, {}, 0, kNoDeferredParameter, 0},
    {kFnFraction, u"FRAC", u"FRAC", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnArcSine, u"ASIN", u"ASIN", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnArcCosine, u"ACOS", u"ACOS", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnArcTangent, u"ATAN", u"ATAN", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnRadiansToDegrees, u"DEGREES", u"DEGREES", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnDegreesToRadians, u"RADIANS", u"RADIANS", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnExponential, u"EXP", u"EXP", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnNaturalLog, u"LN", u"LN", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnBinaryLog, u"LOG2", u"LOG2", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnDecimalLog, u"LOG10", u"LOG10", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnLogToBase, u"LOG", u"LOG", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnExpMinusOne, u"EXPM1", u"EXPM1", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnLogOnePlus, u"LN1P", u"LN1P", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnSum, u"SUM", u"SUM", 1, {L}, 0, kNoDeferredParameter, 0},
    {kFnSumOfSquares, u"SUMSQ", u"SUMSQ", 1, {L}, 0, kNoDeferredParameter, 0},
    {kFnSumOfProducts, u"SUMPRODUCT", u"SUMPRODUCT", 1, {0}, 1, kNoDeferredParameter, 0},
    {kFnSumOfSquaredSums, u"SUMXPY2", u"SUMXPY2", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnSumOfSquaredDifferences, u"SUMXMY2", u"SUMXMY2", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnSumOfSummedSquares, u"SUMX2PY2", u"SUMX2PY2", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnSumOfSquareDifferences, u"SUMX2MY2", u"SUMX2MY2", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnCount, u"COUNT", u"COUNT", 1, {L}, 0, kNoDeferredParameter, 0},
    {kFnMean, u"AVERAGE", u"AVERAGE", 1, {L}, 0, kNoDeferredParameter, 0},
    {kFnStandardDeviation, u"STDEV", u"STDEV", 1, {L}, 0, kNoDeferredParameter, 0},
    {kFnVariance, u"VAR", u"VAR", 1, {L}, 0, kNoDeferredParameter, 0},
    {kFnLineIntercept, u"INTERCEPT", u"INTERCEPT", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnLineSlope, u"SLOPE", u"SLOPE", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnExpFitFactor, u"EXPFACTOR", u"EXPFACTOR", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnExpFitGrowth, u"EXPGROWTH", u"EXPGROWTH", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnAnnuityFactor, u"ANNUITY", u"ANNUITY", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnCompoundFactor, u"COMPOUND", u"COMPOUND", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnFutureValue, u"FUTUREVALUE", u"FUTUREVALUE", 2, {0, L}, 0, kNoDeferredParameter, 0},
    {kFnPresentValue, u"NPV", u"NPV", 2, {0, L}, 0, kNoDeferredParameter, 0},
    {kFnFactorial, u"FACT", u"FACT", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnCombinations, u"COMBIN", u"COMBIN", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnPermutations, u"PERMUT", u"PERMUT", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnSetHour, u"SETHOUR", u"SETHOUR", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnSetMinute, u"SETMINUTE", u"SETMINUTE", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnSetSecond, u"SETSECOND", u"SETSECOND", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnAddSeconds, u"ADDSECONDS", u"ADDSECONDS", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnAddMinutes, u"ADDMINUTES", u"ADDMINUTES", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnAddHours, u"ADDHOURS", u"ADDHOURS", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnAddDays, u"ADDDAYS", u"ADDDAYS", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnDateFromParts, u"DATE", u"DATE", 6, {0, 0, 0, O, O, O}, 0, kNoDeferredParameter, 0},
    {kFnAddMonths, u"ADDMONTHS", u"EDATE", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnAddYears, u"ADDYEARS", u"ADDYEARS", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnTimeSeconds, u"NOW", u"NOW", 0, {}, 0, kNoDeferredParameter, D},
    {kFnTimeMinutes, u"NOWMINUTE", u"NOWMINUTE", 0, {}, 0, kNoDeferredParameter, D},
    {kFnTimeHours, u"NOWHOUR", u"NOWHOUR", 0, {}, 0, kNoDeferredParameter, D},
    {kFnSecondsBetween, u"SECONDSBETWEEN", u"SECONDSBETWEEN", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnMinutesBetween, u"MINUTESBETWEEN", u"MINUTESBETWEEN", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnHoursBetween, u"HOURSBETWEEN", u"HOURSBETWEEN", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnDaysBetween, u"DAYSBETWEEN", u"DAYSBETWEEN", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnDaysBetween30, u"DAYS360", u"DAYS360", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnMonthsBetween, u"MONTHSBETWEEN", u"MONTHSBETWEEN", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnYearsBetween, u"YEARSBETWEEN", u"YEARSBETWEEN", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnWeekdayFromMonday, u"WEEKDAYMONDAY", u"WEEKDAYMONDAY", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnWeekdayFromSunday, u"WEEKDAY", u"WEEKDAY", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnIsoWeek, u"ISOWEEKNUM", u"ISOWEEKNUM", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnWeekOfYear, u"WEEKNUM", u"WEEKNUM", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnCalcStartTime, u"CALCTIME", u"CALCTIME", 0, {}, 0, kNoDeferredParameter, D},
    {kFnToday, u"TODAY", u"TODAY", 0, {}, 0, kNoDeferredParameter, D},
    {kFnSetDay, u"SETDAY", u"SETDAY", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnSetMonth, u"SETMONTH", u"SETMONTH", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnSetYear, u"SETYEAR", u"SETYEAR", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnDayOfYear, u"DAYOFYEAR", u"DAYOFYEAR", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnSecondOf, u"SECOND", u"SECOND", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnMinuteOf, u"MINUTE", u"MINUTE", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnHourOf, u"HOUR", u"HOUR", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnDayOf, u"DAY", u"DAY", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnMonthOf, u"MONTH", u"MONTH", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnYearOf, u"YEAR", u"YEAR", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnTextLength, u"LEN", u"LEN", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnLeftPart, u"LEFT", u"LEFT", 2, {0, O}, 0, kNoDeferredParameter, 0},
    {kFnRightPart, u"RIGHT", u"RIGHT", 2, {0, O}, 0, kNoDeferredParameter, 0},
    {kFnMiddlePart, u"MID", u"MID", 3, {0, 0, O}, 0, kNoDeferredParameter, 0},
    {kFnReplaceText, u"REPLACE", u"REPLACE", 4, {0, 0, 0, 0}, 0, kNoDeferredParameter, 0},
    {kFnRepeatText, u"REPT", u"REPT", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnJoin, u"CONCATENATE", u"CONCATENATE", 1, {L}, 0, kNoDeferredParameter, 0},
    {kFnJoinWithSeparator, u"JOIN", u"JOIN", 2, {0, L}, 0, kNoDeferredParameter, 0},
    {kFnExact, u"EXACT", u"EXACT", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnCodeInEncoding, u"CODE", u"CODE", 2, {0, O}, 0, kNoDeferredParameter, 0},
    {kFnUnicodeCode, u"UNICODE", u"UNICODE", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnCharInEncoding, u"CHAR", u"CHAR", 2, {0, O}, 0, kNoDeferredParameter, 0},
    {kFnUnicodeChar, u"UNICHAR", u"UNICHAR", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnClean, u"CLEAN", u"CLEAN", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnTrim, u"TRIM", u"TRIM", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnLowerCase, u"LOWER", u"LOWER", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnUpperCase, u"UPPER", u"UPPER", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnProperCase, u"PROPER", u"PROPER", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnKthSmallest, u"SMALL", u"SMALL", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnKthLargest, u"LARGE", u"LARGE", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnMedian, u"MEDIAN", u"MEDIAN", 1, {L}, 0, kNoDeferredParameter, 0},
    {kFnPercentile, u"PERCENTILE", u"PERCENTILE", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnQuartile, u"QUARTILE", u"QUARTILE", 2, {0, 0}, 0, kNoDeferredParameter, 0},
    {kFnChoice, u"CHOOSE", u"CHOOSE", 2, {0, 0}, 1, 1, 0},
    {kFnSearch, u"SEARCH", u"SEARCH", 3, {0, 0, O}, 0, kNoDeferredParameter, 0},
    {kFnValueAsText, u"TEXT", u"TEXT", 2, {0, O}, 0, kNoDeferredParameter, 0},
    {kFnNamedFormatPicture, u"FORMATPICTURE", u"FORMATPICTURE", 1, {0}, 0, kNoDeferredParameter, D},
    {kFnValueFromText, u"READVALUE", u"READVALUE", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnSetProposedFileName, u"SETFILENAME", u"SETFILENAME", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnCreationDate, u"CREATIONDATE", u"CREATIONDATE", 0, {}, 0, kNoDeferredParameter, D},
    {kFnDocumentName, u"DOCUMENTNAME", u"DOCUMENTNAME", 0, {}, 0, kNoDeferredParameter, D},
    {kFnDateFromText, u"DATEVALUE", u"DATEVALUE", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnValueAsNumber, u"VALUE", u"VALUE", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnTimeSpanFromText, u"TIMEVALUE", u"TIMEVALUE", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnCurrencyText, u"DOLLAR", u"DOLLAR", 2, {0, O}, 0, kNoDeferredParameter, D},
    {kFnTimeFromParts, u"TIME", u"TIME", 3, {0, 0, 0}, 0, kNoDeferredParameter, 0},
    {kFnTimeSpanFromParts, u"TIMESPAN", u"TIMESPAN", 4, {0, 0, 0, 0}, 0, kNoDeferredParameter, 0},
    {kFnHypSine, u"SINH", u"SINH", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnHypCosine, u"COSH", u"COSH", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnHypTangent, u"TANH", u"TANH", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnArHypSine, u"ASINH", u"ASINH", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnArHypCosine, u"ACOSH", u"ACOSH", 1, {0}, 0, kNoDeferredParameter, 0},
    {kFnArHypTangent, u"ATANH", u"ATANH", 1, {0}, 0, kNoDeferredParameter, 0},
};
// clang-format on

const TFunctionTable kTable{kFunctions, BuiltinFunctionTexts()};

bool sInstalled = false;

} // namespace

void CCalcFunctionGroup::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCalcFunctionGroup), nullptr);
    if (gConstructorList) RegisterMaker(kCCalcFunctionGroupClassTag, &Make);
}

CCalcFunctionGroup::CCalcFunctionGroup()
    : CTableFunctionGroup(kBuiltinFunctionGroupId, 1, kTable) {}

CObject* CCalcFunctionGroup::Make() {
    return new CCalcFunctionGroup;
}

void CCalcFunctionGroup::Install() {
    if (sInstalled) return;
    CFunctionGroupList::InstallGroup(kBuiltinFunctionGroupId, [] {
        return static_cast<CFunctionGroup*>(new CCalcFunctionGroup);
    });
    sInstalled = true;
}

void CCalcFunctionGroup::Uninstall() {
    if (!sInstalled) return;
    sInstalled = false;
    CFunctionGroupList::UninstallGroup(kBuiltinFunctionGroupId);
}

namespace {

// Whether the tag is one of the group's: kind 7 within its range.
bool IsBuiltinTag(uint32_t tag) {
    return (tag & 0xF) == 7 && tag >= kFirstBuiltinFunction && tag <= kLastBuiltinFunction;
}

} // namespace

void CCalcFunctionGroup::StdFunctionCall(uint32_t id, TVStackElement* result,
                                         TVStackElement* parameters, int count, CObject* object,
                                         uint32_t part) {
    if (!IsBuiltinTag(id))
        return CFunctionGroup::StdFunctionCall(id, result, parameters, count, object, part);
    const TBuiltinCall c{id, result, parameters, count, object, part, ScanSettings(object)};
    if (LogicalFunction(c) || NumericFunction(c) || StatisticalFunction(c) || DateFunction(c) ||
        TextFunction(c))
        return;
    CFunctionGroup::StdFunctionCall(id, result, parameters, count, object, part);
}

void CCalcFunctionGroup::ExtFunctionCall(uint32_t id, TVStackElement* result,
                                         TVStackElement* parameters, int count, int deferredCount,
                                         TExtFunctionCallPB* call, CObject* object, uint32_t part) {
    if (IsBuiltinTag(id)) {
        TBuiltinCall c{id, result, parameters, count, object, part, ScanSettings(object)};
        c.call = call;
        // The lazy count is what the call block says.
        (void)deferredCount;
        if (LazyFunction(c)) return;
    }
    CFunctionGroup::ExtFunctionCall(id, result, parameters, count, deferredCount, call, object,
                                    part);
}
