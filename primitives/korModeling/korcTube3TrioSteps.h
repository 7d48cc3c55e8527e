// The sections and the step of korcTube3Trio's lanes on one form of its four
// double lanes (korcTube3Trio.h includes this twice, inside the namespace
// of each form, after that form's Wide and its operations).
// A first-order section of each stage on one channel; `pass` marks the lanes
// whose section passes its input all through the run.
struct FirstOrder : korcTube3Lanes::FirstOrderSumsOf<7> {
    FirstOrder(Stage::Filter* const* f, int c, const bool* passing = nullptr)
        : FirstOrderSumsOf{float3(f[0]->J, f[1]->J, f[2]->J),
                         float3(f[0]->K, f[1]->K, f[2]->K),
                         float3(f[0]->p, f[1]->p, f[2]->p),
                         float3(f[0]->x1[c], f[1]->x1[c], f[2]->x1[c]),
                         float3(f[0]->y1[c], f[1]->y1[c], f[2]->y1[c]),
                         passing ? mask3(passing[0], passing[1], passing[2]) : _mm_setzero_ps()} {}
    void storeTo(Stage::Filter* const* f, int c) const {
        for (int i = 0; i < 3; ++i) {
            f[i]->x1[c] = laneFloat(x1, i);
            f[i]->y1[c] = laneFloat(y1, i);
        }
    }
};

// A second-order section of each stage on one channel: its history and
// coefficients in double, the input's term added in single precision.
struct Biquad {
    __m128 n0, pass;
    Wide n1, n2, d1, d2, x1, x2, y1, y2;
    Biquad(Stage::Filter* const* f, int c, const bool* passing = nullptr)
        : n0(float3(f[0]->n0, f[1]->n0, f[2]->n0)),
          pass(passing ? mask3(passing[0], passing[1], passing[2]) : _mm_setzero_ps()),
          n1(wide3(f[0]->n1, f[1]->n1, f[2]->n1)),
          n2(wide3(f[0]->n2, f[1]->n2, f[2]->n2)),
          d1(wide3(f[0]->d1, f[1]->d1, f[2]->d1)),
          d2(wide3(f[0]->d2, f[1]->d2, f[2]->d2)),
          x1(wide3(f[0]->x1[c], f[1]->x1[c], f[2]->x1[c])),
          x2(wide3(f[0]->x2[c], f[1]->x2[c], f[2]->x2[c])),
          y1(wide3(f[0]->y1[c], f[1]->y1[c], f[2]->y1[c])),
          y2(wide3(f[0]->y2[c], f[1]->y2[c], f[2]->y2[c])) {}
    void storeTo(Stage::Filter* const* f, int c, bool allPass = false) {
        if (allPass) {
            y1 = x1;
            y2 = x2;
        }
        for (int i = 0; i < 3; ++i) {
            f[i]->x1[c] = float(laneWide(x1, i));
            f[i]->x2[c] = float(laneWide(x2, i));
            f[i]->y1[c] = float(laneWide(y1, i));
            f[i]->y2[c] = float(laneWide(y2, i));
        }
    }
    // Mode 0 sums every lane, 1 passes the lanes marked, 2 passes them all
    // (the output history then is the input's, taken at the end).
    template <int Mode>
    inline __m128 step(__m128 x) {
        if constexpr (Mode == 2) {
            x2 = x1;
            x1 = widen(x);
            return x;
        }
        const Wide h = (((n1 * x1) + (n2 * x2)) - (d2 * y2)) - (d1 * y1);
        __m128 y = flushState<7>(_mm_add_ps(narrow(h), _mm_mul_ps(n0, x)));
        if constexpr (Mode == 1) y = select(pass, x, y);
        x2 = x1;
        x1 = widen(x);
        y2 = y1;
        y1 = widen(y);
        return y;
    }
};

