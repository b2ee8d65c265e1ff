// The 17 timbre parameters of a virtual voice as the dialogs show them, in their order: the
// name (the key in the virtual voice's parameter list, compared exactly) and the ids of the
// up-down control and the edit that show it. Constant data, any thread.
#pragma once

struct TimbreParameterId {
    const char* name;
    int spinId;
    int editId;
};

inline constexpr int kTimbreParameterCount = 17;

inline constexpr TimbreParameterId kTimbreParameters[kTimbreParameterCount] = {
    {"Harmonics", 1018, 1019},
    {"Noise", 1024, 1023},
    {"Brightness", 1026, 1025},
    {"Clearness", 1028, 1027},
    {"Gender Factor", 1030, 1029},
    {"Resonance1 Frequency", 1036, 1035},
    {"Resonance1 Band Width", 1038, 1037},
    {"Resonance1 Amplitude", 1040, 1039},
    {"Resonance2 Frequency", 1042, 1041},
    {"Resonance2 Band Width", 1044, 1043},
    {"Resonance2 Amplitude", 1046, 1045},
    {"Resonance3 Frequency", 1048, 1047},
    {"Resonance3 Band Width", 1050, 1049},
    {"Resonance3 Amplitude", 1052, 1051},
    {"Resonance4 Frequency", 1054, 1053},
    {"Resonance4 Band Width", 1056, 1055},
    {"Resonance4 Amplitude", 1058, 1057},
};
