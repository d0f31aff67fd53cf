// Prints 1 when the platform's network test finds a usable address, else 0; run inside
// network namespaces by the platform tests.
#include "Platform.h"

#include <cstdio>

int main()
{
    std::puts(kvplatform::HasNetworkAddress() ? "1" : "0");
    return 0;
}
