/*
 * Builds a ParsedProgram from source files by recursive descent over the lexer's tokens, using one
 * token of lookahead plus a second for two-word forms such as "End If". parseFile runs the top
 * level, where Function, Type and Include are allowed. It recurses into included files, saving and
 * restoring the token list and position around each one, so their declarations and main statements
 * land in the same program in text order. Statements come from parseStatement and its per-keyword
 * helpers, and expressions from a chain of functions with one per precedence level, lowest first.
 * Errors are thrown as CompileError at the offending token, and a shared nesting counter plus a
 * per-node depth bound how deep the trees may grow.
 */
#include "compiler/frontend/parser.h"

#include <algorithm>
#include <set>

namespace tarsk::compiler {

// Callers pass the lowercased spelling; the set holds only lowercase words, and name() refuses
// every word in it.
bool isKeyword(const std::string& w) {
    static const std::set<std::string> kWords = {
        "if", "then", "else", "elseif", "endif", "end", "select", "case", "default", "for", "to", "step",
        "next", "each", "while", "wend", "repeat", "until", "forever", "exit", "goto", "gosub", "return",
        "function", "type", "field", "global", "local", "const", "dim", "data", "read", "restore", "new",
        "delete", "first", "last", "after", "before", "insert", "null", "handle", "object", "and", "or",
        "xor", "not", "mod", "shl", "shr", "sar", "true", "false", "pi", "include"};
    return kWords.count(w) != 0;
}

namespace {

// Renders a token for "expected ..., found ..." messages. Identifiers keep their sigil, and a ':'
// separator is quoted while other statement ends show their own text.
std::string describe(const Token& t) {
    switch (t.kind) {
        case TokenKind::Identifier: return "'" + t.text + (t.sigil ? std::string(1, t.sigil) : "") + "'";
        case TokenKind::Integer:
        case TokenKind::Float: return "number " + t.text;
        case TokenKind::String: return "string \"" + t.text + "\"";
        case TokenKind::Symbol: return "'" + t.text + "'";
        case TokenKind::EndOfStatement: return t.text == ":" ? "':'" : t.text;
        case TokenKind::EndOfFile: return "end of file";
    }
    return "?";
}

// These word operators are handled at the multiplicative level, alongside '*' and '/'.
bool isBinaryWord(const std::string& w) {
    return w == "mod" || w == "shl" || w == "shr" || w == "sar";
}

class Parser {
public:
    Parser(const SourceFiles& files, const IncludeLoader& loader) : files_(files), loader_(loader) {}

    void parseFile(int file, ParsedProgram& program) {
        // Saved so an Include can be parsed in the middle of another file and the outer file
        // resumes exactly where it stopped.
        std::vector<Token> saved = std::move(tokens_);
        size_t savedPos = pos_;
        tokens_ = tokenize(files_[file].text, file);
        pos_ = 0;
        while (!at(TokenKind::EndOfFile)) {
            // Blank statements and ':' separators between top-level items are skipped.
            if (skipEnd()) continue;
            if (word("function")) {
                program.functions.push_back(parseFunction());
            } else if (word("type")) {
                program.types.push_back(parseType());
            } else if (word("include")) {
                Token start = next();
                Token name = expect(TokenKind::String, "a file name in quotes after Include");
                endStatement();
                // The loader maps the quoted name to a file index. A negative result parses
                // nothing, and the outer file continues.
                int included = loader_(name.text, start.at);
                if (included >= 0) parseFile(included, program);
            } else {
                program.main.push_back(parseStatement());
                endStatement();
            }
        }
        tokens_ = std::move(saved);
        pos_ = savedPos;
    }

private:
    // Token access.
    const Token& peek(size_t ahead = 0) const {
        size_t i = pos_ + ahead;
        // Reading past the end yields the last token, and next() never moves beyond it, so
        // lookahead near the end stays in range.
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }
    Token next() {
        Token t = peek();
        if (pos_ < tokens_.size() - 1) ++pos_;
        return t;
    }
    bool at(TokenKind kind) const { return peek().kind == kind; }
    bool atSymbol(const char* s) const { return peek().is(s); }
    bool word(const char* w, size_t ahead = 0) const { return peek(ahead).isWord(w); }
    bool atEnd() const { return at(TokenKind::EndOfStatement) || at(TokenKind::EndOfFile); }
    // A ':' ends a statement but not the line; single-line If relies on this to keep reading after
    // it.
    bool atLineEnd() const { return atEnd() && peek().text != ":"; }
    bool skipEnd() {
        if (!at(TokenKind::EndOfStatement)) return false;
        next();
        return true;
    }
    bool accept(const char* symbol) {
        if (!atSymbol(symbol)) return false;
        next();
        return true;
    }
    bool acceptWord(const char* w) {
        if (!word(w)) return false;
        next();
        return true;
    }
    [[noreturn]] void fail(const Token& t, const std::string& expected) {
        throw CompileError(t.at, "expected " + expected + ", found " + describe(t));
    }
    Token expect(TokenKind kind, const std::string& what) {
        if (!at(kind)) fail(peek(), what);
        return next();
    }
    void expectSymbol(const char* s, const std::string& what) {
        if (!accept(s)) fail(peek(), what);
    }
    void expectWord(const char* w, const std::string& what) {
        if (!acceptWord(w)) fail(peek(), what);
    }
    void endStatement() {
        if (!atEnd()) fail(peek(), "end of statement");
    }

