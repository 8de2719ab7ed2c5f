/* The formula language. Every rule ends in R(n): n is the rule number that the parse tables
   carry and that the formula parser's actions are keyed by; numbers that no action uses are
   free. The operator and punctuation rules reduce as soon as their terminal has been read, so
   that their tokens are written in the order of the text. */
%{
void GrammarRule(int rule);
#define R(n) GrammarRule(n)
int yylex(void);
void yyerror(const char* message);
%}

%define parse.error simple

%token INTEGER 258
%token NUMBER 259
%token TEXT 260
%token REFERENCE 261
%token BAD_REFERENCE 262
%token IDENTIFIER 263
%token BAD_NAME 264
%token FUNCTION_NO_LIST 265
%token FUNCTION 266
%token FUNCTION_OR_REFERENCE 267
%token OP_POWER 269 OP_POWER_F0 272 OP_POWER_F 273
%token OP_MUL 275 OP_MUL_F0 278 OP_MUL_F 279
%token OP_ADD 281
%token OP_CAT 282 OP_CAT_F0 285 OP_CAT_F 286
%token OP_CMP 288 OP_CMP_F0 291 OP_CMP_F 292
%token OP_AND 294 OP_AND_F0 297 OP_AND_F 298
%token OP_OR 300 OP_OR_F0 303 OP_OR_F 304
%token OP_NOT 306
%token OP_PERCENT 313 OP_PERCENT_F0 316 OP_PERCENT_F 317
%token LPAREN 319 RPAREN 320 SEPARATOR 321 LIST_OPEN 322 LIST_CLOSE 323

%%

formula
    : %empty                                { R(1); }
    | expr                                  { R(2); }
    | expr rparen                           { R(18); }
    | values                                { R(84); }
    | values_open                           { R(20); }
    ;

/* Values separated at the top level make one list value: the first value is pushed as it is,
   and each further value is appended to it (the list start marks the first one). A separator
   with nothing behind it is refused. */
values_head
    : expr                                  { R(196); }
    ;

values_open
    : values_head separator                 { R(85); }
    | values separator                      { R(86); }
    ;

values
    : values_open expr                      { R(197); }
    ;

expr
    : disjunction                           { R(5); }
    ;

disjunction
    : conjunction                           { R(6); }
    | disjunction or_op conjunction         { R(195); }
    ;

conjunction
    : comparison                            { R(8); }
    | conjunction and_op comparison         { R(193); }
    ;

comparison
    : concatenation                         { R(9); }
    | compared                              { R(10); }
    ;

compared
    : concatenation compare_op mark concatenation { R(190); }
    | compared compare_op mark concatenation     { R(191); }
    ;

concatenation
    : sum                                   { R(11); }
    | concatenation concat_op mark sum      { R(182); }
    ;

/* A percentage directly behind the right operand of + or - is a percentage change of the
   left operand; behind any other operand it divides by 100. The one reduce/reduce conflict
   of the grammar is that choice, decided for the percentage change by the rule order. */
sum
    : term                                  { R(12); }
    | sum add_op term                       { R(185); }
    | sum add_op percented percent_op       { R(186); }
    ;

term
    : percented                             { R(13); }
    | term mul_op mark percented            { R(181); }
    ;

percented
    : signed                                { R(14); }
    | percented percent_op                  { R(177); }
    ;

signed
    : power                                 { R(15); }
    | prefix_op mark signed                 { R(175); }
    ;

power
    : operand                               { R(16); }
    | power power_op operand                { R(179); }
    ;

prefix_op
    : add_op                                { R(17); }
    | not_op                                { R(19); }
    ;

/* Marks the place behind an operator, so that the operator's element lies two below the
   rule's last symbol: the actions find every operator of a prefix or binary rule there. */
mark
    : %empty                                { R(21); }
    ;

after
    : %empty                                { R(22); }
    ;

operand
    : constant                              { R(23); }
    | REFERENCE                             { R(158); }
    | FUNCTION_OR_REFERENCE after           { R(159); }
    | lparen expr rparen                    { R(24); }
    | call                                  { R(25); }
    | list                                  { R(26); }
    | BAD_REFERENCE                         { R(160); }
    | IDENTIFIER                            { R(161); }
    | BAD_NAME                              { R(162); }
    | lparen rparen                         { R(163); }
    | IDENTIFIER lparen                     { R(164); }
    | REFERENCE lparen                      { R(165); }
    | function                              { R(167); }
    ;

