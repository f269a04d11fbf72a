#pragma once
// The text of a case file from its plain data: what conctest's reader parses back into the same
// CaseFile (line numbers aside).

#include <string>

#include "conctest/case_file.h"

namespace explore {

// The case file text of file, with comment's lines (each given a leading "# ") first, then a line
// "# judge: final STATEMENT" for each of its final reads. Every
// permutation is written out, markers included; names that are not plain words (or are keywords)
// are quoted. Each statement goes on a line of its own, so the text reads back as file when its
// statements are as the reader gives them: every statement but a block's last ends in ';', and
// none holds a ';' that the reader would split at or is white space and comments only.
std::string case_file_text(const conctest::CaseFile& file, const std::string& comment);

}  // namespace explore
