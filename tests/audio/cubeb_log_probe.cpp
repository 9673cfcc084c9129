/* Registers the log bridge at the level given and exits normally: the
 * process must end with status 0 (cubeb aborts at exit when a callback is
 * still registered). Usage: cubeb_log_probe LEVEL */
#include "cubeb_log_api.h"

#include <stdio.h>
#include <stdlib.h>

static void ignore(const char*) {}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int32_t result = om_cubeb_set_log_callback(atoi(argv[1]), ignore);
    if (result != 0) {
        fprintf(stderr, "registration refused: %d\n", result);
        return 3;
    }
    return 0;
}