    // A name that is not a keyword.
    Token name(const std::string& what) {
        const Token& t = peek();
        if (t.kind != TokenKind::Identifier) fail(t, what);
        // Keywords get their own message, so "Local If" names the keyword rather than a generic
        // token.
        if (isKeyword(t.lower)) throw CompileError(t.at, "expected " + what + ", found keyword '" + t.text + "'");
        return next();
    }

    // A field name: only ever read after "Field" or "\\", so keywords such as Handle serve too.
    Token fieldName(const std::string& what) {
        if (peek().kind != TokenKind::Identifier) fail(peek(), what);
        return next();
    }

    // The type written on a name: its sigil, or "." and a type name directly after it.
    TypeSpec typeSpec(const Token& nameToken) {
        TypeSpec annotation;
        annotation.at = nameToken.at;
        // A sigil decides the type on its own; only a name without one may be followed by ".Type".
        switch (nameToken.sigil) {
            case '%': annotation.kind = TypeSpec::Kind::Int; return annotation;
            case '#': annotation.kind = TypeSpec::Kind::Float; return annotation;
            case '$': annotation.kind = TypeSpec::Kind::String; return annotation;
            default: break;
        }
        // The '.' must touch the name and be followed by an identifier. So "p.Point" annotates p,
        // while a '.' after a space is left for the caller.
        if (atSymbol(".") && !peek().spaceBefore && peek(1).kind == TokenKind::Identifier) {
            next();
            Token type = name("a type name after '.'");
            annotation.kind = TypeSpec::Kind::Record;
            annotation.record = type.lower;
            annotation.recordShown = type.text;
            annotation.at = type.at;
        }
        return annotation;
    }

    Declarator declarator(const std::string& what, bool allowVector, bool keywordAllowed = false) {
        // Field declarators go through fieldName, which lets keywords such as Handle through.
        Token t = keywordAllowed ? fieldName(what) : name(what);
        Declarator d;
        d.at = t.at;
        d.name = t.lower;
        d.shown = t.text;
        d.annotation = typeSpec(t);
        // Only Local, Global and Field declarations accept a "[size]" vector suffix.
        if (allowVector && accept("[")) {
            d.vectorSize = expression();
            expectSymbol("]", "']' after the vector size");
        }
        return d;
    }

    // Top level.
    std::unique_ptr<FunctionDecl> parseFunction() {
        Token start = next();
        auto f = std::make_unique<FunctionDecl>();
        Token t = name("a function name after Function");
        f->at = t.at;
        f->name = t.lower;
        f->shown = t.text;
        f->result = typeSpec(t);
        expectSymbol("(", "'(' after the function name");
        if (!atSymbol(")")) {
            do {
                Declarator p = declarator("a parameter name", false);
                if (accept("=")) p.init = expression();
                f->params.push_back(std::move(p));
            } while (accept(","));
        }
        expectSymbol(")", "',' or ')' in the parameter list");
        endStatement();
        // block leaves "End Function" unread, so the two next() calls consume End and Function.
        f->body = block({"end function"}, "End Function", start);
        next();
        next();
        return f;
    }

