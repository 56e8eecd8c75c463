// Programs the compiler must refuse, with the position and message of the error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compiler/frontend/program_loader.h"

namespace tarsk::compiler {
namespace {

// Checks that programs the compiler must reject fail with the expected file, line, column and
// message. compileError writes each case's source to prog.tb in a temporary folder, beside two
// fixed files that carry errors of their own. It loads the program with a small command table and
// returns the formatted error with the folder prefix removed, or "no error" when loading succeeds.
// The lexical, syntax and semantic tables each feed the same parameterized test, which compares
// that text with the expected string and prints the source on a mismatch.
struct ErrorCase {
    const char* source;
    const char* expected;  // "line:column: message"
};

// Holds no state; each ErrorCase parameter gets its own test instance.
class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

// Compiles `source` as prog.tb in a fresh folder; gives the error without the file name.
std::string compileError(const std::string& source) {
    namespace fs = std::filesystem;
    // The folder is named by process id, so separate test processes do not share it, while cases
    // within one process reuse it and rewrite its files each time.
    fs::path folder = fs::temp_directory_path() / ("tarsk-errors-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::path file = folder / "prog.tb";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // loadProgram reads it.
    std::ofstream(file) << source;
    // The function compiles, and the fourth line, 'x = = 1', puts its second '=' at column 5,
    // which is where the include case expects the error.
    std::ofstream(folder / "part.tb") << "Function twice(n)\n  Return n * 2\nEnd Function\nx = = 1\n";
    fs::create_directories(folder / "sub");
    // 'y = = 2' fails at column 5 of its first line; only the case that includes it as
    // SUB\Helpers.TB reaches it.
    std::ofstream(folder / "sub" / "helpers.tb") << "y = = 2\n";
    CommandTable commands;
    // A signature starts with the result's sigil ($ string, % integer, # float), or with none for
    // a command that gives no result, followed by each parameter with its sigil and an optional
    // =default. So #Rnd#from#to=0 takes one or two floats, which is why Rnd() needs at least 1,
    // and DebugLog$text takes one string and gives nothing.
    for (const char* signature : {"DebugLog$text", "%MilliSecs", "#Rnd#from#to=0", "$Left$string%count", "End"})
        commands.add(signature);
    SourceFiles files;
    try {
        // The folder is the only entry of the options' list, and the Include cases name files
        // within it; any failure reaches this test as a CompileError.
        loadProgram(files, file.string(), LoadOptions{{folder.string()}}, commands);
    } catch (const CompileError& error) {
        // formatError takes the file name from files, so an error inside an included file names
        // that file rather than prog.tb.
        std::string text = formatError(files, error);
        // Appending an empty part gives the folder with a trailing separator, so removing it
        // leaves 'prog.tb:1:6: ...' or 'sub/helpers.tb:...'; text that does not start with the
        // prefix stays whole.
        std::string prefix = (folder / "").string();
        if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
        return text;
    }
    // No expected string reads "no error", so a program that compiles fails its case.
    return "no error";
}

TEST_P(CompileErrors, NamesPositionAndExpectation) {
    // Printing the source on failure tells apart cases that expect the same message.
    EXPECT_EQ(compileError(GetParam().source), GetParam().expected) << GetParam().source;
}

// Columns count from 1 and point at the offending character or token: in 'x = 5 @ 2' the '@' is
// the seventh character. A number that runs into letters is cut after the first bad character, so
// '12abc' is reported as '12a'. Both plain and $-prefixed literals that are too large are reported
// where the literal starts, column 5. The three BOM bytes add no column, so the '@' after 'x = 1 '
// is still at column 7.
const ErrorCase kLexical[] = {
    {"a$ = \"open\n", "prog.tb:1:6: error: string is not closed: expected '\"' before the end of the line"},
    {"x = 5 @ 2\n", "prog.tb:1:7: error: unexpected character '@'"},
    {"x = 99999999999\n", "prog.tb:1:5: error: integer literal too large: 99999999999"},
    {"x = 12abc\n", "prog.tb:1:5: error: malformed number '12a'"},
    {"x = $123456789\n", "prog.tb:1:5: error: integer literal too large: $123456789"},
    // A UTF-8 byte-order mark before the first line is skipped.
    {"\xEF\xBB\xBFx = 1 @\n", "prog.tb:1:7: error: unexpected character '@'"},
};
// The prefix Lexical becomes part of each generated test name.
INSTANTIATE_TEST_SUITE_P(Lexical, CompileErrors, ::testing::ValuesIn(kLexical));

// A missing piece is reported where it was expected: 'For i = 1 To' is 12 characters, so the
// missing expression is at column 13, and '(1 + 2' leaves the ')' missing at column 11. A block
// never closed is reported at its opening keyword, column 1. A block cut short by another block's
// end is reported at that end, naming the line where it opened. The include cases report positions
// inside the included file.
const ErrorCase kSyntax[] = {
    {"If x > 1\n  DebugLog \"a\"\n", "prog.tb:1:1: error: 'If' has no EndIf"},
    {"For i = 1 To\nNext\n", "prog.tb:1:13: error: expected an expression, found end of line"},
    {"For i = 1 10\nNext\n", "prog.tb:1:11: error: expected To, found number 10"},
    {"For i = 1 To 3\nNext j\n", "prog.tb:2:6: error: Next j does not match For i"},
    {"While 1\nDebugLog 1\n", "prog.tb:1:1: error: 'While' has no Wend"},
    {"x = (1 + 2\n", "prog.tb:1:11: error: expected ')', found end of line"},
    {"x = 1 +\n", "prog.tb:1:8: error: expected an expression, found end of line"},
    {"Function f(a, b\nEnd Function\n", "prog.tb:1:16: error: expected ',' or ')' in the parameter list, found end of line"},
    {"Function f()\nx = 1\n", "prog.tb:1:1: error: 'Function' has no End Function"},
    {"If 1 Then\nFunction f()\nEnd Function\nEndIf\n", "prog.tb:2:1: error: expected EndIf before 'Function'"},
    {"Type T\nField a\n", "prog.tb:1:1: error: Type T has no End Type"},
    {"Type T\nLocal a\nEnd Type\n", "prog.tb:2:1: error: expected Field or End Type, found 'Local'"},
    {"Local If = 3\n", "prog.tb:1:7: error: expected a name after Local, found keyword 'If'"},
    {"Select x\nDebugLog 1\nEnd Select\n", "prog.tb:2:1: error: expected Case, Default or End Select, found 'DebugLog'"},
    {"Select x\nDefault\nCase 1\nEnd Select\n", "prog.tb:3:6: error: Case after Default: Default must be the last branch"},
    {"Goto\n", "prog.tb:1:5: error: expected a label name after Goto, found end of line"},
    {"x = 1 2\n", "prog.tb:1:7: error: expected end of statement, found number 2"},
    {"Const A\n", "prog.tb:1:8: error: expected '=' and a value for the constant, found end of line"},
    {"Insert a b\n", "prog.tb:1:10: error: expected Before or After, found 'b'"},
    {"Dim a\n", "prog.tb:1:6: error: expected '(' and the highest indices after the array name, found end of line"},
    {"Include \"missing.tb\"\n", "prog.tb:1:1: error: cannot read the included file 'missing.tb'"},
    {"Include \"part.tb\"\n", "part.tb:4:5: error: expected an expression, found '='"},
    {"Repeat\nx = 1\n", "prog.tb:1:1: error: 'Repeat' has no Until or Forever"},
    {"Next\n", "prog.tb:1:1: error: expected a statement, found keyword 'Next'"},
    // Included names follow the file rules: either separator, any case.
    {"Include \"SUB\\Helpers.TB\"\n", "sub/helpers.tb:1:5: error: expected an expression, found '='"},
    // A block closed by the end of another names the block still open.
    {"While 1\nDebugLog 1\nNext\n", "prog.tb:3:1: error: expected Wend before 'Next': the While of line 1 is still open"},
    {"While 1\nIf 1\nDebugLog 1\nWend\n", "prog.tb:4:1: error: expected EndIf before 'Wend': the If of line 2 is still open"},
    {"Function f()\nFor i = 1 To 2\nEnd Function\n", "prog.tb:3:1: error: expected Next before 'End Function': the For of line 2 is still open"},
    {"Select 1\nCase 1\nRepeat\nCase 2\nEnd Select\n", "prog.tb:4:1: error: expected Until or Forever before 'Case': the Repeat of line 3 is still open"},
};
// Each table gets its own prefix, so the same source in two tables would still give distinct test
// names.
INSTANTIATE_TEST_SUITE_P(Syntax, CompileErrors, ::testing::ValuesIn(kSyntax));

// Semantic errors point at the operand or name at fault: in 'b = a$ - 1.5 * "y" - Null', column 22
// is Null. Close misspellings of a registered command get a 'did you mean' hint. Function names
// match regardless of case, so F clashes with f at column 10. An extra argument is reported where
// it starts, like the '2' at column 13 of 'DebugLog 1, 2'. Vector sizes must lie between 0 and
// 16777216.
const ErrorCase kSemantic[] = {
    {"a$ = \"x\"\nb = a$ - 1.5 * \"y\" - Null\n", "prog.tb:2:22: error: expected a number for '-', found Null"},
    {"x = y(3)\n", "prog.tb:1:5: error: unknown function, array or command 'y'"},
    {"Frobnicate 1, 2\n", "prog.tb:1:1: error: unknown function, array or command 'Frobnicate'"},
    {"Frobnicate\n", "prog.tb:1:1: error: expected a statement, found 'Frobnicate': not a command or function (assign a variable with '=')"},
    {"DebugLig \"a\"\n", "prog.tb:1:1: error: unknown function, array or command 'DebugLig' (did you mean DebugLog?)"},
    {"x = MiliSecs()\n", "prog.tb:1:5: error: unknown function, array or command 'MiliSecs' (did you mean MilliSecs?)"},
    {"DebugLog\n", "prog.tb:1:1: error: too few arguments for command DebugLog: expected 1, found 0"},
    {"DebugLog 1, 2\n", "prog.tb:1:13: error: too many arguments for command DebugLog: it takes 1"},
    {"x = Rnd()\n", "prog.tb:1:5: error: too few arguments for command Rnd: expected at least 1, found 0"},
    {"x = DebugLog(\"a\")\n", "prog.tb:1:5: error: 'DebugLog' gives no result, but the value assigned to 'x' needs an integer"},
    {"a = 1\na$ = \"x\"\n", "prog.tb:2:1: error: 'a' is an integer, not a string"},
    {"Const C = 3\nC = 4\n", "prog.tb:2:1: error: cannot assign to constant 'C'"},
    {"Const C = MilliSecs()\n", "prog.tb:1:11: error: 'MilliSecs' is not a constant"},
    {"Type P\nField x\nEnd Type\np.P = New P\np\\y = 1\n", "prog.tb:5:3: error: type P has no field 'y'"},
    {"p.Q = Null\n", "prog.tb:1:3: error: unknown type 'Q'"},
    {"Type P\nField x\nEnd Type\nType R\nField y\nEnd Type\np.P = New R\n", "prog.tb:7:7: error: expected an object of type P for the value assigned to 'p', found an object of type R"},
    {"Type P\nField x\nEnd Type\np.P = New P\nDebugLog p\n", "prog.tb:5:10: error: expected a string for parameter text of DebugLog, found an object of type P (Str converts an object to text)"},
    {"Type P\nField x\nEnd Type\np.P = New P\nx = p + 1\n", "prog.tb:5:5: error: expected a number for '+', found an object of type P"},
    {"Type P\nField x\nEnd Type\np.P = New P\nIf p < Null Then End\n", "prog.tb:5:6: error: objects can only be compared with '=' and '<>'"},
    {"x = 5\nx\\f = 1\n", "prog.tb:2:1: error: expected an object before '\\f', found an integer"},
    {"Exit\n", "prog.tb:1:1: error: Exit outside of a loop"},
    {"Goto nowhere\n", "prog.tb:1:6: error: label .nowhere is not defined in the main program"},
    {".a\n.a\n", "prog.tb:2:1: error: label .a is defined twice"},
    {"Function f()\nGosub x\n.x\nEnd Function\n", "prog.tb:2:7: error: Gosub is only allowed in the main program"},
    {"Function f()\nGlobal g\nEnd Function\n", "prog.tb:2:1: error: Global is only allowed in the main program, not inside a function"},
    {"Function f()\nData 1\nEnd Function\n", "prog.tb:2:1: error: Data is only allowed in the main program, not inside a function"},
    {"Return 5\n", "prog.tb:1:8: error: Return in the main program returns from Gosub and takes no value"},
    {"Function f(a = 1, b)\nEnd Function\n", "prog.tb:1:19: error: parameter b needs a default value: it follows a parameter with one"},
    {"Function f(a = MilliSecs())\nEnd Function\n", "prog.tb:1:16: error: 'MilliSecs' is not a constant"},
    {"Function f()\nEnd Function\nFunction F()\nEnd Function\n", "prog.tb:3:10: error: function 'F' is declared twice"},
    {"Function f(a)\nEnd Function\nx = f(1, 2)\n", "prog.tb:3:10: error: too many arguments for function f: it takes 1"},
    {"Dim a(3)\nDim a(3, 4)\n", "prog.tb:2:5: error: array a has 1 dimensions, not 2"},
    {"Dim a(3)\nx = a(1, 2)\n", "prog.tb:2:5: error: array a has 1 dimensions, but 2 indices are given"},
    {"Dim a(3)\nx = a\n", "prog.tb:2:5: error: 'a' is an array: give its indices, as a(...)"},
    {"Dim a(3)\nFor a(1) = 1 To 2\nNext\n", "prog.tb:2:5: error: the loop variable must be a plain variable, not an array element, vector element or field"},
    {"Type T\nField x\nEnd Type\nDim a.T(3)\nFor a(0) = Each T\nNext\n", "prog.tb:5:5: error: the loop variable must be a plain variable, not an array element, vector element or field"},
    {"For s$ = 1 To 2\nNext\n", "prog.tb:1:5: error: the For variable must be an integer or a float, not a string"},
    {"n = 2\nFor i = 1 To 5 Step n\nNext\n", "prog.tb:2:21: error: expected a constant Step"},
    {"Type P\nField x\nEnd Type\nFor p.P = Each Q\nNext\n", "prog.tb:4:1: error: unknown type 'Q'"},
    {"Local v[3]\nv = 2\n", "prog.tb:2:1: error: cannot assign to the vector 'v' itself; assign its elements"},
    {"x = 1\nx[0] = 2\n", "prog.tb:2:1: error: 'x' is not a vector"},
    {"Local v[-1]\n", "prog.tb:1:9: error: the vector size must be between 0 and 16777216"},
    {"Type P\nField x\nField x\nEnd Type\n", "prog.tb:3:7: error: field 'x' is declared twice in type P"},
    {"Local a\nLocal a\n", "prog.tb:2:7: error: 'a' is already declared in the main program"},
    {"If \"text\" Then End\n", "prog.tb:1:4: error: expected a condition (a number or an object), found a string"},
    {"Data MilliSecs()\n", "prog.tb:1:6: error: 'MilliSecs' is not a constant"},
    {"Read x, Null\n", "prog.tb:1:9: error: expected a variable, array element or field to assign to"},
    {"Restore nowhere\n", "prog.tb:1:9: error: label .nowhere is not defined in the main program"},
    {"Type P\nField x\nEnd Type\nDelete 5\n", "prog.tb:4:8: error: expected an object after Delete, found an integer"},
    {"x = Str()\n", "prog.tb:1:5: error: Str takes exactly one argument"},
};
// All three tables run the same NamesPositionAndExpectation test.
INSTANTIATE_TEST_SUITE_P(Semantic, CompileErrors, ::testing::ValuesIn(kSemantic));

}  // namespace
}  // namespace tarsk::compiler
