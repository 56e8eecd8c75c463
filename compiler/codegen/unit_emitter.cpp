/*
 * Turns the checked program tree into C text for one translation unit. Expressions become C
 * expression strings, with strings as new string objects and objects as 32-bit references.
 * Statements become lines appended to body_ through line(), which keeps #line directives in step
 * with the Basic source. While emitting, each global, array, record, function, command, library
 * function, source file and vector type that the code names is collected in a set. finish() then
 * puts the prelude, the declarations for those, and topLevel_ ahead of the body. fn_, plan_, the
 * exit stacks and the proven-index sets are set per function, so functions are emitted one after
 * another.
 */
#include "compiler/codegen/unit_emitter.h"

#include <algorithm>

#include "compiler/codegen/c_prelude.h"
#include "compiler/codegen/c_text.h"
#include "compiler/codegen/loop_checks.h"

namespace tarsk::compiler {
namespace {

bool isComparison(const std::string& op) {
    return op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

// Basic's and, or and xor become C's bitwise operators, so with integer operands 6 and 3 give 2
// rather than a truth value. Any other operator, such as + or <=, passes through.
std::string cOperator(const std::string& op) {
    if (op == "=") return "==";
    if (op == "<>") return "!=";
    if (op == "and") return "&";
    if (op == "or") return "|";
    if (op == "xor") return "^";
    return op;
}

// Unlike fieldTag in the program unit, objects give nullptr here, which sends vectorType to the
// record's own descriptor.
const char* typeTag(const Type& t) {
    switch (t.base) {
        case BaseType::Int: return "__tbIntType";
        case BaseType::Float: return "__tbFltType";
        case BaseType::String: return "__tbStrType";
        default: return nullptr;
    }
}

// Vector and array storage is reached by casting its address to this pointer type; strings and
// objects are stored there as 32-bit words, hence uint32_t*.
std::string elementPointerType(const Type& t) {
    switch (t.base) {
        case BaseType::Int: return "int32_t*";
        case BaseType::Float: return "float*";
        default: return "uint32_t*";
    }
}

// Whether evaluating the expression may change state that other operands read.
bool hasEffects(const Expr& e) {
    if (e.kind == ExprKind::Call && !e.array && e.builtin == Builtin::None) return true;
    if (e.kind == ExprKind::New || e.kind == ExprKind::ObjectCast) return true;
    for (const ExprPtr& a : e.args)
        if (hasEffects(*a)) return true;
    return false;
}

// Constants and plain variables, whose value cannot change while other operands run.
bool isSettled(const Expr& e) {
    return e.kind == ExprKind::Int || e.kind == ExprKind::Float || e.kind == ExprKind::String || e.kind == ExprKind::Null ||
           (e.kind == ExprKind::Name && e.constant);
}

// These hold references that the function's exit code releases; plain numbers need nothing.
bool needsCleanup(const Variable& v) {
    return v.vectorCount || v.type.base == BaseType::String || v.type.base == BaseType::Object;
}

}  // namespace

UnitEmitter::UnitEmitter(const Program& program, const SourceFiles& files, const CodegenOptions& options)
    : program_(program), files_(files), options_(options) {}

// Objects and Null are 32-bit references, not C pointers; TB_PTR and TB_REF convert between the
// two.
std::string UnitEmitter::cType(const Type& t) {
    switch (t.base) {
        case BaseType::Int: return "int32_t";
        case BaseType::Float: return "float";
        case BaseType::String: return "tbString*";
        case BaseType::Object:
        case BaseType::Null: return "uint32_t";
        case BaseType::Void: return "void";
    }
    return "void";
}

void UnitEmitter::line(const std::string& text) {
    // Every C line of a statement keeps the statement's Basic line, in the line table too
    // (a closing brace has no code).
    if (lastLine_ > 0 && !directiveFresh_ && text != "}") body_ << "#line " << lastLine_ << "\n";
    // A directive just written by sourceLine already covers this line, so only the later lines of
    // the same statement repeat it.
    directiveFresh_ = false;
    for (int i = 0; i < indent_; ++i) body_ << "    ";
    body_ << text << "\n";
}

// The name encodes element kind and count: an Int vector of 10 is tb_vt_i_10, and 4 objects of
// record P give tb_vt_oP_4. Each name is defined once per unit, and declarations() emits the
// descriptors as assembler.
std::string UnitEmitter::vectorType(int32_t count, const Type& element) {
    std::string kind = element.base == BaseType::Int ? "i" : element.base == BaseType::Float ? "f"
                     : element.base == BaseType::String ? "s" : "o" + element.record->name;
    std::string name = "tb_vt_" + kind + "_" + std::to_string(count);
    if (!vectorTypes_.count(name)) {
        std::string elementType;
        if (const char* tag = typeTag(element)) {
            elementType = tag;
        } else {
            records_.insert(element.record);
            elementType = element.record->cname;
        }
        vectorTypes_[name] = "\t.balign 4\n" + name + ":\n\t.long 6, " + std::to_string(count) + ", " + elementType + "\n";
    }
    return name;
}

std::string UnitEmitter::variableName(const Variable* v) {
    // Globals live in the program unit; noting them here makes declarations() emit an extern for
    // them.
    if (v->storage == Storage::Global) globals_.insert(v);
    return v->cname;
}

// Expressions. Every string expression gives a new string object owned by the code
// that uses it; object expressions give 32-bit object references.
std::string UnitEmitter::expr(const Expr& e) {
    switch (e.kind) {
        case ExprKind::Int: return cInt(e.intValue);
        case ExprKind::Float: return cFloat(e.floatValue);
        case ExprKind::String: return cStringConstant(e.text);
        case ExprKind::Null: return "0u";
        case ExprKind::Name:
            // Named constants are inlined as literals rather than read.
            if (e.constant) {
                const Constant& c = *e.constant;
                if (c.type.base == BaseType::Int) return cInt(c.intValue);
                if (c.type.base == BaseType::Float) return cFloat(c.floatValue);
                return cStringConstant(c.text);
            }
            return load(place(e));
        case ExprKind::Call:
            // An array element is written like a call and is read through its place.
            if (e.array) return load(place(e));
            return call(e);
        case ExprKind::VectorIndex:
        case ExprKind::Field: return load(place(e));
        case ExprKind::Convert: return convert(e);
        case ExprKind::Unary: {
            std::string a = expr(*e.args[0]);
            // not compares with zero, so it yields 1 or 0 rather than flipping bits: not 5 gives
            // 0.
            if (e.op == "not") return e.args[0]->type.base == BaseType::Float ? "(" + a + " == 0.0f)" : "(" + a + " == 0)";
            if (e.op == "-") return "(-" + a + ")";
            return a;
        }
        case ExprKind::Binary: return binary(e);
        case ExprKind::New:
            records_.insert(e.record);
            return "TB_REF(__tbObjNew(" + e.record->cname + "))";
        case ExprKind::First:
        case ExprKind::Last:
            records_.insert(e.record);
            return std::string("TB_REF(") + (e.kind == ExprKind::First ? "__tbObjFirst(" : "__tbObjLast(") + e.record->cname + "))";
        case ExprKind::After:
        case ExprKind::Before: {
            std::string object = expr(*e.args[0]);
            // In debug builds tb_nn stops with the null-object error when the reference is 0,
            // before the list step uses it.
            if (options_.debug) object = "tb_nn(" + object + ")";
            return std::string("TB_REF(") + (e.kind == ExprKind::After ? "__tbObjNext(" : "__tbObjPrev(") + "TB_PTR(" + object + ")))";
        }
        case ExprKind::Handle: return "__tbObjToHandle(TB_PTR(" + expr(*e.args[0]) + "))";
        case ExprKind::ObjectCast:
            records_.insert(e.record);
            return "TB_REF(__tbObjFromHandle(" + expr(*e.args[0]) + ", " + e.record->cname + "))";
    }
    return "0";
}

// Only the six pairs among Int, Float and String change representation; any other pair yields the
// inner text unchanged.
std::string UnitEmitter::convert(const Expr& e) {
    const Expr& inner = *e.args[0];
    std::string a = expr(inner);
    BaseType from = inner.type.base, to = e.type.base;
    if (to == BaseType::Float && from == BaseType::Int) return "((float)" + a + ")";
    if (to == BaseType::Int && from == BaseType::Float) return "tb_f2i(" + a + ")";
    if (to == BaseType::String && from == BaseType::Int) return "__tbStrFromInt(" + a + ")";
    if (to == BaseType::String && from == BaseType::Float) return "__tbStrFromFloat(" + a + ")";
    if (to == BaseType::Int && from == BaseType::String) return "__tbStrToInt(" + a + ")";
    if (to == BaseType::Float && from == BaseType::String) return "__tbStrToFloat(" + a + ")";
    return a;
}

std::string UnitEmitter::ordered(const std::vector<const Expr*>& operands, std::vector<std::string>& values) {
    // Operands are evaluated from left to right: when one of them has effects, every
    // operand but the last that could see them is computed into a temporary first.
    bool effects = false;
    size_t open = 0;
    for (const Expr* operand : operands) {
        effects = effects || hasEffects(*operand);
        if (!isSettled(*operand)) ++open;
    }
    // Example: x + f(y), where f is a user function. effects is true and open is 2, so x is read
    // into tb_e0 before f can change it, giving ({ int32_t tb_e0 = x; (tb_e0 + f(y)); }). With 1 +
    // f(y), open is 1 and no temporary is made.
    bool order = effects && open >= 2;
    std::string prefix;
    for (size_t i = 0; i < operands.size(); ++i) {
        std::string value = expr(*operands[i]);
        if (order && i + 1 < operands.size() && !isSettled(*operands[i])) {
            // temporaries_ runs over the whole unit, so names stay distinct even in nested
            // statement expressions.
            std::string name = "tb_e" + std::to_string(temporaries_++);
            prefix += cType(operands[i]->type) + " " + name + " = " + value + "; ";
            value = name;
        }
        values.push_back(value);
    }
    return prefix;
}

std::string UnitEmitter::sequenced(const std::string& prefix, const std::string& value) {
    // A GNU statement expression, whose value is its last expression.
    return prefix.empty() ? value : "({ " + prefix + value + "; })";
}

std::string UnitEmitter::binary(const Expr& e) {
    const Expr& l = *e.args[0];
    const Expr& r = *e.args[1];
    std::vector<std::string> values;
    std::string prefix = ordered({&l, &r}, values);
    return sequenced(prefix, binaryOf(e, values[0], values[1]));
}

std::string UnitEmitter::binaryOf(const Expr& e, const std::string& a, const std::string& b) {
    const Expr& l = *e.args[0];
    const std::string& op = e.op;
    // The left operand's type picks the comparison. For objects, = tests __tbObjCompare for 0 and
    // any other operator tests for nonzero. Strings compare tb_scmp's result with 0, so a < b
    // becomes tb_scmp(a, b) < 0.
    if (isComparison(op)) {
        if (l.type.isObjectLike())
            return "(__tbObjCompare(TB_PTR(" + a + "), TB_PTR(" + b + ")) " + (op == "=" ? "== 0)" : "!= 0)");
        if (l.type.base == BaseType::String) return "(tb_scmp(" + a + ", " + b + ") " + cOperator(op) + " 0)";
        return "(" + a + " " + cOperator(op) + " " + b + ")";
    }
    if (e.type.base == BaseType::String) return "__tbStrConcat(" + a + ", " + b + ")";
    bool isFloat = e.type.base == BaseType::Float;
    // ^ goes to __tbFPow whatever the operand type. Integer division and mod use tb_div and
    // tb_mod, and float mod uses __tbFMod.
    if (op == "^") return "__tbFPow(" + a + ", " + b + ")";
    if (op == "mod") return (isFloat ? "__tbFMod(" : "tb_mod(") + a + ", " + b + ")";
    if (op == "/" && !isFloat) return "tb_div(" + a + ", " + b + ")";
    if (op == "shl" || op == "shr" || op == "sar") return "tb_" + op + "(" + a + ", " + b + ")";
    return "(" + a + " " + cOperator(op) + " " + b + ")";
}

std::string UnitEmitter::arguments(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) out += (out.empty() ? "" : ", ") + a;
    return out;
}

std::string UnitEmitter::call(const Expr& e) {
    if (e.function) {
        const Function& f = *e.function;
        functions_.insert(&f);
        std::vector<const Expr*> operands;
        // Missing trailing arguments take the function's default expressions, which are ordered
        // like written ones.
        for (size_t i = 0; i < f.params.size(); ++i) operands.push_back(i < e.args.size() ? e.args[i].get() : f.defaults[i]);
        std::vector<std::string> args;
        std::string prefix = ordered(operands, args);
        return sequenced(prefix, f.cname + "(" + arguments(args) + ")");
    }
    if (e.command) {
        const Command& c = *e.command;
        commands_.insert(&c);
        std::vector<const Expr*> operands;
        for (const ExprPtr& a : e.args) operands.push_back(a.get());
        std::vector<std::string> args;
        std::string prefix = ordered(operands, args);
        // Missing command arguments come from the parameter's default text. A String always gets
        // an empty string, a Float the text cast to float, and an Int the text parsed with stol
        // and narrowed. They are appended after ordering, since constants need none.
        for (size_t i = e.args.size(); i < c.params.size(); ++i) {
            const Command::Param& p = c.params[i];
            if (p.type.base == BaseType::String)
                args.push_back(cStringConstant(""));
            else if (p.type.base == BaseType::Float)
                args.push_back("((float)" + p.defaultText + ")");
            else
                args.push_back(cInt(int32_t(std::stol(p.defaultText))));
        }
        return sequenced(prefix, c.linkName + "(" + arguments(args) + ")");
    }
    if (e.libFunction) return libCall(e);
    return builtin(e);
}

// The call goes through the slot, a uint32_t holding the function's address, cast to a pointer of
// the signature built from the parameter kinds. A Float result with Int and String parameters
// gives ((float (*)(int32_t, const char*))(uintptr_t)slot)(a, __tbStrToCStr(b)).
std::string UnitEmitter::libCall(const Expr& e) {
    const LibFunction& f = *e.libFunction;
    libFunctions_.insert(&f);
    auto cKind = [](LibFunction::Kind k) -> std::string {
        switch (k) {
            case LibFunction::Kind::Int: return "int32_t";
            case LibFunction::Kind::Float: return "float";
            case LibFunction::Kind::String: return "const char*";
            case LibFunction::Kind::Address: return "void*";
            case LibFunction::Kind::Void: return "void";
        }
        return "void";
    };
    std::string signature;
    std::vector<const Expr*> operands;
    for (const ExprPtr& a : e.args) operands.push_back(a.get());
    std::vector<std::string> values, args;
    std::string prefix = ordered(operands, values);
    for (size_t i = 0; i < f.params.size(); ++i) {
        signature += (i ? ", " : "") + cKind(f.params[i]);
        std::string a = values[i];
        if (f.params[i] == LibFunction::Kind::String) a = "__tbStrToCStr(" + a + ")";
        // Address values are 32-bit words, zero-extended to a pointer.
        if (f.params[i] == LibFunction::Kind::Address) a = "(void*)(uintptr_t)(uint32_t)" + a;
        args.push_back(a);
    }
    std::string callExpr = "((" + cKind(f.result) + " (*)(" + (signature.empty() ? "void" : signature) + "))(uintptr_t)" + f.slot + ")(" +
                           arguments(args) + ")";
    if (f.result == LibFunction::Kind::String) callExpr = "__tbCStrToStr(" + callExpr + ")";
    // An Address result is narrowed back to 32 bits.
    if (f.result == LibFunction::Kind::Address) callExpr = "((int32_t)(uintptr_t)" + callExpr + ")";
    return sequenced(prefix, callExpr);
}

std::string UnitEmitter::builtin(const Expr& e) {
    // Only the first argument is read. Str makes a new string from a number or object and passes a
    // string through. Int and Float return the argument's text as is. Abs and Sgn pick the integer
    // or float helper by the argument's type.
    const Expr& arg = *e.args[0];
    std::string a = expr(arg);
    switch (e.builtin) {
        case Builtin::Str:
            switch (arg.type.base) {
                case BaseType::Int: return "__tbStrFromInt(" + a + ")";
                case BaseType::Float: return "__tbStrFromFloat(" + a + ")";
                case BaseType::String: return a;
                default: return "__tbObjToStr(TB_PTR(" + a + "))";
            }
        case Builtin::Int:
        case Builtin::Float: return a;
        case Builtin::Abs: return (arg.type.base == BaseType::Float ? "tb_fabs(" : "tb_abs(") + a + ")";
        case Builtin::Sgn: return (arg.type.base == BaseType::Float ? "tb_fsgn(" : "tb_sgn(") + a + ")";
        case Builtin::None: break;
    }
    return a;
}

// Integer conditions are used directly and are true when nonzero; a float is compared with 0.0f,
// so 0.5 is true.
std::string UnitEmitter::condition(const Expr& e) {
    std::string c = expr(e);
    return e.type.base == BaseType::Float ? "(" + c + " != 0.0f)" : c;
}

// Places.
std::string UnitEmitter::fields(const std::string& object) {
    return (options_.debug ? "tb_fields_checked(" : "tb_fields(") + object + ")";
}

// The element index is built from the view: view[1+k] is the bound passed for dimension k, and
// each dimension after the first is scaled by view[dims+k]. For array a indexed (i, j) with
// checks, this gives tb_ai(i, a_v[1]) + tb_ai(j, a_v[2]) * a_v[3]. Without checks each index is
// widened from uint32_t, so a negative one becomes large.
std::string UnitEmitter::arrayIndex(const Expr& e) {
    const ArrayInfo& a = *e.array;
    std::string view = a.cname + "_v";
    std::string index;
    for (int k = 0; k < a.dims; ++k) {
        const Expr& indexExpr = *e.args[size_t(k)];
        std::string i = expr(indexExpr);
        // A plain variable index skips the check while forStatement holds it proven in range for
        // this array and dimension.
        bool checked = options_.boundsChecks && !(indexExpr.kind == ExprKind::Name && provenArrays_.count({&a, k, indexExpr.variable}));
        std::string term = checked ? "tb_ai(" + i + ", " + view + "[" + std::to_string(1 + k) + "])" : "(uint64_t)(uint32_t)" + i;
        if (k > 0) term += " * " + view + "[" + std::to_string(a.dims + k) + "]";
        index += (k ? " + " : "") + term;
    }
    return index;
}

// Returns the C lvalue and type of a variable, array element, vector element or field. wide is set
// only for string variables, which hold a full tbString* rather than the 32-bit word used in
// arrays, vectors and fields.
UnitEmitter::Place UnitEmitter::place(const Expr& e) {
    Place p;
    p.type = e.type;
    std::string pointer = elementPointerType(e.type);
    auto vectorElement = [&](const std::string& storage, int32_t count, const Expr& index, const Variable* vector) {
        std::string i = expr(index);
        bool checked = options_.boundsChecks && !(vector && index.kind == ExprKind::Name && provenVectors_.count({vector, index.variable}));
        i = checked ? "tb_vi(" + i + ", " + std::to_string(count) + ")" : "(uint32_t)" + i;
        // The vector's storage address is the 32-bit word in the variable or field, cast to a
        // pointer of the element type.
        return "((" + pointer + ")(uintptr_t)" + storage + ")[" + i + "]";
    };
    switch (e.kind) {
        case ExprKind::Name:
            p.lvalue = variableName(e.variable);
            p.wide = e.type.base == BaseType::String;
            return p;
        case ExprKind::Call:
            arrays_.insert(e.array);
            p.lvalue = "((" + pointer + ")(uintptr_t)" + e.array->cname + "_v[0])[" + arrayIndex(e) + "]";
            return p;
        case ExprKind::VectorIndex:
            p.lvalue = vectorElement(variableName(e.variable), e.variable->vectorCount, *e.args[0], e.variable);
            return p;
        case ExprKind::Field: {
            const RecordField& f = e.record->fields[size_t(e.fieldIndex)];
            // word is the field's 32-bit slot. Int and Float fields read the same slot through a
            // typed pointer, so the bits are not converted.
            std::string word = fields(expr(*e.args[0])) + "[" + std::to_string(e.fieldIndex) + "]";
            if (f.vectorCount)
                p.lvalue = vectorElement(word, f.vectorCount, *e.args[1], nullptr);
            else
                p.lvalue = e.type.base == BaseType::Int ? "((int32_t*)" + fields(expr(*e.args[0])) + ")[" + std::to_string(e.fieldIndex) + "]"
                         : e.type.base == BaseType::Float ? "((float*)" + fields(expr(*e.args[0])) + ")[" + std::to_string(e.fieldIndex) + "]"
                         : word;
            return p;
        }
        default: return p;
    }
}

std::string UnitEmitter::load(const Place& p) {
    // Strings are loaded as new string objects, matching the rule that each string expression is
    // owned by its user; other types read the lvalue directly.
    if (p.type.base == BaseType::String) return p.wide ? "__tbStrLoad(&" + p.lvalue + ")" : "tb_sload32(" + p.lvalue + ")";
    return p.lvalue;
}

std::string UnitEmitter::store(const Place& p, const std::string& value) {
    switch (p.type.base) {
        case BaseType::String:
            // String and object stores go through runtime helpers that take the slot's address;
            // numbers are plain assignments.
            return p.wide ? "__tbStrStore(&" + p.lvalue + ", " + value + ");" : "tb_sstore32(&" + p.lvalue + ", " + value + ");";
        case BaseType::Object: return "__tbObjStore(&" + p.lvalue + ", TB_PTR(" + value + "));";
        default: return p.lvalue + " = " + value + ";";
    }
}

// Statements.
void UnitEmitter::lineDirective(const Location& at) {
    // A statement start gets a #line for its position and, in debug builds, a call of the
    // statement hook. A line of 0 or below means there is no position, and nothing is written.
    if (at.line <= 0) return;
    sourceLine(at);
    if (options_.debug) line(debugHook(at) + ";");
}

void UnitEmitter::sourceLine(const Location& at) {
    // A full directive is written only when the file or line changed. directiveFresh_ tells line()
    // that the next line already has it.
    if (at.line <= 0 || (at.file == lastFile_ && at.line == lastLine_)) return;
    body_ << "#line " << at.line << " " << cStringLiteral(files_[at.file].path) << "\n";
    directiveFresh_ = true;
    lastFile_ = at.file;
    lastLine_ = at.line;
}

std::string UnitEmitter::debugHook(const Location& at) {
    // Noting the file makes declarations() define its tb_file_N name string, whose address the
    // hook receives.
    sourceFiles_.insert(at.file);
    return "__tbDebugStmt(" + std::to_string(at.line) + ", TB_ADDR(tb_file_" + std::to_string(at.file) + "))";
}

std::string UnitEmitter::conditionAt(const Expr& e) {
    // Used for conditions tested away from their statement's start, such as ElseIf and the While
    // re-test. In debug builds the comma expression runs the hook for the condition's own line,
    // then yields the test.
    sourceLine(e.at);
    std::string test = condition(e);
    return options_.debug ? "(" + debugHook(e.at) + ", " + test + ")" : test;
}

void UnitEmitter::loopBody(const Block& b, const std::string& exitFixup) {
    // Inside a C loop, Exit must break rather than jump to a plan target, so -1 is pushed as the
    // exit target together with the fixup text Exit runs before breaking. Popping both afterwards
    // restores the outer loop's values.
    exitFixups_.push_back(exitFixup);
    exitTargets_.push_back(-1);
    ++indent_;
    block(b);
    --indent_;
    exitTargets_.pop_back();
    exitFixups_.pop_back();
}

void UnitEmitter::block(const Block& b) {
    for (const StmtPtr& s : b) statement(*s);
}

void UnitEmitter::statement(const Stmt& s) {
    // Label, Data and Const produce no executable C, so they get no #line or debug hook.
    if (s.kind != StmtKind::Label && s.kind != StmtKind::Data && s.kind != StmtKind::Const) lineDirective(s.at);
    switch (s.kind) {
        case StmtKind::Call: {
            const Expr& c = *s.target;
            std::string text = expr(c);
            // A discarded string result is released, since each string expression gives an owned
            // string; other results are cast to void.
            if (c.type.base == BaseType::String) line("__tbStrRelease(" + text + ");");
            else if (c.type.base == BaseType::Void) line(text + ";");
            else line("(void)" + text + ";");
            return;
        }
        case StmtKind::Assign:
            // appendInPlace writes the line itself when it takes the assignment.
            if (!appendInPlace(*s.target, *s.value)) line(store(place(*s.target), expr(*s.value)));
            return;
        case StmtKind::If:
            for (size_t i = 0; i < s.blocks.size(); ++i) {
                if (i < s.exprs.size())
                    line((i == 0 ? "if (" + condition(*s.exprs[i]) : "} else if (" + conditionAt(*s.exprs[i])) + ") {");
                else
                    line("} else {");
                ++indent_;
                block(s.blocks[i]);
                --indent_;
            }
            line("}");
            return;
        case StmtKind::Select: selectStatement(s); return;
        case StmtKind::For: forStatement(s); return;
        case StmtKind::ForEach: {
            std::string var = place(*s.target).lvalue;
            records_.insert(s.record);
            // When walkNeedsCounts says the body needs the objects held counted, the runtime's
            // first/next calls do the walk.
            if (walkNeedsCounts(s.body, s.target->variable)) {
                line("if (__tbObjEachFirst(&" + var + ", " + s.record->cname + ")) do {");
                loopBody(s.body, "");
                line("} while (__tbObjEachNext(&" + var + "));");
                return;
            }
            // The variable holds the objects uncounted while the walk runs; Exit counts
            // the object it stops at.
            // The walk follows the used list from its sentinel (descriptor word 1), skipping
            // deleted objects, the way the runtime's walk does.
            line("__tbObjStore(&" + var + ", 0);");
            line("for (" + var + " = TB_PTR(TB_REF(&" + s.record->cname + "[1]))->next; ; " + var + " = TB_PTR(" + var + ")->next) {");
            // Reaching the sentinel ends the walk with the variable at 0.
            line("    if (" + var + " == TB_REF(&" + s.record->cname + "[1])) { " + var + " = 0; break; }");
            line("    if (!TB_PTR(" + var + ")->fields) continue;");
            loopBody(s.body, "{ uint32_t tb_o = " + var + "; " + var + " = 0; __tbObjStore(&" + var + ", TB_PTR(tb_o)); }");
            line("}");
            return;
        }
        case StmtKind::While:
            // The condition evaluated again after the body reports the While line.
            line("while (" + conditionAt(*s.value) + ") {");
            loopBody(s.body, "");
            line("}");
            return;
        case StmtKind::Repeat:
            // Forever becomes for (;;); an Until loop tests after the body and repeats while the
            // condition is false.
            line(s.forever ? "for (;;) {" : "do {");
            loopBody(s.body, "");
            if (s.forever) {
                line("}");
            } else {
                lineDirective(s.value->at);
                line("} while (!" + condition(*s.value) + ");");
            }
            return;
        case StmtKind::Exit:
            // A non-negative exit target means Exit sits in a loop flattened into pieces, so it
            // jumps to that loop's end mark. Inside a C loop, Exit runs the loop's fixup, if any,
            // then breaks.
            if (exitTargets_.back() >= 0) {
                line(jumpTo(exitTargets_.back()));
                return;
            }
            if (!exitFixups_.back().empty()) line(exitFixups_.back());
            line("break;");
            return;
        // In pieces a label is a plan target that may lie in another piece; otherwise it is the C
        // label L_name that the Label statement writes.
        case StmtKind::Goto: line(plan_ ? jumpTo(plan_->labels.at(s.label)) : "goto L_" + s.label + ";"); return;
        case StmtKind::Gosub: {
            // In pieces the return point is an entry number rather than a code address.
            std::string back = "tb_back" + std::to_string(labels_++);
            // 1024 matches the size of tb_gostack, both in the frame and as a local.
            line("if (tb_gosp == 1024) tb_fail(\"Stack overflow!\");");
            if (plan_) {
                // Return points get entry numbers after the plan's own entries for this piece.
                // With 3 plan entries and none added yet, the first Gosub in piece 1 uses entry 4
                // and pushes 65540. emitPiece adds a case for it to the piece's switch.
                int entry = plan_->entries[piece_] + 1 + int(extraEntries_.size());
                extraEntries_.push_back({entry, back});
                line("tb_gostack[tb_gosp++] = " + entryNumber(piece_, entry) + ";");
                line(jumpTo(plan_->labels.at(s.label)));
            } else {
                line("tb_gostack[tb_gosp++] = &&" + back + ";");
                line("goto L_" + s.label + ";");
            }
            body_ << back << ":;\n";
            return;
        }
        case StmtKind::Return: {
            // In pieces, -1 ends the head's loop, which then reaches tb_exit in the head.
            std::string exit = plan_ ? "return -1;" : "goto tb_exit;";
            // When fn_ has no decl, Return pops the Gosub stack after checking it is not empty.
            // Pieces return the popped entry number to the head's loop; whole functions jump to
            // the popped label address.
            if (!fn_->decl) {
                line("if (tb_gosp == 0) tb_fail(\"Return without Gosub\");");
                line(plan_ ? "return tb_gostack[--tb_gosp];" : "goto *tb_gostack[--tb_gosp];");
            } else if (fn_->result.base == BaseType::String) {
                // The new value is computed before the old result is released, so the expression
                // can still read the old one.
                line("{ tbString* tb_value = " + (s.value ? expr(*s.value) : cStringConstant("")) + "; __tbStrRelease(tb_result); tb_result = tb_value; }");
                line(exit);
            } else {
                if (s.value) line("tb_result = " + expr(*s.value) + ";");
                line(exit);
            }
            return;
        }
        case StmtKind::End: line("_fend();"); return;
        case StmtKind::Label: body_ << "L_" << s.label << ":;\n"; return;
        case StmtKind::Dim: dimStatement(s); return;
        case StmtKind::Local:
        case StmtKind::Global:
            for (const Declarator& d : s.decls) {
                // Without an initialiser no code is needed; locals and frames start zeroed.
                if (!d.init) continue;
                Place p;
                p.lvalue = variableName(d.variable);
                p.type = d.variable->type;
                p.wide = p.type.base == BaseType::String;
                line(store(p, expr(*d.init)));
            }
            return;
        case StmtKind::Const:
        case StmtKind::Data: return;
        case StmtKind::Read:
            for (const ExprPtr& target : s.exprs) {
                const char* read = target->type.base == BaseType::Int ? "__tbReadInt()" : target->type.base == BaseType::Float ? "__tbReadFloat()" : "__tbReadStr()";
                line(store(place(*target), read));
            }
            return;
        case StmtKind::Restore: {
            // tb_data holds two words per Data value, so value n starts at word 2n, and a Restore
            // without a label goes back to the first value. usesData_ makes declarations() emit
            // the extern.
            int index = s.labelInfo ? s.labelInfo->dataIndex : 0;
            usesData_ = true;
            line("__tbRestore(&tb_data[" + std::to_string(2 * index) + "]);");
            return;
        }
        case StmtKind::Delete: line("__tbObjDelete(TB_PTR(" + expr(*s.target) + "));"); return;
        case StmtKind::DeleteEach:
            records_.insert(s.record);
            line("__tbObjDeleteEach(" + s.record->cname + ");");
            return;
        case StmtKind::Insert: {
            std::string a = expr(*s.target), b = expr(*s.value);
            // Debug builds check both references for 0 before the list is changed.
            if (options_.debug) {
                a = "tb_nn(" + a + ")";
                b = "tb_nn(" + b + ")";
            }
            line(std::string(s.before ? "__tbObjInsBefore" : "__tbObjInsAfter") + "(TB_PTR(" + a + "), TB_PTR(" + b + "));");
            return;
        }
    }
}

// "text = text + a + b" appends to the variable's own string instead of copying it.
// The appended operands are computed first, so they still see the old value.
bool UnitEmitter::appendInPlace(const Expr& target, const Expr& value) {
    if (target.kind != ExprKind::Name || target.type.base != BaseType::String || !target.variable) return false;
    std::vector<const Expr*> chain;
    const Expr* head = &value;
    // Example: s = s + a + b parses as (s + a) + b. The walk collects b and then a, finds s at the
    // head, reverses the chain to a, b and emits tb_append(&s, __tbStrConcat(a, b)). Something
    // like s = a + s is left to the plain store.
    while (head->kind == ExprKind::Binary && head->op == "+" && head->type.base == BaseType::String) {
        chain.push_back(head->args[1].get());
        head = head->args[0].get();
    }
    if (chain.empty() || head->kind != ExprKind::Name || head->variable != target.variable) return false;
    std::reverse(chain.begin(), chain.end());
    bool global = target.variable->storage == Storage::Global;
    for (const Expr* operand : chain)
        if (global && hasEffects(*operand)) return false;  // a function could change the global meanwhile
    std::vector<std::string> values;
    // Only the appended operands are ordered; the variable itself is read by tb_append after they
    // are computed.
    std::string prefix = ordered(chain, values);
    std::string tail = values[0];
    for (size_t i = 1; i < values.size(); ++i) tail = "__tbStrConcat(" + tail + ", " + values[i] + ")";
    line("tb_append(&" + variableName(target.variable) + ", " + sequenced(prefix, tail) + ");");
    return true;
}

void UnitEmitter::selectStatement(const Stmt& s) {
    const Variable& subject = *s.temp;
    const Type& t = subject.type;
    // The subject is computed once into temp, and every Case compares against it.
    line(subject.cname + " = " + expr(*s.value) + ";");
    size_t branches = s.blocks.size();
    if (t.base == BaseType::String) {
        // Decide the branch first, so that the subject is released before any branch runs.
        const std::string& k = s.temp2->cname;
        line(k + " = 0;");
        // The else-if chain keeps the first matching Case's 1-based number in temp2; none matching
        // leaves 0.
        for (size_t i = 0; i < s.cases.size(); ++i)
            line((i ? "else if (" : "if (") + caseMatch(s, i) + ") " + k + " = " + std::to_string(i + 1) + ";");
        line("__tbStrRelease(" + subject.cname + "); " + subject.cname + " = 0;");
        for (size_t i = 0; i < branches; ++i) {
            bool isDefault = i == s.cases.size();
            line((i ? "} else " : "") + std::string(isDefault ? (i ? "{" : "{") : "if (" + k + " == " + std::to_string(i + 1) + ") {"));
            ++indent_;
            block(s.blocks[i]);
            --indent_;
        }
        if (branches) line("}");
        return;
    }
    for (size_t i = 0; i < branches; ++i) {
        bool isDefault = i == s.cases.size();
        // Each Case is tested in its branch's if, in order, so the first match runs and the
        // Default branch, when present, takes the rest.
        line((i ? "} else " : "") + std::string(isDefault ? "{" : "if (" + caseMatch(s, i) + ") {"));
        ++indent_;
        block(s.blocks[i]);
        --indent_;
    }
    if (branches) line("}");
}

// The values of one Case are joined with ||, so Case 1, 3 gives subject == 1 || subject == 3. A
// string subject is loaded afresh for each comparison. The condition reports the first value's
// line.
std::string UnitEmitter::caseMatch(const Stmt& s, size_t index) {
    const Variable& subject = *s.temp;
    const Type& t = subject.type;
    auto match = [&](const Expr& value) {
        std::string v = expr(value);
        if (t.base == BaseType::String) return "tb_scmp(__tbStrLoad(&" + subject.cname + "), " + v + ") == 0";
        if (t.base == BaseType::Object) return "__tbObjCompare(TB_PTR(" + subject.cname + "), TB_PTR(" + v + ")) == 0";
        return subject.cname + " == " + v;
    };
    const std::vector<ExprPtr>& values = s.cases[index];
    sourceLine(values[0]->at);
    std::string c;
    for (const ExprPtr& v : values) c += (c.empty() ? "" : " || ") + match(*v);
    return options_.debug ? "(" + debugHook(values[0]->at) + ", " + c + ")" : c;
}

void UnitEmitter::forStart(const Stmt& s) {
    // The start is stored first and then the limit into temp, so the limit is evaluated once,
    // after the start, and the loop compares against that stored value.
    line(place(*s.target).lvalue + " = " + expr(*s.value) + ";");
    line(s.temp->cname + " = " + expr(*s.limit) + ";");
}

// The pass count is distance / step + 1, with the distance taken in uint32_t and widened before
// the + 1; callers use it only after checking that the start is within the limit. 1 To 10 Step 3
// gives 9 / 3 + 1 = 4 passes (1, 4, 7, 10), and 10 To 1 Step -2 gives 5. From -2147483648 to
// 2147483647 Step 1, the distance is 4294967295 and the count is 4294967296.
std::string UnitEmitter::tripCount(const Stmt& s) {
    std::string var = place(*s.target).lvalue;
    const std::string& limit = s.temp->cname;
    bool down = s.stepInt < 0;
    std::string distance = down ? "(uint32_t)" + var + " - (uint32_t)" + limit : "(uint32_t)" + limit + " - (uint32_t)" + var;
    std::string magnitude = std::to_string(down ? -int64_t(s.stepInt) : int64_t(s.stepInt));
    return "(uint64_t)(" + distance + ") / " + magnitude + "u + 1";
}

void UnitEmitter::forStatement(const Stmt& s) {
    std::string var = place(*s.target).lvalue;
    const std::string& limit = s.temp->cname;
    bool isFloat = s.target->type.base == BaseType::Float;
    bool down = isFloat ? s.stepFloat < 0 : s.stepInt < 0;
    std::string step = isFloat ? cFloat(s.stepFloat) : cInt(s.stepInt);
    forStart(s);
    // The uncounted form compares the variable with the stored limit before each pass and steps it
    // after the pass.
    std::string header = "for (; " + var + (down ? " >= " : " <= ") + limit + "; " + var + " += " + step + ") {";
    const Variable* v = s.target->variable;
    if (isCountedFor(s)) {
        // The trip count is known before the loop starts, which lets the C compiler
        // optimise it as a counted loop; the variable ends one step past the end.
        header = "if (" + var + (down ? " >= " : " <= ") + limit + ") for (uint64_t tb_n = " + tripCount(s) + "; tb_n != 0; --tb_n, " +
                 var + " += " + step + ") {";
    }
    auto loop = [&] {
        line(header);
        loopBody(s.body, "");
        line("}");
    };
    LoopIndexing indexing;
    // Floats, disabled checks, and bodies whose indexing hoistableIndexing rejects or that have
    // none get the single loop with its ordinary checks.
    if (isFloat || !options_.boundsChecks || !hoistableIndexing(s.body, v, indexing) || indexing.empty()) {
        loop();
        return;
    }
    // Indices the loop variable gives lie between its first and last value: when both are
    // in range, the loop runs without per-element checks.
    std::string inRange;
    // Example: indexing a 10-element vector with i adds (uint64_t)(uint32_t)i < 10u &&
    // (uint64_t)(uint32_t)limit < 10u. The cast turns a negative start or limit into a huge value
    // that fails the test.
    auto both = [&](const std::string& count) {
        for (const std::string& end : {var, limit})
            inRange += (inRange.empty() ? "" : " && ") + ("(uint64_t)(uint32_t)" + end + " < " + count);
    };
    for (const auto& [array, dim] : indexing.arrayDimensions) {
        arrays_.insert(array);
        both(array->cname + "_v[" + std::to_string(1 + dim) + "]");
    }
    for (const Variable* vector : indexing.vectors) both(std::to_string(vector->vectorCount) + "u");
    line("if (" + inRange + ") {");
    ++indent_;
    // While the first copy is emitted, the proven sets let arrayIndex and place drop the checks
    // for this variable. They are erased before the second copy, which keeps every check.
    for (const auto& [array, dim] : indexing.arrayDimensions) provenArrays_.insert({array, dim, v});
    for (const Variable* vector : indexing.vectors) provenVectors_.insert({vector, v});
    loop();
    for (const auto& [array, dim] : indexing.arrayDimensions) provenArrays_.erase({array, dim, v});
    for (const Variable* vector : indexing.vectors) provenVectors_.erase({vector, v});
    --indent_;
    line("} else {");
    ++indent_;
    lastLine_ = -1;  // the copy of the body needs its line directives again
    sourceLine(s.at);
    loop();
    --indent_;
    line("}");
}

void UnitEmitter::dimStatement(const Stmt& s) {
    for (const Declarator& d : s.decls) {
        const ArrayInfo& a = *d.array;
        arrays_.insert(&a);
        std::string highest;
        for (const ExprPtr& dim : d.dims) highest += (highest.empty() ? "" : ", ") + expr(*dim);
        // The highest index of each dimension goes in a temporary array; tb_dim receives the
        // header, the view and the dimension count.
        line("{ const int32_t tb_highest[" + std::to_string(a.dims) + "] = {" + highest + "}; tb_dim(" + a.cname + ", " + a.cname +
             "_v, " + std::to_string(a.dims) + ", tb_highest); }");
    }
}

// Object parameters arrive as a_name and are stored into the local by __tbObjStore at the start of
// the body; other parameters are the locals themselves.
std::string UnitEmitter::functionPrototype(const Function& f) {
    std::string params;
    for (const Variable* p : f.params)
        params += (params.empty() ? "" : ", ") + cType(p->type) + " " + (p->type.base == BaseType::Object ? "a_" + p->name : p->cname);
    return cType(f.result) + " " + f.cname + "(" + (params.empty() ? "void" : params) + ")";
}

void UnitEmitter::emitFunction(const Function& f, const PiecePlan* plan) {
    fn_ = &f;
    lastLine_ = -1;
    // The frame type must be defined before this function in the unit.
    if (plan) topLevel_ += frameDefinition(f, *plan);
    body_ << "\n";
    sourceLine(f.at);
    body_ << functionPrototype(f) << " {\n";
    directiveFresh_ = false;  // the prologue's lines repeat the function's line
    if (plan) {
        // The frame record holds every local; the macros name its members as the locals.
        line("struct tb_frame" + f.cname + " tb_frame = {0}, * const tb_f = &tb_frame;");
        for (const Variable* p : f.params)
            if (p->type.base != BaseType::Object) line("tb_frame." + p->cname + " = " + p->cname + ";");
        body_ << frameMacros(f, true);
    } else {
        for (const auto& v : f.locals) {
            // Non-object parameters are already declared by the prototype.
            if (v->storage == Storage::Param && v->type.base != BaseType::Object) continue;
            std::string type = v->vectorCount ? "uint32_t" : cType(v->type);
            line(type + " " + v->cname + " = 0;");
        }
        if (f.result.base != BaseType::Void) line(cType(f.result) + " tb_result = 0;");
        if (f.usesGosub) {
            line("void* tb_gostack[1024];");
            line("int tb_gosp = 0;");
        }
    }
    // startup_ goes into the first function emitted after setStartup and is then cleared, so later
    // functions do not repeat it.
    body_ << startup_;
    startup_.clear();
    for (const auto& v : f.locals) {
        if (v->storage == Storage::Param && v->type.base == BaseType::Object) line("__tbObjStore(&" + v->cname + ", TB_PTR(a_" + v->name + "));");
        if (v->vectorCount) line(v->cname + " = TB_REF(__tbVecAlloc(" + vectorType(v->vectorCount, v->type) + "));");
    }
    // With a plan, the body runs in the pieces through the dispatcher; emitPiece emits those
    // pieces.
    if (plan) dispatcher(f, *plan);
    else block(*f.body);
    // Return and the end of the body both arrive at tb_exit, where every local holding a reference
    // is released.
    body_ << "tb_exit:;\n";
    for (const auto& v : f.locals) {
        if (!needsCleanup(*v)) continue;
        if (v->vectorCount) line("__tbVecFree((void*)(uintptr_t)" + v->cname + ", " + vectorType(v->vectorCount, v->type) + ");");
        else if (v->type.base == BaseType::String) line("__tbStrRelease(" + v->cname + ");");
        else line("__tbObjRelease(TB_PTR(" + v->cname + "));");
    }
    // A String result is never returned null; an unset one becomes an empty string.
    if (f.result.base == BaseType::String) line("if (!tb_result) tb_result = " + cStringConstant("") + ";");
    if (f.result.base != BaseType::Void) line("return tb_result;");
    body_ << "}\n";
    // Undefining the macros keeps the next function's names from being rewritten.
    if (plan) body_ << frameMacros(f, false);
    fn_ = nullptr;
}

// Runs from finish(), after the body, so the sets are complete; the text still lands ahead of the
// body.
std::string UnitEmitter::declarations() {
    std::ostringstream out;
    for (int file : sourceFiles_)
        out << "static const char tb_file_" << file << "[] = " << cStringLiteral(files_[file].path) << ";\n";
    for (const Command* c : commands_) {
        std::string params;
        for (const Command::Param& p : c->params) params += (params.empty() ? "" : ", ") + cType(p.type);
        out << cType(c->result) << " " << c->linkName << "(" << (params.empty() ? "void" : params) << ");\n";
    }
    for (const Function* f : functions_) out << functionPrototype(*f) << ";\n";
    for (const Variable* v : globals_) out << "extern " << (v->vectorCount ? "uint32_t" : cType(v->type)) << " " << v->cname << ";\n";
    for (const ArrayInfo* a : arrays_)
        out << "extern uint32_t " << a->cname << "[];\nextern uint64_t " << a->cname << "_v[];\n";
    for (const RecordType* r : records_) out << "extern uint32_t " << r->cname << "[];\n";
    if (usesData_) out << "extern uint32_t tb_data[];\n";
    for (const LibFunction* f : libFunctions_) out << "extern uint32_t " << f->slot << ";\n";
    for (const auto& [name, definition] : vectorTypes_) out << "extern uint32_t " << name << "[];\n";
    // Vector descriptors go into the data section as assembler, one literal per line, ending back
    // in .text.
    if (!vectorTypes_.empty()) {
        out << "__asm__(\".section .data\\n\"\n";
        for (const auto& [name, definition] : vectorTypes_) {
            size_t start = 0;
            while (start < definition.size()) {
                size_t end = definition.find('\n', start);
                out << "    " << cStringLiteral(definition.substr(start, end - start) + "\n") << "\n";
                start = end + 1;
            }
        }
        out << "    \".text\\n\");\n";
    }
    return out.str();
}

// Joins the prelude, the debug-only tb_nn macro, the declarations, topLevel_ (frame types and
// macros from pieces) and the body, in that order. tb_nn evaluates its operand once and calls
// __tbNullObjEx when it is 0.
std::string UnitEmitter::finish() {
    std::string body = body_.str();
    std::string debugHelpers = options_.debug
        ? "#define tb_nn(o) ({ uint32_t tb_o_ = (o); if (__builtin_expect(tb_o_ == 0, 0)) __tbNullObjEx(); tb_o_; })\n" : "";
    return std::string(cPrelude()) + debugHelpers + declarations() + topLevel_ + body;
}

}  // namespace tarsk::compiler