    std::unique_ptr<TypeDecl> parseType() {
        Token start = next();
        auto type = std::make_unique<TypeDecl>();
        Token t = name("a type name after Type");
        type->at = t.at;
        type->name = t.lower;
        type->shown = t.text;
        endStatement();
        // Each line inside the type is blank, End Type, or a Field list of one or more
        // comma-separated declarators.
        for (;;) {
            if (skipEnd()) continue;
            if (at(TokenKind::EndOfFile)) throw CompileError(start.at, "Type " + t.text + " has no End Type");
            if (word("end") && word("type", 1)) {
                next();
                next();
                endStatement();
                return type;
            }
            expectWord("field", "Field or End Type");
            do type->fields.push_back(declarator("a field name", true, true));
            while (accept(","));
            endStatement();
        }
    }

    // Blocks end at one of `ends` ("endif", "end if", "else", ...) at the start of a statement;
    // the terminator is left unread.
    bool atTerminator(const std::vector<std::string>& ends) const {
        for (const std::string& e : ends) {
            // Two-word terminators such as "end if" are matched against the current and following
            // tokens, one-word ones against the current token only.
            size_t space = e.find(' ');
            if (space == std::string::npos) {
                if (word(e.c_str())) return true;
            } else if (word(e.substr(0, space).c_str()) && word(e.substr(space + 1).c_str(), 1)) {
                return true;
            }
        }
        return false;
    }

    Block block(const std::vector<std::string>& ends, const std::string& shownEnd, const Token& opener) {
        Block body;
        for (;;) {
            if (skipEnd()) continue;
            if (at(TokenKind::EndOfFile))
                throw CompileError(opener.at, "'" + opener.text + "' has no " + shownEnd);
            // Terminators are not consumed, so each caller reads and checks its own closing words.
            if (atTerminator(ends)) return body;
            // Top-level-only words are rejected here with the expected closer, so a missing End
            // Function is reported at the next Function.
            if (word("function") || word("type") || word("include"))
                throw CompileError(peek().at, "expected " + shownEnd + " before " + describe(peek()));
            body.push_back(parseStatement());
            endStatement();
        }
    }

    // Statements.
    StmtPtr parseStatement() {
        // Counts toward the nesting limit once per statement level, so deeply nested blocks are
        // bounded along with expressions.
        Nesting guard(*this, peek());
        const Token& t = peek();
        // A '.' followed by a name at the start of a statement defines a label; Goto, Gosub and
        // Restore refer to it by lowercase name.
        if (t.is(".") && peek(1).kind == TokenKind::Identifier) {
            Token dot = next();
            Token label = name("a label name after '.'");
            auto s = std::make_unique<Stmt>(StmtKind::Label, dot.at);
            s->label = label.lower;
            s->labelShown = label.text;
            return s;
        }
        if (t.kind != TokenKind::Identifier) fail(t, "a statement");
        const std::string& w = t.lower;
        if (w == "if") return parseIf();
        if (w == "select") return parseSelect();
        if (w == "for") return parseFor();
        if (w == "while") return parseWhile();
        if (w == "repeat") return parseRepeat();
        if (w == "exit") return simple(StmtKind::Exit);
        if (w == "end") return simple(StmtKind::End);
        if (w == "goto" || w == "gosub" || w == "restore") return parseJump();
        if (w == "return") {
            auto s = simple(StmtKind::Return);
            // The value is optional, and stopping at Else lets "If x Return Else ..." work on one
            // line.
            if (!atEnd() && !word("else")) s->value = expression();
            return s;
        }
        if (w == "dim") return parseDim();
        if (w == "local" || w == "global" || w == "const") return parseDeclaration();
        if (w == "data") return parseData();
        if (w == "read") return parseRead();
        if (w == "delete") return parseDelete();
        if (w == "insert") return parseInsert();
        if (w == "function" || w == "type" || w == "include")
            throw CompileError(t.at, t.text + " is only allowed outside of blocks and functions");
        if (isKeyword(w)) throw CompileError(t.at, "expected a statement, found keyword '" + t.text + "'");
        return parseCallOrAssignment();
    }

    StmtPtr simple(StmtKind kind) {
        Token t = next();
        return std::make_unique<Stmt>(kind, t.at);
    }

