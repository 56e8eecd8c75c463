; The webcam capture library (libescapi.so). Devices count from 0; the parameters of
; initCapture are a bank handle (int32 pixel buffer address, width, height).
.lib "escapi.dll"
initCOM%()
countCaptureDevices%()
getCaptureDeviceName$(device%)
initCapture%(device%, parameters%)
doCapture%(device%)
isCaptureDone%(device%)
deinitCapture%(device%)
