#pragma once
// The frequency shifter's two allpass branches at rates other than the
// design rate: the corner (Hz) of each section and the carrier turn that
// goes with them. A section (q - z^-2) / (1 - q z^-2) of corner fc has
// q = (1 - a) / (1 + a), a = tan(2 pi fc / rate); a first-order section
// (q - z^-1) / (1 - q z^-1) has a = tan(pi fc / rate).
//
// Each row was fitted offline at its rate so that the branches stay 90
// degrees apart from 15 Hz to near half the rate, while the second branch,
// turned by the carrier's constant turn, has at every frequency up to
// 10.5 kHz the phase the design-rate branches have there. The dry and the
// unshifted wet signal (and the feedback loop) then add as they do at the
// design rate across the band. The fixed branches only keep the phase of
// their hertz at one rate: at another the same settings played up to 30 dB
// louder or quieter at some frequencies. Higher rates take more sections,
// the 90-degree band being wider.
//
// Between two rows the corners (in log) and the turn are interpolated in
// log rate; the rows of one table come from one continuous fit, so their
// sections correspond.
#include <cstdint>

inline constexpr int32_t kHilbertMaxSections = 10;

struct HilbertPairCorners {
  double rate;
  double a[kHilbertMaxSections];
  double b[kHilbertMaxSections];
  double turn;
};

// How a table's rows are built: the sections a branch, whether they are
// first-order sections in z^-1 rather than sections in z^-2, and whether
// branch A is negated.
struct HilbertPairShape {
  int32_t sectionsA;
  int32_t sectionsB;
  bool firstOrder;
  bool negateA;
};

// Rates below 32 kHz: first-order sections, nine in branch A (negated) and
// eight in branch B. Sections in z^-2 have a phase that mirrors itself about
// a quarter of the rate, so at these rates they cannot follow the design
// rate's phase up to the top tones; first-order sections can (at 22.05 kHz
// branch B's design coefficients would follow it exactly, but branch A then
// needs a half-sample delay that sections with real poles cannot give). Each
// row was fitted with the branches 90 degrees apart from 20 Hz to 43 % of the
// rate and the wet signal's phase the design rate's from 50 Hz to 36 % of the
// rate, each fit started from the one at the next rate.
inline constexpr HilbertPairShape kFirstOrderShape{9, 8, true, true};
inline constexpr HilbertPairCorners kFirstOrderPairs[] = {
    {16000,
     {7647.46246, 4601.35651, 1478.46365, 1478.2964, 589.998656, 203.877978, 112.83599, 40.103547, 5.86966677},
     {6593.36412, 2066.35468, 2066.35463, 800.097505, 366.467837, 141.812959, 73.6625761, 19.5813352},
     0.0150458351},
    {22050,
     {10328.6405, 5623.51425, 2038.6308, 2038.56835, 776.018267, 282.765435, 117.450281, 81.7015356, 8.77963},
     {8471.38183, 2661.13239, 2661.10951, 1219.0459, 462.584507, 140.014039, 140.012447, 32.8413248},
     1.08512551},
    {27000,
     {12498.5231, 4975.80255, 3739.4909, 1376.64901, 1376.6393, 239.753574, 131.097928, 131.082034, 10.4467476},
     {9615.78932, 2470.16794, 2470.16792, 2470.16774, 429.734713, 171.179137, 171.179127, 42.6281972},
     1.6327721},
    {32000,
     {14678.1327, 4373.07026, 4370.93453, 2430.61439, 996.554494, 185.66079, 185.660602, 185.660365, 11.6709379},
     {10702.5532, 2694.87563, 2694.87017, 2694.86824, 407.220724, 205.87361, 205.873592, 51.0080328},
     2.03117505},
};

// Rates from 32 kHz up to the design rate: eight sections a branch, fitted
// as above to the design rate's phase up to 36 % of the rate. The last row
// is the design rate's own branches, so the rows below it meet them there.
inline constexpr HilbertPairShape kEightSections{8, 8, false, false};
inline constexpr HilbertPairCorners kEightSectionPairs[] = {
    {32000,
     {2074.12073, 2067.84756, 789.826159, 312.57201, 151.541029, 62.7201782, 18.5688625, 0.0100000002},
     {3424.89412, 1786.19101, 1436.19212, 469.914365, 222.352231, 98.3952088, 37.1406667, 5.49683827},
     -1.76291162},
    {36000,
     {2547.07086, 2547.06957, 803.211712, 424.852086, 164.99446, 77.4152926, 25.1092978, 1.58327948},
     {3820.93425, 2627.51001, 1397.99927, 550.958052, 283.77485, 105.22856, 50.5632874, 9.0172786},
     -1.1298382},
    {40000,
     {3541.21398, 2476.77848, 933.49802, 501.179621, 188.503208, 92.0388694, 31.681178, 3.8260117},
     {4432.4582, 3118.62707, 1537.71359, 663.395286, 323.754991, 122.8441, 60.7569253, 13.94411},
     -0.556509612},
    {44100,
     {4467.00758, 2522.17363, 1187.95766, 531.35028, 234.327372, 101.408783, 39.9907692, 6.80774684},
     {5227.50456, 3476.89849, 1751.28584, 796.683842, 353.315916, 154.790846, 65.1807759, 21.571425},
     0},
};