    StmtPtr parseCallOrAssignment() {
        // Kept so the statement can be re-read from its first token when it turns out to be a call
        // without parentheses.
        size_t start = pos_;
        Token first = peek();
        ExprPtr target = postfix();
        if (accept("=")) {
            auto s = std::make_unique<Stmt>(StmtKind::Assign, first.at);
            s->target = std::move(target);
            s->value = expression();
            return s;
        }
        auto s = std::make_unique<Stmt>(StmtKind::Call, first.at);
        // True only for a Call built straight from the first token, such as "Foo(1)", and not for
        // a field access hanging off it.
        bool plainCall = target->kind == ExprKind::Call && target->name == first.lower;
        if (atEnd() || word("else")) {
            // A bare name on its own, such as "Cls", becomes a call with no arguments. Any other
            // non-call target without '=' is an error.
            if (target->kind == ExprKind::Name) target->kind = ExprKind::Call;
            if (target->kind != ExprKind::Call) fail(peek(), "'=' after " + describe(first));
            s->target = std::move(target);
            return s;
        }
        if (target->kind != ExprKind::Name && !plainCall) fail(peek(), "'=' or end of statement");
        // A command or function called without parentheses around its arguments.
        pos_ = start;
        Token callee = next();
        auto call = std::make_unique<Expr>(ExprKind::Call, callee.at);
        call->name = callee.lower;
        call->text = callee.text;
        call->annotation = typeSpec(callee);
        do call->args.push_back(expression());
        while (accept(","));
        s->target = std::move(call);
        return s;
    }

    StmtPtr parseIf() {
        Token start = next();
        auto s = std::make_unique<Stmt>(StmtKind::If, start.at);
        s->exprs.push_back(expression());
        acceptWord("then");
        // Anything but a line end after the condition and optional Then means a single-line If; a
        // ':' directly after it is skipped before its statements are read.
        if (!atLineEnd()) {
            // Single-line If: statements up to the end of the line, optionally split by Else.
            if (atEnd()) next();
            s->blocks.push_back(lineBlock());
            if (acceptWord("else")) {
                s->hasElse = true;
                s->blocks.push_back(lineBlock());
            }
            return s;
        }
        // In block form, exprs holds each condition and blocks holds one body per condition, plus
        // a final body when hasElse is set.
        s->blocks.push_back(block({"elseif", "else", "endif", "end if"}, "EndIf", start));
        for (;;) {
            // Both "ElseIf" and the two words "Else If" start another condition. The comma
            // expression consumes Else and If only after both have been seen.
            if (acceptWord("elseif") || (word("else") && word("if", 1) && (next(), next(), true))) {
                s->exprs.push_back(expression());
                acceptWord("then");
                endStatement();
                s->blocks.push_back(block({"elseif", "else", "endif", "end if"}, "EndIf", start));
            } else if (acceptWord("else")) {
                s->hasElse = true;
                s->blocks.push_back(block({"endif", "end if"}, "EndIf", start));
            } else {
                // The branch blocks stop here only at EndIf or the two words "End If"; the two
                // next() calls consume the latter.
                if (acceptWord("endif")) return s;
                next();
                next();
                return s;
            }
        }
    }

    Block lineBlock() {
        Block body;
        // Stops at the end of the line or at Else, whichever comes first; ':' between statements
        // is skipped.
        while (!atLineEnd() && !word("else")) {
            if (skipEnd()) continue;
            body.push_back(parseStatement());
            if (!atEnd() && !word("else")) fail(peek(), "end of statement");
        }
        return body;
    }

    StmtPtr parseSelect() {
        Token start = next();
        auto s = std::make_unique<Stmt>(StmtKind::Select, start.at);
        s->value = expression();
        endStatement();
        for (;;) {
            if (skipEnd()) continue;
            if (at(TokenKind::EndOfFile)) throw CompileError(start.at, "'Select' has no End Select");
            if (word("end") && word("select", 1)) {
                next();
                next();
                return s;
            }
            if (acceptWord("case")) {
                // Default must be the final branch. Blocks follow the branches in written order,
                // so Default's body, when present, is the last block.
                if (s->hasElse) throw CompileError(peek().at, "Case after Default: Default must be the last branch");
                std::vector<ExprPtr> values;
                do values.push_back(expression());
                while (accept(","));
                s->cases.push_back(std::move(values));
            } else if (word("default")) {
                Token d = next();
                if (s->hasElse) throw CompileError(d.at, "a second Default in the same Select");
                s->hasElse = true;
            } else {
                fail(peek(), "Case, Default or End Select");
            }
            endStatement();
            s->blocks.push_back(block({"case", "default", "end select"}, "End Select", start));
        }
    }

