// The webcam capture library ("escapi.dll" to the application): devices are numbered from
// 0; a capture fills the program's pixel buffer with one frame, 0xFFRRGGBB per pixel, rows
// top to bottom.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Finds the capture devices; 1.
int32_t initCOM(void);
int32_t countCaptureDevices(void);
// The device's name; "" for a device that does not exist.
const char* getCaptureDeviceName(int32_t device);
// Opens the device for frames described by `parameters`, a bank handle of a 12-byte
// record: int32 address of the pixel buffer (width × height × 4 bytes), int32 width,
// int32 height. 1, or 0 when the device does not exist, is already open or does not
// open, or the record is not usable.
int32_t initCapture(int32_t device, int32_t parameters);
// Asks for the next frame; 1, or 0 when the device is not open.
int32_t doCapture(int32_t device);
// 1 once the frame asked for is in the pixel buffer (it is written there by this call,
// on the caller's thread), else 0.
int32_t isCaptureDone(int32_t device);
// Closes the device; 1, or 0 when it was not open.
int32_t deinitCapture(int32_t device);

#ifdef __cplusplus
}
#endif