constant
    : INTEGER after                         { R(154); }
    | NUMBER after                          { R(155); }
    | TEXT after                            { R(156); }
    ;

function
    : FUNCTION                              { R(28); }
    | OP_POWER_F                            { R(29); }
    | OP_MUL_F                              { R(30); }
    | OP_CAT_F                              { R(31); }
    | OP_CMP_F                              { R(32); }
    | OP_AND_F                              { R(33); }
    | OP_OR_F                               { R(36); }
    | OP_PERCENT_F                          { R(37); }
    ;

function_or_reference
    : function                              { R(38); }
    | FUNCTION_OR_REFERENCE                 { R(39); }
    ;

function_no_list
    : FUNCTION_NO_LIST                      { R(40); }
    | OP_POWER_F0                           { R(41); }
    | OP_MUL_F0                             { R(43); }
    | OP_CAT_F0                             { R(44); }
    | OP_CMP_F0                             { R(45); }
    | OP_AND_F0                             { R(46); }
    | OP_OR_F0                              { R(47); }
    | OP_PERCENT_F0                         { R(48); }
    ;

function_name
    : function_or_reference                 { R(117); }
    ;

function_no_list_name
    : function_no_list                      { R(136); }
    ;

call
    : function_no_list_name                 { R(166); }
    | function_no_list_name lparen          { R(171); }
    | call_head arguments rparen            { R(169); }
    ;

call_head
    : function_name lparen                  { R(168); }
    ;

arguments
    : %empty                                { R(50); }
    | parameters                            { R(51); }
    ;

parameters
    : given_parameter                       { R(52); }
    | first_omitted separator parameter     { R(53); }
    | parameters separator parameter        { R(83); }
    ;

first_omitted
    : %empty                                { R(152); }
    ;

parameter
    : given_parameter                       { R(55); }
    | %empty                                { R(146); }
    ;

given_parameter
    : parameter_start expr                  { R(144); }
    ;

parameter_start
    : %empty                                { R(143); }
    ;

/* A list in braces compiles like the values at the top level: its first element, the list
   start behind it, then each further element followed by its append. */
list
    : list_items list_close                 { R(57); }
    ;

list_items
    : list_open expr                        { R(3); }
    | list_items separator expr             { R(7); }
    ;

power_op
    : power_token                         { R(27); }
    ;

power_token
    : OP_POWER                            { R(59); }
    | OP_POWER_F0                         { R(60); }
    | OP_POWER_F                          { R(61); }
    ;

mul_op
    : mul_token                           { R(34); }
    ;

mul_token
    : OP_MUL                              { R(62); }
    | OP_MUL_F0                           { R(64); }
    | OP_MUL_F                            { R(65); }
    ;

add_op
    : OP_ADD                                { R(35); }
    ;

concat_op
    : concat_token                        { R(42); }
    ;

concat_token
    : OP_CAT                              { R(67); }
    | OP_CAT_F0                           { R(68); }
    | OP_CAT_F                            { R(69); }
    ;

compare_op
    : compare_token                       { R(49); }
    ;

compare_token
    : OP_CMP                              { R(70); }
    | OP_CMP_F0                           { R(71); }
    | OP_CMP_F                            { R(72); }
    ;

and_op
    : and_token                           { R(56); }
    ;

and_token
    : OP_AND                              { R(73); }
    | OP_AND_F0                           { R(74); }
    | OP_AND_F                            { R(75); }
    ;

or_op
    : or_token                            { R(63); }
    ;

or_token
    : OP_OR                               { R(76); }
    | OP_OR_F0                            { R(77); }
    | OP_OR_F                             { R(78); }
    ;

not_op
    : OP_NOT                                { R(66); }
    ;

list_close
    : LIST_CLOSE                            { R(80); }
    ;

percent_op
    : percent_token                       { R(138); }
    ;

percent_token
    : OP_PERCENT                          { R(79); }
    | OP_PERCENT_F0                       { R(81); }
    | OP_PERCENT_F                        { R(82); }
    ;

lparen
    : LPAREN                                { R(139); }
    ;

list_open
    : LIST_OPEN                             { R(140); }
    ;

rparen
    : RPAREN                                { R(141); }
    ;

separator
    : SEPARATOR                             { R(142); }
    ;

%%