    StmtPtr parseFor() {
        Token start = next();
        Token var = name("a loop variable after For");
        auto target = std::make_unique<Expr>(ExprKind::Name, var.at);
        target->name = var.lower;
        target->text = var.text;
        target->annotation = typeSpec(var);
        expectSymbol("=", "'=' after the loop variable");
        std::unique_ptr<Stmt> s;
        if (word("each")) {
            next();
            Token type = name("a type name after Each");
            s = std::make_unique<Stmt>(StmtKind::ForEach, start.at);
            // For Each keeps the type name in the label fields; in both forms the loop variable is
            // the target.
            s->label = type.lower;
            s->labelShown = type.text;
        } else {
            s = std::make_unique<Stmt>(StmtKind::For, start.at);
            s->value = expression();
            expectWord("to", "To");
            s->limit = expression();
            if (acceptWord("step")) s->step = expression();
        }
        s->target = std::move(target);
        endStatement();
        s->body = block({"next"}, "Next", start);
        // Consumes Next. An identifier after it must name the same loop variable, while a keyword
        // such as Else is left for the enclosing statement.
        next();
        if (at(TokenKind::Identifier) && !isKeyword(peek().lower)) {
            Token named = next();
            if (named.lower != var.lower)
                throw CompileError(named.at, "Next " + named.text + " does not match For " + var.text);
        }
        return s;
    }

    StmtPtr parseWhile() {
        Token start = next();
        auto s = std::make_unique<Stmt>(StmtKind::While, start.at);
        s->value = expression();
        endStatement();
        s->body = block({"wend"}, "Wend", start);
        next();
        return s;
    }

    StmtPtr parseRepeat() {
        Token start = next();
        auto s = std::make_unique<Stmt>(StmtKind::Repeat, start.at);
        // next() below consumes Until, and a condition follows it; Forever only sets a flag and
        // takes no condition.
        s->body = block({"until", "forever"}, "Until or Forever", start);
        if (acceptWord("forever")) {
            s->forever = true;
        } else {
            next();
            s->value = expression();
        }
        return s;
    }

    StmtPtr parseJump() {
        Token start = next();
        StmtKind kind = start.lower == "goto" ? StmtKind::Goto : start.lower == "gosub" ? StmtKind::Gosub : StmtKind::Restore;
        auto s = std::make_unique<Stmt>(kind, start.at);
        // Restore may stand alone. Goto and Gosub always need a label, written with or without a
        // leading '.'.
        if (kind == StmtKind::Restore && atEnd()) return s;
        accept(".");
        Token label = name("a label name after " + start.text);
        s->label = label.lower;
        s->labelShown = label.text;
        // Later errors about the target point at the label rather than the keyword.
        s->at = label.at;
        return s;
    }

    StmtPtr parseDim() {
        Token start = next();
        auto s = std::make_unique<Stmt>(StmtKind::Dim, start.at);
        do {
            Declarator d = declarator("an array name after Dim", false);
            expectSymbol("(", "'(' and the highest indices after the array name");
            do d.dims.push_back(expression());
            while (accept(","));
            expectSymbol(")", "',' or ')' after the highest index");
            s->decls.push_back(std::move(d));
        } while (accept(","));
        return s;
    }

    StmtPtr parseDeclaration() {
        Token start = next();
        StmtKind kind = start.lower == "local" ? StmtKind::Local : start.lower == "global" ? StmtKind::Global : StmtKind::Const;
        auto s = std::make_unique<Stmt>(kind, start.at);
        do {
            // Const names take no vector suffix and must have a value. A vector declared by Local
            // or Global may not have one.
            Declarator d = declarator("a name after " + start.text, kind != StmtKind::Const);
            if (accept("=")) {
                if (d.vectorSize) throw CompileError(d.at, "a vector cannot have an initial value");
                d.init = expression();
            } else if (kind == StmtKind::Const) {
                fail(peek(), "'=' and a value for the constant");
            }
            s->decls.push_back(std::move(d));
        } while (accept(","));
        return s;
    }

