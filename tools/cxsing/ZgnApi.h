// The engine library's exports bound by name from a loaded libZGN.so, as its callers bind them
// at run time. A plain table of function pointers; Bind fills it and says whether every entry
// was found (DynamicLibrary::Error names a missing one). The table is only valid while the
// library stays loaded; calls follow the exports' own threading rules.
#pragma once

#include "engine/synth/ZgnExports.h"
#include "platform/DynamicLibrary.h"

namespace cx {

struct ZgnApi {
    decltype(&ZGNCreate) Create = nullptr;
    decltype(&ZGNDelete) Delete = nullptr;
    decltype(&ZGNSetStaticSetting) SetStaticSetting = nullptr;
    decltype(&ZGNSetDynamicSetting) SetDynamicSetting = nullptr;
    decltype(&ZGNStart) Start = nullptr;
    decltype(&ZGNStop) Stop = nullptr;
    decltype(&ZGNReset) Reset = nullptr;
    decltype(&ZGNDoStepSynthesis) DoStepSynthesis = nullptr;
    decltype(&ZGNSetPreSynthTime) SetPreSynthTime = nullptr;
    decltype(&ZGNGetPreSynthTime) GetPreSynthTime = nullptr;
    decltype(&ZGNSetVSTiMode) SetVSTiMode = nullptr;
    decltype(&ZGNOnProcessDetach) OnProcessDetach = nullptr;

    bool Bind(DynamicLibrary& lib)
    {
        Create = lib.Bind<decltype(Create)>("ZGNCreate");
        Delete = lib.Bind<decltype(Delete)>("ZGNDelete");
        SetStaticSetting = lib.Bind<decltype(SetStaticSetting)>("ZGNSetStaticSetting");
        SetDynamicSetting = lib.Bind<decltype(SetDynamicSetting)>("ZGNSetDynamicSetting");
        Start = lib.Bind<decltype(Start)>("ZGNStart");
        Stop = lib.Bind<decltype(Stop)>("ZGNStop");
        Reset = lib.Bind<decltype(Reset)>("ZGNReset");
        DoStepSynthesis = lib.Bind<decltype(DoStepSynthesis)>("ZGNDoStepSynthesis");
        SetPreSynthTime = lib.Bind<decltype(SetPreSynthTime)>("ZGNSetPreSynthTime");
        GetPreSynthTime = lib.Bind<decltype(GetPreSynthTime)>("ZGNGetPreSynthTime");
        SetVSTiMode = lib.Bind<decltype(SetVSTiMode)>("ZGNSetVSTiMode");
        OnProcessDetach = lib.Bind<decltype(OnProcessDetach)>("ZGNOnProcessDetach");
        return Create && Delete && SetStaticSetting && SetDynamicSetting && Start && Stop && Reset &&
               DoStepSynthesis && SetPreSynthTime && GetPreSynthTime && SetVSTiMode && OnProcessDetach;
    }
};

}  // namespace cx
