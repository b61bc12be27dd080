// Makes a folder as the first stage makes its temporary copy's, writable by administrators only:
//   admin_folder.exe <folder>
#include <windows.h>

#include "trust/admin_folder.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 2;
    return trust::CreateAdminOnlyFolder(argv[1]) ? 0 : 1;
}
