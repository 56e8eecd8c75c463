; The effects add-on of the audio library (libbass_fx.so).
.lib "bass_fx.dll"
BASS_FX_GetVersion%()
BASS_FX_TempoCreate%(channel%, flags%)
BASS_FX_ReverseCreate%(channel%, block#, flags%)
BASS_FX_DSP_SetParameters%(fx%, parameters*)
