#pragma once
// The program folder holds velmaro.ini, CHALLENGES/, DB/, defaultclasses.txt,
// printlogo.bmp and printfooter.txt: the executable's folder, or VELMARO_HOME when set.
#include <filesystem>

namespace velmaro {

std::filesystem::path programFolder();
// The folder of the program folder that holds the events, one folder each.
inline constexpr const char* kChallengesFolder = "CHALLENGES";
// Tests and tools point the program folder elsewhere.
void setProgramFolder(const std::filesystem::path& folder);

} // namespace velmaro