// Rates from 48 to 80 kHz: nine sections a branch.
inline constexpr HilbertPairShape kNineSections{9, 9, false, false};
inline constexpr HilbertPairCorners kNineSectionPairs[] = {
    {48000,
     {2800.84221, 1342.613, 5236.07252, 626.601628, 252.134445, 125.126386, 44.2233596, 10.1480298, 1},
     {4026.65432, 5880.01595, 1910.99904, 943.539093, 394.482399, 175.874167, 79.2542818, 22.5416215, 3.85411057},
     0.505543966},
    {56000,
     {3594.89722, 1725.89924, 6881.66392, 808.022823, 339.021721, 154.09512, 65.0853881, 18.4017741, 1.50718682},
     {5218.73472, 7310.7574, 2452.63532, 1205.61907, 525.455424, 223.828123, 104.701678, 36.5520507, 7.26133135},
     1.50780807},
    {64000,
     {4700.45188, 2272.96529, 9000.12471, 1054.10866, 457.270985, 200.02204, 89.5726707, 30.6347088, 4.49637341},
     {6595.76586, 9186.79035, 3253.10562, 1570.07121, 696.354864, 300.009297, 135.774127, 54.7421362, 15.073015},
     2.57887616},
    {72000,
     {6243.83144, 2598.81554, 8586.52146, 1126.78764, 553.555791, 221.405705, 99.7649822, 40.5534138, 5.67701442},
     {8396.40133, 8396.40313, 4140.5012, 1656.7293, 803.03985, 355.979356, 142.691411, 68.6459167, 19.6190522},
     3.07004238},
    {80000,
     {7487.43576, 3181.60829, 7487.43563, 1088.30031, 640.0547, 240.511837, 101.204504, 49.692742, 6.35949486},
     {9246.79043, 7563.58338, 5181.43335, 1822.76187, 799.672949, 422.87254, 138.830094, 81.3683427, 22.8019482},
     3.36628545},
};

// Rates from 80 to 192 kHz: ten sections a branch.
inline constexpr HilbertPairShape kTenSections{10, 10, false, false};
inline constexpr HilbertPairCorners kTenSectionPairs[] = {
    {80000,
     {5146.40715, 15723.1019, 10235.0441, 2314.68332, 1065.88445, 465.295589, 201.62083, 90.6996393, 31.3735058, 4.60390117},
     {15705.7425, 3430.17396, 7523.15458, 10818.9215, 1577.2566, 709.13011, 303.80009, 136.775466, 55.8210276, 15.447969},
     -0.518021204},
    {88200,
     {5394.81249, 13828.7625, 11835.4702, 2305.92518, 1080.65043, 468.451145, 202.805143, 91.3666339, 31.8160513, 4.67166452},
     {13161.1997, 3480.04486, 8138.15923, 13161.2013, 1580.64598, 718.508468, 305.225243, 137.632721, 56.424174, 15.6819757},
     -0.491309003},
    {96000,
     {6091.47109, 12527.6231, 12527.6246, 2291.70278, 1104.94002, 483.000385, 204.789391, 93.5244957, 33.1188241, 4.8557894},
     {13277.6021, 3686.62843, 9389.03928, 12177.2057, 1555.10109, 750.34324, 309.622031, 139.634635, 58.3362893, 16.3373813},
     -0.415133576},
    {112000,
     {7397.0763, 11978.9829, 11978.9829, 2526.26565, 1076.35971, 540.470314, 208.858158, 98.4140655, 36.901609, 5.28994597},
     {13381.472, 4407.92161, 11087.0529, 11087.0564, 1533.86681, 803.714333, 333.083348, 140.826654, 64.2006093, 18.0247142},
     -0.224238791},
    {128000,
     {9171.47364, 11035.1221, 11035.1199, 2759.92251, 1042.02547, 593.206564, 213.159712, 101.430837, 40.2487972, 5.62065526},
     {13790.6052, 5144.61679, 11061.2872, 11061.2871, 1542.86917, 835.142533, 355.215944, 140.521249, 69.3393257, 19.403393},
     -0.0796445549},
    {144000,
     {10380.4215, 10380.4223, 10380.4222, 3053.49266, 1000.07844, 636.007792, 219.316736, 102.050333, 43.1026784, 5.85406304},
     {15570.1091, 5805.33315, 10398.1033, 10398.1032, 1620.78526, 817.854739, 381.102698, 138.556771, 73.5719134, 20.4561941},
     0.022541646},
    {160000,
     {10327.9898, 10327.9892, 10327.9891, 3316.60745, 964.26931, 672.173999, 224.504471, 101.968925, 45.3616091, 6.01736782},
     {17229.236, 6556.35828, 9715.31674, 9715.31669, 1689.95503, 797.067169, 403.542481, 136.59837, 76.9381983, 21.2260974},
     0.0943007589},
    {176400,
     {10257.3005, 10257.3035, 10257.3044, 3542.54055, 931.822358, 706.262659, 228.516406, 101.754544, 47.19509, 6.13959188},
     {18786.3299, 8476.29782, 8476.2964, 8476.29764, 1741.66485, 780.959887, 422.115463, 134.901844, 79.7311135, 21.8169085},
     0.148167931},
    {192000,
     {10343.0146, 10343.0161, 10343.0165, 3585.56058, 1019.34182, 665.863844, 239.104604, 100.563326, 49.4998777, 6.3192487},
     {19972.1175, 8492.42169, 8492.42314, 8492.42227, 1828.94436, 776.821723, 432.529558, 136.886321, 81.3828134, 22.6632101},
     0.212152736},
};
