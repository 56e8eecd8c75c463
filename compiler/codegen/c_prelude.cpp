/*
 * Supplies the C text of the runtime declarations and inline helpers that generated code calls.
 * Strings are tbString pointers. Objects are 32-bit references, turned into tbObj pointers by
 * TB_PTR and back by TB_REF, so the slots of records, arrays and vectors are single words. Checks
 * that end in runtime errors are statement-expression macros that call noreturn, cold failure
 * functions, which keeps the passing path inline.
 */
#include "compiler/codegen/c_prelude.h"

namespace tarsk::compiler {

// Returns a raw string literal, so the pointer stays valid for the whole run. tb_div and tb_mod
// treat a divisor of -1 apart: negating through uint32_t makes INT32_MIN / -1 give INT32_MIN and
// INT32_MIN % -1 give 0, where the idiv instruction would fault. Only a zero divisor reaches
// tb_divzero, which divides by a zeroed ecx on purpose so that the processor raises its own
// division fault.
const char* cPrelude() {
    // tb_dim checks every count (highest + 1, so a highest of -1 gives an empty dimension) and the
    // running product against 0x10000000 elements before touching the array. It then undims,
    // stores the highest indices from desc[3] on, and dims again. Strides are stored from
    // dimension 1 on: highest {3, 4} gives view[1]=4, view[2]=5 and view[3]=4, the count of
    // dimension 0. tb_ai compares in 64 bits, so a negative index cast to uint32_t exceeds any
    // count.
    return R"PRELUDE(#include <stdint.h>
typedef struct tbString tbString;
typedef struct tbObj { uint32_t fields, next, prev, type; int32_t refs; } tbObj;
#define TB_NORETURN __attribute__((noreturn))
#define TB_PTR(r) ((tbObj*)(uintptr_t)(r))
#define TB_REF(p) ((uint32_t)(uintptr_t)(p))
#define TB_ADDR(x) ((int32_t)(uintptr_t)(x))
tbString* __tbStrLoad(tbString** variable);
void __tbStrRelease(tbString* s);
void __tbStrStore(tbString** variable, tbString* s);
int32_t __tbStrCompare(tbString* a, tbString* b);
tbString* __tbStrConcat(tbString* a, tbString* b);
int32_t __tbStrToInt(tbString* s);
tbString* __tbStrFromInt(int32_t v);
float __tbStrToFloat(tbString* s);
tbString* __tbStrFromFloat(float v);
tbString* __tbStrConst(const char* text);
tbString* __tbStrLiteral(const char* text);
void __tbDebugStmt(int32_t line, int32_t file);
tbObj* __tbObjNew(void* type);
void __tbObjDelete(tbObj* o);
void __tbObjDeleteEach(void* type);
void __tbObjRelease(tbObj* o);
void __tbObjStore(uint32_t* variable, tbObj* o);
int32_t __tbObjCompare(tbObj* a, tbObj* b);
tbObj* __tbObjFirst(void* type);
tbObj* __tbObjLast(void* type);
tbObj* __tbObjNext(tbObj* o);
tbObj* __tbObjPrev(tbObj* o);
tbObj* __tbObjInsBefore(tbObj* o, tbObj* target);
tbObj* __tbObjInsAfter(tbObj* o, tbObj* target);
int32_t __tbObjEachFirst(uint32_t* variable, void* type);
int32_t __tbObjEachNext(uint32_t* variable);
tbString* __tbObjToStr(tbObj* o);
int32_t __tbObjToHandle(tbObj* o);
tbObj* __tbObjFromHandle(int32_t handle, void* type);
TB_NORETURN void __tbNullObjEx(void);
void __tbDimArray(void* array);
void __tbUndimArray(void* array);
TB_NORETURN void __tbArrayBoundsEx(void);
void* __tbVecAlloc(void* vectorType);
void __tbVecFree(void* storage, void* vectorType);
TB_NORETURN void __tbVecBoundsEx(void);
void __tbRestore(void* entry);
int32_t __tbReadInt(void);
float __tbReadFloat(void);
tbString* __tbReadStr(void);
void __tbLoadLibs(void* block);
const char* __tbStrToCStr(tbString* s);
tbString* __tbCStrToStr(const char* text);
float __tbFMod(float a, float b);
float __tbFPow(float a, float b);
void _fruntimeerror(tbString* message);
void _fend(void);
extern uint32_t __tbIntType[], __tbFltType[], __tbStrType[];

/* Float to integer rounds to nearest, ties to even; out of range gives INT32_MIN. */
static inline int32_t tb_f2i(float f) { int32_t r; __asm__("cvtss2si %1, %0" : "=r"(r) : "x"(f)); return r; }
/* The processor's own division fault, which the runtime reports. */
static void __attribute__((noinline, noreturn, cold)) tb_divzero(void) {
    __asm__ volatile("xorl %%ecx, %%ecx\n\tcltd\n\tidivl %%ecx" ::: "eax", "ecx", "edx", "memory");
    __builtin_unreachable();
}
/* The checks that end in runtime errors are macros, so that the line table places their
   code at the Basic line that uses them. */
#define tb_div(a, b) ({ int32_t tb_a_ = (a), tb_b_ = (b); \
    if (__builtin_expect(tb_b_ == 0, 0)) tb_divzero(); \
    tb_b_ == -1 ? (int32_t)(0u - (uint32_t)tb_a_) : tb_a_ / tb_b_; })
