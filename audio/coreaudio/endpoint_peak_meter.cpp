/*
 * Walks from a COM factory to the default playback device's peak meter and wraps that in the
 * PeakMeter interface. Each step needs the object the previous one returned, so the first failure
 * ends the walk with an empty pointer. The adapter leaves notifyOnChange at its default, so its
 * readers have to keep polling.
 */
#include "audio/coreaudio/endpoint_peak_meter.h"

#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <type_traits>

#include "audio/coreaudio/audio_meter_information.h"

namespace audio::coreaudio {
namespace {

using Microsoft::WRL::ComPtr;

// The channel count travels as a pointer, so a type of merely the same size would not do.
static_assert(std::is_same_v<UINT, std::uint32_t>, "the meter's counts pass straight through");

// Holds the one reference to the endpoint's meter; destroying the adapter releases it.
class EndpointPeakMeter : public PeakMeter {
public:
    explicit EndpointPeakMeter(ComPtr<IAudioMeterInformation> meter) : meter_(std::move(meter)) {}

    // HRESULT and Status are both long, so failure codes stay negative on the way through.
    Status GetMeteringChannelCount(std::uint32_t* count) override { return meter_->GetMeteringChannelCount(count); }
    Status GetChannelsPeakValues(std::uint32_t count, float* peaks) override {
        return meter_->GetChannelsPeakValues(count, peaks);
    }

private:
    ComPtr<IAudioMeterInformation> meter_;
};

}  // namespace

std::unique_ptr<PeakMeter> acquireEndpointPeakMeter(const CreateInstanceFunction& createInstance) {
    ComPtr<IMMDeviceEnumerator> enumerator;
    // The pointer is checked as well as the result, since the next step dereferences it.
    if (FAILED(createInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                              reinterpret_cast<void**>(enumerator.ReleaseAndGetAddressOf()))) ||
        !enumerator)
        return nullptr;

    ComPtr<IMMDevice> device;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.ReleaseAndGetAddressOf())) || !device)
        return nullptr;

    ComPtr<IAudioMeterInformation> meter;
    if (FAILED(device->Activate(__uuidof(IAudioMeterInformation), CLSCTX_ALL, nullptr,
                                reinterpret_cast<void**>(meter.ReleaseAndGetAddressOf()))) ||
        !meter)
        return nullptr;

    return std::make_unique<EndpointPeakMeter>(std::move(meter));
}

PeakMeterAcquirer endpointPeakMeterAcquirer(CreateInstanceFunction createInstance) {
    // The lambda owns its copy of the factory, and every call looks up the default device afresh.
    return [createInstance = std::move(createInstance)] { return acquireEndpointPeakMeter(createInstance); };
}

}  // namespace audio::coreaudio
