// The build constants and the engine clock: the part of the application
// interface that needs no application object.
#include <time.h>

#include "om_app.h"

extern "C" {

const char* om_app_platform(void) {
    return "linux";
}
const char* om_app_version(void) {
    return "0.0.8.29-1332-r3068o36";
}
const char* om_app_branch(void) {
    return "beta";
}
int om_app_build(void) {
    return 89;
}

// CLOCK_MONOTONIC never goes back and does not jump with the wall clock.
int64_t om_engine_ts(void) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
}
