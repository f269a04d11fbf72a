#pragma once
// Reading and writing a case's expected transcript (X.expected beside X.case).

#include <string>

enum class ExpectedRead { FOUND, MISSING, FAILED };

// Reads the file at path whole into content. MISSING when it does not exist; FAILED, with error
// set ("cannot read PATH: TEXT"), when it exists but cannot be read.
ExpectedRead read_expected_file(const std::string& path, std::string& content, std::string& error);

// Replaces the file at path with content. Returns false with error set ("cannot write PATH:
// TEXT") when it cannot be written in full.
bool write_expected_file(const std::string& path, const std::string& content, std::string& error);
