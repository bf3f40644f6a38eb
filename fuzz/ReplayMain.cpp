// The entry point of a fuzz target built without libFuzzer: it replays the
// target's inputs once, so that the tests catch a target that no longer
// links or that fails on an input it was meant to take.
//
//   fuzz_<name>_replay [--dict=FILE] [FILE_OR_FOLDER ...]
//
// Every file given, and every file of a folder given, is one input. Each
// sample of the dictionary (libFuzzer's format: one "value" per line, with
// \\, \" and \xNN escapes, an optional name= before it, # comments) is one
// input as well, alone and after each of a few leading bytes (the targets
// read their mode from the first bytes), and all samples joined make one
// more. A target that crashes or aborts ends the program; otherwise it
// prints how many inputs ran and exits 0.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::string;

bool readFile(const std::string& path, Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The samples of a dictionary; false (with a message) on a line it cannot read.
bool readDictionary(const std::string& path, std::vector<Bytes>& samples)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read the dictionary %s\n", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const std::size_t open = line.find('"');
        const std::size_t close = line.rfind('"');
        if (open == std::string::npos || close <= open) {
            std::fprintf(stderr, "%s:%d: not a dictionary sample\n", path.c_str(), number);
            return false;
        }
        Bytes sample;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (line[i] != '\\') {
                sample += line[i];
                continue;
            }
            if (i + 1 >= close) {
                std::fprintf(stderr, "%s:%d: a lone backslash\n", path.c_str(), number);
                return false;
            }
            const char next = line[++i];
            if (next == 'x' && i + 2 < close && hexValue(line[i + 1]) >= 0 && hexValue(line[i + 2]) >= 0) {
                sample += char(hexValue(line[i + 1]) * 16 + hexValue(line[i + 2]));
                i += 2;
            } else if (next == '\\' || next == '"') {
                sample += next;
            } else {
                std::fprintf(stderr, "%s:%d: an unknown escape\n", path.c_str(), number);
                return false;
            }
        }
        samples.push_back(sample);
    }
    return true;
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files of a folder (not recursive), in name order.
bool listFolder(const std::string& path, std::vector<std::string>& files)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string file = path + "/" + name;
        if (!isFolder(file))
            files.push_back(file);
    }
    return true;
}

int replayed = 0;

void replay(const Bytes& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    ++replayed;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Bytes> samples;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--dict=", 0) == 0) {
            if (!readDictionary(argument.substr(7), samples))
                return 2;
        } else if (isFolder(argument)) {
            if (!listFolder(argument, files)) {
                std::fprintf(stderr, "cannot list %s\n", argument.c_str());
                return 2;
            }
        } else {
            files.push_back(argument);
        }
    }

    for (const std::string& file : files) {
        Bytes input;
        if (!readFile(file, input)) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 2;
        }
        replay(input);
    }

    // The targets take a mode from their first byte, some two numbers from
    // the next four: each sample also comes after a few such headers.
    std::vector<Bytes> headers{Bytes()};
    for (int mode = 0; mode < 8; ++mode)
        headers.push_back(Bytes(1, char(mode)));
    for (int mode = 0; mode < 4; ++mode)
        headers.push_back(Bytes{char(mode), 1, 0, 8, 0});
    Bytes joined;
    for (const Bytes& sample : samples) {
        joined += sample;
        for (const Bytes& header : headers)
            replay(header + sample);
    }
    if (!samples.empty()) {
        for (const Bytes& header : headers)
            replay(header + joined);
    }

    std::printf("%d inputs replayed (%zu files, %zu dictionary samples)\n", replayed, files.size(), samples.size());
    return replayed > 0 ? 0 : 1;
}
