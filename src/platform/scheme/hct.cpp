/*
 * Converts between sRGB colours and CAM16 hue and chroma paired with CIE L* as tone. Reading a
 * colour runs one way: channels to linear light, to XYZ, then through camFromXyz, with the tone
 * taken from Y alone. Building one runs backwards and has no closed form, so Hct::from searches
 * for the J that gives the wanted luminance and, when sRGB cannot show the result, searches again
 * for a lower chroma. Both directions share viewing conditions and inverse matrices that are
 * computed on first use and stay constant afterwards. Luminance and linear channels run from 0 to
 * 100 throughout, not 0 to 1.
 */
#include "scheme/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace bw {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// The two constants belong together: kEpsilon * kKappa is exactly 8, the L* at which the linear
// and the cube root branch of labF meet. Changing one alone opens a step there.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// Linear sRGB (0-100) <-> CIE XYZ (Y 0-100), D65.
constexpr Mat3 kSrgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                           {0.2126, 0.7152, 0.0722},
                           {0.01932141, 0.11916382, 0.95034478}}};
// CAT16: XYZ to the cone-like space in which CAM16 adapts.
constexpr Mat3 kXyzToCam16Rgb{{{0.401288, 0.650173, -0.051461},
                               {-0.250268, 1.204414, 0.045854},
                               {-0.002079, 0.048952, 0.953127}}};
constexpr Vec3 kWhiteD65{95.047, 100.0, 108.883};

Vec3 multiply(const Mat3 &m, const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Cofactors over the determinant. Cyclic indices carry the alternating signs, and taking rows from
// j and columns from i does the transposing. There is no test for a zero determinant, so the
// matrix must be invertible.
Mat3 inverse(const Mat3 &m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                       - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                       + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    }
    return r;
}

// Derived from kSrgbToXyz, so an edit to that matrix changes both directions together.
const Mat3 &xyzToSrgb()
{
    static const Mat3 matrix = inverse(kSrgbToXyz);
    return matrix;
}

const Mat3 &cam16RgbToXyz()
{
    static const Mat3 matrix = inverse(kXyzToCam16Rgb);
    return matrix;
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its argument, hence the added turn: -30 becomes 330, and 725 becomes
    // 5.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

double toRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }

double linearized(int channel)
{
    // Channels up to 10 fall on the linear segment (10 / 255 = 0.039), 11 and above on the power
    // curve.
    const double normalized = channel / 255.0;
    const double linear = normalized <= 0.040449936 ? normalized / 12.92
                                                    : std::pow((normalized + 0.055) / 1.055, 2.4);
    return linear * 100.0;
}

int delinearized(double linear)
{
    const double normalized = linear / 100.0;
    const double encoded = normalized <= 0.0031308 ? normalized * 12.92
                                                   : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    // The clamp absorbs channels slightly out of range. Negative input takes the linear branch
    // above, so pow does not see it.
    return std::clamp(static_cast<int>(std::lround(encoded * 255.0)), 0, 255);
}

Vec3 linearRgbOf(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return {linearized(rgb.red()), linearized(rgb.green()), linearized(rgb.blue())};
}

