; Characters to keyboard scan codes on the current layout (libsc_convert.so).
.lib "sc_convert.dll"
AsciiToScancode%(character%)
