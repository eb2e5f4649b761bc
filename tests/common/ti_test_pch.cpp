// Compiles the test programs' shared precompiled header (see
// tests/CMakeLists.txt); the object itself is linked nowhere.
