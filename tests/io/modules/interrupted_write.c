/* A compiled program that stops on a runtime error halfway through rewriting
 * "save.dat" in the folder given as its argument. */
#include "../../host/modules/common.h"

void __MAIN(void) {
    int32_t out = _fwritefile(__tbStrConcat(_fcommandline(), S("\\save.dat")));
    _fwriteline(out, S("NEW HALF"));
    _fruntimeerror(S("stopped while saving"));
}
