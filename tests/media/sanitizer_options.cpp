// The sanitized media tests end with Qt's network threads and OpenSSL's
// tables still holding memory they free only at exit, if ever: leak reports
// would name those, not the loader. Use-after-free and overflows are what
// this run is for.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
