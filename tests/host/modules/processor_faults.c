#include "common.h"

static volatile int zero = 0;
static int* volatile nowhere = 0;

// Code without unwind tables: a fault here cannot be unwound.
void bareFault(void);
__asm__(".text\nbareFault:\n\txorl %eax, %eax\n\tmovl (%rax), %eax\n\tret\n");

// An error raised below code without unwind tables: it is shown, then cannot unwind.
void __attribute__((noinline, used)) raiseError(void) { _fruntimeerror(S("stopped below bare code")); }
void bareCaller(void);
__asm__(".text\nbareCaller:\n\tsubq $8, %rsp\n\tcall raiseError\n\taddq $8, %rsp\n\tret\n");

static int __attribute__((noinline)) bottomless(int n) {
    volatile char frame[256];
    frame[0] = (char)n;
    return bottomless(n + 1) + frame[0];
}

void __MAIN(void) {
    tbString* which = _fcommandline();
    int kind = __tbStrToInt(which);
    logText("faulting");
    if (kind == 1) *nowhere = 1;
    if (kind == 2) logInt("quotient=", 100 / zero);
    if (kind == 3) bottomless(0);
    if (kind == 4) bareFault();
    if (kind == 5) bareCaller();
    logText("no fault");
}