    StmtPtr parseData() {
        Token start = next();
        auto s = std::make_unique<Stmt>(StmtKind::Data, start.at);
        do s->exprs.push_back(expression());
        while (accept(","));
        return s;
    }

    StmtPtr parseRead() {
        Token start = next();
        auto s = std::make_unique<Stmt>(StmtKind::Read, start.at);
        // Read targets are parsed as postfix expressions, names optionally followed by field
        // accesses, rather than as full expressions.
        do s->exprs.push_back(postfix());
        while (accept(","));
        return s;
    }

    StmtPtr parseDelete() {
        Token start = next();
        if (acceptWord("each")) {
            auto s = std::make_unique<Stmt>(StmtKind::DeleteEach, start.at);
            Token type = name("a type name after Delete Each");
            s->label = type.lower;
            s->labelShown = type.text;
            s->at = type.at;
            return s;
        }
        auto s = std::make_unique<Stmt>(StmtKind::Delete, start.at);
        // Without Each, any expression names the object to delete.
        s->target = expression();
        return s;
    }

    StmtPtr parseInsert() {
        Token start = next();
        auto s = std::make_unique<Stmt>(StmtKind::Insert, start.at);
        // The first object is read at unary level. Then one of Before or After is required; Before
        // sets before, and the second expression follows.
        s->target = unary();
        if (acceptWord("before"))
            s->before = true;
        else
            expectWord("after", "Before or After");
        s->value = expression();
        return s;
    }

    // Expressions, lowest precedence first.
    // Nesting is bounded so that no later pass can run out of stack.
    static constexpr int kMaxNesting = 400;  // parentheses, unary operators, blocks
    static constexpr int kMaxDepth = 2000;   // operand chains such as a + b + c ...
    // A scope guard: construction bumps the shared counter and throws past the limit, and
    // destruction undoes it, so the count stays right when an error unwinds. Each parenthesis
    // level passes three guards (expression, notLevel, unary), so roughly 133 levels of
    // parentheses reach the limit.
    struct Nesting {
        Nesting(Parser& p, const Token& at) : parser(p) {
            if (++parser.nesting_ > kMaxNesting) throw CompileError(at.at, "nested too deeply (more than 400 levels)");
        }
        ~Nesting() { --parser.nesting_; }
        Parser& parser;
    };

    // Records how deeply operands nest below a new node; refuses trees that are too deep.
    static ExprPtr finish(ExprPtr e) {
        // A node's depth is one more than its deepest operand; a node with no operands gets 0.
        int depth = 0;
        for (const ExprPtr& a : e->args) depth = std::max(depth, a->depth + 1);
        e->depth = depth;
        if (depth > kMaxDepth) throw CompileError(e->at, "expression nested too deeply (more than 2000 levels)");
        return e;
    }

    ExprPtr binary(const Token& op, std::string name, ExprPtr left, ExprPtr right) {
        // Operator chains are built in loops rather than by recursion, so nesting_ does not grow
        // with them. Instead, depth bounds a left-deep tree "a + b + c ..." at 2000 operators for
        // later recursive passes.
        int depth = std::max(left->depth, right->depth) + 1;
        if (depth > kMaxDepth) throw CompileError(op.at, "expression nested too deeply (more than 2000 levels)");
        auto e = std::make_unique<Expr>(ExprKind::Binary, op.at);
        e->depth = depth;
        e->op = std::move(name);
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return e;
    }

    ExprPtr expression() {
        Nesting guard(*this, peek());
        ExprPtr left = andLevel();
        // Or and Xor share the lowest level and group left: "a Or b Xor c" is "(a Or b) Xor c".
        while (word("or") || word("xor")) {
            Token op = next();
            left = binary(op, op.lower, std::move(left), andLevel());
        }
        return left;
    }

    ExprPtr andLevel() {
        ExprPtr left = notLevel();
        while (word("and")) {
            Token op = next();
            left = binary(op, "and", std::move(left), notLevel());
        }
        return left;
    }

