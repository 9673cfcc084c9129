/* Keeps the OpenGL driver that Mesa loaded in memory until the process ends.
 *
 * Mesa unloads its driver when the X connection closes, before the leak
 * checker runs at exit; what the driver still holds then shows as leaks
 * from an unknown module that no suppression can name. Pinned, the driver's
 * allocations stay reachable from its own globals. Call it once a context
 * exists. */
#ifndef GL_DRIVER_H
#define GL_DRIVER_H

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

inline void keepGlDriverLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    for (const std::string& path : drivers)
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

#endif
