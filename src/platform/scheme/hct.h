#pragma once

#include <QColor>

namespace bw {

// CIE lightness L* (0-100) of a relative luminance Y (0-100), and back.
double lstarFromY(double y);
double yFromLstar(double lstar);

// Relative luminance Y (0-100) and lightness L* of an sRGB colour (alpha ignored).
double luminanceOf(const QColor &color);
double lstarOf(const QColor &color);

// WCAG contrast ratio of two colours, from 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// A colour in the HCT space: hue and chroma of CAM16 under the standard viewing conditions
// (D65 white, background L* 50, average surround, adapting luminance of a 200 lux room), tone is
// CIE L*. Tone alone decides the contrast between two colours, which is why palettes are built in
// it. from() keeps hue and tone and lowers the chroma to the most that sRGB can show.
class Hct {
public:
    static Hct fromColor(const QColor &color);
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    QColor toColor() const { return m_color; }

private:
    explicit Hct(const QColor &color);
    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    QColor m_color;
};

// Hue difference in degrees on the circle, 0-180.
double hueDistance(double a, double b);

} // namespace bw
