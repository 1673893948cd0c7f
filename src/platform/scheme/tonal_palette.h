#pragma once

#include <QColor>

namespace bw {

// All tones of one hue at one chroma; tone(t) gives as much of the chroma as sRGB can show there.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    QColor tone(double tone) const;

private:
    double m_hue;
    double m_chroma;
};

// The fixed red from which every scheme takes its error roles.
TonalPalette errorPalette();

// The six palettes of the "tonal spot" scheme for a seed colour: primary, secondary and the two
// neutrals keep the seed's hue at fixed, moderate chroma; tertiary turns the hue by 60 degrees;
// error is a fixed red.
struct TonalSpotPalettes {
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;

    static TonalSpotPalettes fromSeed(const QColor &seed);
};

} // namespace bw
