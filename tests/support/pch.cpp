// Carries the precompiled headers the tests on the gui share (tests/CMakeLists.txt).
