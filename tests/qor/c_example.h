/* Qor driven from C code (c_example.c). */
#ifndef QOR_C_EXAMPLE_H
#define QOR_C_EXAMPLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Creates "Software\Example" below the current user's root, stores the
** number 2 as "Mode" and reads it back into mode; the first result that is
** not QOR_SUCCESS, else QOR_SUCCESS. */
int32_t qor_c_example(uint32_t *mode);

/* Whether the library linked reports the version of the header compiled. */
int qor_c_version_matches(void);

#ifdef __cplusplus
}
#endif

#endif
