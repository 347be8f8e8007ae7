/*
 * Passes update checks and downloads to the transport, or to MVUpdateManager where the transport
 * has no function for them, and counts those still running. Each request's completion is wrapped
 * in a relay that shares the flight record rather than the service, so it can run after the
 * service is gone. stop() marks that record, after which relays return without calling the
 * completion and new requests are refused.
 */
#include "app/core/MVUpdateService.h"

#include <utility>

// Shared with the completions handed out, which may outlive the service.
struct MVUpdateService::Flights {
    bool stopped = false;
    int checks = 0;
    int downloads = 0;
};

MVUpdateService::MVUpdateService()
    : m_flights(std::make_shared<Flights>())
{
}

MVUpdateService::~MVUpdateService()
{
    stop();
}

void MVUpdateService::setTransport(Transport transport)
{
    m_transport = std::move(transport);
}

bool MVUpdateService::checkForUpdates(MVUpdateManager::CheckCompletion completion)
{
    if (m_flights->stopped || !completion) {
        return false;
    }
    // Raised before the request is handed on: a transport that answers inside the call takes the
    // count from 1 back to 0.
    ++m_flights->checks;
    // Once: a completion called twice would count its flight down twice.
    auto landed = std::make_shared<bool>(false);
    auto relay = [flights = m_flights, landed, completion = std::move(completion)](
                     std::shared_ptr<const MVUpdateCheckResult> result) {
        // std::exchange sets landed and yields its old value: false on the first call, which goes
        // on, and true on a second, which returns.
        if (flights->stopped || std::exchange(*landed, true)) {
            return;
        }
        --flights->checks;
        completion(std::move(result));
    };
    if (m_transport.check) {
        m_transport.check(std::move(relay));
    } else {
        MVUpdateManager::checkForUpdates(std::move(relay));
    }
    return true;
}

bool MVUpdateService::downloadAndVerifyUpdate(
    std::shared_ptr<const MVUpdateReleaseInfo> release, MVUpdateManager::DownloadCompletion completion)
{
    if (m_flights->stopped || !release || !completion) {
        return false;
    }
    ++m_flights->downloads;
    auto landed = std::make_shared<bool>(false);
    auto relay = [flights = m_flights, landed, completion = std::move(completion)](
                     std::shared_ptr<const MVUpdateDownloadResult> result, std::optional<MVError> error) {
        if (flights->stopped || std::exchange(*landed, true)) {
            return;
        }
        --flights->downloads;
        completion(std::move(result), std::move(error));
    };
    if (m_transport.download) {
        m_transport.download(std::move(release), std::move(relay));
    } else {
        MVUpdateManager::downloadAndVerifyUpdate(std::move(release), std::move(relay));
    }
    return true;
}

int MVUpdateService::checksInFlight() const
{
    return m_flights->checks;
}

int MVUpdateService::downloadsInFlight() const
{
    return m_flights->downloads;
}

void MVUpdateService::stop()
{
    m_flights->stopped = true;
    // Relays that arrive later return before their decrement, so zeroing here cannot drive the
    // counts negative.
    m_flights->checks = 0;
    m_flights->downloads = 0;
}

bool MVUpdateService::isStopped() const
{
    return m_flights->stopped;
}