// Runs stage s[j] over v[j][0..n) of channel c in place at weight 1
// (s[j]->tickPiece on v[j]), j = 0..2, the three in the lanes of one step:
// step i takes v[0][i], v[1][i] and v[2][i], then calls after(i) once their
// outputs are stored. The runs may lie in one buffer, a later stage's
// samples some way behind an earlier one's, as long as no two overlap in a
// step. The caller has asked fits (with the same pass) and passes n >= 1.
template <typename After>
inline void run(Stage* const s[3], float* const v[3], int32_t n, int c, const bool pass[3][4], After&& after) {
    const Stage& a = *s[0];
    const Stage& b = *s[1];
    const Stage& d = *s[2];
    auto of = [&](auto member) {
        return std::array<Stage::Filter*, 3>{&(s[0]->*member), &(s[1]->*member), &(s[2]->*member)};
    };
    const bool passA[3] = {pass[0][0], pass[1][0], pass[2][0]};
    const bool passShelf[3] = {pass[0][1], pass[1][1], pass[2][1]};
    const bool passMiller[3] = {pass[0][2], pass[1][2], pass[2][2]};
    const bool passB[3] = {pass[0][3], pass[1][3], pass[2][3]};
    auto fa = of(&Stage::characterFilterA), fshelf = of(&Stage::cathodeShelfFilter), fmiller = of(&Stage::millerFilter),
         fcathode = of(&Stage::cathodeFilter), ftrack = of(&Stage::biasTrackFilter),
         fresidue = of(&Stage::dynamicBiasFilter), fcoupling = of(&Stage::couplingFilter),
         fb = of(&Stage::characterFilterB), ftop = of(&Stage::topFilter);
    Biquad sa(fa.data(), c, passA);
    FirstOrder shelf(fshelf.data(), c, passShelf);
    FirstOrder miller(fmiller.data(), c, passMiller);
    FirstOrder cathode(fcathode.data(), c);
    FirstOrder track(ftrack.data(), c);
    FirstOrder residue(fresidue.data(), c);
    FirstOrder coupling(fcoupling.data(), c);
    Biquad sb(fb.data(), c, passB);
    Biquad top(ftop.data(), c);
    auto w3 = [&](auto get) { return wide3(get(a), get(b), get(d)); };
    const __m128 limit = float3(a.limitInput[0], b.limitInput[0], d.limitInput[0]);
    const Wide offset = w3([&](const Stage& t) { return t.wide.offsetFromLow[0][c]; });
    const Wide inv = w3([](const Stage& t) { return t.wide.invStep; });
    const Wide divider = w3([](const Stage& t) { return t.wide.divider; });
    const Wide slope = w3([](const Stage& t) { return t.wide.tangentSlope[0]; });
    const Wide intercept = w3([](const Stage& t) { return t.wide.tangentIntercept[0]; });
    const Wide invGain = w3([](const Stage& t) { return t.wide.invOutputGain; });
    const Wide residueRest = w3([](const Stage& t) { return t.residueRest; });
    const Wide residueNear = w3([](const Stage& t) { return 0x1p-40 * std::fabs(t.residueRest); });
    const Wide rest = w3([](const Stage& t) { return t.restLevel; });
    const Wide restNear = w3([](const Stage& t) { return 0x1p-40 * std::fabs(t.restLevel); });
    const Wide residueOut = w3([](const Stage& t) { return t.residueRestOut; });
    const Wide trackOut = w3([](const Stage& t) { return t.trackRestOut; });
    const Wide idle = w3([](const Stage& t) { return t.idleOutputWide; });
    Wide shift = w3([&](const Stage& t) { return t.biasOffset[c]; });
    // Table 0 read two lanes side by side: a's and b's, and d's in lanes 2
    // and 3 (lane 3 repeats lane 2).
    const korcTube3Lanes::Table0Pair table0ab{a.transferTables, b.transferTables};
    const korcTube3Lanes::Table0Pair table0d{d.transferTables, d.transferTables};
    float* const va = v[0];
    float* const vb = v[1];
    float* const vc = v[2];
    auto run = [&]<int ModeA, int ModeB>() __attribute__((always_inline)) {
        for (int32_t i = 0; i < n; ++i) {
            __m128 x = flushTiny(float3(va[i], vb[i], vc[i]));
            if (__builtin_expect(
                    _mm_movemask_ps(_mm_cmple_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), _mm_set1_ps(1e6f))) != 15, 0)) {
                x = float3(korcTubeCommon::safeInput(laneFloat(x, 0)), korcTubeCommon::safeInput(laneFloat(x, 1)),
                           korcTubeCommon::safeInput(laneFloat(x, 2)));
            }
            const __m128 g1 = sa.template step<ModeA>(x);
            const __m128 g = miller.passOrSum(shelf.passOrSum(g1));
            const __m128 e0 = _mm_and_ps(_mm_cmpgt_ps(g, limit), _mm_sub_ps(g, limit));
            const Wide a0 = (widen(g) + (offset - shift)) * inv;
            const Wide v0 = halves(table0ab.read(lowHalf(a0)), table0d.readTwice(highHalf(a0)));
            Wide m = v0 - divider * widen(e0);
            Wide line = a0 * slope + intercept;
            if (__builtin_expect((zeroBlendLanes(m, line) & 7) != 0, 0)) {
                // A blend of exactly 0: table 1's terms weigh in by 0 as in
                // the full blend (their sign may decide the zero's).
                double mm[3], ll[3];
                for (int j = 0; j < 3; ++j) {
                    mm[j] = laneWide(m, j);
                    ll[j] = laneWide(line, j);
                    if (mm[j] == 0.0)
                        korcTube3Lanes::zeroBlend(*s[j], c, laneFloat(g, j), laneFloat(e0, j), laneWide(shift, j),
                                                  laneWide(a0, j), laneWide(v0, j), mm[j], ll[j]);
                }
                m = wide3(mm[0], mm[1], mm[2]);
                line = wide3(ll[0], ll[1], ll[2]);
            }
            const __m128 r = narrow(nearRest(((m - line) * invGain) - residueRest, residueNear));
            const Wide u = widen(residue.sum(r)) + residueOut;
            const __m128 q = cathode.sum(narrow(nearRest(m - rest, restNear)));
            shift = (widen(track.sum(q)) + trackOut) - u;
            if (__builtin_expect(withinBounds(shift) != 15, 0)) {
                shift = wide3(korcTubeCommon::boundedShift(laneWide(shift, 0)),
                              korcTubeCommon::boundedShift(laneWide(shift, 1)),
                              korcTubeCommon::boundedShift(laneWide(shift, 2)));
            }
            const __m128 cp = coupling.sum(narrow(m - idle));
            const __m128 o1 = sb.template step<ModeB>(cp);
            const __m128 y = _mm_xor_ps(top.template step<0>(o1), _mm_set1_ps(-0.0f));
            va[i] = _mm_cvtss_f32(y);
            vb[i] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
            vc[i] = _mm_cvtss_f32(_mm_movehl_ps(y, y));
            after(i);
        }
    };
    auto mode = [](const bool* p) { return p[0] && p[1] && p[2] ? 2 : p[0] || p[1] || p[2] ? 1 : 0; };
    const int modeA = mode(passA), modeB = mode(passB);
    if (modeA == 2 && modeB == 2) {
        run.template operator()<2, 2>();
    } else {
        run.template operator()<1, 1>();
    }
    for (int j = 0; j < 3; ++j) s[j]->biasOffset[c] = laneWide(shift, j);
    sa.storeTo(fa.data(), c, modeA == 2);
    shelf.storeTo(fshelf.data(), c);
    miller.storeTo(fmiller.data(), c);
    cathode.storeTo(fcathode.data(), c);
    track.storeTo(ftrack.data(), c);
    residue.storeTo(fresidue.data(), c);
    coupling.storeTo(fcoupling.data(), c);
    sb.storeTo(fb.data(), c, modeB == 2);
    top.storeTo(ftop.data(), c);
}
