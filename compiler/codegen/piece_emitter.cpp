// Emitting a function split into pieces: its head (frame record and the loop that calls
// the pieces) and each piece, a C function that starts at any of its entries and returns
// the entry number to go on at (piece << 16 | entry, entry 0 the piece's start), or -1
// when the function returns.
#include "compiler/codegen/c_text.h"
#include "compiler/codegen/unit_emitter.h"

namespace tarsk::compiler {

// Emits a function that a PiecePlan has cut into pieces. The head keeps every local in a frame
// record reached through tb_f, and it loops calling the piece named by the upper 16 bits of the
// current entry number. Each piece opens with a switch on the lower 16 bits that jumps to that
// entry's label. jumpTo turns a jump within the same piece into a goto and any other jump into a
// return of the target's entry number, so control crosses pieces only through the head's loop.
// emitPiece sets fn_, plan_ and piece_, which jumpTo and the statement code read, and clears plan_
// and fn_ when the piece is done.
std::string UnitEmitter::frameDefinition(const Function& f, const PiecePlan& plan) {
    std::string out = "struct tb_frame" + f.cname + " {\n";
    for (const auto& v : f.locals) out += "    " + (v->vectorCount ? std::string("uint32_t") : cType(v->type)) + " " + v->cname + ";\n";
    if (f.result.base != BaseType::Void) out += "    " + cType(f.result) + " tb_result;\n";
    if (f.usesGosub) out += "    int32_t tb_gosp;\n    int32_t tb_gostack[1024];\n";
    if (plan.counters) out += "    uint64_t tb_trips[" + std::to_string(plan.counters) + "];\n";
    // tb_none keeps the struct from being empty, which C does not allow, when there is nothing
    // else to hold.
    out += "    char tb_none;\n};\n";
    for (size_t k = 0; k < plan.pieces(); ++k) out += piecePrototype(f, k) + ";\n";
    return out;
}

// Each local's name stands for its member of the frame (the macros refer to themselves,
// which the preprocessor does not expand again).
std::string UnitEmitter::frameMacros(const Function& f, bool define) {
    std::vector<std::string> names;
    for (const auto& v : f.locals) names.push_back(v->cname);
    if (f.result.base != BaseType::Void) names.push_back("tb_result");
    if (f.usesGosub) names.insert(names.end(), {"tb_gosp", "tb_gostack"});
    names.push_back("tb_trips");
    std::string out;
    for (const std::string& n : names) out += define ? "#define " + n + " (tb_f->" + n + ")\n" : "#undef " + n + "\n";
    return out;
}

std::string UnitEmitter::piecePrototype(const Function& f, size_t piece) {
    return "int32_t tb_piece" + std::to_string(piece) + f.cname + "(struct tb_frame" + f.cname + "* tb_f, int32_t tb_at)";
}

// Example: piece 2, entry 3 gives (2 << 16) | 3 = 131075. The head's switch reads 2 from tb_at >>
// 16 and the piece's switch reads 3 from tb_at & 0xffff. Entry 0 hits the piece's default case and
// starts at its top.
std::string UnitEmitter::entryNumber(size_t piece, int entry) { return std::to_string(int32_t(piece << 16) | entry); }

std::string UnitEmitter::jumpTo(int target) {
    const PiecePlan::Target& t = plan_->targets[size_t(target)];
    if (size_t(t.piece) == piece_) return "goto " + t.label + ";";
    return "return " + entryNumber(size_t(t.piece), t.entry) + ";";
}

void UnitEmitter::dispatcher(const Function& f, const PiecePlan& plan) {
    line("int32_t tb_at = 0;");
    line("while (tb_at >= 0) switch (tb_at >> 16) {");
    for (size_t k = 0; k < plan.pieces(); ++k)
        line("case " + std::to_string(k) + ": tb_at = tb_piece" + std::to_string(k) + f.cname + "(tb_f, tb_at); break;");
    line("default: __builtin_unreachable();");
    line("}");
}

void UnitEmitter::emitPiece(const Function& f, const PiecePlan& plan, size_t piece) {
    fn_ = &f;
    plan_ = &plan;
    piece_ = piece;
    extraEntries_.clear();
    // Each piece is a unit of its own, so it needs the frame type and the macros that name the
    // frame's members as locals.
    topLevel_ += frameDefinition(f, plan) + frameMacros(f, true);
    // The piece's code is built in an empty buffer first. Its Gosub return entries are only known
    // once it is emitted, yet the switch that reaches them must come before it.
    std::string before = body_.str();
    body_.str("");
    lastLine_ = -1;
    for (size_t i = plan.pieceStarts[piece]; i < plan.pieceEnd(piece); ++i) pieceItem(plan.items[i]);
    // A piece that runs off its end goes on at entry 0 of the next piece; the last piece returns
    // -1, which ends the head's loop.
    line(piece + 1 < plan.pieces() ? "return " + entryNumber(piece + 1, 0) + ";" : "return -1;");
    std::string code = body_.str();

    body_.str(before);
    // Setting the buffer's text leaves the write position at its start; seeking to the end appends
    // instead of overwriting the saved text.
    body_.seekp(0, std::ios::end);
    body_ << "\n#line " << f.at.line << " " << cStringLiteral(files_[f.at.file].path) << "\n";
    body_ << piecePrototype(f, piece) << " {\n    switch (tb_at & 0xffff) {\n";
    for (const PiecePlan::Target& t : plan.targets)
        if (size_t(t.piece) == piece && t.entry) body_ << "    case " << t.entry << ": goto " << t.label << ";\n";
    for (const auto& [entry, label] : extraEntries_) body_ << "    case " << entry << ": goto " << label << ";\n";
    body_ << "    default: break;\n    }\n" << code << "}\n";
    plan_ = nullptr;
    fn_ = nullptr;
}

void UnitEmitter::pieceItem(const PieceItem& item) {
    using Kind = PieceItem::Kind;
    if (item.kind == Kind::Mark) {
        // Written raw, without indent or #line; the empty statement after the colon keeps the
        // label valid before a closing brace.
        body_ << plan_->targets[size_t(item.target)].label << ":;\n";
        return;
    }
    if (item.kind == Kind::Jump) {
        line(jumpTo(item.target));
        return;
    }
    const Stmt& s = *item.stmt;
    auto unless = [&](const std::string& test) { line("if (!(" + test + ")) " + jumpTo(item.target)); };
    switch (item.kind) {
        case Kind::Mark:
        case Kind::Jump: return;
        case Kind::Statement:
            // Exit inside the whole statement jumps to item.exit, the enclosing flattened loop's
            // end, or breaks when that is -1. C loops inside the statement push their own -1.
            exitTargets_.push_back(item.exit);
            statement(s);
            exitTargets_.pop_back();
            return;
        case Kind::Start: lineDirective(s.at); return;
        case Kind::IfTest:
            if (item.index == 0) {
                lineDirective(s.at);
                unless(condition(*s.exprs[0]));
            } else {
                unless(conditionAt(*s.exprs[item.index]));
            }
            return;
        case Kind::SelectStart:
            lineDirective(s.at);
            line(s.temp->cname + " = " + expr(*s.value) + ";");
            if (s.temp->type.base == BaseType::String) line(s.temp2->cname + " = 0;");
            return;
        case Kind::CaseTest: unless(caseMatch(s, item.index)); return;
        // The first matching Case sets its 1-based number and jumps to the decided mark, skipping
        // the rest. With no match every test fails and control reaches the same mark with 0.
        case Kind::CaseDecide:
            line("if (" + caseMatch(s, item.index) + ") { " + s.temp2->cname + " = " + std::to_string(item.index + 1) + "; " +
                 jumpTo(item.target) + " }");
            return;
        case Kind::CaseRelease:
            sourceLine(s.at);
            line("__tbStrRelease(" + s.temp->cname + "); " + s.temp->cname + " = 0;");
            return;
        case Kind::BranchTest: unless(s.temp2->cname + " == " + std::to_string(item.index + 1)); return;
        case Kind::ForStart: {
            lineDirective(s.at);
            forStart(s);
            std::string var = place(*s.target).lvalue;
            bool down = s.target->type.base == BaseType::Float ? s.stepFloat < 0 : s.stepInt < 0;
            std::string inRange = var + (down ? " >= " : " <= ") + s.temp->cname;
            if (item.index == PiecePlan::kUncounted) {
                unless(inRange);
            } else {
                std::string trips = "tb_trips[" + std::to_string(item.index) + "]";
                // The counter lives in the frame, so it survives leaving the piece. For 1 To 10
                // Step 3 stores 4; out of range stores 0, which skips the loop.
                line(trips + " = " + inRange + " ? " + tripCount(s) + " : 0;");
                unless(trips + " != 0");
            }
            return;
        }
        case Kind::ForNext: {
            sourceLine(s.at);
            std::string var = place(*s.target).lvalue;
            bool isFloat = s.target->type.base == BaseType::Float;
            line(var + " += " + (isFloat ? cFloat(s.stepFloat) : cInt(s.stepInt)) + ";");
            if (item.index == PiecePlan::kUncounted) {
                bool down = isFloat ? s.stepFloat < 0 : s.stepInt < 0;
                line("if (" + var + (down ? " >= " : " <= ") + s.temp->cname + ") " + jumpTo(item.target));
            } else {
                line("if (--tb_trips[" + std::to_string(item.index) + "] != 0) " + jumpTo(item.target));
            }
            return;
        }
        case Kind::ForEachStart:
            lineDirective(s.at);
            records_.insert(s.record);
            line("if (!__tbObjEachFirst(&" + place(*s.target).lvalue + ", " + s.record->cname + ")) " + jumpTo(item.target));
            return;
        case Kind::ForEachNext:
            sourceLine(s.at);
            line("if (__tbObjEachNext(&" + place(*s.target).lvalue + ")) " + jumpTo(item.target));
            return;
        case Kind::WhileTest: unless(conditionAt(*s.value)); return;
        case Kind::UntilTest:
            lineDirective(s.value->at);
            unless(condition(*s.value));
            return;
    }
}

}  // namespace tarsk::compiler
