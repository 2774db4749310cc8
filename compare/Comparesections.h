#pragma once
// The sections of the comparison page after the general settings, in the
// order the page shows them. Each builds its group only when its own
// condition holds, renders it with RenderTopLevel and frees it at once.

class TConfigComparison;
class TRegConfig;

using TCompareSection = void (*)(TConfigComparison& comparison, const TRegConfig& config1,
                                 const TRegConfig& config2);

void CompareAnalogInputs(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareAnalogOutputs(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareDiscreteInputs(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareDiscreteOutputs(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void ComparePowerSupplies(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareDisplayPages(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareProgram(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareUserTables(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareRegulators(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareSummators(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareCounters(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareTotalisers(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareTimers(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareSchedule(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareTextPanels(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareKVD2v1(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareKVD2v2(TConfigComparison&, const TRegConfig&, const TRegConfig&);
void CompareTagFields(TConfigComparison&, const TRegConfig&, const TRegConfig&);

inline constexpr TCompareSection CompareSections[] = {
    CompareAnalogInputs, CompareAnalogOutputs, CompareDiscreteInputs, CompareDiscreteOutputs,
    ComparePowerSupplies, CompareDisplayPages, CompareProgram, CompareUserTables,
    CompareRegulators, CompareSummators, CompareCounters, CompareTotalisers,
    CompareTimers, CompareSchedule, CompareTextPanels, CompareKVD2v1,
    CompareKVD2v2, CompareTagFields,
};
