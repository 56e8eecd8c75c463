#include "common.h"

/* Timer ticks are counted against the real clock, which a loaded machine stretches: the
 * counts are checked against the time that really passed. */
void __MAIN(void) {
    int32_t timer = _fcreatetimer(50); /* 20 ms period */
    int32_t first = _fwaittimer(timer);
    int32_t start = _fmillisecs();
    logInt("first wait=", first);
    _fdelay(110);
    int32_t late = _fwaittimer(timer);
    int32_t elapsed = _fmillisecs() - start;
    logInt("after 110 ms at least 4 and no more than the periods passed=", late >= 4 && late <= elapsed / 20 + 2);
    start = _fmillisecs();
    int32_t next = _fwaittimer(timer);
    elapsed = _fmillisecs() - start;
    logInt("next at least 1 and no more than the periods passed=", next >= 1 && next <= elapsed / 20 + 1);
    _ffreetimer(timer);
    _ffreetimer(timer); /* freeing twice is ignored */
    logText("done");
}
