// What the power amps with a path of their own (power_01, power_02) write
// alike: an input triode, the drive into a second triode, a push-pull output
// stage, supply and transformer, run by the module's own per-sample path
// over the section's parts. Their records name these with the same members
// (input, triode, output, supply, transformer, drive, outputLevelDb).
#pragma once
#include <cstddef>

#include "modules/power/korPowerAmpFrame.h"

// The layout of such a record R: the drive knob on the taper law lowers the
// output level by `outputDriveDb` per unit and re-applies it; no feedback.
template <typename R>
constexpr korPowerAmpLayout korTriodeAmpLayout(double outputOffsetDb, double outputDriveDb) {
    korPowerAmpLayout l;
    l.supply = offsetof(R, supply);
    l.transformer = offsetof(R, transformer);
    l.stageA = offsetof(R, input);
    l.stageB = offsetof(R, triode);
    l.output = offsetof(R, output);
    l.outputLevel = offsetof(R, outputLevelDb);
    l.outputOffsetDb = outputOffsetDb;
    l.drive = offsetof(R, drive);
    l.driveLaw = korPowerDriveLaw::Taper;
    l.outputDriveDb = outputDriveDb;
    l.driveReappliesLevel = true;
    return l;
}

// The section's parts only (no pair link, no feedback); the transformer is
// single ended where the output record says so; `directShare`: the supply's
// share is written into the valve records at prepare.
constexpr korPowerSectionConfig korTriodeAmpSection(bool directShare) {
    korPowerSectionConfig c;
    c.front = korPowerFront::DriverSplit;
    c.drive = 1.0;
    c.directShare = directShare;
    c.singleEndedFromStage = true;
    c.feedback = korPowerFeedback::None;
    return c;
}
