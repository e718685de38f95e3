// The peak meter of the default playback endpoint through Core Audio.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <functional>
#include <memory>

#include "audio/peak_meter.h"

namespace audio::coreaudio {

// CoCreateInstance, or a stand-in that hands out fakes.
using CreateInstanceFunction =
    std::function<HRESULT(REFCLSID classId, IUnknown* outer, DWORD context, REFIID interfaceId, void** object)>;

// Enumerator → default render endpoint in the console role → its IAudioMeterInformation. Empty
// when any step fails; the enumerator and the device are released before this returns. Needs COM
// initialised on the calling thread, which must also be the one that reads the meter.
std::unique_ptr<PeakMeter> acquireEndpointPeakMeter(const CreateInstanceFunction& createInstance);

// The acquirer the Windows program hands to the core.
PeakMeterAcquirer endpointPeakMeterAcquirer(CreateInstanceFunction createInstance);

}  // namespace audio::coreaudio
