// What the data-file modules share among themselves and nobody else uses: the scanner's
// one-character pushback, the directory maker, the installed data directory and the archive
// check against a given digest.
#pragma once

struct DataStream;

// Puts byte (0..255) back as the next character any read of the stream sees and counts it
// as not consumed; -1 does nothing. Holds one character: a second call replaces the first.
void data_ungetc(DataStream *stream, int byte);

// Creates every directory named by the text before each '/' of path (runs of '/' skipped,
// errors ignored); paths of 1024 characters or more are left alone.
void data_make_parents(const char *path);

// The installed data directory for programs in exe_dir (ending in '/'): the place the build
// installs the data relative to the programs, tidied of "." and ".." and ending in '/'. The
// caller frees it. Whether it exists is not checked.
char *data_installed_dir(const char *exe_dir);
// That directory for this executable (kept by the directory list, listed there only when it
// exists); null when the executable's path is unknown.
const char *data_installed_wanted();

// The body of data_check: 1 when a data directory holds a "zzzz.saf" whose first megabyte
// has the RIPEMD-160 digest hex (40 lower-case hex digits).
int data_check_digest(const char *hex);
