// The module test kit: everything a DSP or module test needs besides the
// code under test. Link `kor_testkit` and include "tests/kit/korTestKit.h".
//
//   korTestEngine           engine stand-in: sample rate (and the 64-bit
//                           engine's 4x rate), recursive engine lock, skip
//                           counter; every other engine operation is inert.
//                           (korTestEngine.h)
//   korTestBuffers<T>       a korcChannelBuffers pair of T with builders:
//                           fill, impulse, sine, set, copy. korMakeImpulse,
//                           korMakeSine, korMakeSweep make plain signals.
//                           (korTestBuffers.h)
//   korResponseMeter        impulse response, steady-state gain and phase at
//                           one frequency, stepped sine sweep, THD; korRms,
//                           korPeak, korLevelDb, korMeasureComponent.
//                           korModuleSystem(module) wraps a module for it.
//                           (korResponseMeter.h)
//   korTweakRecorder        recording detail dialog for
//                           OnCreateTweakComponents; korTweakPageRecorder for
//                           the OnTweak... hand-overs; korPanelStandIn, a
//                           module panel that counts refresh requests.
//                           (korGuiStandIns.h)
//   korLogCapture           session-log lines by level and text;
//   korMessageCapture       message boxes (headless GUI bridge).
//                           (korCapture.h)
//   korAllocationCounter    heap allocations of this thread;
//                           KOR_EXPECT_NO_ALLOCATION(stmt) fails a test when
//                           stmt allocates. (korAllocCounter.h)
//   korReadFileBytes        the bytes of a whole file. (korTestFiles.h)
//   korRunWithFileSizeLimit a body run in a child on a "full disk". (korTestFiles.h)
//
// A typical module test:
//
//   korTestEngine engine(44100.0f);
//   my_module<float, 0> m(&engine);
//   m.resetChannelMode();
//   m.resetPreset();
//   m.prepare();
//   korTestBuffers<float> buf(256);
//   buf.sine(0, 1000.0, 44100.0, 0.5);
//   KOR_EXPECT_NO_ALLOCATION(m.process(buf.get(), 256, 1));
//
//   korResponseMeter meter(engine.getInternalSampleRate());
//   korTone t = meter.tone(korModuleSystem(m), 1000.0);
//   EXPECT_NEAR(t.gainDb, -6.0, 0.1);
#pragma once

#include "korAllocCounter.h"
#include "korCapture.h"
#include "korGuiStandIns.h"
#include "korResponseMeter.h"
#include "korTestBuffers.h"
#include "korTestEngine.h"
#include "korTestFiles.h"
