#include "conctest/error_text.h"

#include <cstring>

std::string error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the text, which need not be in buffer.
  return strerror_r(error_number, buffer, sizeof buffer);
}
