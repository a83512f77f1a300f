#pragma once
// SQLite's file access through HostFiles: a VFS that makes every open, read,
// write, sync, truncate, stat and unlink of a database and its rollback
// journal a call of the HostFiles given, so that a test's wrapper can fail
// any of them or model a power cut, as it does for the catalog.
//
// Locking is not the VFS's business: the deep index is only ever opened
// under its catalog's lock (shared to read, exclusive to write), which
// covers both files, so the VFS's locks always succeed and the database
// uses the rollback journal (no shared memory, no WAL).
#include <string>

#include "platform/host_files.h"

struct sqlite3_vfs;

namespace dk {

// The name of the VFS that reaches files through `host`, registered with
// SQLite the first time it is asked for. Paths given to it must be absolute.
const char* hostVfsName(HostFiles& host);

// The errno of the last host call that failed through the VFS of `host` on
// the calling thread, or 0; taken by the store to name the system's reason
// in its Status. The VFS's calls may come from several threads at once
// (connections of their own), as long as `host` allows it.
int lastHostVfsErrno(HostFiles& host);
void resetHostVfsErrno(HostFiles& host);

}  // namespace dk
