// The bytes to print: a file, or standard input for "-" or no file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads everything; false with a reason when it cannot.
bool readPrintData(const std::string& path, std::vector<uint8_t>& data, std::string& error);
