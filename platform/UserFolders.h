// The user's own folders: settings ($XDG_CONFIG_HOME/cantorix, else ~/.config/cantorix), bulk
// temporary audio ($XDG_CACHE_HOME/cantorix, else ~/.cache/cantorix) and sockets and other small
// temporary files ($XDG_RUNTIME_DIR/cantorix, else the cache folder). Each call makes the folder
// when it is missing, with mode 0700, and returns it; an empty path when it cannot be made or is
// not a folder of this user's alone, with the folder and the reason in *why when asked. Any
// thread may call; only the environment is read.
#pragma once

#include <filesystem>
#include <string>

namespace cx {

std::filesystem::path UserConfigFolder(std::string* why = nullptr);
std::filesystem::path UserCacheFolder(std::string* why = nullptr);
std::filesystem::path UserRuntimeFolder(std::string* why = nullptr);

}  // namespace cx