#define tb_mod(a, b) ({ int32_t tb_a_ = (a), tb_b_ = (b); \
    if (__builtin_expect(tb_b_ == 0, 0)) tb_divzero(); \
    tb_b_ == -1 ? 0 : tb_a_ % tb_b_; })
static inline int32_t tb_abs(int32_t a) { return a < 0 ? (int32_t)(0u - (uint32_t)a) : a; }
static inline int32_t tb_sgn(int32_t a) { return (a > 0) - (a < 0); }
static inline float tb_fabs(float a) { return __builtin_fabsf(a); }
static inline float tb_fsgn(float a) { return a > 0 ? 1.0f : a == 0 ? 0.0f : -1.0f; }
static inline int32_t tb_shl(int32_t a, int32_t b) { return (int32_t)((uint32_t)a << (b & 31)); }
static inline int32_t tb_shr(int32_t a, int32_t b) { return (int32_t)((uint32_t)a >> (b & 31)); }
static inline int32_t tb_sar(int32_t a, int32_t b) { return a >> (b & 31); }
static inline int32_t tb_scmp(tbString* a, tbString* b) { return __tbStrCompare(a, b); }
/* String slots of records, arrays and vectors are 32-bit words. */
static inline tbString* tb_sload32(uint32_t word) { tbString* s = (tbString*)(uintptr_t)word; return __tbStrLoad(&s); }
static inline void tb_sstore32(uint32_t* word, tbString* s) {
    tbString* old = (tbString*)(uintptr_t)*word;
    *word = (uint32_t)(uintptr_t)s;
    __tbStrRelease(old);
}
/* A string literal: one constant object per place in the code, made on first use.
   Releasing it does nothing, so it can be handed to anything that consumes strings. */
static inline tbString* tb_literal(tbString** slot, const char* text) {
    if (__builtin_expect(*slot == 0, 0)) *slot = __tbStrLiteral(text);
    return *slot;
}
/* Appends to a string variable's own object; the variable owns the result. */
static inline void tb_append(tbString** variable, tbString* tail) {
    tbString* head = *variable;
    *variable = 0;
    *variable = __tbStrConcat(head ? head : __tbStrConst(""), tail);
}
static inline uint32_t* tb_fields(uint32_t o) { return (uint32_t*)(uintptr_t)TB_PTR(o)->fields; }
#define tb_fields_checked(o) ({ uint32_t tb_o_ = (o); \
    if (__builtin_expect(tb_o_ == 0, 0) || __builtin_expect(TB_PTR(tb_o_)->fields == 0, 0)) __tbNullObjEx(); \
    (uint32_t*)(uintptr_t)TB_PTR(tb_o_)->fields; })
#define tb_ai(i, count) ({ uint32_t tb_i_ = (uint32_t)(i); \
    if (__builtin_expect((uint64_t)tb_i_ >= (uint64_t)(count), 0)) __tbArrayBoundsEx(); \
    (uint64_t)tb_i_; })
#define tb_vi(i, count) ({ uint32_t tb_i_ = (uint32_t)(i); \
    if (__builtin_expect(tb_i_ >= (uint32_t)(count), 0)) __tbVecBoundsEx(); \
    tb_i_; })
static TB_NORETURN void __attribute__((noinline, cold)) tb_fail(const char* message) {
    _fruntimeerror(__tbStrConst(message));
    __builtin_unreachable();
}
/* Re-dimensions an array: descriptor words, then the compiled code's view of it
   (view[0] the elements, view[1..D] the counts, view[D+1..2D-1] the strides). */
static void __attribute__((noinline)) tb_dim(uint32_t* desc, uint64_t* view, int32_t dims, const int32_t* highest) {
    uint64_t total = 1;
    int32_t k;
    for (k = 0; k < dims; ++k) {
        if (highest[k] < -1) tb_fail("Array size out of range");
        total *= (uint64_t)(highest[k] + 1);
        if (total > 0x10000000u) tb_fail("Array size out of range");
    }
    __tbUndimArray(desc);
    for (k = 0; k < dims; ++k) desc[3 + k] = (uint32_t)highest[k];
    __tbDimArray(desc);
    view[0] = desc[0];
    uint64_t stride = 1;
    for (k = 0; k < dims; ++k) {
        view[1 + k] = (uint64_t)(highest[k] + 1);
        if (k > 0) view[dims + k] = stride;
        stride *= view[1 + k];
    }
}
)PRELUDE";
}

}  // namespace tarsk::compiler
