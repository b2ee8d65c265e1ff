// The other process of the tests between processes: reads commands from its standard input,
// one a line, and answers each with one line on its standard output. Ends at the end of input.
//   hold <path>                 open the file with exclusive sharing   -> held | error <code>
//   unhold                      close it                                -> ok
//   init                        start a voice database manager          -> <Init's result>
//   takelock / releaselock      the edit lock                           -> 1 | 0 / ok
//   setcell <bank> <program> <n>  set a voice cell, save it, stamp      -> <SetVoiceCell's result>
//   getcell <bank> <program>    refresh the map, read the cell          -> <number>
//   waitstamp <stamp> <ms>      wait until the watched stamp reaches it -> <ms waited> | timeout
//   copy <bank> <program> <n>  n copies of the cell's virtual voice     -> <copies that answered 0>
//   allvoice                    the installed voices' names            -> <count> <name>...
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/SharedFile.h"
#include "voicedb/VoiceDBManager.h"

int main()
{
    cx::SharedFile held;
    std::unique_ptr<CVoiceDBManager> manager;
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
        } else if (command == "init") {
            manager = std::make_unique<CVoiceDBManager>();
            std::cout << manager->Init() << std::endl;
        } else if (!manager) {
            std::cout << "no manager" << std::endl;
        } else if (command == "takelock") {
            std::cout << (manager->TakeEditLock() ? 1 : 0) << std::endl;
        } else if (command == "releaselock") {
            manager->ReleaseEditLock();
            std::cout << "ok" << std::endl;
        } else if (command == "setcell") {
            int bank = 0, program = 0, number = 0;
            in >> bank >> program >> number;
            const int rc = manager->SetVoiceCell(bank, program, number, true);
            if (rc == 0) manager->StampUpdate();
            std::cout << rc << std::endl;
        } else if (command == "getcell") {
            int bank = 0, program = 0, number = 0;
            in >> bank >> program;
            manager->RefreshVoiceMap();
            manager->GetVoiceCell(bank, program, &number);
            std::cout << number << std::endl;
        } else if (command == "waitstamp") {
            uint32_t stamp = 0;
            int timeoutMs = 0;
            in >> stamp >> timeoutMs;
            const auto start = std::chrono::steady_clock::now();
            const auto elapsed = [&start] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count();
            };
            while (manager->GetUpdateStamp() < stamp && elapsed() < timeoutMs) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (manager->GetUpdateStamp() >= stamp) {
                std::cout << elapsed() << std::endl;
            } else {
                std::cout << "timeout" << std::endl;
            }
        } else if (command == "copy") {
            int bank = 0, program = 0, count = 0, done = 0;
            in >> bank >> program >> count;
            for (int i = 0; i < count; ++i) {
                manager->RefreshVoiceMap();
                tagVoiceRequest request;
                request.newName = "copy " + std::to_string(i);
                if (manager->CopyVirtualVoice(bank, program, request) == 0) {
                    manager->StampUpdate();
                    ++done;
                }
            }
            std::cout << done << std::endl;
        } else if (command == "allvoice") {
            std::vector<tagVoiceEntry> list;
            manager->RefreshVoiceMap();
            manager->GetAllVoice(list);
            std::cout << list.size();
            for (const tagVoiceEntry& entry : list) std::cout << ' ' << entry.voiceName;
            std::cout << std::endl;
        } else {
            std::cout << "unknown " << command << std::endl;
        }
    }
    return 0;
}
