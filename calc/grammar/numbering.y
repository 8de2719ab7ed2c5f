/* The numbering formats of numbered text elements: one level per style letter, written next
   to each other or apart by punctuation and spaces. Every rule ends in R(n): n is the rule
   number that the parse tables carry and that the actions are keyed by.
     n a A g G r R   the level's style (decimal, letters, decimal, roman numerals)
     style +         the level is incremented before it is shown
     style = number  the level is set to the number and shown
     < style >       the level is counted but not shown */
%{
void GrammarRule(int rule);
#define R(n) GrammarRule(n)
int yylex(void);
void yyerror(const char* message);
%}

%define parse.error simple

%token STYLE_N 258 STYLE_A_SMALL 259 STYLE_A 260 STYLE_G_SMALL 261 STYLE_G 262
%token STYLE_R_SMALL 263 STYLE_R 264
%token DIGIT 265 SET 266 INCREMENT 267 HIDE_OPEN 268 HIDE_CLOSE 269

%%

format
    : %empty                                { R(1); }
    | levels                                { R(15); }
    ;

levels
    : level                                 { R(16); }
    | levels level                          { R(17); }
    | levels punctuation                    { R(18); }
    ;

level
    : style                                 { R(11); }
    | style INCREMENT                       { R(12); }
    | style SET number                      { R(13); }
    | HIDE_OPEN style HIDE_CLOSE            { R(14); }
    ;

number
    : DIGIT                                 { R(2); }
    | number DIGIT                          { R(3); }
    ;

style
    : STYLE_N                               { R(4); }
    | STYLE_A_SMALL                         { R(5); }
    | STYLE_A                               { R(6); }
    | STYLE_G_SMALL                         { R(7); }
    | STYLE_G                               { R(8); }
    | STYLE_R_SMALL                         { R(9); }
    | STYLE_R                               { R(10); }
    ;

punctuation
    : '.'                                   { R(19); }
    | '-'                                   { R(20); }
    | ':'                                   { R(21); }
    | ' '                                   { R(22); }
    | '('                                   { R(23); }
    | ')'                                   { R(24); }
    ;

%%
