/*
 * Flattens a function body into a PiecePlan's item list and cuts that list into pieces. Statements
 * no heavier than the piece weight stay whole. A heavier If, Select or loop becomes tests, jumps
 * and marks around its flattened branches or body, and each loop hands its end target down as the
 * place Exit goes to. planPieces then walks the items, opening a new piece whenever the next item
 * would push the running weight past the limit. It gives each Mark, and each Basic label inside a
 * whole statement, its piece and that piece's next entry number.
 */
#include "compiler/codegen/piece_plan.h"

#include "compiler/codegen/loop_checks.h"

namespace tarsk::compiler {

size_t blockWeight(const Block& b) {
    size_t weight = 0;
    for (const StmtPtr& s : b) weight += statementWeight(*s);
    return weight;
}

// Example: an If with a two-statement Then and a one-statement Else weighs 1 + (1 + 2) + (1 + 1) =
// 6; each Case value adds 1 more.
size_t statementWeight(const Stmt& s) {
    size_t weight = 1 + blockWeight(s.body);
    for (const Block& b : s.blocks) weight += 1 + blockWeight(b);
    for (const auto& values : s.cases) weight += values.size();
    return weight;
}

// A zero step also rules the count out, as tripCount divides by the step.
bool isCountedFor(const Stmt& s) {
    return s.kind == StmtKind::For && s.target->type.base != BaseType::Float && s.stepInt != 0 &&
           !mayChangeVariable(s.body, s.target->variable);
}

bool needsPieces(const Function& f, size_t pieceWeight) { return blockWeight(*f.body) > pieceWeight; }

namespace {

using Kind = PieceItem::Kind;

class Planner {
public:
    Planner(PiecePlan& plan, size_t pieceWeight) : plan_(plan), pieceWeight_(pieceWeight) {}

    void flatten(const Block& b, int exit) {
        for (const StmtPtr& s : b) {
            if (statementWeight(*s) <= pieceWeight_) {
                add({Kind::Statement, s.get(), 0, -1, exit});
                continue;
            }
            switch (s->kind) {
                case StmtKind::If: ifStatement(*s, exit); break;
                case StmtKind::Select: selectStatement(*s, exit); break;
                case StmtKind::For:
                case StmtKind::ForEach:
                case StmtKind::While:
                case StmtKind::Repeat: loop(*s); break;
                // Other statements stay whole even when heavier than a piece.
                default: add({Kind::Statement, s.get(), 0, -1, exit}); break;
            }
        }
    }

private:
    // Piece and entry stay 0 until planPieces reaches the target's Mark.
    int target() {
        plan_.targets.push_back({"tb_j" + std::to_string(plan_.targets.size()), 0, 0});
        return int(plan_.targets.size()) - 1;
    }
    void add(PieceItem item) { plan_.items.push_back(item); }
    void mark(int t) { add({Kind::Mark, nullptr, 0, t}); }
    void jump(int t) { add({Kind::Jump, nullptr, 0, t}); }

    void ifStatement(const Stmt& s, int exit) {
        int end = target();
        for (size_t i = 0; i < s.blocks.size(); ++i) {
            // An Else branch has no condition: it gets no test and ends the chain.
            int next = -1;
            if (i < s.exprs.size()) {
                next = target();
                add({Kind::IfTest, &s, i, next});
            }
            flatten(s.blocks[i], exit);
            if (next < 0) break;
            jump(end);
            mark(next);
        }
        mark(end);
    }

    void selectStatement(const Stmt& s, int exit) {
        int end = target();
        add({Kind::SelectStart, &s});
        bool text = s.temp->type.base == BaseType::String;
        if (text) {
            int decided = target();
            // String Select: every Case is tried before any branch, so the subject can be released
            // once a branch is chosen.
            for (size_t i = 0; i < s.cases.size(); ++i) add({Kind::CaseDecide, &s, i, decided});
            mark(decided);
            add({Kind::CaseRelease, &s});
        }
        for (size_t i = 0; i < s.blocks.size(); ++i) {
            int next = -1;
            if (i < s.cases.size()) {
                next = target();
                add({text ? Kind::BranchTest : Kind::CaseTest, &s, i, next});
            }
            flatten(s.blocks[i], exit);
            if (next < 0) break;
            jump(end);
            mark(next);
        }
        mark(end);
    }

    void loop(const Stmt& s) {
        int top = target(), end = target();
        switch (s.kind) {
            case StmtKind::For: {
                // A counted loop takes the next slot of tb_trips.
                size_t counter = isCountedFor(s) ? size_t(plan_.counters++) : PiecePlan::kUncounted;
                add({Kind::ForStart, &s, counter, end});
                mark(top);
                flatten(s.body, end);
                add({Kind::ForNext, &s, counter, top});
                break;
            }
            case StmtKind::ForEach:
                add({Kind::ForEachStart, &s, 0, end});
                mark(top);
                flatten(s.body, end);
                add({Kind::ForEachNext, &s, 0, top});
                break;
            case StmtKind::While:
                add({Kind::Start, &s});
                mark(top);
                add({Kind::WhileTest, &s, 0, end});
                flatten(s.body, end);
                jump(top);
                break;
            default:
                add({Kind::Start, &s});
                mark(top);
                flatten(s.body, end);
                if (s.forever) jump(top);
                else add({Kind::UntilTest, &s, 0, top});
                break;
        }
        mark(end);
    }

    PiecePlan& plan_;
    size_t pieceWeight_;
};

// Basic labels, wherever they lie in the statement, are entries of its piece.
void collectLabels(const Stmt& s, int piece, PiecePlan& plan) {
    if (s.kind == StmtKind::Label) {
        plan.labels[s.label] = int(plan.targets.size());
        // Labels share the piece's entry counter with Marks, so entry numbers stay distinct within
        // a piece. The label text matches the L_ label that statement() writes.
        plan.targets.push_back({"L_" + s.label, piece, ++plan.entries[size_t(piece)]});
    }
    for (const Block& inner : s.blocks)
        for (const StmtPtr& t : inner) collectLabels(*t, piece, plan);
    for (const StmtPtr& t : s.body) collectLabels(*t, piece, plan);
}

}  // namespace

PiecePlan planPieces(const Function& f, size_t pieceWeight) {
    PiecePlan plan;
    Planner(plan, pieceWeight).flatten(*f.body, -1);
    size_t weight = 0;
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const PieceItem& item = plan.items[i];
        // Marks, tests and jumps weigh 1 each.
        size_t w = item.kind == Kind::Statement ? statementWeight(*item.stmt) : 1;
        // Example with a limit of 10: weights 4, 4, 4 give a piece of two items and a piece of
        // one, since 8 + 4 exceeds 10.
        if (plan.pieceStarts.empty() || (weight > 0 && weight + w > pieceWeight)) {
            plan.pieceStarts.push_back(i);
            plan.entries.push_back(0);
            weight = 0;
        }
        weight += w;
        int piece = int(plan.pieceStarts.size()) - 1;
        // Entry numbers count from 1 in each piece; 0 is the piece's start.
        if (item.kind == Kind::Mark) {
            PiecePlan::Target& t = plan.targets[size_t(item.target)];
            t.piece = piece;
            t.entry = ++plan.entries[size_t(piece)];
        } else if (item.kind == Kind::Statement) {
            collectLabels(*item.stmt, piece, plan);
        }
    }
    return plan;
}

}  // namespace tarsk::compiler
