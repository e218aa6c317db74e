// Qt keeps some process-wide allocations until exit; leaks are not what the sanitizer suite
// checks, and the test listing at build time runs without the test environment.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
