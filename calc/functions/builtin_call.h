// What the families of the built-in functions share: the call of one function (its tag, the
// result, the arguments, the formula's object and part and its document's number settings)
// and the readers every family uses. Each family answers false for a tag it does not serve.
#pragma once

#include "calc/functions/function_group.h"

#include <cstdint>
#include <functional>
#include <string>

class CMivoDocument;
class TValue;
struct TExtFunctionCallPB;
struct TScanValueInfo;
struct TVStackElement;

struct TBuiltinCall {
    uint32_t tag;
    TVStackElement* result;
    TVStackElement* args;
    int count;
    CObject* object;
    uint32_t part;
    TScanValueInfo* scan;
    TExtFunctionCallPB* call = nullptr; // the call block of a function with lazy arguments

    bool Has(int i) const;
    double Number(int i) const;
    int32_t Integer(int i) const;
    int32_t WholeNumber(int i) const;
    bool Boolean(int i) const;
    double Date(int i) const;
    // The argument's text (projected; an empty value gives an empty text).
    std::u16string Text(int i) const;
    void SetNumber(double number) const;
    void SetTimePoint(double days) const;
    void SetTimeSpan(double days) const;
    void SetText(const std::u16string& text) const;   // a text value
    void SetString(const std::u16string& text) const; // a string object
    void SetEmpty() const;
};

// Walks every value of a list argument, lists and ranges element by element; a token of a
// calculated object is read as its value first.
void ForEachValue(const TValue* value, const std::function<void(const TValue*)>& visit);
// The formula's document when it is one of the program's documents, else null.
CMivoDocument* MivoDocumentOf(CObject* object);
// The days of a time point or time span (or the double of a number).
double DaysOf(const TValue& value);
// The value as a number when it is not empty and reads as one.
bool AsNumber(const TValue* value, TScanValueInfo* scan, double* number);
// The text of a value.
std::u16string TextOf(const TValue* value, TScanValueInfo* scan);

bool LogicalFunction(const TBuiltinCall& c);
bool NumericFunction(const TBuiltinCall& c);
bool StatisticalFunction(const TBuiltinCall& c);
bool DateFunction(const TBuiltinCall& c);
bool TextFunction(const TBuiltinCall& c);
// The functions with lazy arguments.
bool LazyFunction(const TBuiltinCall& c);