QColor colorFromLinearRgb(const Vec3 &linear)
{
    return QColor(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

double labF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }

double labInvF(double ft)
{
    // Testing the cube against kEpsilon picks the same branch that labF took. L* 50 gives ft = 66
    // / 116, whose cube is 0.184, so Y is 18.4.
    const double cube = ft * ft * ft;
    return cube > kEpsilon ? cube : (116.0 * ft - 16.0) / kKappa;
}

// The CAM16 constants that depend only on the viewing conditions.
struct ViewingConditions {
    // makeStandardConditions fills these by position, so their order here must match its return
    // statement.
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    Vec3 rgbD;
    double chromaFactor = 0; // (1.64 - 0.29^n)^0.73
};

ViewingConditions makeStandardConditions()
{
    const double adaptingLuminance = 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;

    const Vec3 rgbW = multiply(kXyzToCam16Rgb, kWhiteD65);
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0)
                              : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    // The degree of adaptation to the white: about 0.85 here, with an adapting luminance of about
    // 11.7. At 1, the rgbD factors would bring every channel of the white to 100.
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    const Vec3 rgbD{d * (100.0 / rgbW[0]) + 1.0 - d, d * (100.0 / rgbW[1]) + 1.0 - d,
                    d * (100.0 / rgbW[2]) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromLstar(backgroundLstar) / kWhiteD65[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        // The white goes through the same compression that camFromXyz applies to a colour, so that
        // J comes out relative to it.
        const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    // nbb is passed twice because ncb has the same value, and f also serves as nc.
    return {n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD, std::pow(1.64 - std::pow(0.29, n), 0.73)};
}

const ViewingConditions &standardConditions()
{
    static const ViewingConditions conditions = makeStandardConditions();
    return conditions;
}

struct Cam {
    double j = 0, chroma = 0, hue = 0;
};

double eccentricity(double hueDegrees)
{
    const double huePrime = hueDegrees < 20.14 ? hueDegrees + 360.0 : hueDegrees;
    // Stays between 0.7 and 1.2, so the p1 built from it is never zero.
    return 0.25 * (std::cos(toRadians(huePrime) + 2.0) + 3.8);
}

Cam camFromXyz(const Vec3 &xyz)
{
    const ViewingConditions &vc = standardConditions();
    const Vec3 rgbC = multiply(kXyzToCam16Rgb, xyz);
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double adapted = vc.rgbD[i] * rgbC[i];
        // The power is taken of the magnitude and the sign put back after, because a fractional
        // power of a negative number is NaN.
        const double af = std::pow(vc.fl * std::abs(adapted) / 100.0, 0.42);
        rgbA[i] = std::copysign(400.0 * af / (af + 27.13), adapted);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
    const double ac = p2 * vc.nbb;
    // ac is held at zero or above for the same reason. Black gives J 0 and, through the square
    // root below, chroma 0.
    const double j = 100.0 * std::pow(std::max(ac, 0.0) / vc.aw, vc.c * vc.z);
    const double p1 = 50000.0 / 13.0 * eccentricity(hue) * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * vc.chromaFactor;
    return {j, alpha * std::sqrt(j / 100.0), hue};
}

// What the inverse model takes from the hue alone: a solve evaluates it at one hue many times, and
// these are half its transcendental calls.
struct HueTerms {
    double p1, hSin, hCos;
    explicit HueTerms(double hue)
    {
        const ViewingConditions &vc = standardConditions();
        const double hueRadians = toRadians(hue);
        // Must stay the same product as p1 in camFromXyz, or a colour would not survive the round
        // trip.
        p1 = eccentricity(hue) * (50000.0 / 13.0) * vc.nc * vc.ncb;
        hSin = std::sin(hueRadians);
        hCos = std::cos(hueRadians);
    }
};

Vec3 xyzFromCam(double j, double chroma, const HueTerms &hue)
{
    const ViewingConditions &vc = standardConditions();
    // With J at 0 the division would be by zero. Black has no chroma anyway.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / vc.chromaFactor, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = hue.p1;
    const double p2 = ac / vc.nbb;
    const double hSin = hue.hSin;
    const double hCos = hue.hCos;
    // Solves the forward formula for t together with the hue direction. Zero chroma gives t = 0
    // and so a = b = 0. For a large t and a negative sine or cosine the denominator can reach zero
    // or below, so callers must check what comes back.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    // Undoes the sums for p2, a and b in camFromXyz. With a = b = 0 all three are p2 * 460 / 1403,
    // and (40 + 20 + 1) / 20 times that is p2 again.
    const Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                    (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                    (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 rgbF{};
    for (int i = 0; i < 3; ++i) {
        // The forward response stays below 400. Magnitudes above that make the quotient negative,
        // and the max turns it into 0 before the fractional power.
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        const double rgbC = std::copysign(100.0 / vc.fl * std::pow(base, 1.0 / 0.42), rgbA[i]);
        rgbF[i] = rgbC / vc.rgbD[i];
    }
    return multiply(cam16RgbToXyz(), rgbF);
}

// The J that gives the luminance y at this hue and chroma. Luminance grows with J along a line of
// constant hue and chroma, so halving the interval converges; 28 halvings leave J within 4e-7,
// far below what an 8-bit channel shows (a theme is many of these solves, before the first frame).
double solveJ(const HueTerms &hue, double chroma, double y)
{
    double low = 0.0;
    double high = 100.0;
    for (int i = 0; i < 28; ++i) {
        const double mid = (low + high) / 2.0;
        const double midY = xyzFromCam(mid, chroma, hue)[1];
        // A result that is not finite counts as too dark, so the search moves on to a higher J.
        if (!std::isfinite(midY) || midY < y)
            low = mid;
        else
            high = mid;
    }
    return (low + high) / 2.0;
}

// Linear sRGB of (hue, chroma, luminance y), when sRGB can show it.
std::optional<Vec3> inGamutLinearRgb(const HueTerms &hue, double chroma, double y)
{
    // solveJ returns a number even when no J reaches y at this chroma, so the luminance is
    // compared again. The tolerance is 0.2 percent of y, but at least 0.002.
    const double j = solveJ(hue, chroma, y);
    const Vec3 xyz = xyzFromCam(j, chroma, hue);
    if (std::abs(xyz[1] - y) > 0.002 * std::max(y, 1.0))
        return std::nullopt;
    const Vec3 linear = multiply(xyzToSrgb(), xyz);
    // The slack vanishes in rounding: -0.01 encodes to about -0.3 of a level and 100.01 to about
    // 255.01, which give 0 and 255. NaN passes the luminance comparison above and is stopped by
    // isfinite.
    constexpr double kSlack = 0.01;
    for (double channel : linear) {
        if (!std::isfinite(channel) || channel < -kSlack || channel > 100.0 + kSlack)
            return std::nullopt;
    }
    return linear;
}

} // namespace

double lstarFromY(double y) { return 116.0 * labF(y / 100.0) - 16.0; }

double yFromLstar(double lstar) { return 100.0 * labInvF((lstar + 16.0) / 116.0); }

double luminanceOf(const QColor &color) { return multiply(kSrgbToXyz, linearRgbOf(color))[1]; }

double lstarOf(const QColor &color) { return lstarFromY(luminanceOf(color)); }

double contrastRatio(const QColor &a, const QColor &b)
{
    const double ya = luminanceOf(a);
    const double yb = luminanceOf(b);
    // The 5 is the 0.05 of the WCAG formula on a scale of 0 to 100. White on black gives 105 / 5 =
    // 21, in either argument order.
    return (std::max(ya, yb) + 5.0) / (std::min(ya, yb) + 5.0);
}

double hueDistance(double a, double b)
{
    // 350 and 10 differ by 340, which the next line turns into 20.
    const double d = std::abs(sanitizeDegrees(a) - sanitizeDegrees(b));
    return d > 180.0 ? 360.0 - d : d;
}

Hct::Hct(const QColor &color) : m_color(color.toRgb())
{
    // Hue, chroma and tone are measured from the 8-bit colour, so an Hct made by from() reports
    // what the rounded colour has, not exactly what was asked for.
    m_color.setAlpha(255);
    const Vec3 xyz = multiply(kSrgbToXyz, linearRgbOf(m_color));
    const Cam cam = camFromXyz(xyz);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = lstarFromY(xyz[1]);
}

Hct Hct::fromColor(const QColor &color) { return Hct(color); }

Hct Hct::from(double hue, double chroma, double tone)
{
    hue = sanitizeDegrees(hue);
    const double y = yFromLstar(std::clamp(tone, 0.0, 100.0));
    const auto grey = [y] {
        // The luminance row of kSrgbToXyz sums to 1, so a grey's linear channel equals its Y. Tone
        // 50 has Y 18.4, which becomes level 119.
        const int level = delinearized(y);
        return Hct(QColor(level, level, level));
    };
    if (tone <= 0.0 || tone >= 100.0 || chroma < 0.0001)
        return grey();
    // Built once for up to 17 gamut tests, each of which runs xyzFromCam 29 times.
    const HueTerms terms(hue);
    if (const auto exact = inGamutLinearRgb(terms, chroma, y))
        return Hct(colorFromLinearRgb(*exact));
    // Out of gamut: the most chroma that still fits, found by halving (to 1/65536 of the chroma
    // asked for); chroma zero always fits.
    double low = 0.0;
    double high = chroma;
    std::optional<Vec3> best;
    for (int i = 0; i < 16; ++i) {
        const double mid = (low + high) / 2.0;
        if (const auto linear = inGamutLinearRgb(terms, mid, y)) {
            // low rises only to a chroma that has passed, and best keeps its channels, so the last
            // success is the most vivid one found. If none passes, the grey of the same tone is
            // returned.
            best = linear;
            low = mid;
        } else {
            high = mid;
        }
    }
    return best ? Hct(colorFromLinearRgb(*best)) : grey();
}

} // namespace bw
