// misgen: writes a module or channel information file from a readable
// description (see misdesc.h), or checks that a file matches one.
//
//   misgen <description> <output file>
//   misgen --check <description> <file>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/status.h"
#include "misdesc.h"

int main(int argc, char **argv)
{
    // The option counts only with three arguments after the program name. Exit codes are 2 for
    // wrong usage, 1 for a failure or a difference, and 0 for success.
    bool check = argc == 4 && std::string(argv[1]) == "--check";
    if (!check && argc != 3) {
        std::cerr << "usage: misgen <description> <output>\n       misgen --check <description> <file>\n";
        return 2;
    }
    const char *descPath = argv[check ? 2 : 1];
    const char *filePath = argv[check ? 3 : 2];
    std::string text;
    // The whole text is built before the output file is opened, so a bad description leaves an
    // existing file as it was.
    try {
        text = misgen::Encode(misgen::ParseDescriptionFile(descPath));
    } catch (const misgen::DescriptionError &e) {
        std::cerr << "misgen: " << e.what() << "\n";
        return 1;
    } catch (const CHSStatusError &e) {
        std::cerr << "misgen: " << descPath << ": cannot be written as module information (" << e.code << ")\n";
        return 1;
    }
    if (check) {
        std::ifstream in(filePath, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        // A file that cannot be opened also fails here and is reported as differing.
        if (!in || ss.str() != text) {
            std::cerr << "misgen: " << filePath << " differs from " << descPath << "\n";
            return 1;
        }
        return 0;
    }
    std::ofstream out(filePath, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a write that fails this late still shows in the stream state
    // tested next.
    out.close();
    if (!out) {
        std::cerr << "misgen: " << filePath << ": cannot be written\n";
        return 1;
    }
    return 0;
}
