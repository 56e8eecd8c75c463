; The picture library (Debian's, linked beside the program as libfreeimage.so). Its
; bitmaps are 64-bit addresses, so the program reaches them only through the helper
; library; it calls FreeImage itself only for texts.
.lib "FreeImage.dll"
FreeImage_GetVersion$()
FreeImage_GetCopyrightMessage$()
