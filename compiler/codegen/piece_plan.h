// Splitting a function too large for one translation unit into chained pieces. Its body
// becomes a flat list of items: whole statements, and the tests, jumps and marks of the
// compound statements too large to stay whole. The list is cut into pieces of bounded
// weight; a jump to a mark or label of another piece leaves its piece with the target's
// entry number, and the function's head calls the piece that holds it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "compiler/frontend/program.h"

namespace tarsk::compiler {

// Statements, branches and Case values a statement holds: the measure of C code size.
size_t statementWeight(const Stmt& s);
size_t blockWeight(const Block& b);

struct PieceItem {
    enum class Kind {
        Statement,     // the statement, emitted whole
        Start,         // the statement starts here: its line (and debug hook)
        Mark,          // position of target
        Jump,          // to target
        IfTest,        // to target unless condition `index` of the If holds
        SelectStart,   // the subject is computed (a string Select also clears its branch number)
        CaseTest,      // to target unless Case `index` matches
        CaseDecide,    // string Select: when Case `index` matches, its branch number is kept and it goes to target
        CaseRelease,   // string Select: the subject is released
        BranchTest,    // string Select: to target unless Case `index` was the match
        ForStart,      // the For variable and limit are set; to target when the loop runs no pass
        ForNext,       // the For variable steps; to target while passes remain
        ForEachStart,  // to target when there is no object
        ForEachNext,   // to target while there are more objects
        WhileTest,     // to target unless the While condition holds
        UntilTest,     // to target unless the Until condition holds
    };
    Kind kind;
    const Stmt* stmt = nullptr;
    size_t index = 0;   // condition or Case; for a For, its trip counter or kUncounted
    int target = -1;
    int exit = -1;      // Statement: the target Exit goes to, -1 when it leaves a C loop
};

struct PiecePlan {
    struct Target {
        std::string label;  // C label
        int piece = 0;
        int entry = 0;      // entry number within the piece, from 1
    };
    std::vector<PieceItem> items;
    std::vector<size_t> pieceStarts;   // index of each piece's first item
    std::vector<Target> targets;
    std::map<std::string, int> labels;  // Basic label -> target
    std::vector<int> entries;           // per piece: entry numbers given out
    int counters = 0;                   // trip counters of flattened counted For loops
    static constexpr size_t kUncounted = size_t(-1);  // a For that tests its limit on every pass

    size_t pieces() const { return pieceStarts.size(); }
    size_t pieceEnd(size_t piece) const { return piece + 1 < pieces() ? pieceStarts[piece + 1] : items.size(); }
};

// A counted For (integer, constant step, variable left alone by the body) runs a trip
// count fixed before it starts; others test the limit on every pass.
bool isCountedFor(const Stmt& s);

// Whether a function body outweighs one piece.
bool needsPieces(const Function& f, size_t pieceWeight);
PiecePlan planPieces(const Function& f, size_t pieceWeight);

}  // namespace tarsk::compiler
