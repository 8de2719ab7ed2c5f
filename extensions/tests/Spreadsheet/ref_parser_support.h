// The reference parsers for the tests of the module's files: the shared instances made from the
// tables the build generated (the module's resources are not loaded there), with the built-in
// characters. A scope puts them in and takes them out again.
#pragma once

class TSpRefParserA1;
class TSpRefParserRC;

TSpRefParserA1* MakeTestParserA1();
TSpRefParserRC* MakeTestParserRC();

class TRefParserScope {
public:
    TRefParserScope();
    ~TRefParserScope();
    TRefParserScope(const TRefParserScope&) = delete;
    TRefParserScope& operator=(const TRefParserScope&) = delete;
};
