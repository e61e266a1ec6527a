// Checks that a failed load or save changes nothing in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testfiles.h"

namespace testfiles {

// Expects a load or save to fail with the given message and to leave the
// table and both indices exactly as they were.
template <typename Operation>
void ExpectFailureChangesNothing(Window& w, Operation operation, const std::string& message)
{
    const stopdata::TDatensaetze before = w.table;
    const int last = w.indices.LastIndex();
    const int current = w.indices.CurrentIndex();
    try {
        operation();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_EQ(std::memcmp(before.data(), w.table.data(), sizeof before), 0) << message;
    EXPECT_EQ(w.indices.LastIndex(), last);
    EXPECT_EQ(w.indices.CurrentIndex(), current);
    EXPECT_EQ(w.notified, 0);
}

}  // namespace testfiles
