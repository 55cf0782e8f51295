#pragma once
// The reading side of the older-database reader, run in a child process of
// its own (gatemind-mdbreader) so that a file that crashes libmdb or sends
// it round for ever costs that process only. Plain C++ and libmdb: the
// program stays small enough for a tight memory limit.

namespace gm {

// Reads `table` of the Jet file at `path` and writes it to descriptor `out`
// as the frames of mdbsourceframes.h; an empty `table` only checks that the
// file and its table list can be read. `charset`: the code page of the
// oldest format's texts ("" libmdb's own). While it works on one row (a long
// value, pages that hold none of the table's rows) it says that it is at
// work whenever it has been silent for `pulseMs` (0: never). Returns the exit
// status: 0 when every frame was written (a refusal included).
int readMdbTable(int out, const char* path, const char* table, const char* charset, int pulseMs);

} // namespace gm
