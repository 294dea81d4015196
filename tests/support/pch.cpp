// Carries the precompiled headers the tests share (tests/CMakeLists.txt): one object for the
// set on the gui, one for the set on the engine alone.
