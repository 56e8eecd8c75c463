#include "common.h"

/* Timer ticks are counted against the real clock, which a loaded machine stretches: the
 * counts are checked against the time that really passed since the timer was made (a
 * stalled timer thread catches up in a burst, so a single wait may report ticks that
 * fell due before it began). */
void __MAIN(void) {
    int32_t created = _fmillisecs();
    int32_t timer = _fcreatetimer(50); /* 20 ms period */
    int32_t first = _fwaittimer(timer);
    logInt("first wait at least 1=", first >= 1);
    _fdelay(110);
    int32_t late = _fwaittimer(timer);
    int32_t passed = _fmillisecs() - created;
    logInt("after 110 ms at least 4 and no more than the periods passed=",
           late >= 4 && first + late <= passed / 20 + 1);
    int32_t next = _fwaittimer(timer);
    passed = _fmillisecs() - created;
    logInt("next at least 1 and no more than the periods passed=",
           next >= 1 && first + late + next <= passed / 20 + 1);
    _ffreetimer(timer);
    _ffreetimer(timer); /* freeing twice is ignored */
    logText("done");
}
