/* A library someone else planted: its constructor writes the marker file
   named by CANTEEN_PLANTED_MARKER as soon as any process loads it. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void planted(void)
{
    const char* path = getenv("CANTEEN_PLANTED_MARKER");
    FILE* f = path ? fopen(path, "w") : NULL;
    if (f) {
        fputs("loaded\n", f);
        fclose(f);
    }
}
