; The Win32 functions the program calls (libuser32.so, libgdi32.so, libshell32.so,
; libwininet.so, libkernel32.so). Banks go as bank handles.
.lib "user32.dll"
GetDesktopWindow%()
GetDC%(window%)
ReleaseDC%(window%, dc%)
ShowWindow%(window%, command%)
GetClientRect%(window%, rect_bank%)
GetKeyState%(key%)

.lib "gdi32.dll"
GetDeviceCaps%(dc%, index%)

.lib "shell32.dll"
SHGetSpecialFolderLocation%(window%, folder%, id_list_bank%)
SHGetPathFromIDList%(id_list%, path_bank%)
ShellExecute%(window%, operation$, file$, parameters$, folder$, show%) : "ShellExecuteA"

.lib "wininet.dll"
InternetCloseHandle%(handle%)

.lib "kernel32.dll"
GetVolumeInformation%(root$, name_bank%, name_size%, serial_bank%, length_bank%, flags_bank%, system_bank%, system_size%) : "GetVolumeInformationA"
GetFileAttributes%(path$) : "GetFileAttributesA"
GetFileAttributesEx%(path$, level%, data_bank%) : "GetFileAttributesExA"
FileTimeToSystemTime%(file_time_bank%, system_time_bank%)
