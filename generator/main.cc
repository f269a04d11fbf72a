// datagen: writes the TPC-C population into the table data directory. Arguments are ignored.

#include "generator/generate_data_file.h"

int main() { return generate_all_tables(TABLE_DATA_DIR); }
