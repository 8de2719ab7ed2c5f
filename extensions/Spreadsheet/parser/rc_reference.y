/* A cell or range reference in R1C1 notation: a plane, a row and a column part, each a letter
   followed by an absolute number or a bracketed relative offset (a letter alone is the
   formula's own line), and ranges of two corners. Every rule ends in R(n): n is the rule
   number that the parse tables carry and that the reference parser's actions are keyed by.
     R1C1  R[-1]C  RC  P2R1C1         a cell (rules 16, 23-25)
     R1C1:R2C2                        a cell range (30)
     R1  R1:R3                        whole rows (26, 27)
     C1  C1:C3                        whole columns (28, 29)
     P1  P1:P2                        whole planes (32, 33)
     P[]R1C1:R2C2                     cells through all planes (31)
     P[]R1  P[]R1:R3  P[]C1  P[]C1:C3 rows and columns through all planes (34-37)
   The accept rule (38) reduces as soon as a reference is complete, whatever follows, and a
   reference cut off after its separator reduces by the incomplete rule (48). */
%{
void GrammarRule(int rule);
#define R(n) GrammarRule(n)
int yylex(void);
void yyerror(const char* message);
%}

%define parse.error simple

%token DIGIT0 258 DIGIT 259 ROW 260 COLUMN 261 PLANE 262 SEPARATOR 263 OPEN 264 CLOSE 265
%token PLUS 266 MINUS 267

%%

start
    : reference                             { R(38); }
    | cells SEPARATOR                       { R(48); }
    ;

digit
    : DIGIT0                                { R(3); }
    | DIGIT                                 { R(4); }
    ;

number
    : DIGIT                                 { R(7); }
    | number digit                          { R(6); }
    ;

offset
    : digit                                 { R(5); }
    | offset digit                          { R(8); }
    ;

part
    : %empty                                { R(9); }
    | number                                { R(10); }
    | OPEN offset CLOSE                     { R(11); }
    | OPEN MINUS offset CLOSE               { R(12); }
    | OPEN PLUS offset CLOSE                { R(13); }
    ;

row
    : ROW part                              { R(14); }
    ;

column
    : COLUMN part                           { R(15); }
    ;

plane
    : PLANE part                            { R(17); }
    ;

all
    : PLANE OPEN CLOSE                      { R(49); }
    ;

cell2
    : row column                            { R(16); }
    ;

rows
    : row                                   { R(19); }
    | plane row                             { R(20); }
    ;

columns
    : column                                { R(21); }
    | plane column                          { R(22); }
    ;

cells
    : cell2                                 { R(23); }
    | plane cell2                           { R(24); }
    ;

reference
    : cells                                 { R(25); }
    | rows                                  { R(26); }
    | rows SEPARATOR rows                   { R(27); }
    | columns                               { R(28); }
    | columns SEPARATOR columns             { R(29); }
    | cells SEPARATOR cells                 { R(30); }
    | all cell2 SEPARATOR cell2             { R(31); }
    | plane                                 { R(32); }
    | plane SEPARATOR plane                 { R(33); }
    | all row                               { R(34); }
    | all row SEPARATOR row                 { R(35); }
    | all column                            { R(36); }
    | all column SEPARATOR column           { R(37); }
    ;
