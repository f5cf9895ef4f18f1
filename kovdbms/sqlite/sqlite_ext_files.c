/* fopen with a UTF-8 file name, as SQLite's extensions are given them: on Windows through the wide
   name, elsewhere the name as it is. */
#include <stdio.h>

#ifdef _WIN32
#include <windows.h>

#include <stdlib.h>

FILE *kov_ext_fopen(const char *utf8Name, const char *mode) {
    wchar_t wmode[8];
    int i = 0;
    for (; i < 7 && mode[i] != 0; ++i) {
        wmode[i] = (wchar_t)(unsigned char)mode[i];
    }
    wmode[i] = 0;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Name, -1, NULL, 0);
    if (n <= 0) {
        return NULL;
    }
    wchar_t *wide = malloc(sizeof(wchar_t) * (unsigned)n);
    if (wide == NULL) {
        return NULL;
    }
    MultiByteToWideChar(CP_UTF8, 0, utf8Name, -1, wide, n);
    FILE *f = _wfopen(wide, wmode);
    free(wide);
    return f;
}
#else
FILE *kov_ext_fopen(const char *utf8Name, const char *mode) {
    return fopen(utf8Name, mode);
}
#endif
