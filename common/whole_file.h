#pragma once
// Whole files read into and written from strings, with errors as one line: a case's expected
// transcript, the JUnit file, a server's captured output.

#include <string>

enum class FileRead { FOUND, MISSING, FAILED };

// Reads the file at path whole into content. MISSING when it does not exist; FAILED, with error
// set ("cannot read PATH: TEXT"), when it exists but cannot be read.
FileRead read_whole_file(const std::string& path, std::string& content, std::string& error);

// Replaces the file at path with content. Returns false with error set ("cannot write PATH:
// TEXT") when it cannot be written in full.
bool write_whole_file(const std::string& path, const std::string& content, std::string& error);
