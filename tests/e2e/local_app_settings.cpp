// The two build settings of the application, compiled once more for the end-to-end program of
// the default tree: the server host is the local back end on loopback and its throw-away CA is
// trusted. The rest of that program is the same layers the product links, so CI builds the
// application once.
#undef KORVA_SERVER_HOST
#define KORVA_SERVER_HOST KORVA_E2E_SERVER_HOST
#define KORVA_EXTRA_CA_FILE KORVA_E2E_CA_FILE
#include "app/build_trust.cpp"
#include "config/app_config.cpp"
