// refserver: a SQLite-backed server of the statement protocol, for running test cases against
// a real SQL engine.
#include "refserver/refserver_app.h"

int main(int argc, char** argv) { return refserver::run_refserver(argc, argv); }
