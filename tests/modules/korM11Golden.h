// The golden default block of the m11 record as amp_m11 and pre_m11 write it
// (the valve records are checked field by field in test_amp_m11.cpp).
#pragma once
#include <vector>

#include "kit/korModuleConformance.h"

inline const std::vector<korGoldenField> korM11Golden = {
    {0, korGolden::Int, 2006},
    {4, korGolden::Skip, 0, 540},  // three preamp valve records
    {544, korGolden::Float, 5.0},
    {548, korGolden::Float, 5.0},
    {552, korGolden::Skip, 0, 1300},  // valve records 3..10
    {1852, korGolden::Float, 480.0},  // supply voltage of the output stage
    {1856, korGolden::Skip, 0, 136},
    {1992, korGolden::Float, 5.0},
    {1996, korGolden::Float, 5.0},
    {2000, korGolden::Float, 5.0},
    {2008, korGolden::Int, 11},
    {2012, korGolden::Int, 2006},
    {2016, korGolden::Float, 5.0},
    {2140, korGolden::Float, 7.0},
    {2144, korGolden::Float, 10.0},
    {2148, korGolden::Float, 5.0},
    {2152, korGolden::Float, 10.0},
    {2156, korGolden::Skip, 0, 80},  // supply template 4, 5 uF taps
    {2236, korGolden::Float, 1.0},
    {2240, korGolden::Float, 0.0},
    {2244, korGolden::Skip, 0, 76},  // transformer, matching 5
    {2320, korGolden::Int, 0},
    {2324, korGolden::Int, 0},
    {2328, korGolden::Int, 0},
    {2332, korGolden::Float, 1.0},
    {2336, korGolden::Skip, 0, 240},  // signal stage bands
};
