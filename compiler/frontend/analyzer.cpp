/*
 * Checks a parsed program and annotates it in place for code generation. Every name is bound to a
 * variable, constant, array, user function, library function, builtin or command, every expression
 * gets a type, and each implicit conversion becomes an explicit Convert node. run fixes the order
 * of the passes: records, globals and constants of the main program, arrays from every Dim,
 * function signatures, labels and Data positions, and only then the bodies. Any body can therefore
 * use a function or array declared anywhere. Each error is thrown as a CompileError at its
 * location, so the first one stops analysis.
 */
#include "compiler/frontend/analyzer.h"

#include <cmath>
#include <functional>
#include <set>

#include "compiler/frontend/lexer.h"
#include "compiler/frontend/nearest_name.h"

namespace tarsk::compiler {

// Folds only literals, names already bound to constants, and Convert, Unary and Binary nodes built
// from them. Any other kind, or an operator without a case below, returns false, and the caller
// then reports that a constant was expected.
bool foldConstant(const Expr& e, Constant& v) {
    switch (e.kind) {
        case ExprKind::Int: v.type = Type::integer(); v.intValue = e.intValue; return true;
        case ExprKind::Float: v.type = Type::floating(); v.floatValue = e.floatValue; return true;
        case ExprKind::String: v.type = Type::string(); v.text = e.text; return true;
        case ExprKind::Name:
            if (!e.constant) return false;
            v = *e.constant;
            return true;
        case ExprKind::Convert: {
            Constant inner;
            if (!foldConstant(*e.args[0], inner)) return false;
            if (e.type.base == BaseType::Float && inner.type.base == BaseType::Int) {
                v.type = Type::floating();
                v.floatValue = float(inner.intValue);
                return true;
            }
            if (e.type.base == BaseType::Int && inner.type.base == BaseType::Float) {
                v.type = Type::integer();
                float f = std::nearbyint(inner.floatValue);
                // Rounding uses the current floating point mode, so by default 2.5 gives 2 and 3.5
                // gives 4. NaN, infinity and any value at or beyond 2^31 in magnitude fold to
                // INT32_MIN.
                v.intValue = std::isfinite(f) && std::fabs(f) < 2147483648.0f ? int32_t(f) : INT32_MIN;
                return true;
            }
            // Only integer-to-string conversion folds, giving the decimal text, for example 42
            // gives "42". Float-to-string and string-to-number conversions do not fold, so a
            // constant built on them is rejected.
            if (e.type.base == BaseType::String && inner.type.base == BaseType::Int) {
                v.type = Type::string();
                v.text = std::to_string(inner.intValue);
                return true;
            }
            return false;
        }
        case ExprKind::Unary: {
            Constant a;
            if (!foldConstant(*e.args[0], a)) return false;
            // Negating through unsigned arithmetic wraps instead of overflowing, so -(-2147483648)
            // folds to -2147483648.
            if (e.op == "-" && a.type.base == BaseType::Int) { v.type = a.type; v.intValue = int32_t(0u - uint32_t(a.intValue)); return true; }
            if (e.op == "-" && a.type.base == BaseType::Float) { v.type = a.type; v.floatValue = -a.floatValue; return true; }
            if (e.op == "+") { v = a; return true; }
            // Not of an integer folds to 1 for 0 and to 0 for any other value.
            if (e.op == "not" && a.type.base == BaseType::Int) { v.type = a.type; v.intValue = a.intValue == 0; return true; }
            return false;
        }
        case ExprKind::Binary: {
            Constant a, b;
            if (!foldConstant(*e.args[0], a) || !foldConstant(*e.args[1], b)) return false;
            if (e.type.base == BaseType::String && e.op == "+" && a.type.base == BaseType::String && b.type.base == BaseType::String) {
                v.type = Type::string();
                v.text = a.text + b.text;
                return true;
            }
            if (a.type.base == BaseType::Int && b.type.base == BaseType::Int && e.type.base == BaseType::Int) {
                // Unsigned arithmetic wraps modulo 2^32, so 2147483647 + 1 folds to -2147483648.
                // Shift counts are masked to 0..31, so "1 shl 33" folds to 2. shr is a logical
                // shift, so "-8 shr 1" folds to 2147483644. Integer division, sar and ^ are not
                // folded here.
                uint32_t x = uint32_t(a.intValue), y = uint32_t(b.intValue);
                v.type = Type::integer();
                if (e.op == "+") v.intValue = int32_t(x + y);
                else if (e.op == "-") v.intValue = int32_t(x - y);
                else if (e.op == "*") v.intValue = int32_t(x * y);
                else if (e.op == "and") v.intValue = int32_t(x & y);
                else if (e.op == "or") v.intValue = int32_t(x | y);
                else if (e.op == "xor") v.intValue = int32_t(x ^ y);
                else if (e.op == "shl") v.intValue = int32_t(x << (y & 31));
                else if (e.op == "shr") v.intValue = int32_t(x >> (y & 31));
                else return false;
                return true;
            }
            // Float division follows IEEE rules, so 1.0 / 0.0 folds to infinity rather than
            // failing.
            if (a.type.base == BaseType::Float && b.type.base == BaseType::Float && e.type.base == BaseType::Float) {
                v.type = Type::floating();
                if (e.op == "+") v.floatValue = a.floatValue + b.floatValue;
                else if (e.op == "-") v.floatValue = a.floatValue - b.floatValue;
                else if (e.op == "*") v.floatValue = a.floatValue * b.floatValue;
                else if (e.op == "/") v.floatValue = a.floatValue / b.floatValue;
                else return false;
                return true;
            }
            return false;
        }
        default: return false;
    }
}

namespace {

using Kind = TypeSpec::Kind;

// These six operators yield an integer truth value and convert their operands to a common type,
// unlike the arithmetic operators.
bool isComparison(const std::string& op) {
    return op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

// Walks the program and annotates it. fn_ is the function whose body is being analyzed, and it is
// null while signatures and globals are declared. constantMode_ makes a name or call that is not a
// constant fail, instead of declaring a local or binding a call. loopDepth_ counts the enclosing
// loop bodies, for Exit.
class Analyzer {
public:
    Analyzer(Program& program, const CommandTable& commands) : p_(program), commands_(commands) {}

    // The declaration passes run before any body is analyzed, so a body can call a function
    // declared later and index an array dimensioned anywhere. Labels of every function are
    // collected before bodies too, so Goto can jump forward.
    void run() {
        declareRecords();
        collectGlobals(p_.parsed.main);
        collectArrays();
        declareFunctions();
        p_.main.name = "main program";
        p_.main.cname = "__MAIN";
        p_.main.result = Type();
        p_.main.body = &p_.parsed.main;
        // Counts Data values in the main program in source order. Each label records how many came
        // before it, which is the index Restore continues from. For example, "Data 1, 2" then
        // ".here" then "Data 3" gives .here the index 2.
        int dataCount = 0;
        collectLabels(p_.main, p_.parsed.main, &dataCount);
        // Functions pass no counter, so collectLabels rejects any Data statement inside a
        // function.
        for (auto& f : p_.functions) collectLabels(*f, f->decl->body, nullptr);
        analyzeFunction(p_.main);
        for (auto& f : p_.functions) analyzeFunction(*f);
    }

private:
    // Throws, so no caller continues past a failed check.
    [[noreturn]] static void fail(const Location& at, const std::string& message) { throw CompileError(at, message); }

    // Types written in the source.
    Type resolve(const TypeSpec& annotation, Type fallback = Type::integer()) {
        // A declaration without a type uses the fallback, which is integer unless the caller gives
        // the type of an initial value. A record type must already be in recordsByName, so records
        // are declared before any other type is resolved.
        switch (annotation.kind) {
            case Kind::Default: return fallback;
            case Kind::Int: return Type::integer();
            case Kind::Float: return Type::floating();
            case Kind::String: return Type::string();
            case Kind::Record: {
                auto found = p_.recordsByName.find(annotation.record);
                if (found == p_.recordsByName.end()) fail(annotation.at, "unknown type '" + annotation.recordShown + "'");
                return Type::object(found->second);
            }
        }
        return fallback;
    }

    // A use written without a type suffix accepts whatever type the name has. A written type must
    // equal the declared one exactly, so an integer variable used with a float suffix is an error,
    // not a conversion.
    void checkAnnotation(const TypeSpec& annotation, const Type& actual, const std::string& what, const Location& at) {
        if (annotation.kind == Kind::Default) return;
        Type written = resolve(annotation);
        if (!(written == actual))
            fail(at, what + " is " + describe(actual) + ", not " + describe(written));
    }

    // The expression is analyzed in constant mode, so an unknown name fails instead of silently
    // declaring a local. The folded value must then be an integer.
    int32_t constantInt(ExprPtr& e, const std::string& what) {
        constantMode_ = true;
        analyze(e);
        constantMode_ = false;
        Constant c;
        if (!foldConstant(*e, c) || c.type.base != BaseType::Int) fail(e->at, "expected a constant integer for " + what);
        return c.intValue;
    }

    // Declarations.
    void declareRecords() {
        // All record names are registered in a first pass, before any field is resolved. A field
        // can thus have the type of a record declared later, or of its own record.
        for (auto& decl : p_.parsed.types) {
            if (p_.recordsByName.count(decl->name)) fail(decl->at, "type '" + decl->shown + "' is declared twice");
            auto r = std::make_unique<RecordType>();
            r->name = decl->name;
            r->shown = decl->shown;
            r->at = decl->at;
            // C names take a prefix: "_t" for records, "_v" for globals, "_a" for arrays, "_f" for
            // functions, and "l_" for named locals.
            r->cname = "_t" + decl->name;
            p_.recordsByName[r->name] = r.get();
            p_.records.push_back(std::move(r));
        }
        for (size_t i = 0; i < p_.parsed.types.size(); ++i) {
            TypeDecl& decl = *p_.parsed.types[i];
            RecordType& r = *p_.records[i];
            for (Declarator& d : decl.fields) {
                // Field names are compared one by one with the fields already added, so a
                // duplicate in the same type fails.
                for (const RecordField& other : r.fields)
                    if (other.name == d.name) fail(d.at, "field '" + d.shown + "' is declared twice in type " + r.shown);
                RecordField f;
                f.name = d.name;
                f.shown = d.shown;
                f.type = resolve(d.annotation);
                f.at = d.at;
                // A field declared with a vector size holds that many elements, and vectorCount of
                // 0 means a plain field.
                if (d.vectorSize) f.vectorCount = vectorCount(d.vectorSize);
                r.fields.push_back(f);
            }
        }
    }

    // The source gives the highest index, so the count is one more. A size of 9 gives 10 elements,
    // and the largest allowed size gives 16777217.
    int32_t vectorCount(ExprPtr& size) {
        int32_t highest = constantInt(size, "the vector size");
        if (highest < 0 || highest > (1 << 24)) fail(size->at, "the vector size must be between 0 and 16777216");
        return highest + 1;
    }

    // Globals and constants of the main program, visible everywhere.
    void collectGlobals(const Block& block) {
        // The walk descends into every nested block, so a Global or Const inside an If is still
        // declared before any body is analyzed and is visible everywhere.
        for (const StmtPtr& s : block) {
            if (s->kind == StmtKind::Global) {
                for (Declarator& d : s->decls) {
                    // Globals and global constants share one namespace, so a name cannot be both.
                    if (p_.globalsByName.count(d.name) || p_.globalConstants.count(d.name))
                        fail(d.at, "'" + d.shown + "' is declared twice");
                    auto v = std::make_unique<Variable>();
                    v->name = d.name;
                    v->shown = d.shown;
                    v->type = resolve(d.annotation);
                    v->storage = Storage::Global;
                    v->cname = "_v" + d.name;
                    v->at = d.at;
                    if (d.vectorSize) v->vectorCount = vectorCount(d.vectorSize);
                    d.variable = v.get();
                    p_.globalsByName[d.name] = v.get();
                    p_.globals.push_back(std::move(v));
                }
            } else if (s->kind == StmtKind::Const) {
                for (Declarator& d : s->decls) {
                    if (p_.globalsByName.count(d.name) || p_.globalConstants.count(d.name))
                        fail(d.at, "'" + d.shown + "' is declared twice");
                    p_.globalConstants[d.name] = makeConstant(d);
                }
            }
            for (const Block& b : s->blocks) collectGlobals(b);
            collectGlobals(s->body);
        }
    }

    // The value is converted to the written type, or to its own type when none is written, before
    // folding. A float constant written as 1 folds through a Convert to 1.0. Nothing declares the
    // constant's own name yet, so it cannot refer to itself.
    const Constant* makeConstant(Declarator& d) {
        constantMode_ = true;
        analyze(d.init);
        constantMode_ = false;
        convert(d.init, resolve(d.annotation, d.init->type), "the value of constant " + d.shown);
        auto c = std::make_unique<Constant>();
        if (!foldConstant(*d.init, *c)) fail(d.init->at, "expected a constant value for " + d.shown);
        c->name = d.name;
        c->at = d.at;
        const Constant* result = c.get();
        p_.constants.push_back(std::move(c));
        return result;
    }

    // Arrays are program-wide, whether the Dim is in the main program or in a function. The first
    // Dim of a name creates the array. A later Dim may omit the type, but it must keep the element
    // type when it gives one, and it must always keep the number of dimensions.
    void collectArrays() {
        std::function<void(const Block&)> walk = [&](const Block& block) {
            for (const StmtPtr& s : block) {
                if (s->kind == StmtKind::Dim) {
                    for (Declarator& d : s->decls) {
                        Type element = resolve(d.annotation);
                        auto found = p_.arraysByName.find(d.name);
                        if (found == p_.arraysByName.end()) {
                            auto a = std::make_unique<ArrayInfo>();
                            a->name = d.name;
                            a->shown = d.shown;
                            a->element = element;
                            a->dims = int(d.dims.size());
                            a->cname = "_a" + d.name;
                            a->at = d.at;
                            d.array = a.get();
                            p_.arraysByName[d.name] = a.get();
                            p_.arrays.push_back(std::move(a));
                        } else {
                            ArrayInfo& a = *found->second;
                            if (d.annotation.kind != Kind::Default && !(element == a.element))
                                fail(d.at, "array " + a.shown + " holds " + describe(a.element) + ", not " + describe(element));
                            if (int(d.dims.size()) != a.dims)
                                fail(d.at, "array " + a.shown + " has " + std::to_string(a.dims) + " dimensions, not " + std::to_string(d.dims.size()));
                            d.array = &a;
                        }
                    }
                }
                for (const Block& b : s->blocks) walk(b);
                walk(s->body);
            }
        };
        walk(p_.parsed.main);
        for (auto& f : p_.parsed.functions) walk(f->body);
    }

    void declareFunctions() {
        std::set<std::string> cnames;
        // Every function's plain C name is reserved first, so the suffixed name of a function that
        // replaces a command never collides with another function's. With a command "print" and a
        // user function "print_user", the replacement becomes "_fprint_user_".
        for (auto& decl : p_.parsed.functions) cnames.insert("_f" + decl->name);
        for (auto& decl : p_.parsed.functions) {
            if (p_.functionsByName.count(decl->name)) fail(decl->at, "function '" + decl->shown + "' is declared twice");
            // An array or library function already holding the name is an error, since calls look
            // up arrays first and functions before library functions.
            if (p_.arraysByName.count(decl->name)) fail(decl->at, "'" + decl->shown + "' is already an array");
            if (p_.libFunctionsByName.count(decl->name)) fail(decl->at, "'" + decl->shown + "' is already a library function");
            auto f = std::make_unique<Function>();
            f->decl = decl.get();
            f->name = decl->name;
            f->shown = decl->shown;
            f->result = resolve(decl->result);
            // A function named like a runtime command replaces it for this program; its C
            // name differs so that the runtime's own uses of the command stay intact.
            f->cname = "_f" + decl->name;
            if (commands_.find(decl->name)) {
                f->cname += "_user";
                while (cnames.count(f->cname)) f->cname += "_";
                cnames.insert(f->cname);
            }
            f->file = decl->at.file;
            f->at = decl->at;
            f->body = &decl->body;
            // Parameters are the first locals of the function and enter its scope, so the body
            // sees them by name.
            for (Declarator& d : decl->params) {
                for (Variable* other : f->params)
                    if (other->name == d.name) fail(d.at, "parameter '" + d.shown + "' is declared twice");
                Variable* v = addLocal(*f, d.name, d.shown, resolve(d.annotation), Storage::Param, d.at);
                d.variable = v;
                f->params.push_back(v);
                if (d.init) {
                    // Defaults are analyzed in constant mode and converted to the parameter's
                    // type. An object parameter accepts Null as its default without folding, since
                    // objects have no constant form.
                    constantMode_ = true;
                    analyze(d.init);
                    constantMode_ = false;
                    convert(d.init, v->type, "the default of parameter " + d.shown);
                    Constant c;
                    if (d.init->type.base != BaseType::Object && d.init->kind != ExprKind::Null && !foldConstant(*d.init, c))
                        fail(d.init->at, "expected a constant default value for parameter " + d.shown);
                    f->defaults.push_back(d.init.get());
                } else {
                    // A non-null last entry means that the previous parameter has a default.
                    // Defaults must therefore form a trailing run.
                    if (!f->defaults.empty() && f->defaults.back())
                        fail(d.at, "parameter " + d.shown + " needs a default value: it follows a parameter with one");
                    f->defaults.push_back(nullptr);
                }
            }
            p_.functionsByName[f->name] = f.get();
            p_.functions.push_back(std::move(f));
        }
    }

    // Named locals enter the function's scope, so later uses of the name find them. Temporaries
    // stay out of the scope and are named "t" with their position among the locals, which is
    // unique within the function.
    Variable* addLocal(Function& f, const std::string& name, const std::string& shown, Type type, Storage storage, Location at) {
        auto v = std::make_unique<Variable>();
        v->name = name;
        v->shown = shown;
        v->type = type;
        v->storage = storage;
        v->at = at;
        v->cname = storage == Storage::Temp ? "t" + std::to_string(f.locals.size()) : "l_" + name;
        Variable* result = v.get();
        f.locals.push_back(std::move(v));
        if (storage != Storage::Temp) scopes_[&f][name] = result;
        return result;
    }

    // A temporary belongs to the function being analyzed, so it is only valid while fn_ is set
    // during a body.
    Variable* temp(Type type) { return addLocal(*fn_, "", "", type, Storage::Temp, {}); }

    // Labels are kept per function, and a label name may be defined once in each function. Nested
    // blocks are searched too, so a label inside a loop body is known in the whole function.
    void collectLabels(Function& f, const Block& block, int* dataCount) {
        for (const StmtPtr& s : block) {
            if (s->kind == StmtKind::Label) {
                LabelInfo& label = f.labels[s->label];
                if (label.defined) fail(s->at, "label ." + s->labelShown + " is defined twice");
                label.defined = true;
                label.name = s->label;
                label.shown = s->labelShown;
                label.at = s->at;
                if (dataCount) label.dataIndex = *dataCount;
            } else if (s->kind == StmtKind::Data) {
                if (!dataCount) fail(s->at, "Data is only allowed in the main program, not inside a function");
                *dataCount += int(s->exprs.size());
            }
            for (const Block& b : s->blocks) collectLabels(f, b, dataCount);
            collectLabels(f, s->body, dataCount);
        }
    }

    // Bodies.
    void analyzeFunction(Function& f) {
        // loopDepth_ is reset for each function, so Exit never counts loops of another body. The
        // body is const in Function and is cast back to mutable for annotation.
        fn_ = &f;
        loopDepth_ = 0;
        block(*const_cast<Block*>(f.body));
        fn_ = nullptr;
    }

    void block(Block& b) {
        for (StmtPtr& s : b) statement(*s);
    }

    // Locals of the current function shadow globals of the same name. The lookup creates an empty
    // scope for a function on its first use.
    Variable* findVariable(const std::string& name) {
        auto& scope = scopes_[fn_];
        auto local = scope.find(name);
        if (local != scope.end()) return local->second;
        auto global = p_.globalsByName.find(name);
        return global == p_.globalsByName.end() ? nullptr : global->second;
    }

    // Constants of the current function come first. While globals and signatures are declared, fn_
    // is null, so only global constants are found.
    const Constant* findConstant(const std::string& name) {
        if (fn_) {
            auto local = fn_->constants.find(name);
            if (local != fn_->constants.end()) return local->second;
        }
        auto global = p_.globalConstants.find(name);
        return global == p_.globalConstants.end() ? nullptr : global->second;
    }

    void statement(Stmt& s) {
        switch (s.kind) {
            case StmtKind::Call: callStatement(s); return;
            case StmtKind::Assign: {
                assignTarget(s.target, &s.value);
                return;
            }
            case StmtKind::If:
                // All conditions of If and ElseIf are analyzed before any branch. A name first
                // used inside a branch is therefore declared after the names in later conditions.
                for (ExprPtr& c : s.exprs) condition(c);
                for (Block& b : s.blocks) block(b);
                return;
            case StmtKind::Select: selectStatement(s); return;
            case StmtKind::For: forStatement(s); return;
            case StmtKind::ForEach: forEachStatement(s); return;
            case StmtKind::While:
                // The While condition is analyzed outside the loop depth, while the body is inside
                // it, so Exit is accepted only in the body.
                condition(s.value);
                loop(s.body);
                return;
            case StmtKind::Repeat:
                loop(s.body);
                if (s.value) condition(s.value);
                return;
            case StmtKind::Exit:
                // Exit is accepted inside any While, Repeat, For or For Each body at any nesting
                // depth.
                if (loopDepth_ == 0) fail(s.at, "Exit outside of a loop");
                return;
            case StmtKind::Goto:
            case StmtKind::Gosub: {
                auto found = fn_->labels.find(s.label);
                if (found == fn_->labels.end())
                    fail(s.at, "label ." + s.labelShown + " is not defined in the " + (fn_->decl ? "function " + fn_->shown : "main program"));
                // Gosub is rejected in functions. In the main program it marks its label as a
                // Gosub target and the main program as using Gosub.
                if (s.kind == StmtKind::Gosub) {
                    if (fn_->decl) fail(s.at, "Gosub is only allowed in the main program");
                    found->second.gosubTarget = true;
                    fn_->usesGosub = true;
                }
                s.labelInfo = &found->second;
                return;
            }
            case StmtKind::Restore: {
                p_.readsData = true;
                // Restore without a label still marks the program as reading Data. A label is
                // always looked up among the main program's labels, where Data can appear.
                if (s.label.empty()) return;
                auto found = p_.main.labels.find(s.label);
                if (found == p_.main.labels.end()) fail(s.at, "label ." + s.labelShown + " is not defined in the main program");
                found->second.restoreTarget = true;
                s.labelInfo = &found->second;
                return;
            }
            case StmtKind::Return:
                // In the main program Return ends a Gosub, so it takes no value and also marks the
                // main program as using Gosub.
                if (!fn_->decl) {
                    if (s.value) fail(s.value->at, "Return in the main program returns from Gosub and takes no value");
                    fn_->usesGosub = true;
                    return;
                }
                if (s.value) {
                    analyze(s.value);
                    convert(s.value, fn_->result, "the result of function " + fn_->shown);
                }
                return;
            case StmtKind::End:
            case StmtKind::Label: return;
            case StmtKind::Dim:
                // The arrays were created by collectArrays. Here each dimension's highest index is
                // only analyzed and converted to an integer, so it may be any runtime expression.
                for (Declarator& d : s.decls)
                    for (ExprPtr& dim : d.dims) {
                        analyze(dim);
                        convert(dim, Type::integer(), "a highest index of array " + d.shown);
                    }
                return;
            case StmtKind::Local:
                for (Declarator& d : s.decls) localDeclaration(d);
                return;
            case StmtKind::Global:
                if (fn_->decl) fail(s.at, "Global is only allowed in the main program, not inside a function");
                for (Declarator& d : s.decls) initialize(d);
                return;
            case StmtKind::Const:
                // A Const in the main program was declared by collectGlobals. One in a function is
                // declared here, in statement order, so it is visible only after its statement,
                // and it may not reuse a name in the function's scope.
                if (fn_->decl) {
                    for (Declarator& d : s.decls) {
                        if (fn_->constants.count(d.name) || scopes_[fn_].count(d.name)) fail(d.at, "'" + d.shown + "' is declared twice");
                        fn_->constants[d.name] = makeConstant(d);
                    }
                }
                return;
            case StmtKind::Data: dataStatement(s); return;
            case StmtKind::Read:
                p_.readsData = true;
                for (ExprPtr& target : s.exprs) {
                    assignTarget(target, nullptr);
                    // Each target is analyzed as an assignment without a value. A name not yet
                    // known becomes a local, and objects are refused.
                    if (!target->type.isNumber() && target->type.base != BaseType::String)
                        fail(target->at, "Read needs an integer, float or string variable, found " + describe(target->type));
                }
                return;
            case StmtKind::Delete:
                analyze(s.target);
                if (s.target->type.base != BaseType::Object) fail(s.target->at, "expected an object after Delete, found " + describe(s.target->type));
                return;
            // The record name of Delete Each is kept in the label fields of the statement.
            case StmtKind::DeleteEach: s.record = record(s.label, s.labelShown, s.at); return;
            case StmtKind::Insert: {
                analyze(s.target);
                analyze(s.value);
                if (s.target->type.base != BaseType::Object) fail(s.target->at, "expected an object after Insert, found " + describe(s.target->type));
                // The object inserted and the one it goes next to must be of the same record type.
                if (!(s.value->type == s.target->type))
                    fail(s.value->at, "expected " + describe(s.target->type) + " to insert next to, found " + describe(s.value->type));
                return;
            }
        }
    }

    const RecordType* record(const std::string& name, const std::string& shown, const Location& at) {
        auto found = p_.recordsByName.find(name);
        if (found == p_.recordsByName.end()) fail(at, "unknown type '" + shown + "'");
        return found->second;
    }

    void loop(Block& body) {
        ++loopDepth_;
        block(body);
        --loopDepth_;
    }

    void localDeclaration(Declarator& d) {
        if (scopes_[fn_].count(d.name) || fn_->constants.count(d.name))
            fail(d.at, "'" + d.shown + "' is already declared in the " + (fn_->decl ? "function " + fn_->shown : "main program"));
        Variable* v = addLocal(*fn_, d.name, d.shown, resolve(d.annotation), Storage::Local, d.at);
        if (d.vectorSize) v->vectorCount = vectorCount(d.vectorSize);
        d.variable = v;
        initialize(d);
    }

    void initialize(Declarator& d) {
        if (!d.init) return;
        analyze(d.init);
        convert(d.init, d.variable->type, "the initial value of " + d.shown);
    }

    void dataStatement(Stmt& s) {
        for (ExprPtr& value : s.exprs) {
            constantMode_ = true;
            analyze(value);
            constantMode_ = false;
            Constant c;
            if (!foldConstant(*value, c)) fail(value->at, "expected a constant value in Data");
            DataEntry entry;
            if (c.type.base == BaseType::Int) {
                entry.kind = DataEntry::Kind::Int;
                entry.intValue = c.intValue;
            } else if (c.type.base == BaseType::Float) {
                entry.kind = DataEntry::Kind::Float;
                entry.floatValue = c.floatValue;
            } else if (c.type.base == BaseType::String) {
                entry.kind = DataEntry::Kind::String;
                entry.text = c.text;
            } else {
                fail(value->at, "expected an integer, float or string in Data");
            }
            p_.data.push_back(entry);
        }
    }

    void callStatement(Stmt& s) {
        Expr& call = *s.target;
        // A bare name alone on a line that is a variable and nothing callable gets its own
        // message, for example "score" written alone. A name that is also callable is still
        // analyzed as a call.
        if (call.kind == ExprKind::Call && call.args.empty() && findVariable(call.name) && !findCallable(call.name))
            fail(call.at, "expected a statement: '" + call.text + "' is a variable; assign it with '='");
        analyzeCall(s.target, true);
    }

    bool findCallable(const std::string& name) {
        return p_.functionsByName.count(name) || p_.libFunctionsByName.count(name) || commands_.find(name) ||
               p_.arraysByName.count(name) || builtin(name) != Builtin::None;
    }

    void condition(ExprPtr& e) {
        analyze(e);
        // An object or Null condition becomes "e <> Null" with an integer type, so later stages
        // only see numeric conditions.
        if (e->type.base == BaseType::Object || e->type.base == BaseType::Null) {
            // An object is true when it exists.
            auto compare = std::make_unique<Expr>(ExprKind::Binary, e->at);
            compare->op = "<>";
            compare->args.push_back(std::move(e));
            compare->args.push_back(std::make_unique<Expr>(ExprKind::Null, compare->at));
            compare->args[1]->type = Type::null();
            compare->type = Type::integer();
            e = std::move(compare);
            return;
        }
        if (!e->type.isNumber()) fail(e->at, "expected a condition (a number or an object), found " + describe(e->type));
    }

    void selectStatement(Stmt& s) {
        analyze(s.value);
        if (s.value->type.base == BaseType::Void) fail(s.value->at, "expected a value after Select");
        if (s.value->type.base == BaseType::Null) fail(s.value->at, "expected a value after Select, found Null");
        // A temporary of the subject's type is reserved, and for a string subject a second,
        // integer temporary. Each Case value is converted to the subject's type, so "Case 1" under
        // a string subject compares with "1".
        s.temp = temp(s.value->type);
        if (s.value->type.base == BaseType::String) s.temp2 = temp(Type::integer());
        for (auto& values : s.cases)
            for (ExprPtr& v : values) {
                analyze(v);
                convert(v, s.value->type, "a Case value");
            }
        for (Block& b : s.blocks) block(b);
    }

    void forStatement(Stmt& s) {
        // The target is analyzed as an assignment, so an undeclared name becomes a local. It must
        // then be a plain numeric variable, not an array element or field.
        assignTarget(s.target, nullptr);
        if (s.target->kind != ExprKind::Name || !s.target->variable)
            fail(s.target->at, "expected a variable after For");
        Type t = s.target->type;
        if (!t.isNumber()) fail(s.target->at, "the For variable must be an integer or a float, not " + describe(t));
        analyze(s.value);
        convert(s.value, t, "the start of the For loop");
        analyze(s.limit);
        convert(s.limit, t, "the end of the For loop");
        // A temporary of the loop variable's type is reserved for the For statement.
        s.temp = temp(t);
        if (s.step) {
            // The Step must fold to a constant of the loop variable's type. Both value fields are
            // copied from the folded constant, and only the one matching that type holds a folded
            // value.
            constantMode_ = true;
            analyze(s.step);
            constantMode_ = false;
            convert(s.step, t, "the Step");
            Constant c;
            if (!foldConstant(*s.step, c)) fail(s.step->at, "expected a constant Step");
            s.stepInt = c.intValue;
            s.stepFloat = c.floatValue;
        }
        loop(s.body);
    }

    void forEachStatement(Stmt& s) {
        s.record = record(s.label, s.labelShown, s.at);
        Expr& var = *s.target;
        // An untyped loop variable takes the record's type, so its first use declares an object
        // variable of that record instead of an integer.
        if (var.annotation.kind == Kind::Default) {
            var.annotation.kind = Kind::Record;
            var.annotation.record = s.record->name;
            var.annotation.recordShown = s.record->shown;
        }
        analyze(s.target);
        if (!s.target->variable || s.target->kind != ExprKind::Name) fail(var.at, "expected a variable after For");
        if (!(s.target->type == Type::object(s.record)))
            fail(var.at, "the loop variable '" + var.text + "' is " + describe(s.target->type) + ", not " + describe(Type::object(s.record)));
        if (s.target->variable->vectorCount) fail(var.at, "a vector cannot be a loop variable");
        loop(s.body);
    }

    // Assignment targets; `value` (when given) is converted to the target's type.
    void assignTarget(ExprPtr& target, ExprPtr* value) {
        // Assigning to a constant fails only when no variable of the same name shadows it. Whole
        // vectors, as variables or as fields, cannot be assigned; only their elements can. A call
        // form is assignable only when it names an array.
        Expr& t = *target;
        if (t.kind == ExprKind::Name) {
            if (findConstant(t.name) && !findVariable(t.name)) fail(t.at, "cannot assign to constant '" + t.text + "'");
            analyze(target);
            if (target->variable && target->variable->vectorCount)
                fail(t.at, "cannot assign to the vector '" + t.text + "' itself; assign its elements");
        } else if (t.kind == ExprKind::Call) {
            if (!p_.arraysByName.count(t.name)) fail(t.at, "cannot assign to '" + t.text + "': it is not an array");
            analyze(target);
        } else if (t.kind == ExprKind::VectorIndex || t.kind == ExprKind::Field) {
            analyze(target);
            if (t.kind == ExprKind::Field && target->record && target->record->fields[size_t(target->fieldIndex)].vectorCount && !target->hasIndex)
                fail(t.at, "cannot assign to the vector field '" + t.text + "' itself; assign its elements");
        } else {
            fail(t.at, "expected a variable, array element or field to assign to");
        }
        if (value) {
            analyze(*value);
            convert(*value, target->type, "the value assigned to '" + t.text + "'");
        }
    }

    // Expressions.
    static Builtin builtin(const std::string& name) {
        if (name == "str") return Builtin::Str;
        if (name == "int") return Builtin::Int;
        if (name == "float") return Builtin::Float;
        if (name == "abs") return Builtin::Abs;
        if (name == "sgn") return Builtin::Sgn;
        return Builtin::None;
    }

    // Numbers and strings convert to one another in every direction, Null converts only to an
    // object type, and equal types need nothing. A Void source, meaning a call without a result,
    // fails with the callee's name.
    void convert(ExprPtr& e, const Type& to, const std::string& what) {
        const Type& from = e->type;
        if (from == to) return;
        if (from.base == BaseType::Void) fail(e->at, describeCallee(*e) + " gives no result, but " + what + " needs " + describe(to));
        bool ok = false;
        switch (to.base) {
            case BaseType::Int:
            case BaseType::Float:
            case BaseType::String: ok = from.isNumber() || from.base == BaseType::String; break;
            case BaseType::Object: ok = from.base == BaseType::Null; break;
            default: break;
        }
        if (!ok) {
            std::string hint = to.base == BaseType::String && from.base == BaseType::Object ? " (Str converts an object to text)" : "";
            fail(e->at, "expected " + describe(to) + " for " + what + ", found " + describe(from) + hint);
        }
        // Null going to an object type is retyped in place rather than wrapped, since the null
        // value is the same for every record type.
        if (to.base == BaseType::Object) {
            e->type = to;
            return;
        }
        // The expression is wrapped in a Convert node typed with the target type. foldConstant and
        // the code generator read the node's own type and its inner expression's type.
        auto c = std::make_unique<Expr>(ExprKind::Convert, e->at);
        c->type = to;
        c->args.push_back(std::move(e));
        e = std::move(c);
    }

    static std::string describeCallee(const Expr& e) {
        if (e.kind == ExprKind::Call) return "'" + e.text + "'";
        return "the expression";
    }

    void analyze(ExprPtr& e) {
        switch (e->kind) {
            case ExprKind::Int: e->type = Type::integer(); return;
            case ExprKind::Float: e->type = Type::floating(); return;
            case ExprKind::String: e->type = Type::string(); return;
            case ExprKind::Null: e->type = Type::null(); return;
            // A Convert node is created already typed by convert, so analyzing it again leaves it
            // as it is.
            case ExprKind::Convert: return;
            case ExprKind::Name: name(*e); return;
            case ExprKind::Call: analyzeCall(e, false); return;
            case ExprKind::VectorIndex: vectorIndex(*e); return;
            case ExprKind::Field: field(*e); return;
            case ExprKind::Unary: unary(*e); return;
            case ExprKind::Binary: binary(*e); return;
            case ExprKind::New:
            case ExprKind::First:
            case ExprKind::Last:
                // New, First and Last name a record type, which must exist. The result is an
                // object of that record.
                e->record = record(e->annotation.record, e->annotation.recordShown, e->annotation.at);
                e->type = Type::object(e->record);
                return;
            case ExprKind::After:
            case ExprKind::Before:
                analyze(e->args[0]);
                if (e->args[0]->type.base != BaseType::Object)
                    fail(e->args[0]->at, "expected an object after " + std::string(e->kind == ExprKind::After ? "After" : "Before") + ", found " + describe(e->args[0]->type));
                e->type = e->args[0]->type;
                return;
            case ExprKind::Handle:
                analyze(e->args[0]);
                // Handle accepts an object or Null and gives an integer.
                if (!e->args[0]->type.isObjectLike()) fail(e->args[0]->at, "expected an object for Handle, found " + describe(e->args[0]->type));
                e->type = Type::integer();
                return;
            case ExprKind::ObjectCast:
                e->record = record(e->annotation.record, e->annotation.recordShown, e->annotation.at);
                analyze(e->args[0]);
                // An Object cast converts its argument to an integer handle and yields an object
                // of the named record.
                convert(e->args[0], Type::integer(), "the handle");
                e->type = Type::object(e->record);
                return;
        }
    }

    void name(Expr& e) {
        // Names resolve to a variable, then to a constant. Only when neither exists, and the name
        // is not an array, is a new local declared. In constant mode an unknown name fails
        // instead.
        if (Variable* v = findVariable(e.name)) {
            checkAnnotation(e.annotation, v->type, "'" + e.text + "'", e.at);
            e.variable = v;
            e.type = v->type;
            return;
        }
        if (const Constant* c = findConstant(e.name)) {
            checkAnnotation(e.annotation, c->type, "constant '" + e.text + "'", e.at);
            e.constant = c;
            e.type = c->type;
            return;
        }
        if (constantMode_) fail(e.at, "'" + e.text + "' is not a constant");
        // A name without parentheses is a variable, even when a command or function has
        // the same name: "left = 1", "size = size() + 1".
        if (p_.arraysByName.count(e.name)) fail(e.at, "'" + e.text + "' is an array: give its indices, as " + e.text + "(...)");
        // First use of a name declares a local variable of the main program or the function.
        Variable* v = addLocal(*fn_, e.name, e.text, resolve(e.annotation), Storage::Local, e.at);
        e.variable = v;
        e.type = v->type;
    }

    void vectorIndex(Expr& e) {
        Variable* v = findVariable(e.name);
        // The name must resolve to a variable declared with a vector size, and the index is
        // converted to an integer.
        if (!v || !v->vectorCount) fail(e.at, "'" + e.text + "' is not a vector");
        checkAnnotation(e.annotation, v->type, "vector '" + e.text + "'", e.at);
        e.variable = v;
        e.type = v->type;
        analyze(e.args[0]);
        convert(e.args[0], Type::integer(), "the index of vector " + e.text);
    }

    void field(Expr& e) {
        analyze(e.args[0]);
        const Type& object = e.args[0]->type;
        if (object.base != BaseType::Object)
            fail(e.args[0]->at, "expected an object before '\\" + e.text + "', found " + describe(object));
        const RecordType& r = *object.record;
        // Fields are searched by name in declaration order, and the position found is stored for
        // the code generator. A vector field must have an index, and a plain field must not.
        for (size_t i = 0; i < r.fields.size(); ++i) {
            if (r.fields[i].name != e.name) continue;
            const RecordField& f = r.fields[i];
            e.record = &r;
            e.fieldIndex = int(i);
            e.type = f.type;
            checkAnnotation(e.annotation, f.type, "field '" + e.text + "'", e.at);
            if (e.hasIndex) {
                if (!f.vectorCount) fail(e.at, "field '" + e.text + "' of type " + r.shown + " is not a vector");
                analyze(e.args[1]);
                convert(e.args[1], Type::integer(), "the index of field " + e.text);
            } else if (f.vectorCount) {
                fail(e.at, "field '" + e.text + "' is a vector: give an index, as " + e.text + "[0]");
            }
            return;
        }
        fail(e.at, "type " + r.shown + " has no field '" + e.text + "'");
    }

    void unary(Expr& e) {
        analyze(e.args[0]);
        Type t = e.args[0]->type;
        if (e.op == "not") {
            if (t.isObjectLike()) {
                condition(e.args[0]);
            } else if (!t.isNumber()) {
                fail(e.args[0]->at, "expected a number after Not, found " + describe(t));
            }
            e.type = Type::integer();
            return;
        }
        if (!t.isNumber()) fail(e.args[0]->at, "expected a number after unary '" + e.op + "', found " + describe(t));
        e.type = t;
    }

    void binary(Expr& e) {
        analyze(e.args[0]);
        analyze(e.args[1]);
        Type a = e.args[0]->type, b = e.args[1]->type;
        // An operand without a value, such as a call of a command that gives no result, fails
        // before any type rules apply.
        for (ExprPtr& operand : e.args)
            if (operand->type.base == BaseType::Void) fail(operand->at, describeCallee(*operand) + " gives no result");
        const std::string& op = e.op;
        if (isComparison(op)) {
            e.type = Type::integer();
            // Objects and Null compare only with = and <>, and only with each other. Two objects
            // must be of the same record.
            if (a.isObjectLike() || b.isObjectLike()) {
                if (op != "=" && op != "<>") fail(e.at, "objects can only be compared with '=' and '<>'");
                if (!a.isObjectLike() || !b.isObjectLike() || (a.base == BaseType::Object && b.base == BaseType::Object && a.record != b.record))
                    fail(e.at, "cannot compare " + describe(a) + " with " + describe(b));
                return;
            }
            // A string on either side makes the comparison a string comparison, otherwise a float
            // makes it a float comparison. For example, 10 = "10" compares the strings "10" and
            // "10".
            Type common = a.base == BaseType::String || b.base == BaseType::String ? Type::string()
                        : a.base == BaseType::Float || b.base == BaseType::Float ? Type::floating() : Type::integer();
            convert(e.args[0], common, "the comparison");
            convert(e.args[1], common, "the comparison");
            return;
        }
        // A + with a string on either side concatenates, and the other side becomes text, so
        // "level " + 2 gives "level 2".
        if (op == "+" && (a.base == BaseType::String || b.base == BaseType::String)) {
            e.type = Type::string();
            convert(e.args[0], Type::string(), "the concatenation");
            convert(e.args[1], Type::string(), "the concatenation");
            return;
        }
        for (ExprPtr& operand : e.args) {
            // A string operand of arithmetic becomes a float when either original operand is a
            // float, and otherwise an integer. "3" * 2.5 reads "3" as a float, while "3" * 2 reads
            // it as an integer.
            if (operand->type.base == BaseType::String) {
                // A string operand of arithmetic is read as a number.
                bool isFloat = a.base == BaseType::Float || b.base == BaseType::Float;
                convert(operand, isFloat ? Type::floating() : Type::integer(), "'" + op + "'");
            }
            if (!operand->type.isNumber())
                fail(operand->at, "expected a number for '" + op + "', found " + describe(operand->type));
        }
        a = e.args[0]->type;
        b = e.args[1]->type;
        // The bitwise and shift operators always work on integers, so float operands are converted
        // to integers. ^ always works on floats. The other operators use float if either side is a
        // float, and integer otherwise.
        bool integerOnly = op == "and" || op == "or" || op == "xor" || op == "shl" || op == "shr" || op == "sar";
        Type result;
        if (integerOnly) result = Type::integer();
        else if (op == "^") result = Type::floating();
        else result = a.base == BaseType::Float || b.base == BaseType::Float ? Type::floating() : Type::integer();
        convert(e.args[0], result, "'" + op + "'");
        convert(e.args[1], result, "'" + op + "'");
        e.type = result;
    }

    // Calls: arrays, functions, library functions, builtins and commands, in that order.
    void analyzeCall(ExprPtr& ep, bool statement) {
        // Constant mode rejects every call, so a constant cannot use a function or an array
        // element.
        Expr& e = *ep;
        if (constantMode_) fail(e.at, "'" + e.text + "' is not a constant");
        // An array element used as a statement fails. The number of indices must equal the array's
        // dimension count, and each index is converted to an integer.
        if (auto a = p_.arraysByName.find(e.name); a != p_.arraysByName.end()) {
            if (statement) fail(e.at, "expected a statement: '" + e.text + "' is an array");
            ArrayInfo& array = *a->second;
            checkAnnotation(e.annotation, array.element, "array '" + e.text + "'", e.at);
            if (int(e.args.size()) != array.dims)
                fail(e.at, "array " + array.shown + " has " + std::to_string(array.dims) + " dimensions, but " + std::to_string(e.args.size()) + " indices are given");
            for (ExprPtr& index : e.args) {
                analyze(index);
                convert(index, Type::integer(), "an index of array " + array.shown);
            }
            e.array = &array;
            e.type = array.element;
            return;
        }
        // User functions are tried before library functions, builtins and commands. A user
        // function named like a command therefore replaces the command in this program.
        if (auto f = p_.functionsByName.find(e.name); f != p_.functionsByName.end()) {
            Function& fn = *f->second;
            checkAnnotation(e.annotation, fn.result, "function '" + e.text + "'", e.at);
            // The required count is the run of leading parameters without a default. Missing
            // trailing arguments keep their defaults.
            size_t required = 0;
            while (required < fn.params.size() && !fn.defaults[required]) ++required;
            checkArgumentCount(e, required, fn.params.size(), "function " + fn.shown);
            for (size_t i = 0; i < e.args.size(); ++i) {
                analyze(e.args[i]);
                convert(e.args[i], fn.params[i]->type, "parameter " + fn.params[i]->shown + " of " + fn.shown);
            }
            e.function = &fn;
            e.type = fn.result;
            return;
        }
        if (auto l = p_.libFunctionsByName.find(e.name); l != p_.libFunctionsByName.end()) {
            const LibFunction& lf = *l->second;
            // The library function is marked as used, through a cast, since only functions
            // actually called need declaring.
            const_cast<LibFunction&>(lf).used = true;
            // Library functions take no defaults, so the argument count must match exactly.
            checkArgumentCount(e, lf.params.size(), lf.params.size(), "library function " + lf.shown);
            for (size_t i = 0; i < e.args.size(); ++i) {
                analyze(e.args[i]);
                Type want = lf.params[i] == LibFunction::Kind::Float ? Type::floating()
                          : lf.params[i] == LibFunction::Kind::String ? Type::string() : Type::integer();
                convert(e.args[i], want, "parameter " + std::to_string(i + 1) + " of " + lf.shown);
            }
            e.libFunction = &lf;
            // A Void result gives the empty type, so using such a call as a value fails in convert
            // or binary.
            e.type = lf.result == LibFunction::Kind::Float ? Type::floating() : lf.result == LibFunction::Kind::String ? Type::string()
                   : lf.result == LibFunction::Kind::Void ? Type() : Type::integer();
            return;
        }
        if (Builtin b = builtin(e.name); b != Builtin::None) {
            builtinCall(e, b);
            return;
        }
        if (const Command* c = commands_.find(e.name)) {
            // Commands count required parameters the same way user functions do, using the
            // hasDefault flag of each parameter.
            size_t required = 0;
            while (required < c->params.size() && !c->params[required].hasDefault) ++required;
            checkArgumentCount(e, required, c->params.size(), "command " + c->shown);
            for (size_t i = 0; i < e.args.size(); ++i) {
                analyze(e.args[i]);
                convert(e.args[i], c->params[i].type, "parameter " + c->params[i].name + " of " + c->shown);
            }
            e.command = c;
            e.type = c->result;
            return;
        }
        // A variable called with parentheses gets a specific error rather than "unknown".
        if (findVariable(e.name)) fail(e.at, "'" + e.text + "' is a variable, not a function or an array");
        if (statement && e.args.empty())
            fail(e.at, "expected a statement, found '" + e.text + "': not a command or function (assign a variable with '=')" + suggestion(e.text));
        fail(e.at, "unknown function, array or command '" + e.text + "'" + suggestion(e.text));
    }

    // " (did you mean TurnEntity?)" for a name close to a known callable one.
    std::string suggestion(const std::string& written) {
        // Candidates are command names, user functions, library functions and arrays. Variables
        // are not offered, since the name was used as a call.
        std::vector<std::string> names = commands_.shownNames();
        for (const auto& f : p_.functions) names.push_back(f->shown);
        for (const auto& [name, lf] : p_.libFunctionsByName) names.push_back(lf->shown);
        for (const auto& a : p_.arrays) names.push_back(a->shown);
        std::string nearest = nearestName(written, names);
        return nearest.empty() ? "" : " (did you mean " + nearest + "?)";
    }

    void checkArgumentCount(const Expr& e, size_t required, size_t all, const std::string& what) {
        // Too many arguments are reported at the first extra argument. The "at least" wording
        // appears only when some parameters are optional.
        if (e.args.size() > all)
            fail(e.args[all]->at, "too many arguments for " + what + ": it takes " + std::to_string(all));
        if (e.args.size() < required)
            fail(e.at, "too few arguments for " + what + ": expected " + (required == all ? "" : "at least ") + std::to_string(required) + ", found " + std::to_string(e.args.size()));
    }

    void builtinCall(Expr& e, Builtin b) {
        // Every builtin takes exactly one argument.
        if (e.args.size() != 1) fail(e.at, e.text + " takes exactly one argument");
        analyze(e.args[0]);
        Type t = e.args[0]->type;
        e.builtin = b;
        switch (b) {
            case Builtin::Str:
                // Str accepts any value but one without a result. A Null argument is retyped as an
                // object without a record, so it is shown like any object.
                if (t.base == BaseType::Null) t = e.args[0]->type = Type::object(nullptr);
                if (t.base == BaseType::Void) fail(e.args[0]->at, describeCallee(*e.args[0]) + " gives no result");
                e.type = Type::string();
                return;
            case Builtin::Int:
            case Builtin::Float:
                e.type = b == Builtin::Int ? Type::integer() : Type::floating();
                convert(e.args[0], e.type, e.text);
                return;
            case Builtin::Abs:
            case Builtin::Sgn:
                // Abs and Sgn read a string argument as a float, and their result has the
                // argument's own type, so Abs(-3) stays an integer.
                if (t.base == BaseType::String) convert(e.args[0], Type::floating(), e.text);
                if (!e.args[0]->type.isNumber()) fail(e.args[0]->at, "expected a number for " + e.text + ", found " + describe(t));
                e.type = e.args[0]->type;
                return;
            case Builtin::None: return;
        }
    }

    Program& p_;
    const CommandTable& commands_;
    Function* fn_ = nullptr;
    int loopDepth_ = 0;
    bool constantMode_ = false;
    // Each function's locals by name, including its parameters. Temporaries are left out, and
    // globals are kept in the program.
    std::map<const Function*, std::map<std::string, Variable*>> scopes_;
};

}  // namespace

// A fresh analyzer runs for each call, so no scopes or state carry over between programs.
void analyzeProgram(Program& program, const CommandTable& commands) { Analyzer(program, commands).run(); }

}  // namespace tarsk::compiler
