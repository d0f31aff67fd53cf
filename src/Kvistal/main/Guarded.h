#pragma once
// An event handler whose file operation fails ends there: the error text is shown and the
// program goes on with what was done so far.

#include "DataFolder.h"
#include "Hrut.h"

template <typename F> bool RunGuarded(F &&handler)
{
    try {
        handler();
        return true;
    } catch (const kv::DataError &error) {
        ShowErrorMessage(error.message());
        return false;
    }
}
