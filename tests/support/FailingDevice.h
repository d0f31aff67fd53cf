#pragma once
// A failing device under the one checked writer, for full-disk and broken-disk cases that
// run without root: the Nth call of one kind fails the way a real device fails it. One at a
// time; the writer is back to normal when it goes.

#include "AtomicFileFaults.h"

#include <atomic>
#include <cerrno>
#include <csignal>

class FailingDevice
{
public:
    enum Kind {
        Short,   // the Nth write stores half its bytes; the writer has to send the rest
        Full,    // the Nth write stores half its bytes and the disk is full from then on
        NoSpace, // the Nth call and every later one of its kind fail with ENOSPC
        IoError, // the Nth call and every later one of its kind fail with EIO
        Kill,    // the process ends with SIGKILL as the Nth call is about to be made
    };

    FailingDevice(AtomicFileCall call, int nth, Kind kind)
    {
        s_call = call;
        s_nth = nth;
        s_kind = kind;
        s_seen = 0;
        s_fired = false;
        SetAtomicFileFault(&FailingDevice::hook);
    }
    ~FailingDevice() { SetAtomicFileFault(nullptr); }
    FailingDevice(const FailingDevice &) = delete;
    FailingDevice &operator=(const FailingDevice &) = delete;

    // Whether the Nth call came: false means the writer made fewer calls of that kind.
    bool fired() const { return s_fired; }
    // The error the failing calls give (0 for Short, where nothing fails).
    static int errorOf(Kind kind) { return kind == IoError ? EIO : kind == Short ? 0 : ENOSPC; }

private:
    static int hook(AtomicFileCall call, qint64 *size)
    {
        if (call != s_call || ++s_seen < s_nth)
            return 0;
        const bool first = s_seen == s_nth;
        s_fired = true;
        if (s_kind == Kill)
            ::raise(SIGKILL);
        if (s_kind == Short || s_kind == Full) {
            if (first && size) {
                *size /= 2;
                return 0;
            }
            return s_kind == Full ? ENOSPC : 0;
        }
        return errorOf(s_kind);
    }

    static inline AtomicFileCall s_call = AtomicFileCall::Write;
    static inline int s_nth = 0;
    static inline Kind s_kind = NoSpace;
    // Atomic: a part's sync asks the hook from the writer's own thread.
    static inline std::atomic<int> s_seen{0};
    static inline std::atomic<bool> s_fired{false};
};
