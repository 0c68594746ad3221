// One translation unit as the unity build makes a batch of suites, compiled with the test program's
// flags: the new suite's file and two suites whose helpers share its helper's name. Each suite keeps
// its helpers in a namespace named after its file, so the batch builds whichever suites it holds.
#include "tests/compile_checks/new_suite.cpp"
#include "tests/brackets/kumite_points_test.cpp"
#include "tests/kata_commands_test.cpp"
