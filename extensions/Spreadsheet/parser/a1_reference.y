/* A cell or range reference in A1 notation: column letters and a row number, each with an
   optional absolute mark, an optional plane prefix in brackets before the cell, and ranges of
   two corners. Every rule ends in R(n): n is the rule number that the parse tables carry and
   that the reference parser's actions are keyed by.
     A1  $A$1  [2]A1  [$2]A1          a cell (rule 23)
     A1:B2  [1]A1:[3]B2               a cell range (26)
     3:5  [2]3:[2]5                   whole rows (24)
     C:E                              whole columns (25)
     [1]:[3]                          whole planes (28)
     []A1:B2  []3:5  []C:E            the same through all planes (27, 29, 30)
   The accept rule (31) reduces as soon as a reference is complete, whatever follows, and a
   reference cut off after its separator reduces by the incomplete rule (44). */
%{
void GrammarRule(int rule);
#define R(n) GrammarRule(n)
int yylex(void);
void yyerror(const char* message);
%}

%define parse.error simple

%token LETTER 258 DIGIT0 259 DIGIT 260 ABSOLUTE 261 SEPARATOR 262 OPEN 263 CLOSE 264

%%

start
    : reference                             { R(31); }
    | cell SEPARATOR                        { R(44); }
    ;

digit
    : DIGIT0                                { R(3); }
    | DIGIT                                 { R(4); }
    ;

number
    : DIGIT                                 { R(7); }
    | number digit                          { R(6); }
    ;

letters
    : LETTER                                { R(5); }
    | letters LETTER                        { R(8); }
    ;

row
    : number                                { R(9); }
    | ABSOLUTE number                       { R(10); }
    ;

column
    : letters                               { R(11); }
    | ABSOLUTE letters                      { R(12); }
    ;

plane
    : OPEN number CLOSE                     { R(14); }
    | OPEN ABSOLUTE number CLOSE            { R(15); }
    ;

all
    : OPEN CLOSE                            { R(45); }
    ;

cell2
    : column row                            { R(13); }
    ;

cell
    : cell2                                 { R(17); }
    | plane cell2                           { R(18); }
    ;

rows
    : row                                   { R(19); }
    | plane row                             { R(20); }
    ;

columns
    : column                                { R(21); }
    | plane column                          { R(22); }
    ;

reference
    : cell                                  { R(23); }
    | rows SEPARATOR rows                   { R(24); }
    | columns SEPARATOR columns             { R(25); }
    | cell SEPARATOR cell                   { R(26); }
    | all cell2 SEPARATOR cell2             { R(27); }
    | plane SEPARATOR plane                 { R(28); }
    | all row SEPARATOR row                 { R(29); }
    | all column SEPARATOR column           { R(30); }
    ;
