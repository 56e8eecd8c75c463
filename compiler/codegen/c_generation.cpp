/*
 * Turns an analysed program into C translation units. The program unit comes first, with the main
 * program; when the main program is split, its pieces follow. Then, for each source file, its
 * functions are packed greedily into units of up to options.unitStatements statements, and the
 * pieces of that file's split functions come after those units. A function heavier than the limit
 * gets one PiecePlan, which is shared by the unit that emits the function and by its piece units.
 * Unit names carry the source path, so messages can say where a unit came from.
 */
#include "compiler/codegen/c_generation.h"

#include <map>
#include <optional>

#include "compiler/codegen/program_unit.h"

namespace tarsk::compiler {
namespace {

// The pieces of a split function, one unit each.
void addPieces(const Program& program, const SourceFiles& files, const CodegenOptions& options, const Function& f,
               const PiecePlan& plan, std::vector<CUnit>& units) {
    // Each piece k gets an emitter and a unit of its own, named like "a.tb Draw piece 2" (numbered
    // from 1), or "a.tb main program piece 1" when the function has no decl.
    for (size_t k = 0; k < plan.pieces(); ++k) {
        UnitEmitter unit(program, files, options);
        unit.emitPiece(f, plan, k);
        units.push_back({files[f.file].path + " " + (f.decl ? f.shown : "main program") + " piece " + std::to_string(k + 1), unit.finish()});
    }
}

}  // namespace

std::vector<CUnit> generateUnits(const Program& program, const SourceFiles& files, const CodegenOptions& options) {
    std::vector<CUnit> units;
    std::map<const Function*, PiecePlan> plans;
    for (const auto& f : program.functions)
        if (needsPieces(*f, options.unitStatements)) plans[f.get()] = planPieces(*f, options.unitStatements);
    std::optional<PiecePlan> mainPlan;
    if (needsPieces(program.main, options.unitStatements)) mainPlan = planPieces(program.main, options.unitStatements);
    units.push_back({"program", programUnit(program, files, options, mainPlan ? &*mainPlan : nullptr)});
    if (mainPlan) addPieces(program, files, options, program.main, *mainPlan, units);
    // Functions of the same file stay together, in source order, so that an edit in one
    // file changes only that file's units. A split function weighs as its head.
    auto weight = [&](const Function* f) { return plans.count(f) ? 1 : blockWeight(*f->body) + 1; };
    std::vector<std::vector<const Function*>> byFile(size_t(files.count()));
    for (const auto& f : program.functions) byFile[size_t(f->file)].push_back(f.get());
    for (int file = 0; file < files.count(); ++file) {
        const auto& functions = byFile[size_t(file)];
        size_t i = 0;
        int part = 0;
        while (i < functions.size()) {
            UnitEmitter unit(program, files, options);
            size_t statements = 0;
            // A do-while, so every unit takes at least one function even when that function alone
            // outweighs the limit. With a limit of 100 and weights 60, 30, 50, the first unit
            // takes 60+30=90; adding 50 would make 140, so the third function starts unit #2.
            do {
                statements += weight(functions[i]);
                auto plan = plans.find(functions[i]);
                unit.emitFunction(*functions[i], plan == plans.end() ? nullptr : &plan->second);
                ++i;
            } while (i < functions.size() && statements + weight(functions[i]) <= options.unitStatements);
            units.push_back({files[file].path + " #" + std::to_string(++part), unit.finish()});
        }
        for (const Function* f : functions)
            if (auto plan = plans.find(f); plan != plans.end()) addPieces(program, files, options, *f, plan->second, units);
    }
    return units;
}

}  // namespace tarsk::compiler
