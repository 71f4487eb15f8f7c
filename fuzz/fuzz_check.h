#pragma once
// A property a fuzz target checks on every input: when it does not hold, the target
// says which and aborts, so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                  \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n  %s\n", __FILE__, __LINE__, \
                   #condition, what);                                                \
      std::abort();                                                                  \
    }                                                                                \
  } while (false)
