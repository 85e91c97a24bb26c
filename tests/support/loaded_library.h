// Whether a shared object is loaded in this process, without loading it.
#ifndef VX_TEST_LOADED_LIBRARY_H
#define VX_TEST_LOADED_LIBRARY_H

#include <dlfcn.h>

#include <string>

inline bool IsLoaded(const std::string &path)
{
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

#endif
