// The translation unit that builds the test sources' precompiled header
// (GoogleTest and the standard headers most tests use); every test target
// reuses it.
