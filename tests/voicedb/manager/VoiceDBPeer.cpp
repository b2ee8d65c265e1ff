// The other process of the tests between processes: reads commands from its standard input,
// one a line, and answers each with one line on its standard output. Ends at the end of input.
//   hold <path>      open the file with exclusive sharing          -> held | error <code>
//   unhold           close it                                       -> ok
#include <iostream>
#include <sstream>
#include <string>

#include "platform/SharedFile.h"

int main()
{
    cx::SharedFile held;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "hold") {
            std::string path;
            in >> path;
            const int32_t rc = held.Open(path, cx::GENERIC_READ, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting);
            std::cout << (rc == 0 ? std::string("held") : "error " + std::to_string(rc)) << std::endl;
        } else if (command == "unhold") {
            held.Close();
            std::cout << "ok" << std::endl;
        } else {
            std::cout << "unknown " << command << std::endl;
        }
    }
    return 0;
}
