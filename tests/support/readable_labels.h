#pragma once

#include "scheme/hct.h"
#include "ui/colors.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace bw::test {

// The labels shown under `root` whose text colour is under 4.5:1 on what is drawn behind them,
// each as "name 'text': #text on #background (ratio)". The background is read from the drawn
// window: the commonest colour inside the label, where the glyphs cover the least. Disabled
// labels are left out (greyed-out text need not be read).
inline QStringList unreadableLabels(QWidget *root)
{
    const QImage image = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList found;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root) || !label->isEnabled() || label->text().trimmed().isEmpty())
            continue;
        const QRect area = QRect(label->mapTo(root, label->contentsRect().topLeft()), label->contentsRect().size())
                               .intersected(image.rect());
        if (area.width() < 4 || area.height() < 4)
            continue;
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[line[x]];
        }
        QRgb background = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        }
        const QColor back = QColor::fromRgb(background);
        QColor text = label->palette().color(label->foregroundRole());
        if (text.alpha() < 255) {
            const double a = text.alphaF();
            text = QColor::fromRgbF(float(text.redF() * a + back.redF() * (1 - a)),
                                    float(text.greenF() * a + back.greenF() * (1 - a)),
                                    float(text.blueF() * a + back.blueF() * (1 - a)));
        }
        const double ratio = contrastRatio(text, back);
        if (ratio < ui::kMinTextContrast)
            found << QStringLiteral("%1 '%2': %3 on %4 (%5)")
                         .arg(label->objectName(), label->text().left(40), text.name(), back.name())
                         .arg(ratio, 0, 'f', 2);
    }
    return found;
}

} // namespace bw::test
