// datagen: writes the TPC-C population into the table data directory, on all available cores.
// Arguments are ignored.

#include "generator/generate_data_file.h"
#include "generator/parallel_run.h"

int main() { return generate_all_tables_parallel(TABLE_DATA_DIR, available_cores()); }
