/*
 * Test helpers for journal files. ScratchDirectory makes a unique directory with mkdtemp and, on
 * destruction, unlinks the entries in it and removes it. readWholeFile and writeWholeFile move
 * whole files as raw bytes, so journal contents compare exactly.
 */
#include "job_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <unistd.h>

ScratchDirectory::ScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/wirelane-job-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // pattern rather than the string's own buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

ScratchDirectory::~ScratchDirectory() {
    if (DIR* dir = opendir(path_.c_str())) {
        // Entries are unlinked first, because rmdir removes only an empty directory.
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink(file(name).c_str());
        }
        closedir(dir);
    }
    rmdir(path_.c_str());
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeWholeFile(const std::string& path, const std::string& text) {
    // Opening with trunc drops any earlier content, so afterwards the file holds exactly `text`,
    // even when it is shorter than before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
