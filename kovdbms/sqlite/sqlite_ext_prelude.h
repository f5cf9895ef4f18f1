/* Read before each of SQLite's extensions that the engine compiles in (gcc -include). The standard
   headers they use come first, so that what follows changes only the extensions' own text: on
   Windows their init functions, marked __declspec(dllexport) for a loadable DLL, stay out of
   kovdbms.dll's exports, and csv.c's fopen takes the UTF-8 file names that SQLite itself takes. */
#ifndef KOV_SQLITE_EXT_PRELUDE_H
#define KOV_SQLITE_EXT_PRELUDE_H

#include <assert.h>
#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#undef __declspec
#define __declspec(x)
FILE *kov_ext_fopen(const char *utf8Name, const char *mode);
#define fopen kov_ext_fopen
#endif

#endif
