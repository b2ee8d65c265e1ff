/*
 * Keeps a list of shared device kinds and answers by index. Names and Find go through GetDevCaps,
 * so a device whose capabilities cannot be read is left out of both but still counted and can
 * still be opened. Open clears the caller's pointer and then hands the chosen device to
 * WaveOut::Open. System builds the process set once from the PortAudio enumeration, adding a null
 * device when that yields none.
 */
#include "platform/WaveOutDevices.h"

#include <cctype>

#include "platform/NullWaveOut.h"
#include "platform/PortAudioWaveOut.h"

namespace cx {

namespace {
// Compares byte by byte without case; the cast to unsigned char keeps bytes above 127 from
// reaching toupper as negative values. Lengths must match first, so "Speakers" against "speakers "
// fails.
bool SameDeviceName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}
}  // namespace

WaveOutDevices& WaveOutDevices::System()
{
    // Never destroyed: a worker may still play while the process exits.
    static WaveOutDevices& devices = *[] {
        auto* set = new WaveOutDevices;
        for (auto& device : PortAudioWaveOut::Enumerate()) {
            set->Add(std::move(device));
        }
        // The fallback is used only when enumeration gave nothing, so index 0 always exists in the
        // system set.
        if (set->GetNumDevs() == 0) {
            set->Add(std::make_shared<NullWaveOut>());
        }
        return set;
    }();
    return devices;
}

WaveResult WaveOutDevices::GetDevCaps(uint32_t index, WaveOutCaps& caps) const
{
    if (index >= m_devices.size()) {
        return WaveResult::BadDeviceId;
    }
    // A device that exists but cannot report its capabilities reads as NoDriver, not BadDeviceId.
    return m_devices[index]->GetCaps(caps) ? WaveResult::Ok : WaveResult::NoDriver;
}

std::vector<std::string> WaveOutDevices::Names() const
{
    std::vector<std::string> names;
    WaveOutCaps caps;
    for (uint32_t i = 0; i < GetNumDevs(); ++i) {
        if (GetDevCaps(i, caps) == WaveResult::Ok) {
            names.push_back(caps.name);
        }
    }
    return names;
}

uint32_t WaveOutDevices::Find(std::string_view name) const
{
    WaveOutCaps caps;
    for (uint32_t i = 0; i < GetNumDevs(); ++i) {
        // The first match in device order wins, so of two devices with the same name the later one
        // is never found.
        if (GetDevCaps(i, caps) == WaveResult::Ok && SameDeviceName(caps.name, name)) {
            return i;
        }
    }
    return kNotFound;
}

WaveResult WaveOutDevices::Open(uint32_t index, const WaveFormat& format, PostTarget* callback,
                                std::unique_ptr<WaveOut>& out) const
{
    // Cleared before the index check, so a bad index never leaves an earlier stream in out.
    out.reset();
    if (index >= m_devices.size()) {
        return WaveResult::BadDeviceId;
    }
    return WaveOut::Open(*m_devices[index], format, callback, out);
}

}  // namespace cx
