#pragma once
// For tests only: a failing device under the one checked writer. Nothing in the programs
// includes this header; a test sets a hook, and the writer asks it before each of its
// system calls. Without a hook (always, in the programs) the cost is one pointer test.

#include <QtGlobal>

enum class AtomicFileCall {
    Write,  // one write(2) of the temporary file
    Sync,   // fsync(2) of the temporary file
    Close,  // close(2) of the temporary file
    Rename, // the rename (or, for a copy, the link) that puts the file in its place
    // A sync of the part written so far of a large file, on the writer's own thread: the
    // hook is then called from that thread. Last, so that the numbers above stay.
    PartSync,
};

// Returns 0 to let the call go through, or an errno value the call fails with. For a Write,
// lowering `*size` makes a short write of that many bytes.
using AtomicFileFault = int (*)(AtomicFileCall call, qint64 *size);

// Sets the hook for the whole process (nullptr removes it). Not thread-safe against writes
// in flight: set it before the writing starts.
void SetAtomicFileFault(AtomicFileFault hook);
