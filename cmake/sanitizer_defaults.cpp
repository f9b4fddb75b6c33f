// The sanitizer build's own default options, linked into every test program
// and the test host, so that a program run by hand has them as well as one
// run by scripts/test; ASAN_OPTIONS still overrides each of them.
//
// intercept_tls_get_addr=0: GCC 12's runtime intercepts __tls_get_addr and,
// for a dynamic TLS block that starts 16 bytes into a page, reads a range
// from a header such a block does not have; LeakSanitizer's tracer then
// crashes scanning it as the process exits ("Tracer caught signal 11",
// exit 134), on some machines and parameter sets every time. Without the
// interception leaks are still found and reported.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
