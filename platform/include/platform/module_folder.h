// Where a library's companions lie: the folder of the file (shared library
// or program) that holds a given address, so that a library finds files
// beside itself and never through the search path.
#ifndef VX_PLATFORM_MODULE_FOLDER_H
#define VX_PLATFORM_MODULE_FOLDER_H

#include <string>

// The folder, with a trailing slash, of the file that holds address (pass a
// function of the calling library); empty when it cannot be told.
std::string FolderOfModuleHolding(const void *address);

#endif