    ExprPtr notLevel() {
        Nesting guard(*this, peek());
        // Not sits below the comparisons, so "Not a = b" negates "a = b".
        if (word("not")) {
            Token op = next();
            auto e = std::make_unique<Expr>(ExprKind::Unary, op.at);
            e->op = "not";
            e->args.push_back(notLevel());
            return finish(std::move(e));
        }
        return comparison();
    }

    ExprPtr comparison() {
        ExprPtr left = additive();
        for (;;) {
            const Token& t = peek();
            // Comparisons group left like the other levels, so "a < b < c" compares the result of
            // "a < b" with c.
            if (!(t.is("=") || t.is("<>") || t.is("<") || t.is(">") || t.is("<=") || t.is(">="))) return left;
            Token op = next();
            left = binary(op, op.text, std::move(left), additive());
        }
    }

    ExprPtr additive() {
        ExprPtr left = multiplicative();
        while (atSymbol("+") || atSymbol("-")) {
            Token op = next();
            left = binary(op, op.text, std::move(left), multiplicative());
        }
        return left;
    }

    ExprPtr multiplicative() {
        ExprPtr left = unary();
        for (;;) {
            const Token& t = peek();
            if (!(t.is("*") || t.is("/") || (t.kind == TokenKind::Identifier && isBinaryWord(t.lower)))) return left;
            Token op = next();
            // Word operators are stored by lowercase spelling, symbols by their text.
            left = binary(op, op.kind == TokenKind::Identifier ? op.lower : op.text, std::move(left), unary());
        }
    }

    ExprPtr unary() {
        Nesting guard(*this, peek());
        if (atSymbol("-") || atSymbol("+")) {
            Token op = next();
            auto e = std::make_unique<Expr>(ExprKind::Unary, op.at);
            e->op = op.text;
            e->args.push_back(unary());
            return finish(std::move(e));
        }
        ExprPtr base = postfix();
        // The right side of '^' is read by unary, so "a^b^c" groups as "a^(b^c)", "-a^b" as
        // "-(a^b)", and "2^-1" parses.
        if (atSymbol("^")) {
            Token op = next();
            return binary(op, "^", std::move(base), unary());
        }
        return base;
    }

    std::vector<ExprPtr> argumentList() {
        std::vector<ExprPtr> args;
        // An immediate ')' gives an empty argument list.
        if (accept(")")) return args;
        do args.push_back(expression());
        while (accept(","));
        expectSymbol(")", "',' or ')' in the argument list");
        return args;
    }

    ExprPtr postfix() {
        ExprPtr e = primary();
        // Each "\field" wraps the expression so far: args[0] is the object and args[1] the index
        // when hasIndex is set. So "a\b\c" nests as (a\b)\c.
        while (atSymbol("\\")) {
            next();
            Token field = fieldName("a field name after '\\'");
            auto f = std::make_unique<Expr>(ExprKind::Field, field.at);
            f->name = field.lower;
            f->text = field.text;
            f->annotation = typeSpec(field);
            f->args.push_back(std::move(e));
            if (accept("[")) {
                f->hasIndex = true;
                f->args.push_back(expression());
                expectSymbol("]", "']' after the index");
            }
            e = finish(std::move(f));
        }
        return e;
    }

    ExprPtr typed(ExprKind kind, const Token& at, const std::string& what) {
        auto e = std::make_unique<Expr>(kind, at.at);
        Token type = name(what);
        e->annotation.kind = TypeSpec::Kind::Record;
        e->annotation.record = type.lower;
        e->annotation.recordShown = type.text;
        e->annotation.at = type.at;
        return e;
    }

    ExprPtr operand(ExprKind kind, const Token& at) {
        auto e = std::make_unique<Expr>(kind, at.at);
        // "After p\x" is the field x of the object after p, as with "First T\x".
        e->args.push_back(atSymbol("(") ? (next(), parenthesized()) : primary());
        return finish(std::move(e));
    }

    ExprPtr parenthesized() {
        ExprPtr inner = expression();
        expectSymbol(")", "')'");
        return inner;
    }

