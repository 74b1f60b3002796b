/* A program that finds an installed Qor the usual way (pkg-config or
** find_package) and uses it; it runs in an empty working folder. */
#include "c_example.h"

#include "qor.h"

#include <stdio.h>

int main(void)
{
    uint32_t mode = 0;
    int32_t result = qor_c_example(&mode);
    if (result != QOR_SUCCESS || mode != 2) {
        fprintf(stderr, "round trip: result %d, mode %u\n", (int)result, (unsigned)mode);
        return 1;
    }
    if (!qor_c_version_matches()) {
        fprintf(stderr, "library %s, header %s\n", QorVersion(), QOR_VERSION);
        return 1;
    }
    printf("Qor %s\n", QorVersion());
    return 0;
}
