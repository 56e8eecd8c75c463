// wininet stand-in. The helper library's downloads free their connections themselves
// (Download_Reset_Index); closing a handle it gave out only confirms the handle.
#include "win32_export.h"

WIN32_EXPORT int32_t InternetCloseHandle(int32_t handle) { return handle != 0 ? 1 : 0; }
