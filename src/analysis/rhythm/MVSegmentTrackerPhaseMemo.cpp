/*
 * Keeps beat phases and one window-maximum table for the bound features, so bind must come first,
 * with non-null features, and a change of object drops both.
 */
#include "analysis/rhythm/MVSegmentTrackerPhaseMemo.h"

#include <bit>

void MVSegmentTrackerPhaseMemo::bind(const MVSegmentRhythmFeaturesPtr& features)
{
    if (features == m_features) {
        return;
    }
    m_features = features;
    m_windowMaxima.reset();
    m_phases.clear();
}

const MVCurveWindowMaxima& MVSegmentTrackerPhaseMemo::windowMaxima()
{
    if (!m_windowMaxima) {
        const std::vector<float>& activation = m_features->fusedActivationData();
        m_windowMaxima = std::make_unique<MVCurveWindowMaxima>(activation.data(), activation.size());
    }
    return *m_windowMaxima;
}

const MVSegmentTrackerPhase* MVSegmentTrackerPhaseMemo::find(double bpm) const
{
    // Bit keys also give NaN a fixed place in the map order, which comparing doubles would not.
    const auto found = m_phases.find(std::bit_cast<uint64_t>(bpm));
    return found == m_phases.end() ? nullptr : &found->second;
}

void MVSegmentTrackerPhaseMemo::keep(double bpm, const MVSegmentTrackerPhase& phase)
{
    m_phases.insert_or_assign(std::bit_cast<uint64_t>(bpm), phase);
}
