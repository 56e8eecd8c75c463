; The webcam capture library (libescapi.so).
.lib "escapi.dll"
initCOM%()
initCapture%(device%, parameters%)
doCapture%(device%)
isCaptureDone%(device%)
deinitCapture%(device%)
