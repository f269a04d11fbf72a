#pragma once
// common::error_text under the name server_link.cc calls it by. Only server_link.cc includes
// this header; everything else in conctest/ calls common::error_text (common/error_text.h).

#include "common/error_text.h"

using common::error_text;
