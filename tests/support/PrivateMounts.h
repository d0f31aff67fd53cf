#pragma once
// Tests that fill a small file system mount it in a mount namespace of their own: their
// main() calls this before any thread exists, and the test skips where it returns false
// (not root, no namespaces).

#include <sched.h>
#include <sys/mount.h>

inline bool EnterPrivateMountNamespace()
{
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// main() for a Qt Test class `T` run in a private mount namespace; `flag` tells the tests
// whether they have one.
#define KV_TEST_MAIN_WITH_PRIVATE_MOUNTS(T, flag)                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        flag = EnterPrivateMountNamespace();                                                       \
        QApplication app(argc, argv);                                                              \
        T test;                                                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