    ExprPtr primary() {
        const Token& t = peek();
        switch (t.kind) {
            case TokenKind::Integer: {
                Token n = next();
                auto e = std::make_unique<Expr>(ExprKind::Int, n.at);
                e->intValue = n.intValue;
                e->text = n.text;
                return e;
            }
            case TokenKind::Float: {
                Token n = next();
                auto e = std::make_unique<Expr>(ExprKind::Float, n.at);
                e->floatValue = n.floatValue;
                e->text = n.text;
                return e;
            }
            case TokenKind::String: {
                Token n = next();
                auto e = std::make_unique<Expr>(ExprKind::String, n.at);
                e->text = n.text;
                return e;
            }
            case TokenKind::Symbol:
                if (t.is("(")) {
                    next();
                    return parenthesized();
                }
                fail(t, "an expression");
            case TokenKind::EndOfStatement:
            case TokenKind::EndOfFile: fail(t, "an expression");
            case TokenKind::Identifier: break;
        }
        const std::string& w = t.lower;
        // True and False become the integer literals 1 and 0.
        if (w == "true" || w == "false") {
            Token n = next();
            auto e = std::make_unique<Expr>(ExprKind::Int, n.at);
            e->intValue = w == "true";
            return e;
        }
        if (w == "pi") {
            Token n = next();
            auto e = std::make_unique<Expr>(ExprKind::Float, n.at);
            e->floatValue = 3.14159265f;
            return e;
        }
        if (w == "null") return std::make_unique<Expr>(ExprKind::Null, next().at);
        if (w == "new") {
            Token n = next();
            return typed(ExprKind::New, n, "a type name after New");
        }
        if (w == "first" || w == "last") {
            Token n = next();
            return typed(w == "first" ? ExprKind::First : ExprKind::Last, n, "a type name after " + n.text);
        }
        if (w == "after" || w == "before") {
            Token n = next();
            return operand(w == "after" ? ExprKind::After : ExprKind::Before, n);
        }
        if (w == "handle") {
            Token n = next();
            return operand(ExprKind::Handle, n);
        }
        // Object.Type(handle) needs the '.', the type name and a parenthesized handle, which
        // becomes the cast's only operand.
        if (w == "object") {
            Token n = next();
            expectSymbol(".", "'.' and a type name after Object");
            auto e = typed(ExprKind::ObjectCast, n, "a type name after Object.");
            expectSymbol("(", "'(' and a handle after the type name");
            e->args.push_back(parenthesized());
            return finish(std::move(e));
        }
        Token n = name("an expression");
        ExprPtr e;
        // Directly after a name, '[' indexes a vector and '(' starts a call; otherwise the result
        // is a plain name.
        if (atSymbol("[")) {
            next();
            e = std::make_unique<Expr>(ExprKind::VectorIndex, n.at);
            e->args.push_back(expression());
            expectSymbol("]", "']' after the index");
        } else if (atSymbol("(")) {
            next();
            e = std::make_unique<Expr>(ExprKind::Call, n.at);
            e->args = argumentList();
        } else {
            e = std::make_unique<Expr>(ExprKind::Name, n.at);
        }
        e->name = n.lower;
        e->text = n.text;
        if (e->kind == ExprKind::Name || e->kind == ExprKind::VectorIndex || e->kind == ExprKind::Call) {
            // Names, vector indexes and calls take their type from the sigil. Only a plain name
            // may instead carry a ".Type" record annotation.
            e->annotation = specFromSigil(n);
            if (e->kind == ExprKind::Name) {
                TypeSpec annotated = typeSpec(n);
                if (annotated.kind == TypeSpec::Kind::Record) e->annotation = annotated;
            }
        }
        return finish(std::move(e));
    }

    static TypeSpec specFromSigil(const Token& n) {
        TypeSpec annotation;
        annotation.at = n.at;
        // A token without one of the three sigils gets Kind::Default.
        annotation.kind = n.sigil == '%' ? TypeSpec::Kind::Int : n.sigil == '#' ? TypeSpec::Kind::Float
                  : n.sigil == '$' ? TypeSpec::Kind::String : TypeSpec::Kind::Default;
        return annotation;
    }

    const SourceFiles& files_;
    const IncludeLoader& loader_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    // Shared by every Nesting guard of this parser, across statements and expressions alike.
    int nesting_ = 0;
};

}  // namespace

ParsedProgram parseProgram(const SourceFiles& files, int file, const IncludeLoader& loader) {
    ParsedProgram program;
    // A fresh Parser for each call, so the token state and the nesting count start empty.
    Parser(files, loader).parseFile(file, program);
    return program;
}

}  // namespace tarsk::compiler
