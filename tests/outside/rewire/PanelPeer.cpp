// The other process of the com-port tests: a panel driven line by line from standard input.
//   connect SIG MS          -> "connect <result>"            (the panel API)
//   rawconnect SIG MS       -> "rawconnect <0|1>"            (a bare socket that took the greeting)
//   send CH BYTE N          -> "send <result>"               (N bytes of value BYTE on channel CH)
//   raw HEX                 -> "raw <0|1>"                   (one packet, exactly these bytes)
//   rawfill CH N            -> "raw <0|1>"                   (a packet {CH, N bytes})
//   read CH MS              -> "msg <size> <first byte>" | "none" | "gone"
//   connected               -> "connected <result>"
//   mixer                   -> "mixer <result>"
//   disconnect              -> "disconnect <result>"
#include "outside/rewire/ComPacket.h"
#include "outside/rewire/ComSocket.h"
#include "outside/rewire/ReWire.h"

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

int RawConnect(const std::string& signature)
{
    const std::string path = rewire::ComPortPath(signature.c_str()).string();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    uint8_t greeting[256];
    if (::recv(fd, greeting, sizeof greeting, 0) <= 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main()
{
    RWComHandle panel = 0;
    int raw = -1;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::string out;
        if (command == "connect") {
            std::string signature;
            uint32_t ms = 0;
            in >> signature >> ms;
            out = "connect " + std::to_string(RWPComConnect(signature.c_str(), ms, &panel));
        } else if (command == "rawconnect") {
            std::string signature;
            in >> signature;
            raw = RawConnect(signature);
            out = "rawconnect " + std::to_string(raw >= 0 ? 1 : 0);
        } else if (command == "send") {
            uint32_t channel = 0, byte = 0, size = 0;
            in >> channel >> byte >> size;
            std::vector<uint8_t> message(size, uint8_t(byte));
            out = "send " + std::to_string(RWPComSend(panel, channel, size, message.data()));
        } else if (command == "raw" || command == "rawfill") {
            std::vector<uint8_t> packet;
            if (command == "raw") {
                std::string hex;
                in >> hex;
                for (size_t i = 0; i + 1 < hex.size(); i += 2) {
                    packet.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
                }
            } else {
                uint32_t channel = 0, size = 0;
                in >> channel >> size;
                packet.resize(4 + size, 0x5A);
                rewire::WriteU32(packet.data(), channel);
            }
            const ssize_t sent = ::send(raw, packet.data(), packet.size(), MSG_NOSIGNAL);
            out = "raw " + std::to_string(sent == ssize_t(packet.size()) ? 1 : 0);
        } else if (command == "read") {
            uint32_t channel = 0, ms = 0;
            in >> channel >> ms;
            const int32_t waited = RWPComWait(panel, channel, ms);
            if (waited == RW_OK) {
                std::vector<uint8_t> buffer(8192);
                uint32_t size = 0;
                RWPComRead(panel, channel, uint32_t(buffer.size()), &size, buffer.data());
                out = "msg " + std::to_string(size) + " " + std::to_string(size > 0 ? buffer[0] : 0);
            } else {
                out = waited == RW_NOT_CONNECTED ? "gone" : "none";
            }
        } else if (command == "connected") {
            out = "connected " + std::to_string(RWPComIsConnected(panel));
        } else if (command == "mixer") {
            out = "mixer " + std::to_string(RWIsReWireMixerAppRunningImp());
        } else if (command == "disconnect") {
            out = "disconnect " + std::to_string(RWPComDisconnect(panel));
            if (raw >= 0) {
                ::close(raw);
                raw = -1;
            }
        } else {
            out = "unknown";
        }
        std::cout << out << std::endl;
    }
    return 0;
}
