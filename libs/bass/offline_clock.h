// The offline output in step with a program on the virtual clock: when the executable that
// loaded the library exports tarsk_virtual_millis and its clock is virtual, the mix due by
// that clock is rendered before each call that reads or changes playback, and written as a
// stereo float WAV file to $TARSK_BASS_RECORD when that names one.
#pragma once

namespace tarsk::bass {

// At BASS_Init: the clock's start (does nothing unless the output is offline).
void offlineClockStart();
// Renders every frame due and not yet rendered.
void offlineClockCatchUp();
// At BASS_Free: renders what is due and closes the recording.
void offlineClockStop();

}  // namespace tarsk::bass
